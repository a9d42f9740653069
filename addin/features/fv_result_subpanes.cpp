// The result options and the node plot set-up (see fv_result_subpanes.h).
#include "addin/features/fv_result_subpanes.h"

#include "addin/features/fv_result.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/addin_profile.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/post/xyplot.h"
#include "addin/post/capture.h"
#include "addin/tree/tree.h"
#include "ui/msgbox.h"

#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Result options

CFvResOption::CFvResOption() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    for (int id : {kBcOff, kBcOn, kBcAuto})
        map.Command(id, [this] {
            // The exchange runs first so that bcOption holds the radio just clicked; the case must
            // have the new value before UpdateCurrentSymbols draws with it.
            UpdateData(true);
            if (!tree)
                return;
            tree->bcDisplayOption = bcOption;
            tree->UpdateCurrentSymbols(); // the symbols again under the new option
        });
    // These three need no step of their own: DoDataExchange binds them to values outside the pane,
    // so the exchange alone stores them.
    for (int id : {kAllowObsolete, kAutoShowFea, kAutoRead})
        map.Command(id, [this] { UpdateData(true); });
    map.Command(kCapContour, [this] {
        UpdateData(true);
        if (tree)
            tree->capContour = capContour;
        // The cap segment and the contour join here with the result viewer.
        RedrawHostScene();
    });
    map.Command(kReAnalyze, [this] { OnReAnalyze(); });
    map.Command(kSaveImage, [this] { SaveBmpImageCommand(tree); });
}

void CFvResOption::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Radio(kBcOff, bcOption);
    // With no radio selected the index is negative. It becomes 1, the position of kBcOn (2106 +
    // 1), so the command handler does not pass a negative option to the case.
    if (dx.IsSaving() && bcOption < 0)
        bcOption = 1;
    dx.Check(kCapContour, capContour);
    dx.Check(kAllowObsolete, CFvResult::AllowObsoleteResults());
    dx.Check(kAutoShowFea, GetViewerOptions().autoShowFea);
    dx.Check(kAutoRead, GetViewerOptions().autoShowContour);
}

void CFvResOption::OnReAnalyze() {
    CFvResult* result = GetResultPane(tree);
    if (!result)
        return;
    // The flag must be set before OnAnalyze, as it carries the answer back: still set afterwards
    // means that no solver started.
    result->reAnalyze = 1;
    result->OnAnalyze();
    // A started solver cleared the flag: the options close; otherwise they stay open.
    if (!result->reAnalyze && tree)
        tree->OnOK();
}

// ---------------------------------------------------------------------------------------------
// Plot set-up

CFvrPlot::CFvrPlot() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    map.Command(kSetDirection, [this] { OnSetDirection(); });
    map.Command(kPlot, [this] { OnPlot(); });
}

void CFvrPlot::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Radio(kMode, plotMode);
    dx.Check(kSum, plotSum);
}

void CFvrPlot::OnInitialUpdate() {
    UpdateData(false);
    ShowDirectionText();
}

void CFvrPlot::ShowDirectionText() {
    // The resource string is the format itself, so a changed or translated text must keep three
    // floating-point conversions in the order x, y, z.
    char text[160];
    std::snprintf(text, sizeof text, LoadAddinString(3359).c_str(),
                  static_cast<double>(direction[0]), static_cast<double>(direction[1]),
                  static_cast<double>(direction[2]));
    if (IsWindow())
        SetDlgItemText(kDirectionText, std::string(text) + " ");
}

void CFvrPlot::OnSetDirection() {
    if (!tree)
        return;
    auto* pane = dynamic_cast<CFvsDirection*>(
        tree->CreatePane([] { return new CFvsDirection; }, LoadAddinString(3252), this,
                         CFvsDirection::kTemplate));
    if (!pane)
        return;
    // The pane is set up between CreatePane and ActivateCurrentPane, since its OnInitialUpdate
    // reads these fields. directionOnly hides the magnitude check box, updateMagnitude 0 gives
    // axis buttons and picks length 1, and type -1 leaves the axis labels as they are in the
    // template.
    pane->directionOnly = 1;
    pane->updateMagnitude = 0;
    pane->type = -1;
    for (int i = 0; i < 3; ++i)
        pane->vector[i] = direction[i];
    tree->ActivateCurrentPane();
}

void CFvrPlot::TakeDirection(const CFvsDirection& pane) {
    const float* v = pane.vector;
    // A vector (3, 4, 0) has length 5 and is stored as (0.6, 0.8, 0). The test below keeps a null
    // vector from being divided by zero, and the previous direction then stays.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f) {
        for (int i = 0; i < 3; ++i)
            direction[i] = v[i] / length;
    } else {
        AddinMessageBox(3360, ui::MB_OK);
    }
    ShowDirectionText();
    plotMode = 2;
    if (IsWindow())
        UpdateData(false);
}

// The leaf may be null or hold another kind of pane; the cast filters both, and the plot direction
// is then left alone.
void CFvrPlot::OnSemiModalOK(FeaLeaf* subPane) {
    if (auto* pane = subPane ? dynamic_cast<CFvsDirection*>(subPane->pane) : nullptr)
        TakeDirection(*pane);
}

void CFvrPlot::OnPlot() {
    // Mode and sum have no handlers of their own, so their controls are read here, just before the
    // plot uses them.
    if (IsWindow())
        UpdateData(true);
    // The three plots (over time, one result against another, along the direction) join here
    // with the result inquiry's plots.
    PlotFromResultPane(tree, plotMode, plotSum != 0, plotY, plotX, direction);
}

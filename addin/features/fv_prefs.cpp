// The model preferences dialog and the About box (see fv_prefs.h).
#include "addin/features/fv_prefs.h"

#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/settings.h"
#include "addin/tree/tree.h"
#include "addin/viewer/viewer.h"
#include "ui/msgbox.h"
#include "win/profile.h"

#include <cstdio>

namespace {

// The model database version the About box names.
constexpr double kMdbVersion = 6.9;

// The six switches of the dialog, in the dialog's order, with their controls.
struct Switch {
    int control;
    // A pointer to member names the switch without tying it to one object, so the same table can
    // write the live options and read the noted copy when a dialog is cancelled.
    int ViewerOptionsRegistry::*field;
};
constexpr Switch kSwitches[6] = {
    {2417, &ViewerOptionsRegistry::autoShowFea},
    {2398, &ViewerOptionsRegistry::advancedResults},
    {2473, &ViewerOptionsRegistry::autoHideCatalog},
    {2474, &ViewerOptionsRegistry::autoShowContour},
    {2476, &ViewerOptionsRegistry::testReSolving},
    {2478, &ViewerOptionsRegistry::leaveMeshLogOpen},
};
// Entry k is the default of kSwitches[k], since OnReset pairs the two by index. A switch added or
// moved in one table needs the same change in the other.
constexpr int kSwitchDefaults[6] = {1, 1, 1, 1, 0, 0};

} // namespace

CModelPrefDlg::CModelPrefDlg() : ui::Dialog(kTemplate) {
    Map().Command(kReset, [this] { OnReset(); });
    Map().Command(kSaveDefaults, [this] { OnSaveDefaults(); });
}

int CModelPrefDlg::Mask() const {
    // Any nonzero box counts as set, so constraint and load without the advanced box give 2 + 4 =
    // 6.
    return (advConstraint ? 1 : 0) | (constraint ? 2 : 0) | (load ? 4 : 0);
}

void CModelPrefDlg::SetMask(int mask) {
    // Bits above 4 are dropped, so Mask does not return them afterwards.
    advConstraint = (mask & 1) ? 1 : 0;
    constraint = (mask & 2) ? 1 : 0;
    load = (mask & 4) ? 1 : 0;
}

void CModelPrefDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Text(kBcScale, bcScale);
    dx.Check(kAdvConstraint, advConstraint);
    dx.Check(kConstraint, constraint);
    dx.Check(kLoad, load);
    // The three category boxes above are fields of the dialog and reach the options only through
    // Mask, while these six write to the options directly.
    ViewerOptionsRegistry& options = GetViewerOptions();
    for (const Switch& s : kSwitches)
        dx.Check(s.control, options.*s.field);
}

void CModelPrefDlg::OnReset() {
    bcScale = 100;
    ViewerOptionsRegistry& options = GetViewerOptions();
    for (int k = 0; k < 6; ++k)
        options.*kSwitches[k].field = kSwitchDefaults[k];
    // Mask 6 ticks constraints and loads and clears advanced constraints. Only the boxes change
    // here; `scalarBcDisplay` follows on OK or when the defaults are saved.
    SetMask(6);
    UpdateData(false);
}

void CModelPrefDlg::OnSaveDefaults() {
    // When the controls cannot be read, nothing is written and no outcome is shown.
    if (!UpdateData(true))
        return;
    ViewerOptionsRegistry& options = GetViewerOptions();
    // The mask goes into the options before the table below copies its values, so the profile
    // receives the present boxes.
    options.scalarBcDisplay = Mask();
    CTollenApp* app = GetTollenApp();
    // Without an application object there is no profile to write, which counts as failure.
    bool ok = app != nullptr;
    if (app) {
        win::Profile& profile = app->GetProfile();
        // In the loop below the write stands left of &&, so one failure does not keep the later
        // values from being written.
        const std::pair<const char*, int> values[] = {
            {"BcScale", bcScale},
            {"AutoShowFEA", options.autoShowFea},
            {"AdvancedResults", options.advancedResults},
            {"AutoHideCatalog", options.autoHideCatalog},
            {"AutoShowContour", options.autoShowContour},
            {"TestReSolving", options.testReSolving},
            {"LeaveMeshLogOpen", options.leaveMeshLogOpen},
            {"ScalarBcDisplay", options.scalarBcDisplay},
        };
        // Every write counts: a profile that took only some of the values is a failure.
        for (const auto& [key, value] : values)
            ok = profile.WriteInt(g_GeneralSection, key, value) && ok;
    }
    // Noted before the options are loaded again, because after a failed write the reload may bring
    // back another value.
    const int advanced = options.advancedResults;
    LoadViewerOptions();
    // After a successful save the message depends on whether the advanced results switch differs
    // from its state at opening: 3127 when it is the same, 3126 when it changed.
    if (!ok)
        AddinMessageBox(4022, ui::MB_OK);
    else
        AddinMessageBox(advanced == openingAdvanced ? 3127 : 3126, ui::MB_OK);
}

void CSimAboutDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Text(2455, text);
}

std::string BuildAboutText() {
    char fileVersion[32], mdbVersion[32];
    std::snprintf(fileVersion, sizeof fileVersion, "%d", kSettingsVersion);
    // Two decimals are forced, so 6.9 reads "6.90".
    std::snprintf(mdbVersion, sizeof mdbVersion, "%.2f", kMdbVersion);
    return LoadAddinString(4030) + " " + g_VersionDate + "\n" + LoadAddinString(4031) + " " +
           g_VersionNumber + "\n" + LoadAddinString(4032) + " " + g_BuildNumber + "\n\n" +
           LoadAddinString(4033) + " " + fileVersion + "\n" + LoadAddinString(4034) + " " +
           mdbVersion + "\n" + LoadAddinString(4035) + " " + g_ResourceVersion + "\n" +
           LoadAddinString(2015);
}

// ---------------------------------------------------------------------------------------------
// The case's menu commands

void CFeaTreeDlg::OnModelPreferences(CFeaDocument* doc) {
    // Declared first and so destroyed last: the scope outlives the dialog and covers its whole
    // run.
    ResourceScope scope;
    CModelPrefDlg dialog;
    ViewerOptionsRegistry& options = GetViewerOptions();
    dialog.bcScale = doc ? doc->symbolScalePercent : 100;
    dialog.openingAdvanced = options.advancedResults;
    dialog.SetMask(options.scalarBcDisplay);
    // This has to be a copy. `options` is a reference to the live values, which the dialog changes
    // while it is open.
    const ViewerOptionsRegistry noted = options;
    if (dialog.DoModal() != ui::IDOK) {
        // The switches (also those a "Reset" changed) and the mask as they were.
        for (const Switch& s : kSwitches)
            options.*s.field = noted.*s.field;
        options.scalarBcDisplay = noted.scalarBcDisplay;
        return;
    }
    // The mask is kept even without a document; the steps after it need one.
    options.scalarBcDisplay = dialog.Mask();
    if (!doc)
        return;
    if (options.testReSolving != noted.testReSolving)
        for (auto& c : doc->cases)
            c->UpdateAnalyzeButton();
    // Mask and scale are both stored before the redraw of the cases, so the symbols are drawn with
    // the new values.
    doc->symbolScalePercent = dialog.bcScale;
    for (auto& c : doc->cases)
        c->RedrawAllSymbols();
    if (doc->currentCase)
        doc->currentCase->UpdateCurrentSymbols();
}

void CFeaTreeDlg::OnAbout() {
    ResourceScope scope;
    CSimAboutDlg dialog;
    // The text must be in place before DoModal, since the exchange copies it to the control while
    // the dialog runs.
    dialog.text = BuildAboutText();
    dialog.DoModal();
}

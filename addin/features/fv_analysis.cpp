// The analysis setting dialogs and the analysis root pane (see fv_analysis.h).
#include "addin/features/fv_analysis.h"

#include "addin/features/multiplier_dialogs.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "ui/msgbox.h"

#include <cstdio>

namespace {

// Holds the dialogs for the analysis settings and the root pane that edits them for a case. The
// pane works on its own `settings` copy: simple values pass through UpdateData, while time steps
// and advanced options are copied into a modal dialog and taken back only on OK. SaveData merges
// the pane's fields into the case's record, and CancelChanges reloads the copy from it. The leaf
// text is made from the case's record and so shows saved values only. Time steps and output
// intervals are flat lists of pairs, with row i at 2i and 2i + 1.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// "s", "t", "e", "f" for each physics that is on, in this order.
std::string physicsLetters(const AnalysisSettings& s) {
    // The order is set by the tests below: stress with fluid gives "sf", and no physics gives an
    // empty text.
    std::string letters;
    if (s.stress)
        letters += "s";
    if (s.thermal)
        letters += "t";
    if (s.electric)
        letters += "e";
    if (s.fluid)
        letters += "f";
    return letters;
}

// The values the root pane edits (itself or through its dialogs) go from `from` into `to`;
// everything else of `to` stays.
void copyRootFields(const AnalysisSettings& from, AnalysisSettings& to) {
    // A field the pane edits but this list lacks is lost on saving, because SaveData assigns the
    // merged record back to the pane too. A new plain field also belongs in plainRootFieldsEqual.
    to.stress = from.stress;
    to.thermal = from.thermal;
    to.electric = from.electric;
    to.fluid = from.fluid;
    to.multiStep = from.multiStep;
    to.eigenvalueCount = from.eigenvalueCount;
    to.largeDeformation = from.largeDeformation;
    to.formulation = from.formulation;
    to.stepFromEndTime = from.stepFromEndTime;
    to.dielectric = from.dielectric;
    to.stressStiffening = from.stressStiffening;
    to.startTime = from.startTime;
    to.endTime = from.endTime;
    to.timeIncrement = from.timeIncrement;
    to.courant = from.courant;
    to.tolerance = from.tolerance;
    to.minimumStep = from.minimumStep;
    to.maximumStep = from.maximumStep;
    to.iterationLimit = from.iterationLimit;
    to.solver = from.solver;
    to.secondSolver = from.secondSolver;
    to.femOption = from.femOption;
    to.automaticStepping = from.automaticStepping;
    to.timeSteps = from.timeSteps;
    to.outputIntervals = from.outputIntervals;
    to.title = from.title;
}

// Whether the plain values the root pane edits are equal (vectors and title left out).
bool plainRootFieldsEqual(const AnalysisSettings& a, const AnalysisSettings& b) {
    // The fields copied above but not compared here are timeSteps, outputIntervals and title. A
    // change to these alone is saved, but does not make SaveData update all controls.
    return a.stress == b.stress && a.thermal == b.thermal && a.electric == b.electric &&
           a.fluid == b.fluid && a.multiStep == b.multiStep &&
           a.eigenvalueCount == b.eigenvalueCount && a.largeDeformation == b.largeDeformation &&
           a.formulation == b.formulation && a.stepFromEndTime == b.stepFromEndTime &&
           a.dielectric == b.dielectric && a.stressStiffening == b.stressStiffening &&
           a.startTime == b.startTime && a.endTime == b.endTime &&
           a.timeIncrement == b.timeIncrement && a.courant == b.courant &&
           a.tolerance == b.tolerance && a.minimumStep == b.minimumStep &&
           a.maximumStep == b.maximumStep && a.iterationLimit == b.iterationLimit &&
           a.solver == b.solver && a.secondSolver == b.secondSolver &&
           a.femOption == b.femOption && a.automaticStepping == b.automaticStepping;
}

// The analysis type of the pane's case (of its copy without a case).
int caseType(const CFvaStatic& pane) {
    // The case's record comes first because copyRootFields does not carry the type, so the pane's
    // own copy can lag behind a type change until it is next assigned.
    return pane.tree ? pane.tree->settings.type : pane.settings.type;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Analysis type.

CSysAnalysisDlg::CSysAnalysisDlg() : ui::Dialog(kTemplate) {
    ui::MessageMap& map = Map();
    for (int id : {2107, 2108, 2109})
        map.Command(id, [this] { CheckPlanarModel(); });
}

bool CSysAnalysisDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (typeChangeMode) {
        // The ids are gathered into a list ending in 0, the form in which this code passes control
        // lists.
        static const int dimensions[] = {kDimensionIds[0], kDimensionIds[1], kDimensionIds[2],
                                         kDimensionIds[3], 0};
        EnableDlgItems(*this, dimensions, false);
    }
    return true;
}

void CSysAnalysisDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(2110, type);
    dx.Radio(2461, subType);
}

void CSysAnalysisDlg::CheckPlanarModel() {
    // The view is examined on the first call only: 0 means not yet examined, 1 aligned, 2 not
    // aligned. The answer is kept in the dialog, but in state 2 the message appears again on each
    // call.
    if (planarState == 0)
        planarState = IsHostViewAxisAligned() ? 1 : 2;
    if (planarState == 2)
        AddinMessageBox(3387, ui::MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Advanced options.

CDlgSysAdvanced::CDlgSysAdvanced() : ui::Dialog(kTemplate) {
    Map().Command(1989, [this] { OnOutputInterval(); });
}

bool CDlgSysAdvanced::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The interval text is no part of the exchange below, so it is set here and again after each
    // accepted edit of the list.
    UpdateIntervalText();
    return true;
}

void CDlgSysAdvanced::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(1815, maxIterations);
    dx.Text(2037, convergenceNorm);
    dx.Text(1607, courantFactor);
    dx.Check(1979, autoStepping);
    dx.Radio(2444, stepSizeMode);
    dx.Text(2038, maxStep);
    dx.Text(2052, minStep);
    dx.Radio(1797, initialSolver);
    dx.Radio(1799, iterationSolver);
    dx.ComboIndex(2434, formulation);
    dx.Radio(2441, largeDeformation);
}

void CDlgSysAdvanced::UpdateIntervalText() {
    if (!IsWindow())
        return;
    // An odd value left at the end would not count as a pair. The list {0, 1, 5, 0.5} has two
    // pairs, and the last one starts at index 2 * (2 - 1) = 2, giving 5 and 0.5. With a single
    // pair, first and last are the same.
    size_t pairs = outputIntervals.size() / 2;
    if (pairs == 0) {
        SetDlgItemText(2420, LoadAddinString(3158));
        return;
    }
    char text[160];
    const double* last = &outputIntervals[2 * (pairs - 1)];
    // The pattern is a loaded string, so its placeholders must match these arguments: one int,
    // then four doubles.
    std::snprintf(text, sizeof text, LoadAddinString(3159).c_str(), static_cast<int>(pairs),
                  outputIntervals[0], outputIntervals[1], last[0], last[1]);
    SetDlgItemText(2420, text);
}

void CDlgSysAdvanced::OnOutputInterval() {
    glistboxdlg dialog;
    dialog.caption = LoadAddinString(3160);
    dialog.firstTitle = LoadAddinString(3161);
    dialog.secondTitle = LoadAddinString(3162);
    dialog.startTime = timeStart;
    dialog.endTime = timeEnd;
    int pairs = static_cast<int>(outputIntervals.size() / 2);
    // The entry fields start from the first pair, or from the start time and 1.0 when the list is
    // empty.
    if (pairs > 0) {
        dialog.entryTime = outputIntervals[0];
        dialog.entryValue = outputIntervals[1];
        dialog.table.count = pairs;
        // Room for the rows has to exist before the loop writes them by index.
        dialog.Reserve(pairs);
        for (size_t i = 0; i < static_cast<size_t>(pairs); i++) {
            dialog.table.first[i] = outputIntervals[2 * i];
            dialog.table.second[i] = outputIntervals[2 * i + 1];
        }
    } else {
        dialog.entryTime = timeStart;
        dialog.entryValue = 1.0;
        dialog.table.count = 0;
    }
    if (dialog.DoModal() != ui::IDOK)
        return;
    // The old list is dropped only after OK, so Cancel keeps it. A table with no rows leaves it
    // empty, and the text falls back to string 3158.
    outputIntervals.clear();
    for (size_t i = 0; i < static_cast<size_t>(dialog.table.count); i++) {
        outputIntervals.push_back(dialog.table.first[i]);
        outputIntervals.push_back(dialog.table.second[i]);
    }
    UpdateIntervalText();
}

// ---------------------------------------------------------------------------------------------
// Arc length.

int ArcLenDlg::DoModal() {
    // The scope has to outlast the modal run, so it is a local of this wrapper and not left to the
    // caller.
    ResourceScope scope;
    return ui::Dialog::DoModal();
}

void ArcLenDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(2106, method);
    // The ids skip 2008, so they are listed and not counted up: values[2] goes with 2007 and
    // values[3] with 2009.
    static const int edits[5] = {2005, 2006, 2007, 2009, 2010};
    for (int i = 0; i < 5; i++)
        dx.Text(edits[i], values[i]);
}

// ---------------------------------------------------------------------------------------------
// The root pane.

std::string AdvancedOptionsSummary(const AnalysisSettings& s) {
    // A default-constructed record is the yardstick, so a changed default also changes which parts
    // are listed. If formulation 2 and tolerance 0.01 both differ from the defaults and nothing
    // else does, the text is "(ULS): Cvg 1%".
    const AnalysisSettings defaults;
    std::vector<std::string> parts;
    if (s.formulation != defaults.formulation) {
        static const char* const names[] = {"(TL)", "(UL)", "(ULS)"};
        // A value outside the table is shown as "(UL)" instead of indexing past its end.
        parts.push_back(s.formulation >= 0 && s.formulation <= 2 ? names[s.formulation] : "(UL)");
    }
    if (s.tolerance != defaults.tolerance)
        parts.push_back(format("Cvg %g%%", static_cast<double>(s.tolerance) * 100));
    // Six stepping options share one word, so the text tells that one of them differs, not which.
    if (s.courant != defaults.courant || s.minimumStep != defaults.minimumStep ||
        s.maximumStep != defaults.maximumStep || s.iterationLimit != defaults.iterationLimit ||
        s.automaticStepping != defaults.automaticStepping ||
        s.stepFromEndTime != defaults.stepFromEndTime)
        parts.push_back("Step");
    if (!s.outputIntervals.empty())
        parts.push_back("Out");
    if (s.solver != defaults.solver || s.secondSolver != defaults.secondSolver)
        parts.push_back("Solver");
    if (s.femOption != defaults.femOption)
        parts.push_back("FEM");
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ": ") + part;
    return text.empty() ? "Default" : text;
}

CFvaStatic::CFvaStatic() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    for (int id : {2014, 2015, 2017, 2454, 2422})
        map.Command(id, [this] {
            UpdateData(true);
            OnComboChanged();
        });
    // The electric check has a handler of its own because the two dielectric buttons are enabled
    // only with it. The exchange must run first, so that settings.electric holds the new state.
    map.Command(2016, [this] {
        UpdateData(true);
        static const int electric[] = {2106, 2107, 0};
        EnableDlgItems(*this, electric, settings.electric != 0);
        OnComboChanged();
    });
    // Multi-step decides whether the pseudo-time and large-deformation controls are visible, so a
    // change updates them at once.
    map.Command(2423, [this] {
        UpdateData(true);
        UpdatePhysicsControls();
        OnComboChanged();
    });
    static const int radios[] = {2106, 2107, 0};
    BindModified(radios, ui::BN_CLICKED);
    static const int edits[] = {2079, 2081, 2083, 2240, 0};
    BindEdits(edits);
    map.Control(2273, ui::EN_CHANGE, [this] { OnTitleChanged(); });
    map.Control(2273, ui::EN_SETFOCUS, [this] { OnEditSetFocus(); });
    map.Control(2273, ui::EN_KILLFOCUS, [this] { OnEditKillFocus(); });
    map.Command(2085, [this] { OnMoreIncrements(); });
    map.Command(2028, [this] { OnAdvancedOptions(); });
}

void CFvaStatic::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2273, settings.title);
    dx.Check(2014, settings.stress);
    dx.Check(2015, settings.thermal);
    dx.Check(2016, settings.electric);
    dx.Check(2017, settings.fluid);
    dx.Check(2423, settings.multiStep);
    dx.Text(2240, settings.eigenvalueCount);
    dx.Check(2422, settings.largeDeformation);
    dx.Radio(2106, settings.dielectric);
    dx.Check(2454, settings.stressStiffening);
    dx.Text(2079, settings.startTime);
    dx.Text(2081, settings.endTime);
    dx.Text(2083, settings.timeIncrement);
}

void CFvaStatic::OnInitialUpdate() {
    ui::FormView::OnInitialUpdate();
    // Captions, visibility and the two summary texts depend on the type or on values outside the
    // exchange, so they are set separately once the window exists.
    UpdateTimeLabels();
}

void CFvaStatic::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    const AnalysisSettings& s = tree->settings;
    std::string text = "Analysis: " + GetAnalysisTypeText(s);
    if (s.type == kModal && s.stressStiffening)
        text += " Stiffened ";
    bool multiStep = s.type == kStatic && s.multiStep;
    if (multiStep)
        text += "MS";
    // Large deformation is named only for the types whose check box UpdatePhysicsControls shows; a
    // flag left on from another type stays out of the text.
    if ((multiStep || s.type == kDynamic) && s.largeDeformation)
        text += " LD";
    text += " " + physicsLetters(s);
    tree->SetLeafText(leaf, text);
}

void CFvaStatic::UpdateTimeLabels() {
    if (!IsWindow())
        return;
    int type = caseType(*this);
    if (GetDlgItem(kTimeCaption))
        SetDlgItemText(kTimeCaption, type == kDynamic     ? "Time"
                                     : type == kFrequency ? "Frequency (Rad/Sec)"
                                                          : "Non-Linear Pseudo-Time");
    static const int modes[] = {2240, 2241, 2454, 0};
    ShowDlgItems(*this, modes, type == kModal || type == kBuckling);
    static const int stiffening[] = {2454, 0};
    // The order matters: the list above shows 2454 for both modal and buckling, and this hides it
    // again for buckling. Run first, it would be undone.
    if (type == kBuckling)
        ShowDlgItems(*this, stiffening, false);
    static const int multiStep[] = {2423, 0};
    ShowDlgItems(*this, multiStep, type == kStatic);
    UpdateIncrementsText();
    UpdateAdvancedText();
    UpdatePhysicsControls();
}

void CFvaStatic::UpdateControls() {
    // A type change reaches the pane here: the type-dependent controls follow it as well.
    UpdateTimeLabels();
}

void CFvaStatic::UpdatePhysicsControls() {
    if (!IsWindow())
        return;
    int type = caseType(*this);
    static const int pseudoTime[] = {2072, 2079, 2080, 2081, 2082, 2083, 2084, 2085, 0};
    ShowDlgItems(*this, pseudoTime, settings.multiStep || type == kDynamic || type == kFrequency);
    static const int largeDeformation[] = {2422, 0};
    // A static case has this option only with multi-step on, while a dynamic case has it
    // regardless of that check.
    ShowDlgItems(*this, largeDeformation,
                 type == kDynamic || (type == kStatic && settings.multiStep));
    static const int electric[] = {2106, 2107, 0};
    EnableDlgItems(*this, electric, settings.electric != 0);
}

void CFvaStatic::UpdateIncrementsText() {
    if (!IsWindow() || !GetDlgItem(2085))
        return;
    // Only the further pairs are counted; the first increment lives in settings.timeIncrement and
    // has its own edit field.
    char text[64];
    std::snprintf(text, sizeof text, "More Increments: %d",
                  static_cast<int>(settings.timeSteps.size() / 2));
    SetDlgItemText(2085, text);
}

void CFvaStatic::UpdateAdvancedText() {
    if (IsWindow() && GetDlgItem(2050))
        SetDlgItemText(2050, "Adv: " + AdvancedOptionsSummary(settings));
}

void CFvaStatic::OnMoreIncrements() {
    // Start time and increment become the first row of the table, so the typed values are needed
    // first. If the exchange fails, the dialog does not open.
    if (IsWindow() && !UpdateData(true))
        return;
    bool frequency = caseType(*this) == kFrequency;
    ResourceScope scope;
    glistboxdlg dialog;
    dialog.caption = frequency ? "Frequency Increment Control" : "Time Increment Control";
    dialog.firstTitle = frequency ? "Frequency" : "Time";
    dialog.secondTitle = "Increment";
    dialog.startTime = settings.startTime;
    dialog.endTime = settings.endTime;
    dialog.entryTime = settings.startTime;
    dialog.entryValue = FormatSignificant(settings.timeIncrement, 7);
    size_t pairs = settings.timeSteps.size() / 2;
    // One row is added in front for the pane's own start time and increment. Start 0, increment
    // 0.1 and time steps {2, 0.5} give the two rows (0, 0.1) and (2, 0.5), which is why stored
    // pair i lands in row i + 1.
    dialog.table.count = static_cast<int>(pairs) + 1;
    dialog.Reserve(dialog.table.count);
    dialog.table.first[0] = settings.startTime;
    dialog.table.second[0] = settings.timeIncrement;
    for (size_t i = 0; i < pairs; i++) {
        dialog.table.first[i + 1] = settings.timeSteps[2 * i];
        dialog.table.second[i + 1] = settings.timeSteps[2 * i + 1];
    }
    if (dialog.DoModal() != ui::IDOK)
        return;
    settings.timeSteps.clear();
    const PairTable& rows = dialog.table;
    size_t first = 0;
    // A first row still at the start time goes back to timeIncrement and is skipped below, so it
    // is not stored twice. If that row was removed or moved, timeIncrement keeps its value and all
    // rows become time steps.
    if (rows.count > 0 && rows.first[0] == static_cast<double>(settings.startTime)) {
        settings.timeIncrement = static_cast<float>(rows.second[0]);
        // The increment is bound to control 2083; without this push the next UpdateData(true)
        // would restore the old one.
        if (IsWindow())
            UpdateData(false);
        first = 1;
    }
    for (size_t i = first; i < static_cast<size_t>(rows.count); i++) {
        settings.timeSteps.push_back(rows.first[i]);
        settings.timeSteps.push_back(rows.second[i]);
    }
    UpdateIncrementsText();
    OnComboChanged();
}

void CFvaStatic::OnAdvancedOptions() {
    if (IsWindow() && !UpdateData(true))
        return;
    // The scope stays open through DoModal and therefore also while the dialog loads strings and
    // opens its output interval list.
    ResourceScope scope;
    CDlgSysAdvanced dialog;
    dialog.timeStart = settings.startTime;
    dialog.timeEnd = settings.endTime;
    dialog.courantFactor = settings.courant;
    dialog.minStep = settings.minimumStep;
    dialog.maxStep = settings.maximumStep;
    dialog.maxIterations = settings.iterationLimit;
    dialog.autoStepping = settings.automaticStepping;
    // The dialog works in percent and the settings in fractions: 0.01 is shown as 1, and the way
    // back divides by 100.
    dialog.convergenceNorm = settings.tolerance * 100.0f;
    dialog.initialSolver = settings.solver;
    dialog.iterationSolver = settings.secondSolver;
    // Two names cross here: the dialog's `formulation` carries femOption, and its
    // `largeDeformation` carries settings.formulation. The pane's own largeDeformation flag is not
    // passed at all. The copy back after OK must cross them in the same way.
    dialog.formulation = settings.femOption;
    dialog.outputIntervals = settings.outputIntervals;
    dialog.largeDeformation = settings.formulation;
    dialog.stepSizeMode = settings.stepFromEndTime;
    if (dialog.DoModal() != ui::IDOK)
        return;
    OnComboChanged();
    settings.courant = dialog.courantFactor;
    settings.minimumStep = dialog.minStep;
    settings.maximumStep = dialog.maxStep;
    settings.iterationLimit = dialog.maxIterations;
    settings.automaticStepping = dialog.autoStepping;
    settings.tolerance = dialog.convergenceNorm / 100.0f;
    settings.solver = dialog.initialSolver;
    settings.secondSolver = dialog.iterationSolver;
    settings.femOption = dialog.formulation;
    settings.outputIntervals = dialog.outputIntervals;
    settings.formulation = dialog.largeDeformation;
    settings.stepFromEndTime = dialog.stepSizeMode;
    UpdateAdvancedText();
}

void CFvaStatic::OnTitleChanged() {
    // Filling the edit field from code also sends a change notice, so the case is not marked as
    // modified while it or the manager is loading.
    if (tree && !tree->loading && !CFeaManager::Instance().loading)
        tree->MarkCurrentModified(2);
}

void CFvaStatic::SaveData() {
    // The controls are read even without a tree; the values then stay in the pane's copy and
    // nothing else happens.
    if (IsWindow())
        UpdateData(true);
    if (!tree)
        return;
    // Fields that other dialogs own come from the case's record as it is now.
    AnalysisSettings merged = tree->settings;
    copyRootFields(settings, merged);
    // The comparison has to come before the Assign below, after which the case's record and
    // `merged` no longer differ.
    bool plainChanged = !plainRootFieldsEqual(tree->settings, merged);
    tree->settings.Assign(merged);
    // The pane takes the whole merged record and not just its own fields, so it also picks up what
    // other dialogs have changed in the case.
    settings.Assign(merged);
    // This must follow the assignment to the case's record, since the leaf text is read from
    // there.
    UpdateDisplay();
    if (plainChanged)
        tree->UpdateAllControls();
}

void CFvaStatic::CancelChanges() {
    if (tree)
        settings.Assign(tree->settings);
    // The copy is restored even when the pane has no window; only the display work below needs
    // one.
    if (!IsWindow())
        return;
    UpdateData(false);
    // The increment count and the advanced summary are not bound to controls, so UpdateData(false)
    // does not bring them back and each is rewritten from the restored copy.
    UpdateIncrementsText();
    UpdateAdvancedText();
    // Visibility depends on multi-step and on the electric check, both of which the restore may
    // have changed.
    UpdatePhysicsControls();
}

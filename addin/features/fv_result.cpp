// The result pane, the solver watch and the case operations that serve them (see fv_result.h).
//
// The pane never talks to the solver: it holds the process (through the result document),
// asks its state once a second on timer 104 of the case window, and watches the size and time
// of the result files. A tick that finds the process ended reaps it at once, so no ended child
// is left behind, and the exit status is never mistaken for "still running".
#include "addin/features/fv_result.h"

#include "addin/features/fv_panes.h"
#include "addin/features/fv_result_subpanes.h"
#include "addin/host/addin_profile.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/post/report_command.h"
#include "addin/tree/model_writer.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/msgbox.h"
#include "win/process.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The viewers started by "Show Log". They belong to the user, not to the host: the list is
// never destroyed, so that leaving the host does not wait for a viewer still open; ended
// viewers are reaped at the next start.
std::vector<std::unique_ptr<win::Process>>& LogViewers() {
    static auto* viewers = new std::vector<std::unique_ptr<win::Process>>;
    return *viewers;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and links

CFvResult::CFvResult() : CFvBase(kTemplate) {
    // The vector settings as a new vector and streamline dialog makes them.
    vectorSettings[2] = 1;
    vectorSettings[3] = 2;
    const float scale = 1.0f;
    std::memcpy(&vectorSettings[6], &scale, sizeof scale);
    vectorSettings[7] = 1;
    const double seeds = 40.0, step = 3.0;
    std::memcpy(&vectorSettings[12], &seeds, sizeof seeds);
    std::memcpy(&vectorSettings[14], &step, sizeof step);
    advancedResults = GetViewerOptions().advancedResults;

    ui::MessageMap& map = Map();
    map.Command(kAnalyze, [this] { OnAnalyze(); });
    map.Command(kReadResults, [this] { OnReadResults(); });
    map.Command(kShowLog, [this] { OnShowLog(); });
    map.Command(kReport, [] { RunReportCommand(); });
    map.Command(kFeaToggle, [this] { OnFeaDisplayToggle(); });
    map.Command(kShowFea, [this] { OnShowFea(); });
    map.Command(kOptions, [this] { OnOptions(); });
    map.Command(kPlotSetup, [this] { OnPlotSetup(); });
    // "Contour Setup", "Shell" and "Scale Setup" open the result view's dialogs.
    map.Command(kContourSetup, [this] {
        UpdateData(true);
        CSVView* view = tree ? tree->resultView.get() : nullptr;
        if (!view || !GuardedEnsureResults(1))
            return;
        if (shellFlag)
            view->OnSelectContour();
        else
            view->RunContourDialog();
        if (ResultDocument() && ResultDocument()->resultsUnusable)
            OnContourOnOff();
    });
    map.Command(kContourOnOff, [this] { OnContourOnOff(); });
    map.Command(kShell, [this] {
        UpdateData(true);
        if (shellFlag)
            SendMessage(ui::WM_COMMAND, 2223, 0);
    });
    map.Command(2231, [this] {
        CSVView* view = tree ? tree->resultView.get() : nullptr;
        if (view && GuardedEnsureResults(1))
            view->OnScaleDisplacement();
    });
    map.Command(kShowVectors, [this] {
        if (tree && tree->resultView) {
            UpdateData(true);
            ShowVectors();
        }
    });
    map.Command(kStreamline, [this] {
        if (tree && tree->resultView) {
            UpdateData(true);
            ShowStreamlines();
        }
    });
    map.Command(kVectorSetup, [this] { OnVectorSetup(); });
    map.Command(kAdvancedResults, [this] {
        UpdateData(true);
        if (tree)
            tree->advancedResults = advancedResults;
    });
    // The inquiry windows and the step dialog of the result view. Without a mesh on display
    // the FEA display is switched on instead; results are offered only when they can be read.
    auto inquiry = [this](int noMeshMessage, bool takeControls, auto offered, auto show) {
        if (takeControls)
            UpdateData(true);
        if (noMeshOnShow) {
            AddinMessageBox(noMeshMessage, ui::MB_OK);
            return;
        }
        CSVDoc* doc = ResultDocument();
        CSVView* view = tree ? tree->resultView.get() : nullptr;
        if (!doc || !view)
            return;
        if (!doc->modelLoaded) {
            OnFeaDisplayToggle();
            return;
        }
        UpdateData(true);
        show(view, offered(doc) ? 1 : 0);
    };
    map.Command(kNodes, [this, inquiry] {
        inquiry(
            3352, false,
            [this](CSVDoc* doc) { return doc->reader.HeaderRead() && GuardedEnsureResults(1); },
            [](CSVView* view, int mode) { view->ShowNodeInquiry(mode); });
    });
    map.Command(kElement, [this, inquiry] {
        inquiry(
            3356, true,
            [this](CSVDoc*) {
                const bool solids = tree && tree->hasKind2 != 0 && !tree->settings.shellOption;
                return !solids && !GetResultTables().elementNames.empty() &&
                       GuardedEnsureResults(1);
            },
            [](CSVView* view, int mode) { view->ShowElemInquiry(mode); });
    });
    map.Command(kIntegrate, [this, inquiry] {
        inquiry(
            3357, false,
            [this](CSVDoc* doc) {
                if (doc->reader.HeaderRead())
                    return GuardedEnsureResults(1);
                return doc->HasNewResults() && GuardedEnsureResults(0);
            },
            [](CSVView* view, int mode) { view->ShowIntegralInquiry(mode); });
    });
    map.Command(kSetStep, [this] {
        UpdateData(true);
        CSVView* view = tree ? tree->resultView.get() : nullptr;
        if (view && GuardedEnsureResults(1))
            view->OnSelectTimeStep();
    });
}

// The case window's timers end with the window; the case may already be on its way out here,
// so the pane does not reach for it.
CFvResult::~CFvResult() = default;

int& CFvResult::AllowObsoleteResults() {
    static int allow = 1;
    return allow;
}

CSVDoc* CFvResult::ResultDocument() {
    return tree ? tree->resultDoc.get() : nullptr;
}

bool CFvResult::HoldsSolverProcess() {
    CSVDoc* doc = ResultDocument();
    return doc && doc->SolverProcess() != nullptr;
}

CFvResult* GetResultPane(CFeaTreeDlg* tree) {
    return tree ? tree->resultPane : nullptr;
}

CSVDoc* GetCaseResultDoc(CFeaTreeDlg* tree) {
    return tree ? tree->resultDoc.get() : nullptr;
}

bool CFvResult::feaDisplayOn() const {
    return tree && tree->document && tree->document->HasAnalysisData();
}

void CFvResult::enable(int id, bool on) {
    if (ui::Window* control = IsWindow() ? GetDlgItem(id) : nullptr)
        control->EnableWindow(on);
}

void CFvResult::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Check(kShell, shellFlag);
    dx.Check(kAdvancedResults, advancedResults);
    dx.Check(kShowVectors, showVectors);
    dx.Check(kStreamline, streamline);
}

void CFvResult::OnInitialUpdate() {
    if (IsWindow())
        SetDlgItemText(kObsoleteMark, "");
    UpdateStepControls();
    UpdateData(false);
}

void CFvResult::SaveData() {
    if (IsWindow())
        UpdateData(true);
    UpdateDisplay();
}

void CFvResult::CancelChanges() {
    if (IsWindow())
        UpdateData(false);
    UpdateDisplay();
}

void CFvResult::OnSemiModalOK(FeaLeaf* subPane) {
    // The plot set-up hands its seven words back; the options change nothing here.
    auto* plot = subPane ? dynamic_cast<CFvrPlot*>(subPane->pane) : nullptr;
    if (!plot)
        return;
    if (plot->IsWindow())
        plot->UpdateData(true);
    plotMode = plot->plotMode;
    plotSum = plot->plotSum;
    plotY = plot->plotY;
    plotX = plot->plotX;
    for (int i = 0; i < 3; ++i)
        plotDirection[i] = plot->direction[i];
}

void CFvResult::OnOptions() {
    if (!tree)
        return;
    if (IsWindow())
        UpdateData(true);
    auto* options = dynamic_cast<CFvResOption*>(tree->CreatePane(
        [] { return new CFvResOption; }, "Result Options", this, CFvResOption::kTemplate));
    if (!options)
        return;
    options->bcOption = tree->bcDisplayOption;
    options->capContour = tree->capContour;
    tree->ActivateCurrentPane();
}

void CFvResult::OnPlotSetup() {
    if (!tree)
        return;
    if (IsWindow())
        UpdateData(true);
    if (!GuardedEnsureResults())
        return;
    auto* plot = dynamic_cast<CFvrPlot*>(tree->CreatePane(
        [] { return new CFvrPlot; }, "Plot Multiple Node Results", this, CFvrPlot::kTemplate));
    if (!plot)
        return;
    plot->plotMode = plotMode;
    plot->plotSum = plotSum;
    plot->plotY = plotY; // the view's contour component joins here with the result view
    plot->plotX = plotX;
    for (int i = 0; i < 3; ++i)
        plot->direction[i] = plotDirection[i];
    tree->ActivateCurrentPane();
}

// ---------------------------------------------------------------------------------------------
// Analyze

void CFvResult::OnAnalyze() {
    if (!tree)
        return;
    CSVDoc* doc = ResultDocument();
    // 1. A mesh in the result document, loaded by the FEA display when it is off.
    if (!doc->modelLoaded) {
        if (!feaDisplayOn())
            OnFeaDisplayToggle();
        if (!doc->modelLoaded) {
            AddinMessageBox(3337, ui::MB_OK);
            return;
        }
    }
    // 2. A mesh older than the settings: the user decides.
    if (tree->settings.meshCounter != tree->sync.meshSync ||
        tree->settings.geometryCounter != tree->sync.geometrySync) {
        if (AddinMessageBox(3338, ui::MB_OKCANCEL) != ui::IDOK)
            return;
    }
    // 3. The controls.
    if (IsWindow())
        UpdateData(true);
    // 4-6. The pre-analysis checks, then the model data file (refused after a physics error;
    // a later failure keeps it).
    if (!CheckBeforeAnalyze(tree) || !WriteModelDataFile(tree, 1))
        return;
    // 7. The two-dimensional formulation.
    tree->SetPlanarOptions();
    // 8. The solver.
    if (!tree->LaunchSolver())
        return;
    // 9. Watching the run; the results now belong to the present settings.
    reAnalyze = 0;
    analyzedNow = 1;
    doc->reader.Reset();
    StartSolverTimer();
    tree->sync.analysisSync = tree->settings.analysisCounter;
    tree->sync.analysisMeshSync = tree->sync.meshSync;
    // The synchronisation file beside the case's other files (its base is the model's path).
    if (!tree->GetModelFilePath("junk").empty())
        tree->SetModelFileName("");
    UpdateDisplay();
    CheckNewResults();
    tree->UpdateAnalyzeButton();
}

bool CFeaTreeDlg::LaunchSolver() {
    CSVDoc* doc = GetCaseResultDoc(this);
    const std::string model = GetModelFilePath("vmd");
    if (!doc || model.empty())
        return false;
    doc->SetModelPath(model);
    GetResultTables().modelBasePath = GetModelFilePath("");
    return doc->StartSolver();
}

void CFeaTreeDlg::SetPlanarOptions() {
    if (!MdbIsInitialized())
        return;
    MdbFreeTable(db_opt_axisymmetric, 0);
    MdbFreeTable(db_opt_planestress, 0);
    ModelDimension = 3;
    const int kind = settings.subType;
    // A one-value record marks the formulation (the databases are integer switches).
    int value = 1;
    int count = 1;
    if (kind == 2)
        MdbAccessRecord(db_opt_planestress, 0, &value, nullptr, &count, 0, MdbModePut);
    else if (kind == 3)
        MdbAccessRecord(db_opt_axisymmetric, 0, &value, nullptr, &count, 0, MdbModePut);
    if (kind >= 1 && kind <= 3)
        ModelDimension = 2;
}

// ---------------------------------------------------------------------------------------------
// The watch

void CFvResult::StartSolverTimer() {
    if (watchTimer || !tree || !HoldsSolverProcess() || !tree->IsWindow())
        return;
    watchTimer = tree->SetTimer(kWatchTimer, kWatchPeriodMs);
}

void CFvResult::StopSolverTimer() {
    if (!watchTimer)
        return;
    if (tree && tree->IsWindow())
        tree->KillTimer(watchTimer);
    watchTimer = 0;
}

void CFvResult::OnSolverTimer() {
    // 1. Without a process the timer goes, but the tick still looks for results once.
    if (!HoldsSolverProcess())
        StopSolverTimer();
    // 2. The process state: Wait(0) answers whether it has ended and reaps it when it has.
    CSVDoc* doc = ResultDocument();
    win::Process* process = doc ? doc->SolverProcess() : nullptr;
    const bool running = process && !process->Wait(0);
    // 3-4. New results.
    autoReadCount = 0;
    CheckNewResults();
    // 5-6. An ended run: the case forgets it and the watch stops.
    if (running)
        return;
    if (process)
        doc->ReleaseSolverProcess();
    StopSolverTimer();
}

// ---------------------------------------------------------------------------------------------
// Results

void CFvResult::CheckNewResults() {
    if (!tree)
        return;
    CSVDoc* doc = ResultDocument();
    if (GetResultTables().modelBasePath.empty())
        GetResultTables().modelBasePath = tree->GetModelFilePath("");
    bool fresh = !doc->resultsUnusable && doc->HasNewResults();
    if (!AllowObsoleteResults() && !resultsCurrent)
        fresh = false;
    enable(kReadResults, fresh);
    if (!GetViewerOptions().autoShowContour || !fresh || busy)
        return;
    if (++autoReadCount > kAutoReadLimit)
        return;
    if (!ReadResults(0))
        return;
    if (doc->reader.StepCount() > 0)
        ShowResults(1);
    else
        enable(kReadResults, false);
}

int CFvResult::ReadResults(int mode) {
    if (!tree)
        return 0;
    CSVDoc* doc = ResultDocument();
    doc->resultsUnusable = false;
    doc->SetModelPath(tree->GetModelFilePath("vmd"));
    GetResultTables().modelBasePath = tree->GetModelFilePath("");
    auto holdsSteps = [doc] { return doc->reader.HeaderRead() && doc->reader.StepCount() > 0; };
    doc->OpenResults(mode != 0);
    if (!holdsSteps()) {
        // Files the solver has only just created: one more look after 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        doc->OpenResults(mode != 0);
        if (!holdsSteps())
            return 0;
    }
    if (mode == 0 && doc->resultsUnusable)
        return 0;
    CheckNewResults();
    UpdateObsoleteLabel();
    if (analyzedNow && tree->bcDisplayOption == 2)
        tree->UpdateCurrentSymbols();
    analyzedNow = 0;
    return 1;
}

void CFvResult::OnReadResults() {
    autoReadCount = 0;
    ReadResults(readMode);
}

void CFvResult::UpdateObsoleteLabel() {
    if (resultsCurrent && obsoleteShown) {
        obsoleteShown = 0;
        if (IsWindow())
            SetDlgItemText(kObsoleteMark, "");
    } else if (!resultsCurrent && AllowObsoleteResults() && !obsoleteShown) {
        obsoleteShown = 1;
        if (IsWindow())
            SetDlgItemText(kObsoleteMark, "*Obsolete Results*");
    }
}

bool CFvResult::EnsureResults(int ask) {
    if (!tree)
        return false;
    CSVDoc* doc = ResultDocument();
    // 1. Unusable results are tolerated only while the solver runs.
    if (doc->resultsUnusable) {
        if (!HoldsSolverProcess()) {
            if (ask)
                AddinMessageBox(3340, ui::MB_OK);
            return false;
        }
        doc->resultsUnusable = false;
        resultsCurrent = 1;
        UpdateAnalyzeEnable(1);
    }
    // 2-3. Results that do not match the settings. Only the mark of results that match again
    // goes off here: turning it on is the user's answer below (setting it first would make the
    // question unreachable).
    if (resultsCurrent && obsoleteShown) {
        obsoleteShown = 0;
        if (IsWindow())
            SetDlgItemText(kObsoleteMark, "");
    }
    if (!obsoleteShown && !resultsCurrent) {
        CFvMesh* mesh = dynamic_cast<CFvMesh*>(tree->meshPane);
        const bool meshCurrent = !mesh || mesh->IsMeshCurrent();
        if (!AllowObsoleteResults()) {
            if (ask)
                AddinMessageBox(meshCurrent ? 3343 : 3342, ui::MB_OK);
            return false;
        }
        if (ask && AddinMessageBox(meshCurrent ? 3358 : 3341, ui::MB_OKCANCEL) != ui::IDOK)
            return false;
        obsoleteShown = 1;
        if (IsWindow())
            SetDlgItemText(kObsoleteMark, "*Obsolete Results*");
    }
    // 4-5. The mesh on screen.
    if (!feaDisplayOn())
        OnFeaDisplayToggle();
    if (!doc->modelLoaded) {
        AddinMessageBox(3344, ui::MB_OK);
        if (feaDisplayOn())
            OnFeaDisplayToggle();
        return false;
    }
    // 6. The results.
    if (!doc->reader.HeaderRead()) {
        autoReadCount = 0;
        ReadResults(readMode);
    }
    // 7.
    if (doc->resultsUnusable)
        return false;
    if (doc->reader.HeaderRead()) {
        doc->displayState = 0;
        CheckNewResults();
        return true;
    }
    if (!HoldsSolverProcess())
        AddinMessageBox(3345, ui::MB_OK);
    return false;
}

bool CFvResult::GuardedEnsureResults(int ask) {
    if (busy)
        return true;
    busy = 1;
    const bool ok = EnsureResults(ask);
    busy = 0;
    return ok;
}

void CFvResult::ShowResults(int interactive) {
    if (!tree)
        return;
    readMode = interactive;
    const bool ok = GuardedEnsureResults(interactive);
    readMode = 1;
    if (!ok)
        return;
    CSVDoc* doc = ResultDocument();
    const int count = doc->reader.StepCount();
    if (doc->currentStep >= count)
        doc->currentStep = count - 1;
    CSVView* view = tree->resultView.get();
    if (!view)
        return;
    // 4. Vectors as the "Show" switch says; streamlines traced when asked for and not shown.
    ShowVectors();
    if (streamline && view->vectorView.streamlineSegment == 0)
        ShowStreamlines();
    // 5. The contour chosen last (the view keeps its record): drawn again, or refreshed when
    // it is on display.
    if (view->contourShownOnce) {
        if (view->contourKind == 0)
            view->ShowContour(view->lastContour);
        else
            view->RefreshContour(true);
        return;
    }
    // 6. Otherwise the default item without the dialog; unusable results take it off again.
    if (!interactive)
        return;
    view->SelectContourQuiet(shellFlag != 0);
    if (doc->resultsUnusable)
        OnContourOnOff();
}

void CFvResult::OnContourOnOff() {
    if (!tree)
        return;
    if (IsWindow())
        UpdateData(true);
    CSVView* view = tree->resultView.get();
    if (!feaDisplayOn() || !ResultDocument() || !view || view->contourKind == 0) {
        ShowResults(1);
        return;
    }
    view->ShowMeshSegments();
}

bool CFvResult::CheckResultsUsable() {
    CSVDoc* doc = ResultDocument();
    if (HoldsSolverProcess())
        return doc->resultsUnusable;
    if (!doc->resultsUnusable)
        return false;
    if (tree)
        tree->sync.analysisSync = tree->settings.analysisCounter - 1;
    UpdateButtons();
    UpdateDisplay();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Enablement, texts and showing

void CFvResult::UpdateStepControls() {
    if (!IsWindow() || !tree)
        return;
    const AnalysisSettings& s = tree->settings;
    const bool steps = s.type != kStatic || s.multiStep;
    static const int group[] = {2228, 2019, 2022, 2020, 2021, 2222, 2216};
    for (int id : group)
        if (ui::Window* control = GetDlgItem(id))
            control->ShowWindow(steps ? ui::SW_SHOW : ui::SW_HIDE);
    if (steps && !(s.type == kStatic || s.type == kDynamic || s.type == kFrequency))
        if (ui::Window* animate = GetDlgItem(2216))
            animate->ShowWindow(ui::SW_HIDE);
    const bool shell = (s.shellOption || !tree->hasKind2) && s.type != kModal &&
                       s.type != kBuckling && s.subType == 0;
    if (ui::Window* control = GetDlgItem(kShell))
        control->ShowWindow(shell ? ui::SW_SHOW : ui::SW_HIDE);
    if (!shell)
        shellFlag = 0;
}

void CFvResult::UpdateButtons() {
    enable(kAnalyze, ResultDocument() && ResultDocument()->modelLoaded);
    CheckNewResults();
}

void CFvResult::UpdateAnalyzeEnable(int force) {
    if (!tree)
        return;
    const bool current = tree->currentLeaf && tree->currentLeaf->pane == this;
    if (force || current)
        enable(kAnalyze, !resultsCurrent || reAnalyze);
    tree->UpdateAnalyzeButton();
}

void CFvResult::UpdateShowButton() {
    enable(kShowFea, !feaDisplayOn() && resultsCurrent);
}

void CFvResult::SetScaleText(double value, int degrees) {
    const std::string number = (value != 0 || degrees) ? FormatNumber(value, 7)
                                                        : LoadAddinString(3347);
    char text[128];
    std::snprintf(text, sizeof text, LoadAddinString(degrees ? 3348 : 3349).c_str(),
                  number.c_str());
    if (IsWindow())
        SetDlgItemText(kScaleLabel, text);
}

int CFvResult::ShowsBcSymbols() {
    const int option = tree ? tree->bcDisplayOption : 1;
    if (option == 0)
        return 0;
    if (option == 1)
        return 1;
    // "Auto": shown unless a deformed display or a scale animation is on screen; the result
    // view draws neither yet, so the symbols stay.
    return 1;
}

void CFvResult::RestoreMeshDisplay() {
    // Contours and deformed displays join here with the result view.
}

void CFvResult::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    std::string text = LoadAddinString(3336);
    resultsCurrent = tree->IsInSync() ? 1 : 0;
    if (!resultsCurrent)
        text = "?* " + text;
    UpdateAnalyzeEnable(0);
    tree->SetLeafText(leaf, text);
}

void CFvResult::OnShowPane(bool shown) {
    // Only a switch of panes by a tree selection counts: a sub-pane opened over this pane (or
    // closed again) leaves the watch and the no-mesh flag as they are.
    if (!tree || !tree->selectionChanging)
        return;
    if (shown && tree->materialChanged) {
        // The model data file must be written again before the mesh is shown.
        WriteModelDataFile(tree, 0);
        if (auto* mesh = dynamic_cast<CFvMesh*>(tree->meshPane))
            mesh->SetMeshDisplay(true);
    }
    if (!shown) {
        StopSolverTimer();
        tree->CloseChildDialogs();
    }
    CFvBase::OnShowPane(shown);
    noMeshOnShow = 0;
    if (!shown)
        return;
    if (ResultDocument() && ResultDocument()->modelLoaded) {
        StartSolverTimer();
        UpdateButtons();
        UpdateAnalyzeEnable(1);
        UpdateShowButton();
    } else if (!tree->HasMeshFiles()) {
        // No mesh to show. A case whose mesh files exist (one opened again) has only not
        // loaded them yet: the FEA display toggle of Analyze and the tools loads them.
        noMeshOnShow = 1;
    }
}

void CFvResult::OnFeaDisplayToggle() {
    if (noMeshOnShow || !tree)
        return;
    if (feaDisplayOn()) {
        tree->ShowMeshData(false);
        tree->EndBodyDisplay();
        RedrawHostScene();
    } else {
        tree->CollectMaterialBodies();
        tree->ShowMeshData(true);
        // Without a mesh to show in their place the hidden parts come back at once.
        if (!ResultDocument() || !ResultDocument()->modelLoaded)
            tree->EndBodyDisplay();
        RedrawHostScene();
    }
    UpdateShowButton();
    RedrawHostScene();
}

void CFvResult::OnShowFea() {
    ShowResults(0);
}

// ---------------------------------------------------------------------------------------------
// The solver log

std::string FindLogViewer() {
    std::string program;
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            program = value;
            break;
        }
    }
    if (program.empty())
        program = "xdg-open";
    if (program[0] == '/')
        return access(program.c_str(), X_OK) == 0 ? program : "";
    if (program.find('/') != std::string::npos)
        return ""; // a relative path would depend on the host's working folder
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue; // only absolute folders: never the working folder
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

void CFvResult::OnShowLog() {
    if (!tree)
        return;
    const std::string log = tree->GetModelFilePath("log");
    if (log.empty()) {
        AddinMessageBox(4016, ui::MB_OK);
        return;
    }
    if (!FileExists(log)) {
        ui::AfxMessageBox(LoadAddinString(4017) + log, ui::MB_OK);
        return;
    }
    auto& viewers = LogViewers();
    std::erase_if(viewers, [](const std::unique_ptr<win::Process>& p) { return p->Wait(0); });
    // The user's viewer by absolute path, the log as one argument, nothing of the host's but
    // its output and error.
    const std::string viewer = FindLogViewer();
    auto process = std::make_unique<win::Process>();
    win::ProcessOptions options;
    options.stdinPath = "/dev/null";
    options.inheritNoHandles = true;
    if (viewer.empty() || !process->Start({viewer, log}, options)) {
        AddinMessageBox(4018, ui::MB_OK);
        return;
    }
    viewers.push_back(std::move(process));
}

// ---------------------------------------------------------------------------------------------
// Case operations: the meshed model and the FEA display

bool CFeaTreeDlg::LoadMeshModel() {
    const std::string model = GetModelFilePath("vmd");
    if (model.empty()) {
        AddinMessageBox(3123, ui::MB_OK);
        return false;
    }
    const std::string mesh = GetModelFilePath("fe");
    if (mesh.empty())
        return false;
    if (!FileExists(mesh)) {
        AddinMessageBox(3124, ui::MB_OK);
        return false;
    }
    CSVDoc* doc = GetCaseResultDoc(this);
    if (!doc || !doc->OnOpenDocument(model))
        return false;
    if (!MdbHasRecord(db_unit_length, 0, 0))
        WriteGlobalUnitsToModel(false);
    else if (!MdbHasRecord(db_unit_evoltage, 0, 0))
        WriteGlobalUnitsToModel(true);
    siKelvin = IsSIUnitsKelvin();
    const int last = GetLastResultStep();
    if (doc->requestedStep >= 0)
        doc->currentStep = doc->requestedStep;
    (void)last; // the case's result state joins here with the result view
    return true;
}

bool CFeaTreeDlg::HasMeshFiles() {
    const std::string model = GetModelFilePath("vmd");
    const std::string mesh = GetModelFilePath("fe");
    return FileExists(model) && FileExists(mesh);
}

bool CFeaTreeDlg::ShowMeshData(bool show) {
    CSVDoc* doc = GetCaseResultDoc(this);
    if (!doc)
        return true;
    // A model read before is made visible again; hiding leaves it read but draws nothing of
    // it, so the parts shown again in its place are not covered.
    if (show && !doc->modelLoaded)
        LoadMeshModel();
    else if (doc->modelLoaded)
        doc->ShowResultDisplay(show);
    if (auto* mesh = dynamic_cast<CFvMesh*>(meshPane))
        mesh->SetMeshDisplay(show && doc->modelLoaded);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Units of the model database

void WriteGlobalUnitsToModel(bool typeKnown) {
    if (!MdbIsInitialized())
        return;
    if (!typeKnown) {
        const int type = 0;
        MdbSetInts(db_unit_system_type, 0, &type, 1);
    }
    for (const SiUnitRow& row : g_SiKelvinUnits) {
        const std::string symbol = row.symbol;
        const std::wstring wide(symbol.begin(), symbol.end());
        MdbSetTextW(row.database, 0, wide.c_str());
        double values[2] = {row.factor, static_cast<double>(row.code)};
        int count = 2;
        MdbAccessRecord(row.database, 0, nullptr, values, &count, 0, MdbModePut);
    }
}

int IsSIUnitsKelvin() {
    if (!MdbIsInitialized())
        return 0;
    for (const SiUnitRow& row : g_SiKelvinUnits) {
        const double* values = MdbGetDoubles(row.database, 0, 0);
        if (values && std::fabs(values[0] - 1.0) > 0.00001)
            return 0;
    }
    const char* text = MdbGetText(db_unit_temperature, 0);
    return text && (text[0] == 'K' || text[0] == 'k') ? 1 : 0;
}


// The result document: model loading, result opening, the change test, step texts and the
// solver start.
//
// States: constructed (awaiting results) -> model loaded (results opened when present) ->
// solver started (awaiting results; the reader was reset by the caller) -> results shown.
// The model database holds the model of at most one document (ResultViewerState).
#include "addin/viewer/svdoc.h"

#include "addin/features/fv_result.h"
#include "addin/host/resource_dll.h"
#include "addin/host/user_expr.h"
#include "addin/tree/settings.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "ui/filedialog.h"
#include "ui/messages.h"
#include "ui/msgbox.h"
#include "win/module.h"
#include "win/process.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/runpaths.h" // the model path globals
#include "core/runtime.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <strings.h>

namespace {

// Compared with the absolute value of the model's time step record, so a code stored negative
// selects the explicit solver too.
constexpr int kExplicitCode = 0x400000E0;
// The result header gives the analysis type as an offset from this keyword code: type 3 stands for
// 0x40000031. BuildStepLabel adds the base to compare with the kw_ constants and subtracts it from
// a code taken from the model.
constexpr int kHeaderTypeBase = 0x4000002E;

ResultViewerState ViewerState;

// The comparison ignores case, so ".VMD" passes as well. InsertModel relies on the length test
// here when it cuts the last 4 characters off the path.
bool EndsWithVmd(const std::string& path) {
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".vmd") == 0;
}

// The error_code overload makes an unreadable path count as absent instead of throwing. A
// directory of that name does not count either.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Nanoseconds, or 0 when the file cannot be read, so a missing file ranks as older than a dated
// one.
int64_t ModificationTime(const std::string& path) {
    int64_t time = 0, size = 0;
    return ResultFileStatus(path, &time, &size) ? time : 0;
}

// The old result files of a model while a start is tried: moved aside, dropped once a process
// runs, put back otherwise.
class AsideResults {
  public:
    // A leftover ".previous" file from an earlier start is removed first. Only a rename that
    // succeeded is recorded, so the destructor never touches a file that stayed in its place.
    explicit AsideResults(const std::string& model) {
        for (const char* ext : {".oub", ".eib"}) {
            std::string path = model + ext, aside = path + ".previous";
            std::error_code ec;
            std::filesystem::remove(aside, ec);
            if (Exists(path)) {
                std::filesystem::rename(path, aside, ec);
                if (!ec)
                    moved_.push_back({path, aside});
            }
        }
    }
    // Without Drop every recorded file goes back to its old name, on each way out of StartSolver.
    // A result file that has meanwhile appeared under that name is kept and not overwritten.
    ~AsideResults() {
        for (const auto& [path, aside] : moved_) {
            std::error_code ec;
            if (dropped_)
                std::filesystem::remove(aside, ec);
            else if (!Exists(path))
                std::filesystem::rename(aside, path, ec);
        }
    }
    void Drop() { dropped_ = true; }

  private:
    std::vector<std::pair<std::string, std::string>> moved_;
    bool dropped_ = false;
};

} // namespace

ResultViewerState& GetResultViewerState() {
    return ViewerState;
}

// ---------------------------------------------------------------------------------------------
// Construction and model

CSVDoc::CSVDoc(CFeaTreeDlg* owner) : tree(owner) {
    ResetDisplayState();
}

CSVDoc::~CSVDoc() {
    // A solver still running is ended before the document's data goes.
    if (process_ && process_->IsRunning())
        process_->Terminate(1);
    // Level 0 frees the shared model database, so it is used only when that database holds this
    // document's model. An id of -1 must not match, because loadedDocument is also -1 when no
    // model is loaded.
    if (ViewerState.loadedDocument == id && id != -1) {
        ClearResults(0);
        return;
    }
    // The shells read this document's arrays: they never outlive it.
    ClearResults(1);
    // ClearResults(1) returns before it reaches the model segment, so it is deleted here. On the
    // level 0 way above, ClearResults has done that itself.
    if (femodelSegment > 0)
        gfx::DeleteByKey(femodelSegment);
}

// Only the last extension goes: "/a/beam.v2.vmd" gives "/a/beam.v2". StartSolver appends ".vmd",
// ".oub" and ".eib" to this base.
void CSVDoc::SetModelPath(const std::string& path) {
    modelPath_ = std::filesystem::path(path).replace_extension().string();
}

// The reader asks this while it reads the item names and then adds "/z" to those that start with
// "sum_".
bool CSVDoc::PlaneStrain() const {
    return tree && tree->settings.subType == 1;
}

int CSVDoc::CaseAnalysisType() const {
    return tree ? tree->settings.type : kStatic;
}

void CSVDoc::RefreshResultPane() {
    if (CFvResult* pane = GetResultPane(tree))
        pane->CheckResultsUsable();
}

bool CSVDoc::InsertModel(const std::string& path) {
    ViewerState.statusText.clear();
    if (!EndsWithVmd(path)) {
        ui::AfxMessageBox("Unrecognized file type:\n" + path, ui::MB_OK);
        return false;
    }
    // There is one model database for the process, so whatever model it holds has to go before the
    // next is read.
    if (modelLoaded || MdbIsInitialized())
        MdbFreeAll();
    InpResetPath();
    ResultTables& tables = GetResultTables();
    // "/a/beam.vmd" has 11 characters and gives the base "/a/beam". The base must be set before
    // the results are opened, since the reader builds its file name from it.
    tables.modelBasePath = path.substr(0, path.size() - 4);
    tables.modelFilePath = path;
    ::ModelPath = path;
    JobBasePath = tables.modelBasePath;
    InpReadingMode = 1;
    int result = 0;
    try {
        result = InpReadModel();
    } catch (const FailureText& failure) {
        ui::AfxMessageBox(failure.what(), ui::MB_OK);
        ClearResults(0);
        return false;
    }
    // A count below 1 is a failure without an exception; the reader of the model gave no text, so
    // the general message is shown.
    if (result < 1) {
        ClearResults(0);
        AddinMessageBox(3410, ui::MB_OK);
        return false;
    }
    oldData = InpDataVersion < 5.2f;
    BuildMeshSegments(false);
    modelLoaded = true;
    // From here on this document owns the content of the model database; the destructor and
    // ClearResults test this mark.
    ViewerState.loadedDocument = id;
    // Missing or damaged results do not fail the load: the model stays usable and the return value
    // is still true.
    if (!meshOnly)
        OpenResultsForCase();
    return true;
}

bool CSVDoc::OnOpenDocument(const std::string& path) {
    CreateModelSegments();
    if (!InsertModel(path))
        return false;
    // Set only after a successful load, so a failed one leaves the path for the solver start as it
    // was.
    SetModelPath(path);
    return true;
}

// Lower levels clear more. Level 2 drops the shells and the node positions, level 1 also the face
// tables, level 0 also the model, the display state and the model segment. A negative level frees
// the model but keeps the segment. The reader forgets its loaded step at every level, yet keeps
// its step table and the remembered file status.
void CSVDoc::ClearResults(int level) {
    reader.Reset();
    // The shells read the display arrays: they go before any array is freed.
    for (gfx::Key* key :
         {&mesh.meshShell, &mesh.shellShell, &mesh.rodShell, &mesh.originalShell}) {
        // Key 0 means no shell, so a second call finds nothing to delete.
        if (*key > 0)
            gfx::DeleteByKey(*key);
        *key = 0;
    }
    mesh.undeformed.clear();
    mesh.current.clear();
    if (level <= 1) {
        mesh.faceList.clear();
        mesh.faceStarts.clear();
        mesh.faceElement.clear();
        mesh.elementFaces.clear();
        mesh.nodeFlags.clear();
        mesh.faceStates.clear();
        mesh.shellMesh = OwnVertexMesh{};
        mesh.rodMesh = OwnVertexMesh{};
        mesh.innerFacesDetermined = false;
    }
    if (level > 0)
        return;
    if (modelLoaded && MdbIsInitialized())
        MdbFreeAll();
    ResetDisplayState();
    modelLoaded = false;
    awaitingResults = true;
    currentStep = 0;
    if (ViewerState.loadedDocument == id)
        ViewerState.loadedDocument = -1;
    if (level == 0) {
        if (femodelSegment > 0)
            gfx::DeleteByKey(femodelSegment);
        femodelSegment = -1;
        embeddedModel.modelSegment = -1;
        model = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Results

bool CSVDoc::OpenResults(bool showMessage) {
    // While this flag is set, the two open methods go to the last step; otherwise a successful
    // read starts at step 0. It has to be cleared again on the way out.
    opening = true;
    contour.component = -1;
    contour.values.clear();
    const std::string base = GetResultTables().modelBasePath;
    bool node = Exists(base + ".oub"), eigen = Exists(base + ".eib");
    // Only the binary files can be read: the text files do not count as results.
    if (node && eigen && ModificationTime(base + ".eib") < ModificationTime(base + ".oub"))
        eigen = false;
    bool ok = false;
    if (eigen) {
        ok = OpenEigenResults();
    } else if (!node) {
        // A running solver may not have written its file yet, so neither the message nor the
        // unusable mark applies then.
        const bool running = process_ && process_->IsRunning();
        if (showMessage && !running)
            AddinMessageBox(3411, ui::MB_OK);
        if (!running) {
            resultsUnusable = true;
            RefreshResultPane();
        }
    } else {
        if (displayState == 1)
            displayState = 2;
        ok = OpenNodalResults();
    }
    opening = false;
    return ok;
}

bool CSVDoc::OpenNodalResults() {
    reader.eigen = false;
    const bool ok = reader.ReadHeaderAndSteps();
    // The node items become the base results of the result items (user expressions follow).
    if (ok)
        SetBaseResults(GetResultTables().nodeNames);
    // With 5 steps in the file, a stepping file has document steps 0 to 5 and the last is 5;
    // otherwise they run from 0 to 4 and the last is 4.
    if (ok && opening)
        currentStep = reader.Stepping() ? reader.StepCount() : reader.StepCount() - 1;
    else
        currentStep = 0;
    if (currentStep < 0)
        currentStep = 0; // a non-stepping file without a step shows step 0
    resultKind = 1;
    // Cleared after a failed read too. HasNewResults then goes on only when a header has been read
    // or a solver process is held.
    awaitingResults = false;
    if (ok)
        ShowStepText(currentStep);
    return ok;
}

bool CSVDoc::OpenEigenResults() {
    reader.eigen = true;
    const bool ok = reader.ReadHeaderAndSteps();
    deformation.userScale = 1.0;
    if (ok)
        SetBaseResults(GetResultTables().nodeNames);
    if (ok) {
        resultKind = 2;
        currentStep = 0;
        if (opening) {
            displayState = 1;
            currentStep =
                std::max(0, reader.Stepping() ? reader.StepCount() : reader.StepCount() - 1);
            displayState = 2;
        }
    }
    awaitingResults = false;
    eigenMode = true;
    return ok;
}

// The analysis type of the case picks the file here, whereas OpenResults goes by which files exist
// and which is newer.
void CSVDoc::OpenResultsForCase() {
    const int type = CaseAnalysisType();
    if (type == kModal || type == kBuckling)
        OpenEigenResults();
    else
        OpenNodalResults();
    displayState = (displayState != 0 || !reader.HeaderRead()) ? 2 : 1;
}

bool CSVDoc::HasNewResults() {
    const std::string base = GetResultTables().modelBasePath;
    int64_t time = 0, size = 0;
    // The reader's eigen flag may still belong to the previous results, so while results are
    // awaited the case type names the file.
    if (awaitingResults) {
        const int type = CaseAnalysisType();
        const std::string path = base + ((type == kModal || type == kBuckling) ? ".eib" : ".oub");
        if (!ResultFileStatus(path, &time, &size))
            return false;
        // The size is compared as well, to notice a file that grew within one time stamp. The
        // remembered values survive a reader reset, so an old file left unchanged does not count
        // as new.
        return time != reader.RememberedTime() || size != reader.RememberedSize();
    }
    if (!reader.HeaderRead() && !process_)
        return false;
    const std::string path = base + (reader.eigen ? ".eib" : ".oub");
    // This test has a side effect: the process-wide file path now names the result file and no
    // longer the model.
    GetResultTables().modelFilePath = path;
    return ResultFileStatus(path, &time, &size) &&
           (time != reader.RememberedTime() || size != reader.RememberedSize());
}

bool CSVDoc::OnInitStepDialog() {
    if (!reader.HeaderRead())
        return false;
    reader.CheckChanged(false);
    return true;
}

bool CSVDoc::GetNodeValue(double* out, int node, int component) {
    *out = 0.0;
    if (!reader.HeaderRead())
        return false;
    // The outcome is not tested because GetNodeValue copes with an empty block: when its memory
    // could not be had, the value is read straight from the file. A step already loaded returns at
    // once.
    reader.LoadStep(currentStep);
    return reader.GetNodeValue(out, node, component);
}

// Leaves the loaded step alone, but opens the file on each call, so it suits single values and not
// loops over the nodes.
bool CSVDoc::ReadNodeValueAt(double* out, int step, int node, int component) {
    *out = 0.0;
    return reader.HeaderRead() && reader.ReadNodeValue(out, step, node, component);
}

std::string CSVDoc::StepText(int step) const {
    if (step < 0 || !MdbGetDoubles(db_result_steps, step, 0))
        return "";
    // The time in a text of about seven characters, as the result panes write numbers.
    const std::string time = FormatNumber(GetResultStepTime(step), 7);
    char text[256];
    // Type 0 makes BuildStepLabel take the type from the model. With the single step flag,
    // document step 2 is shown as 3.
    std::snprintf(text, sizeof text, "%s %d: %s",
                  BuildStepLabel(reader.HeaderRead() ? reader.AnalysisType() : 0).c_str(),
                  step + (GetResultTables().singleStep ? 1 : 0), time.c_str());
    return text;
}

void CSVDoc::ShowStepText(int step) const {
    if (!tree || !tree->resultPane)
        return;
    ui::Window* pane = tree->resultPane;
    if (pane->GetDlgItem(2222))
        pane->SetDlgItemText(2222, StepText(step));
}

int GetLastResultStep() {
    return MdbIsInitialized() ? MdbLastIndex(db_result_steps, nullptr, 0) : -1;
}

double GetResultStepTime(int step) {
    const double* t = MdbIsInitialized() ? MdbGetDoubles(db_result_steps, step, 0) : nullptr;
    // The odd value marks a missing record and differs from 0.0, which is the regular time of the
    // initial state in a stepping file.
    return t ? *t : -1.23456789e-39;
}

// The unit is added to the general label only; the cases below replace the whole text, unit
// included.
std::string BuildStepLabel(int analysisType) {
    std::string label = LoadAddinString(3405);
    const char* unit = MdbIsInitialized() ? MdbGetText(db_unit_time, 0) : nullptr;
    if (unit && *unit && std::string(unit) != " ")
        label += std::string("(in ") + unit + ")";
    int type = analysisType;
    // Without a type from the result header the first code of the model's analysis record decides,
    // whatever its sign.
    if (type == 0 && MdbIsInitialized()) {
        int len = 0;
        const int* code = MdbGetIntsLen(db_sys_analysis_type, 0, 0, &len);
        if (code && len > 0)
            type = AbsInt(code[0]) - kHeaderTypeBase;
    }
    switch (type + kHeaderTypeBase) {
    case kw_static:
    case kw_dynamic:
        if (GetResultTables().arcLength)
            label = LoadAddinString(3406);
        break;
    case kw_modal:
    case kw_modal_stiffened:
    case kw_modal_thermal:
        label = LoadAddinString(3407);
        break;
    case kw_buckling:
    case kw_buckling_stiffened:
        label = LoadAddinString(3408);
        break;
    case kw_frequencydomain:
        label = LoadAddinString(3409);
        break;
    default:
        break;
    }
    return label;
}

// ---------------------------------------------------------------------------------------------
// Solver start

bool CSVDoc::StartSolver() {
    // 1. Boundary conditions.
    if (tree && tree->CheckHasBoundaryConditions(true) < 2 &&
        AddinMessageBox(3413, ui::MB_YESNO) != ui::IDYES)
        return false;
    // 2. The solver folder: the running program's own folder.
    const std::string folder = win::ExecutableFolder();
    // 3. The algorithm of the loaded model (record 200): explicit or ordinary.
    bool isExplicit = false;
    // Without a model or its time step record the ordinary solver is taken.
    if (MdbIsInitialized()) {
        int len = 0;
        const int* algorithm = MdbGetIntsLen(db_sys_timestep_algorithm, 0, 0, &len);
        isExplicit = algorithm && len > 0 && AbsInt(algorithm[0]) == kExplicitCode;
    }
    // 4. The argument vector: paths stay whole whatever they hold.
    const std::string model = modelPath_ + ".vmd";
    const std::string programName = isExplicit ? "VeskExplicit" : "Quarnex64";
    std::vector<std::string> argv;
    // No separator is put in between, so the folder text must end with one.
    if (isExplicit)
        argv = {folder + "VeskExplicit", folder + "Ostrand", model};
    else
        argv = {folder + "Quarnex64", model, "-o", "autoexit"};
    // 5. Old results aside: they come back when nothing starts.
    AsideResults aside(modelPath_);
    // 6. Start with an empty standard input, the host's output and error, no other handle.
    win::ProcessOptions options;
    // A solver that asks for input meets the end of file at once instead of waiting for an answer.
    options.stdinPath = "/dev/null";
    options.inheritNoHandles = true;
    // Each try needs a fresh process object. The loop ends with a running solver, a refusal or a
    // cancelled dialog; in the last two cases the old results return to their names as `aside` is
    // destroyed.
    for (;;) {
        auto process = std::make_unique<win::Process>();
        if (process->Start(argv, options)) {
            // 7. Running: the old results go for good.
            aside.Drop();
            // The document owns the process; the tree gets only its number.
            process_ = std::move(process);
            awaitingResults = true;
            if (tree)
                tree->solverProcess = static_cast<int>(process_->Pid());
            return true;
        }
        // 8. Not started: ask for the program.
        char question[300];
        std::snprintf(question, sizeof question, LoadAddinString(3415).c_str(),
                      programName.c_str());
        if (ui::AfxMessageBox(question, ui::MB_YESNO) != ui::IDYES)
            return false;
        const std::string filter = "Solver module (" + programName + ")|" + programName + "|*|";
        ui::FileDialog dialog(true, "", programName, ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST,
                              filter);
        if (dialog.DoModal() != ui::IDOK)
            return false;
        argv = {dialog.GetPathName(), model};
    }
}

// The process object and the number in the tree go together, so the tree does not keep the number
// of a process already released.
void CSVDoc::ReleaseSolverProcess() {
    process_.reset();
    if (tree)
        tree->solverProcess = 0;
}

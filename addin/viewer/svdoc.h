// The result document of one analysis case: loads the case's model file into the add-in's
// model database, reads the solver's result files beside it (also while they grow), serves node
// values, step times and step labels, and starts the solver on the case.
//
// The model database is one per process: only one document's model is loaded at a time
// (ResultViewerState records whose).
#pragma once

#include "addin/viewer/resultfile.h"

#include <memory>
#include <string>

class CFeaTreeDlg;
namespace win {
class Process;
}

// One per host document; the newest is the process-wide one.
struct ResultViewerState {
    int loadedDocument = -1; // id of the document whose model is loaded; -1 none
    int documentCounter = 0; // the id the next document takes
    std::string statusText;
};
ResultViewerState& GetResultViewerState();

class CSVDoc {
  public:
    explicit CSVDoc(CFeaTreeDlg* tree = nullptr);
    ~CSVDoc();
    CSVDoc(const CSVDoc&) = delete;
    CSVDoc& operator=(const CSVDoc&) = delete;

    // Model ------------------------------------------------------------------------------
    // Model path = `path` less its extension.
    void SetModelPath(const std::string& path);
    const std::string& ModelPath() const { return modelPath_; }
    // Loads a ".vmd" model file (letter case ignored) into the model database and opens its
    // results. Another path: "Unrecognized file type:\n" + path, false; an unreadable model:
    // 3410 and false; a fatal reader text: that text and false.
    bool InsertModel(const std::string& path);
    // The framework's open: InsertModel, then the model path; true on success.
    bool OnOpenDocument(const std::string& path);
    // Forgets results (level > 1), display data (1), the model too (0 and below).
    void ClearResults(int level);

    // Results ----------------------------------------------------------------------------
    bool OpenResults(bool showMessage);
    bool OpenNodalResults();
    bool OpenEigenResults();
    void OpenResultsForCase();
    // Whether the result file has changed since the last header read (polled while a run
    // goes on and afterwards).
    bool HasNewResults();
    // Re-reads the steps when the file changed; false without a header.
    bool OnInitStepDialog();
    // One value of the current step; false and 0 without a header.
    bool GetNodeValue(double* out, int node, int component);
    // One value of any step straight from the file; false and 0 without a header.
    bool ReadNodeValueAt(double* out, int step, int node, int component);
    // The step text "%s %d: %s" (label, step + single-step flag, time); empty when database
    // 213 has no record for the step.
    std::string StepText(int step) const;

    // Solver start -----------------------------------------------------------------------
    // Starts the solver (or the explicit launcher) on the case's model file. True when a
    // process runs (the case holds it, the document awaits results); false when the user
    // declined or gave up looking for the program. Old results are moved aside first and
    // restored when nothing starts.
    bool StartSolver();
    // The running (or finished) solver process of the case; null when none was started.
    win::Process* SolverProcess() const { return process_.get(); }
    // Forgets the solver process (after its end or a stop).
    void ReleaseSolverProcess();

    // Links and state, read by the viewer's other parts.
    bool PlaneStrain() const;
    int CaseAnalysisType() const;
    // No result file was found: the case's result pane decides whether the case needs
    // analysis again (CFvResult::CheckResultsUsable).
    void RefreshResultPane();

    int id = -1;
    CFeaTreeDlg* tree; // lent: the owning case (may be null)
    ResultFileReader reader{this};
    bool modelLoaded = false, oldData = false, awaitingResults = true;
    int resultKind = 0;   // 0 none, 1 node results, 2 eigen modes
    int displayState = 0; // 0 none, 1 just loaded, 2 shown or absent
    int currentStep = 0;
    int requestedStep = -999;
    bool opening = false, eigenMode = false;
    bool meshOnly = false; // the mesh pane loads the model only to show the mesh
    bool resultsUnusable = false; // no result file was found while no solver ran

  private:
    std::string modelPath_;
    std::unique_ptr<win::Process> process_;
};

// The last document step (highest record of database 213), -1 when none.
int GetLastResultStep();
// The time of a document step (record 213), -1.23456789e-39 when there is none.
double GetResultStepTime(int step);
// The step label ("Step:Time" with the model's time unit, or the label of the analysis type);
// `analysisType` is the header's type (keyword code - 0x4000002E), 0 when none was read.
std::string BuildStepLabel(int analysisType);

// The result document of one analysis case: loads the case's model file into the add-in's
// model database, reads the solver's result files beside it (also while they grow), serves node
// values, step times and step labels, and starts the solver on the case.
//
// The model database is one per process: only one document's model is loaded at a time
// (ResultViewerState records whose).
#pragma once

#include "addin/post/vector_state.h"
#include "addin/viewer/hoops.h"
#include "addin/viewer/resultfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFeaTreeDlg;
class CSVView;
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

// The state of one face of the "FEMesh" shell.
struct FaceState {
    int16_t kind = 1;           // 1 exterior or between two bodies, 2 interior
    uint8_t hidden = 0;         // hidden by the user
    uint8_t shownExterior = 0;  // shown in exterior-only mode
    int partner = -1;           // the face it coincides with, -1 none
};

// A shell with vertices of its own (shell and rod elements).
struct OwnVertexMesh {
    std::vector<float> points;   // 3 per vertex
    std::vector<int> vertexNode; // the node of each vertex
    std::vector<int> faceList;   // count, then that many vertex indices, repeated
    std::vector<int> faceElement;
    int faceCount = 0;
};

// Node flags of the mesh display.
constexpr uint8_t kNodeNoCoordinates = 0x80;
constexpr uint8_t kNodeNotOnVisibleFace = 0x04;
constexpr uint8_t kNodeInContourRange = 0x02;

// The display arrays of a result document: shells by reference read these arrays directly,
// so none of them may reallocate while its shell exists.
struct MeshDisplay {
    int nodeCount = 0, elementCount = 0;
    std::vector<uint8_t> nodeFlags;
    std::vector<float> undeformed, current; // 3 per node
    float box[6] = {0, 0, 0, 0, 0, 0};      // minimum x, y, z, maximum x, y, z
    float modelSize = 0;
    std::vector<int> faceList, faceStarts, faceElement;
    std::vector<int> elementFaces; // first and end face per element
    std::vector<FaceState> faceStates;
    OwnVertexMesh shellMesh, rodMesh;
    std::vector<uint16_t> materialColors; // material colour index per element
    int materialColorElements = -1;       // element count the table was built for
    bool materialRebuild = true;
    double averageEdgeLength = 0;
    int rods = 0, beams = 0, shells = 0;
    int displayType = 0;      // 0 "FEMesh", 1 shell mesh, 2 rod mesh
    int handedness = 0;       // polygon handedness of the build: 0 none, 1 right, 2 left
    int shellHandedness = 2;  // of the shell mesh
    bool edgesFollowFaces = true;
    bool innerFacesDetermined = false;
    bool transparent = false;
    bool colorByMaterial = true;
    bool screenDoor = true; // transparency style
    float appliedShellScale = 0;
    gfx::Key meshShell = 0, shellShell = 0, rodShell = 0, originalShell = 0;
    int FaceCount() const { return int(faceStarts.size()); }
};

// The exterior-only mode, kept from document to document (0 or below: off).
int& ExteriorFacesOnlySetting();
// The material colour table (61 entries, index 0 grey) and its lookup: an index above 60
// wraps as (index + 59) mod 60 + 1.
gfx::Rgb MaterialColor(int index);

class CSVDoc : public CHoopsDoc {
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

    // Display segments ------------------------------------------------------------------
    // Creates the case's "FEMODEL" segment and its "FE" segment once (while the model record
    // is null) and sets the model record; false without a case segment.
    bool CreateModelSegments();
    // Builds the mesh display arrays from the model database and, when the "FE" segment
    // exists, the shells below it ("FEMesh", "FEShellMesh", "FERodMesh").
    void BuildMeshSegments(bool recountElementTypes);
    void CollectNodeCoordinates();
    // Finds interior faces (shared by two elements of one body); false when it cannot.
    bool DetermineInnerFaces();
    void ShowOuterFacesOnly(bool redraw);
    void ToggleOuterFaces();
    void BuildMaterialColorTable();
    void ApplyMaterialColors();
    void SetMaterialColours(int face);
    void SetMeshDisplayType(int type, int handedness);
    void ShowOriginalMesh(bool facesOff);
    void ToggleTransparency();
    void HideEntityParts(int element);
    void ShowEntityParts();
    void ShowAllFaces();
    void ResetVertexVisibility();
    void MarkNodesOnVisibleFaces();
    void CopyToShellMesh(const float* coordinates);
    void CopyToRodMesh(const float* coordinates);
    void ShowResultDisplay(bool show);
    void ComputeAverageEdgeLength();
    // Resets the display fields (construction and a full clear).
    void ResetDisplayState();
    gfx::Key FeSegment() const { return model ? model->modelSegment : -1; }
    // Whether the model has displacement results (index of "dispx" in the header).
    bool HasDisplacementResults() const;

    MeshDisplay mesh;
    VectorFieldState vectorField; // the vector request and per-node vectors of the view
    CSVView* view = nullptr; // lent: the case's result view (may be null)
    gfx::Key femodelSegment = -1;
    bool shown = false;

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

// The box around "FEMesh" in world coordinates: its minimum corner and size; (0,0,0) and
// (1,1,1) without geometry.
void GetMeshBoundingBox(gfx::Key modelSegment, float minimum[3], float size[3]);

// The last document step (highest record of database 213), -1 when none.
int GetLastResultStep();
// The time of a document step (record 213), -1.23456789e-39 when there is none.
double GetResultStepTime(int step);
// The step label ("Step:Time" with the model's time unit, or the label of the analysis type);
// `analysisType` is the header's type (keyword code - 0x4000002E), 0 when none was read.
std::string BuildStepLabel(int analysisType);

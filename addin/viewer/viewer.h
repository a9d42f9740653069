// The result view of one analysis case: it turns the viewer commands (43090-43117), the result
// pane's buttons and the document's requests into changes of the host's 3-D view. It owns the
// wrapper around the host view (and through it the current mouse operator) and keeps the
// display switches and the step navigation. It never has a window of its own.
#pragma once

#include "addin/post/contour_options.h"
#include "addin/post/vector_state.h"
#include "addin/viewer/hoops.h"

#include <cstdint>
#include <memory>
#include <string>

class CFeaTreeDlg;
class CSVDoc;
class ElemInq;
class InquiryBitSet;
class IntegralInq;
class NodeInq;
struct PlaneRecord;
struct AnimDeformState;

class CSVView : public CHoopsView {
  public:
    // Defaults: faces and edges shown, nodes hidden; no wrapper, no operator.
    explicit CSVView(CFeaTreeDlg* tree);
    // Deletes the wrapper (and its operator); when the whole case goes, also the host view's
    // handle operator; asks the case to delete its temporary view segment.
    ~CSVView() override;
    CSVView(const CSVView&) = delete;
    CSVView& operator=(const CSVView&) = delete;

    // The document the view shows (lent; the case owns both).
    void SetDocument(CSVDoc* doc) { doc_ = doc; }
    CSVDoc* Document() const { return doc_; }
    // Takes the host view and makes a new wrapper for it (the old one goes); turns the host's
    // cutting planes to three axes once per host document.
    void OnInitialUpdate();

    // Handles a viewer command (43090 to 43117); other numbers do nothing.
    void OnViewCommand(int id, int argument);
    // Whether the mesh shows exterior faces only (the setting kept across documents).
    bool HidesInnerFaces() const;

    // Display switches of the "FE" segment; each redraws.
    void ToggleEdges();
    void ToggleNodes();
    void ToggleFaces();
    // Display sizes through the one-value prompt; a value of 0 or below gives the default.
    void SetNodeSize();
    void SetLineSize();
    void SetSelectedNodeSize();

    // Steps of the document.
    void OnFirstStep();
    void OnPrevStep();
    void OnNextStep();
    void OnLastStep();
    // "Set #": the time-step dialog for the document; on OK the chosen step is shown
    // (addin/post/plane.cpp).
    void OnSelectTimeStep();
    void ShowCurrentStep();
    void ShowStep(bool redraw);
    // False with usable results; otherwise "Old results not usable." and true.
    bool ResultsAreOld();
    // Deletes the wrapper's current operator.
    void StopOperator();

    // The view's two overlay segments (legend and labels) follow the result display.
    void ShowOverlays(bool show);
    // The query window (the add-in makes none: the text is kept for whoever asks).
    void ShowQueryWindow() { queryShown_ = true; }
    void SetQueryText(const std::string& text) { queryText_ = text; }
    const std::string& QueryText() const { return queryText_; }

    // Cutting planes "plane1" to "plane3" of the host view (command 43116 and the cut-plane
    // dialog). Without Shift the command toggles "plane1"; with Shift it makes "plane1" when
    // no plane exists and opens the dialog.
    void OnCuttingPlaneCommand();
    void ToggleCuttingPlane(const char* name);
    // Opens the cut-plane dialog on the first plane with a manipulated position.
    void EditCuttingPlane();
    // Puts the plane through the record's origin with its normal; false for a plane that
    // does not exist or a degenerate record.
    bool AlignCuttingPlane(const char* name, const PlaneRecord& plane);
    // The index-th existing plane (in name order) into `out`; returns the number of existing
    // planes (0 without a host view).
    int GetCuttingPlane(PlaneRecord* out, int index);
    void RemoveCuttingPlanes();
    // Vector display and streamlines ---------------------------------------------------
    // Takes a vector option record: false without a case or document.
    bool SetVectorOptions(const VectorOptions& options);
    // SetVectorOptions, then DrawVectors with a redraw when it took them.
    void ApplyVectorOptions(const VectorOptions& options);
    // Fills the document's vector array for the current step (reused while unchanged).
    void ComputeVectorField();
    // Draws the vectors in "veskVectorDisplay" under the document's "FEMODEL" segment.
    void DrawVectors(bool redraw);
    // Deletes the vectors and their legend; redraws.
    void ClearVectors();
    // Deletes shown streamlines, else traces them (never for principal-stress vectors).
    void ToggleStreamlines();
    // Deletes the streamline segment and forgets it.
    void DeleteStreamlines();
    VectorViewState vectorView;

    HMyBaseView* Wrapper() const { return wrapper_.get(); }
    CFeaTreeDlg* Tree() const { return tree_; }

    // Picks as plain lists (addin/post/pick.cpp): the node set (also element sides) and the
    // element set (also (element, face) pairs) the pick collection fills.
    InquiryBitSet& NodeSet();
    InquiryBitSet& ElementSet();
    // Fills the node set with the picked element sides; false when it stays empty.
    bool CollectPickedSides(bool clearAfter, bool messages);
    // Labels the element's nodes; with `select` also makes it the only selected entity.
    void HighlightElement(int element, bool select);
    // The node, element and integral inquiry windows (addin/post/inquiry_*.cpp,
    // integral_dlg.cpp); at most one each: asking again brings the open one to the front.
    // `mode` 0 offers no results.
    void ShowNodeInquiry(int mode = 1);
    void ShowElemInquiry(int mode = 1);
    void ShowIntegralInquiry(int mode = 1);
    NodeInq* nodeInquiry = nullptr; // lent: the window deletes itself
    ElemInq* elemInquiry = nullptr;
    IntegralInq* integralInquiry = nullptr;

    bool facesOn = true, edgesOn = true, nodesOn = false;
    bool cpOutline = true, cpFace = false;
    int contourKind = 0; // 0 none, 1 "FEMesh", 2 shell mesh, 3 rod mesh
    int scaleAnimation = 0;


    // Contours and legend ----------------------------------------------------------------------
    // Shows the contour the record chooses (solid, shell or rod mesh) with its legend.
    void ShowContour(const ContourOptions& options);
    // Applies the current contour again; runs the contour dialog while none was chosen.
    void RefreshContour(bool redraw);
    // The result pane's "Contour Setup": the contour dialog for the shell mesh.
    void OnSelectContour();
    // The contour dialog for the solid mesh.
    void RunContourDialog();
    // The default contour without a dialog (shell mesh when `shell`).
    void SelectContourQuiet(bool shell);
    // Removes the contour: plain mesh colours, no legend.
    void ShowMeshSegments();
    // Hides the elements without a node inside the contour range (within-range-only setting).
    void ShowElementsWithinRange();
    // Rebuilds the legend segment "FEMeshLegend": the contour legend, or the vector legend
    // when `vectors` is set.
    void DrawLegend(bool vectors);
    void DeleteLegend();
    // Colour map and interpolation of a mesh segment below the document's "FE" segment.
    void SetContourColoring(const char* segment);
    // The displacement settings dialog; applies the chosen factor.
    void OnScaleDisplacement();
    // Applies the document's deformation factor of the scale mode (0 automatic, 1 user, 2 one).
    void ApplyDeformationScale();

    int nodeComponent = -1;   // node-result item of the solid contour
    int shellComponent = 0;   // shell or rod component
    int shellSide = 1;        // 1 front, 0 back
    double contourMinimum = 0, contourMaximum = 0; // range in stored units (0, 0 automatic)
    double unitScale = 1.0, unitOffset = 0.0;      // stored -> displayed
    std::string unitLabel;
    int colorMapMode = 0;     // 0 blended, 1 banded
    bool edgeInterpolation = true;
    bool contourShownOnce = false;
    bool contourDialogOpen = false;
    std::string contourTitle;
    gfx::Key legendKey = 0;
    ContourOptions lastContour; // the copy of the last contour record the case keeps
    double shownScale = 0;      // the factor shown in the result pane
    // Result animation (timer 103 of the case window) ------------------------------------
    static constexpr unsigned kAnimationTimer = 103;
    // (Re)starts timer 103 at the rate of the mode: period max(1, 1010 / (10 rate)) ms, frame
    // interval 1000 / rate ms.
    void StartAnimationTimer();
    // Kills the timer, deletes the animation dialogs and, when the step dialog asked for it,
    // writes the file animation over the chosen range.
    void StopAnimation();
    void ToggleScaleAnimation(bool phase);
    void ToggleAnimation();
    void StopAnimationQuiet();
    // The result pane's "Animate": toggles the step animation.
    void OnAnimate();
    // One tick of timer `id`.
    void OnAnimationTick(unsigned id);
    // A deformation scale (or, with `phase`, a phase angle in degrees) on the shown step.
    void SetDeformScale(double value, bool phase);

    int animationMode = 0; // 0 none, 1 or 2 scale animation, 4 step animation
    int animationFrames = 10;
    float animationAmplitude = 0;
    double scaleAnimationRate = 12.0;
    double stepAnimationRate = 8.0;
    int animationFirstStep = 0, animationLastStep = 0, animationIncrement = 1;
    int animationAllSteps = 1;
    int animationStepCount = 0; // the last step when the range was last set
    unsigned animationTimerId = 0;
    unsigned frameIntervalMs = 0;
    uint32_t lastFrameTick = 0;
    bool frameBusy = false;
    bool fullScreenCapture = false;
    bool includeLogo = true;
    // The document's deformation and export state (minimal stand-in until the document's
    // deformation lands); made on first use.
    AnimDeformState& Deform();

  private:
    // Runs the one-value prompt; true with the new value on OK.
    bool askValue(int title, int prompt, double current, double* value);
    // Sets visibility `text` on the document's "FE" segment and redraws.
    void setFeVisibility(const char* text);

    CFeaTreeDlg* tree_; // lent: the owning case
    CSVDoc* doc_ = nullptr;
    std::unique_ptr<HMyBaseView> wrapper_;
    std::shared_ptr<AnimDeformState> deform_;
    std::string queryText_;
    bool queryShown_ = false;
    std::shared_ptr<InquiryBitSet> nodeSet_, elementSet_;
};

// The result-view command that toggles the inner faces.
constexpr int kViewToggleInnerFaces = 43107;

// Set while a whole case is destroyed: the view then also deletes the host view's handle
// operator.
extern int g_DestroyingCase;

// Reads the viewer options and program preferences from the add-in's profile, each with its
// default when absent, then the result-unit defaults ("ResultUnits", "ResultFeaUnits"; a
// malformed "ResultUnits" keeps the rows as they are).
void LoadViewerOptions();

// The sink of the add-in's model-database library messages: shown in an OK box only while
// message display is enabled, which it never is in the add-in (the switch is off from load).
void ViewerMessageSink(const char* text);
extern bool g_ShowLibraryMessages;

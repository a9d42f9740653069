// The result view of one analysis case: it turns the viewer commands (43090-43117), the result
// pane's buttons and the document's requests into changes of the host's 3-D view. It owns the
// wrapper around the host view (and through it the current mouse operator) and keeps the
// display switches and the step navigation. It never has a window of its own.
#pragma once

#include "addin/viewer/hoops.h"

#include <cstdint>
#include <memory>
#include <string>

class CFeaTreeDlg;
class CSVDoc;
struct DeformStandIn;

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

    HMyBaseView* Wrapper() const { return wrapper_.get(); }
    CFeaTreeDlg* Tree() const { return tree_; }

    bool facesOn = true, edgesOn = true, nodesOn = false;
    bool cpOutline = true, cpFace = false;
    int contourKind = 0; // 0 none, 1 "FEMesh", 2 shell mesh, 3 rod mesh
    int scaleAnimation = 0;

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
    bool contourDialogOpen = false;
    bool fullScreenCapture = false;
    bool includeLogo = true;
    // The document's deformation and export state (minimal stand-in until the document's
    // deformation lands); made on first use.
    DeformStandIn& Deform();

  private:
    // Runs the one-value prompt; true with the new value on OK.
    bool askValue(int title, int prompt, double current, double* value);
    // Sets visibility `text` on the document's "FE" segment and redraws.
    void setFeVisibility(const char* text);

    CFeaTreeDlg* tree_; // lent: the owning case
    CSVDoc* doc_ = nullptr;
    std::unique_ptr<HMyBaseView> wrapper_;
    std::shared_ptr<DeformStandIn> deform_;
    std::string queryText_;
    bool queryShown_ = false;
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

// The thin layer the result display puts on the host's 3-D view: a document/view pair that the
// result document and the result view derive from, a wrapper around the host view that owns the
// add-in's selection set and current mouse operator, the operator base class with the
// process-wide active operator, a query operator, the handle-dragging operator, and the pick
// routines over packed face lists.
//
// Ownership: the case owns its CSVDoc and CSVView; the CSVView owns its HMyBaseView; the
// HMyBaseView owns its selection sets and its current operator; the host view keeps (but does
// not own) the HSOpMoveHandle the wrapper hands to it. The host view itself is the host's.
#pragma once

#include "graphics/view.h"
#include "ui/app.h"

#include <cstdint>
#include <memory>
#include <string>

class CSVView;
class CShellSelectionSet;
class HMyBaseOperator;

// --- Document and view bases ----------------------------------------------------------------

// The model record of a result document: its "FE" segment and the host's model object. The
// record frees neither.
class HMyBaseModel {
  public:
    virtual ~HMyBaseModel() = default;
    gfx::Key modelSegment = -1;      // the document's "FE" segment
    gfx::Model* hostModel = nullptr; // lent: the host scene's model object
};

class CHoopsDoc : public ui::CDocument {
  public:
    // The framework's new and open steps; true when they succeed.
    bool OnNewDocument() override { return ui::CDocument::OnNewDocument(); }
    bool OnOpenDocument(const std::string& path) override {
        return ui::CDocument::OnOpenDocument(path);
    }

    HMyBaseModel embeddedModel;
    HMyBaseModel* model = nullptr; // null until the display segments exist, then &embeddedModel
};

class CHoopsView : public ui::CView {
  public:
    gfx::View* hostView = nullptr; // lent: null until the first initial update
};

// --- Selection set --------------------------------------------------------------------------

class HMySelectionSet : public gfx::SelectionSet {
  public:
    explicit HMySelectionSet(gfx::View* view) : gfx::SelectionSet(view) {}
    int extra = 0;
};

// --- The wrapper around the host view -------------------------------------------------------

// Windows mouse flags as the forwarders receive them.
constexpr unsigned kMkLButton = 0x1, kMkRButton = 0x2, kMkShift = 0x4, kMkControl = 0x8,
                   kMkMButton = 0x10;

class HMyBaseView {
  public:
    // Takes the host view (also into `owner`), switches the graphics warnings off, makes the
    // selection sets and the "quicktext" scratch segment and hands a handle operator to the
    // host view. `owner` may be null (no owner to inform, no query window).
    explicit HMyBaseView(CSVView* owner);
    virtual ~HMyBaseView();
    HMyBaseView(const HMyBaseView&) = delete;
    HMyBaseView& operator=(const HMyBaseView&) = delete;

    // Slot 0: asks the host view to redraw.
    virtual void Update();
    // Slots 6-13: the visibility switches of the host scene segment; the getters answer the
    // net visibility ("on" somewhere in the answer).
    virtual void SetLineVisibility(bool on);
    virtual bool GetLineVisibility();
    virtual void SetEdgeVisibility(bool on);
    virtual bool GetEdgeVisibility();
    virtual void SetFaceVisibility(bool on);
    virtual bool GetFaceVisibility();
    virtual void SetMarkerVisibility(bool on);
    virtual bool GetMarkerVisibility();
    // Slot 15: empties the selection set and redraws.
    virtual void ClearSelection();
    // Slots 16-24: mouse forwarders; (x, y) in host view pixels, flags as Windows sends them.
    // Each goes to the current operator's handler of the same name, else to the host view's
    // mouse listeners; nothing without a host view. They return the handler's answer (0 when
    // nothing handled it).
    virtual int OnLButtonDblClk(unsigned flags, int x, int y);
    virtual int OnLButtonDown(unsigned flags, int x, int y);
    virtual int OnLButtonUp(unsigned flags, int x, int y);
    virtual int OnMouseMove(unsigned flags, int x, int y);
    virtual int OnRButtonDblClk(unsigned flags, int x, int y);
    virtual int OnRButtonDown(unsigned flags, int x, int y);
    virtual int OnMButtonUp(unsigned flags, int x, int y);
    virtual int OnMButtonDown(unsigned flags, int x, int y);
    virtual int OnRButtonUp(unsigned flags, int x, int y);

    // The current operator (owned; the caller deletes a replaced one first).
    void SetOperator(HMyBaseOperator* op) { operator_ = op; }
    HMyBaseOperator* GetOperator() const { return operator_; }
    // Sets the scene attributes of the result document's "FE" segment from the view's node,
    // face and edge switches.
    void SetupSceneAttributes(gfx::Key feSegment, bool nodes, bool faces, bool edges);

    gfx::View* HostView() const { return hostView_; }
    CSVView* Owner() const { return owner_; }
    HMySelectionSet* GetSelection() const { return selection_.get(); }
    // The shell selection sets of modes 1 (the one picks are collected from) and 0.
    CShellSelectionSet* ShellSelection(int mode) const;
    gfx::Key QuickTextKey() const { return quickText_; }

    double nodeSize = 0.24;
    double selectedNodeSize = 0.3;
    double lineWeight = 1.0;

  private:
    int forward(gfx::EventType type, unsigned flags, int x, int y);

    CSVView* owner_;
    gfx::View* hostView_ = nullptr;
    std::unique_ptr<HMySelectionSet> selection_;
    std::unique_ptr<CShellSelectionSet> shellSets_[2];
    HMyBaseOperator* operator_ = nullptr;
    gfx::Key quickText_ = -1;
};

// A mouse message of the case window (WM_USER + `offset`, 10 to 16: move, left down, left up,
// right double click, right down, right up, left double click) to the wrapper's forwarder: the
// flags in wParam, x in the low and y in the high 16 bits of lParam. Nothing without a wrapper.
void ForwardViewMouseMessage(HMyBaseView* wrapper, unsigned offset, uintptr_t wParam,
                             intptr_t lParam);

// Event flags of the graphics library from Windows mouse flags.
unsigned TranslateMouseFlags(unsigned windowsFlags);

// --- Operators ------------------------------------------------------------------------------

class HMyBaseOperator : public gfx::Operator {
  public:
    HMyBaseOperator(HMyBaseView* view, int option1, int option2);
    // Clears the active operator and, when it is the wrapper's current one, the wrapper's.
    ~HMyBaseOperator() override;

    int OnLButtonDown(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    int OnLButtonUp(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    // Dispatches by the held buttons: left without right, right without left, middle alone,
    // left and right, none (hover).
    int OnMouseMove(gfx::EventInfo& event) override;
    int OnMButtonDblClk(gfx::EventInfo& event) override { return OnMButtonDown(event); }
    int OnRButtonDblClk(gfx::EventInfo& event) override { return OnRButtonDown(event); }
    // Backspace with a non-empty selection empties it (0); anything else 1.
    int OnKeyDown(gfx::EventInfo& event) override;
    int OnLButtonDownAndMove(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    int OnMButtonDownAndMove(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    int OnRButtonDownAndMove(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    int OnLRButtonDownAndMove(gfx::EventInfo&) override { return gfx::kOperatorOk; }
    gfx::Operator* Clone() override;
    bool OperatorStarted() override { return startedFlag; }
    const char* GetName() override { return "<Operator>"; }

    // Makes `op` the active operator and attaches the add-in's extension object to the scene.
    static void Activate(HMyBaseOperator* op);
    static void ClearActive();

    HMyBaseView* Wrapper() const { return wrapper_; }
    bool activeFlag = false;
    bool startedFlag = false;
    int option1, option2;
    float point1[3] = {0, 0, 0};
    float point2[3] = {0, 0, 0}; // the last mouse position in window coordinates

  private:
    HMyBaseView* wrapper_;
};

// The operator that is active in the result view, or null.
extern HMyBaseOperator* g_ActiveOperator;
// Forgets the active operator (the case closes its child dialogs).
void ResetOperatorGlobals();

// A query of what lies under the cursor, written into the result view's query window.
class HMyQuery : public HMyBaseOperator {
  public:
    HMyQuery(HMyBaseView* view, int option1, int option2)
        : HMyBaseOperator(view, option1, option2) {}
    const char* GetName() override { return "Query"; }
    void SetMyHoopsView(CSVView* view) { target_ = view; }
    // Picks at the stored window point and builds the query text; true.
    bool DoQuery();
    int OnLButtonDown(gfx::EventInfo& event) override;
    int OnMouseMove(gfx::EventInfo& event) override;

    std::string lastText; // the text of the last query

  private:
    CSVView* target_ = nullptr;
};

// Drags the manipulation handles of the host view (cutting-plane handles).
class HSOpMoveHandle : public gfx::Operator, public gfx::ObjectManipulationListener {
  public:
    HSOpMoveHandle(gfx::View* view, CSVView* owner, bool mayPick, int option1, int option2);
    gfx::Operator* Clone() override;
    const char* GetName() override { return "HSOpMoveHandle"; }
    int OnLButtonDown(gfx::EventInfo& event) override;
    int OnLButtonDownAndMove(gfx::EventInfo& event) override;
    int OnLButtonUp(gfx::EventInfo& event) override;
    int OnHoverMove(gfx::EventInfo& event) override;
    // Keys on the current object while no drag is under way: "+" and "-" show one handle
    // level more or less; "0", "1", "2", "5", "9" make the object's faces see-through as
    // white, black, dark grey (0.1), grey, light grey and record that as a keyframe (grey
    // levels 1, 0, 0, 0.5, 0.8). Returns 0 after updating the view; without an object or
    // during a drag the base's answer.
    int OnKeyDown(gfx::EventInfo& event) override;
    // Adds a keyframe of transmission (grey, grey, grey) at the behaviour manager's current
    // tick to the object's colour animation (made, with the key (1, 1, 1) at tick 0, when the
    // object has none); a keyframe already at that tick is replaced.
    void RecordTransmissionKeyframe(double grey);
    // Forgets the handle and takes `object` as the object whose handles are shown.
    int SetupHandlesEvent(gfx::View*, gfx::Key object, bool) override;
    void SetObject(gfx::Key object) { object_ = object; }

    gfx::Key Handle() const { return handle_; }
    gfx::Key Object() const { return object_; }
    CSVView* Owner() const { return owner_; }
    double RotationTotal() const { return rotation_; }
    int Level() const { return level_; }

  private:
    // The handle under a window point, -1 when none.
    gfx::Key findHandle(const gfx::Point& window);

    CSVView* owner_;
    bool mayPick_;
    bool dragging_ = false;
    double rotation_ = 0;
    gfx::Point first_, newest_;
    gfx::Key handle_ = -1, object_ = -1, hovered_ = -1;
    int level_ = 1;
    gfx::Point centre_;
};

// --- Pick routines over packed face lists ---------------------------------------------------

// The vertices of face `face`: *cursor = list + offsets[face], *count = its first entry + 1.
void ShellFaceVertexCursor(const int* list, int face, int* count, const int** cursor,
                           const int* offsets);
// Whether a face of the list (n, then n vertex ids, until `total` entries) holds vertices a
// and b; *face the ordinal of the first such face. False for a negative a or b.
bool FaceListHasEdge(const int* list, int total, int a, int b, int* face);
// The same with each vertex id mapped through `map`; on success *face = faceIds[i] of the
// i-th face and *value = values[that id].
bool FaceListFindEdgeFace(const int* list, int total, const int* map, const int* faceIds,
                          const int* values, int a, int b, int* value, int* face);

// The wrapper around the host view, the operator base with the active operator, the query
// operator, the handle-dragging operator and the pick routines over packed face lists.
//
// Invariants:
//  1. A wrapper has at most one current operator; an operator's destruction leaves neither the
//     wrapper nor g_ActiveOperator pointing at it.
//  2. Without a host view the mouse forwarders do nothing.
#include "addin/viewer/hoops.h"

#include "addin/host/edo.h"
#include "addin/post/shell_select.h"
#include "addin/viewer/viewer.h"

#include <cmath>
#include <cstdio>

// A plain pointer that owns nothing. Activate sets it; ClearActive, ResetOperatorGlobals and the
// operator destructor set it back to null.
HMyBaseOperator* g_ActiveOperator = nullptr;

namespace {

// Opens the host scene segment for attribute calls; false without a host view.
class SceneScope {
  public:
    // Remembers whether the open succeeded, because the destructor may close only what was opened
    // here; an extra close would hit a segment that the caller still has open. A null view is
    // never dereferenced.
    explicit SceneScope(gfx::View* view)
        : open_(view && gfx::OpenSegmentByKey(view->GetSceneKey())) {}
    ~SceneScope() {
        if (open_)
            gfx::CloseSegment();
    }
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

// Asks for the net attribute, that is the value in force after inheritance, not just one set on
// the scene segment itself. The answer is text, and "off" does not contain "on", so a substring
// search tells the two apart. Without a host view the component counts as hidden.
bool NetVisibilityOn(gfx::View* view, const char* component) {
    SceneScope scene(view);
    if (!scene)
        return false;
    return gfx::ShowNetAttribute(gfx::Attribute::Visibility, component).find("on") !=
           std::string::npos;
}

void SetSceneVisibility(gfx::View* view, const char* on, const char* off, bool value) {
    SceneScope scene(view);
    if (scene)
        gfx::SetVisibility(value ? on : off);
}

} // namespace

// Each button or modifier bit is translated on its own, so combinations survive: left button with
// Shift gives kEventLeft | kEventShift. Bits not tested here are dropped.
unsigned TranslateMouseFlags(unsigned w) {
    unsigned flags = 0;
    if (w & kMkLButton)
        flags |= gfx::kEventLeft;
    if (w & kMkRButton)
        flags |= gfx::kEventRight;
    if (w & kMkMButton)
        flags |= gfx::kEventMiddle;
    if (w & kMkShift)
        flags |= gfx::kEventShift;
    if (w & kMkControl)
        flags |= gfx::kEventControl;
    return flags;
}

void ForwardViewMouseMessage(HMyBaseView* wrapper, unsigned offset, uintptr_t wParam,
                             intptr_t lParam) {
    if (!wrapper)
        return;
    const unsigned flags = static_cast<unsigned>(wParam);
    // The position is packed as two 16-bit halves, x in the low one: 0x00C80064 gives x = 100 and
    // y = 200.
    const int x = static_cast<int>(lParam & 0xFFFF), y = static_cast<int>((lParam >> 16) & 0xFFFF);
    // The offset alone selects the handler. Middle-button events have no case in this switch, and
    // an offset outside 10 to 16 is ignored.
    switch (offset) {
    case 10:
        wrapper->OnMouseMove(flags, x, y);
        break;
    case 11:
        wrapper->OnLButtonDown(flags, x, y);
        break;
    case 12:
        wrapper->OnLButtonUp(flags, x, y);
        break;
    case 13:
        wrapper->OnRButtonDblClk(flags, x, y);
        break;
    case 14:
        wrapper->OnRButtonDown(flags, x, y);
        break;
    case 15:
        wrapper->OnRButtonUp(flags, x, y);
        break;
    case 16:
        wrapper->OnLButtonDblClk(flags, x, y);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// HMyBaseView

HMyBaseView::HMyBaseView(CSVView* owner) : owner_(owner) {
    // 1-2. Defaults; the host view, also for the owner.
    hostView_ = GetSceneObject25();
    if (owner_)
        owner_->hostView = hostView_;
    // 3. Graphics warnings, information and errors off for the process.
    gfx::DefineSystemOptions(
        "debug = 0x00001000, no restrip on edit, no warning, no info,no errors,no fatal errors");
    // 4-5. The selection sets.
    selection_ = std::make_unique<HMySelectionSet>(hostView_);
    selection_->Init();
    shellSets_[0] = std::make_unique<CShellSelectionSet>(this);
    shellSets_[0]->Init(1);
    shellSets_[1] = std::make_unique<CShellSelectionSet>(this);
    shellSets_[1]->Init(0);
    // The selection sets are built before this test, so ShellSelection has objects to return even
    // without a host view; only the scratch segment and the handle operator are left out.
    if (!hostView_)
        return;
    // 6. The scratch segment for red text and lines.
    if (gfx::OpenSegmentByKey(hostView_->GetSceneKey())) {
        gfx::SetRenderingOptions("local cutting planes = off");
        // Opened inside the scene segment, so its attributes override the scene's for the scratch
        // drawing only. The key is kept so that the segment can be reopened directly.
        quickText_ = gfx::OpenSegment("quicktext");
        gfx::SetHeuristics("no backplane culling, no hidden surfaces");
        // Scratch drawing must not be hit by picks, or a red helper line could be selected in
        // place of the model behind it.
        gfx::SetSelectability("everything = off");
        gfx::SetLineWeight(1);
        gfx::SetEdgeWeight(1);
        gfx::SetVisibility("lights = off, cutting planes = off, faces = off, edges = on, "
                           "lines = on, text = on, markers = on");
        gfx::SetColor("lines = markers = text = red");
        gfx::SetRenderingOptions("nurbs curve = (budget = 10000, maximum angle = 10)");
        gfx::SetRenderingOptions("no display lists");
        // Two closes match the two opens: first "quicktext", then the scene.
        gfx::CloseSegment();
        gfx::CloseSegment();
    }
    // 7. The operator that serves the host view's manipulation handles (the host view keeps
    // it; the result view deletes it when the whole case goes).
    if (!hostView_->GetHandleOperator())
        hostView_->SetHandleOperator(new HSOpMoveHandle(hostView_, owner_, false, 0, 1));
}

// The operator goes first, while the wrapper's members still exist: its destructor calls back into
// this object through GetOperator and SetOperator. The selection sets are unique_ptr members and
// are released only after this body has run.
HMyBaseView::~HMyBaseView() {
    delete operator_; // its destructor clears operator_ through SetOperator
    operator_ = nullptr;
}

// Mode 1 maps to slot 0, the set initialised with 1; any other mode maps to slot 1, the set
// initialised with 0. The pointer stays owned by the wrapper, so callers must not delete it.
CShellSelectionSet* HMyBaseView::ShellSelection(int mode) const {
    return shellSets_[mode == 1 ? 0 : 1].get();
}

void HMyBaseView::Update() {
    if (hostView_)
        hostView_->Update();
}

void HMyBaseView::SetLineVisibility(bool on) {
    SetSceneVisibility(hostView_, "lines = on", "lines = off", on);
}
bool HMyBaseView::GetLineVisibility() {
    return NetVisibilityOn(hostView_, "lines");
}
void HMyBaseView::SetEdgeVisibility(bool on) {
    SetSceneVisibility(hostView_, "edges = on", "edges = off", on);
}
bool HMyBaseView::GetEdgeVisibility() {
    return NetVisibilityOn(hostView_, "edges");
}
void HMyBaseView::SetFaceVisibility(bool on) {
    SetSceneVisibility(hostView_, "Faces = on", "Faces = off", on);
}
bool HMyBaseView::GetFaceVisibility() {
    return NetVisibilityOn(hostView_, "Faces");
}
void HMyBaseView::SetMarkerVisibility(bool on) {
    SetSceneVisibility(hostView_, "Markers = on", "Markers = off", on);
}
bool HMyBaseView::GetMarkerVisibility() {
    return NetVisibilityOn(hostView_, "Markers only");
}

void HMyBaseView::ClearSelection() {
    if (!selection_)
        return;
    selection_->DeleteSelection(false);
    Update();
}

// The common path of all the On... handlers below. It wraps window coordinates and translated
// flags in an event for the host view, then hands it either to the wrapper's own operator or, when
// there is none, to the host's event manager. The result is whatever the receiver returns, or 0
// without a host view.
int HMyBaseView::forward(gfx::EventType type, unsigned flags, int x, int y) {
    if (!hostView_)
        return 0;
    gfx::EventInfo event(hostView_);
    event.SetPoint(type, x, y, TranslateMouseFlags(flags));
    gfx::MouseListener* target = operator_;
    // An operator set on the wrapper takes the event exclusively: the host's event manager, and
    // with it the host's own listeners, sees mouse input only while operator_ is null.
    if (!target)
        return hostView_->GetEventManager()->DispatchMouse(type, event);
    switch (type) {
    case gfx::EventType::LButtonDblClk:
        return target->OnLButtonDblClk(event);
    case gfx::EventType::LButtonDown:
        return target->OnLButtonDown(event);
    case gfx::EventType::LButtonUp:
        return target->OnLButtonUp(event);
    case gfx::EventType::MouseMove:
        return target->OnMouseMove(event);
    case gfx::EventType::RButtonDblClk:
        return target->OnRButtonDblClk(event);
    case gfx::EventType::RButtonDown:
        return target->OnRButtonDown(event);
    case gfx::EventType::MButtonUp:
        return target->OnMButtonUp(event);
    case gfx::EventType::MButtonDown:
        return target->OnMButtonDown(event);
    case gfx::EventType::RButtonUp:
        return target->OnRButtonUp(event);
    default:
        return 0;
    }
}

int HMyBaseView::OnLButtonDblClk(unsigned f, int x, int y) {
    return forward(gfx::EventType::LButtonDblClk, f, x, y);
}
int HMyBaseView::OnLButtonDown(unsigned f, int x, int y) {
    return forward(gfx::EventType::LButtonDown, f, x, y);
}
int HMyBaseView::OnLButtonUp(unsigned f, int x, int y) {
    return forward(gfx::EventType::LButtonUp, f, x, y);
}
int HMyBaseView::OnMouseMove(unsigned f, int x, int y) {
    return forward(gfx::EventType::MouseMove, f, x, y);
}
int HMyBaseView::OnRButtonDblClk(unsigned f, int x, int y) {
    return forward(gfx::EventType::RButtonDblClk, f, x, y);
}
int HMyBaseView::OnRButtonDown(unsigned f, int x, int y) {
    return forward(gfx::EventType::RButtonDown, f, x, y);
}
int HMyBaseView::OnMButtonUp(unsigned f, int x, int y) {
    return forward(gfx::EventType::MButtonUp, f, x, y);
}
int HMyBaseView::OnMButtonDown(unsigned f, int x, int y) {
    return forward(gfx::EventType::MButtonDown, f, x, y);
}
int HMyBaseView::OnRButtonUp(unsigned f, int x, int y) {
    return forward(gfx::EventType::RButtonUp, f, x, y);
}

// Fetches the host view again, so a wrapper made before the scene existed picks it up here, even
// when the segment `fe` cannot be opened. The attributes go on `fe` and are inherited by what lies
// below it; `nodes` governs the markers.
void HMyBaseView::SetupSceneAttributes(gfx::Key fe, bool nodes, bool faces, bool edges) {
    hostView_ = GetSceneObject25();
    if (!gfx::OpenSegmentByKey(fe))
        return;
    auto onOff = [](bool v) { return v ? "on" : "off"; };
    gfx::SetRenderingOptions("no lighting interpolation");
    // The finished text is about 130 characters whichever flags are set, so the buffer has room to
    // spare. A longer option list must still fit, since snprintf would cut it off silently.
    char visibility[256];
    std::snprintf(visibility, sizeof visibility,
                  "lights = (faces = on, edges = off, markers = off), cutting plane = on, "
                  "markers = %s, faces=%s, edges= %s, lines=off, text = on",
                  onOff(nodes), onOff(faces), onOff(edges));
    gfx::SetVisibility(visibility);
    gfx::SetMarkerSymbol("(*)");
    gfx::SetSelectability("everything = on");
    gfx::SetColorByIndex("text, lights", 1);
    gfx::SetColor("faces=(specular=(r=0.6 g=0.6 b=0.6))");
    gfx::SetColorByIndex("faces", 2);
    gfx::SetColor("ambient light = (r=0.38 g=0.38 b=0.38)");
    gfx::SetColorByValue("edges, lines, vertices", {1, 1, 1});
    // Uses the wrapper's current nodeSize; a later change of that field reaches the segment only
    // when this routine runs again.
    gfx::SetMarkerSize(nodeSize);
    gfx::CloseSegment();
}

// ---------------------------------------------------------------------------------------------
// Operators

HMyBaseOperator::HMyBaseOperator(HMyBaseView* view, int o1, int o2)
    : gfx::Operator(view ? view->HostView() : nullptr, 0, 1), option1(o1), option2(o2),
      wrapper_(view) {}

// The wrapper is cleared only if it still points at this operator. Otherwise deleting an operator
// that has already been replaced would detach its successor.
HMyBaseOperator::~HMyBaseOperator() {
    g_ActiveOperator = nullptr;
    if (wrapper_ && wrapper_->GetOperator() == this)
        wrapper_->SetOperator(nullptr);
}

// Splits a move by the buttons held. Left and right are tested first, so the middle button counts
// only when neither is down: left with middle is a left drag, left with right has its own handler,
// and no button at all is a hover. Derived operators can override the single handlers and leave
// this dispatch alone.
int HMyBaseOperator::OnMouseMove(gfx::EventInfo& event) {
    const unsigned f = event.GetFlags();
    const bool left = f & gfx::kEventLeft, right = f & gfx::kEventRight,
               middle = f & gfx::kEventMiddle;
    if (left && !right)
        return OnLButtonDownAndMove(event);
    if (right && !left)
        return OnRButtonDownAndMove(event);
    if (left && right)
        return OnLRButtonDownAndMove(event);
    if (middle)
        return OnMButtonDownAndMove(event);
    return OnHoverMove(event);
}

int HMyBaseOperator::OnKeyDown(gfx::EventInfo& event) {
    // Character 8 is backspace. It is consumed, with result 0, only when something is selected;
    // with an empty selection, or without a wrapper, the key gets the ordinary result below.
    if (event.GetChar() == 8 && wrapper_ && wrapper_->GetSelection() &&
        wrapper_->GetSelection()->GetSize() > 0) {
        wrapper_->ClearSelection();
        return 0;
    }
    return gfx::kOperatorOk;
}

// The copy shares the wrapper but takes the fixed options 0 and 1, not this object's option1 and
// option2. It is not installed as the wrapper's operator; that remains the caller's task.
gfx::Operator* HMyBaseOperator::Clone() {
    return new HMyBaseOperator(wrapper_, 0, 1);
}

// Makes `op` the active operator without taking ownership. The global is set before the attach
// attempt, so it holds even if attaching throws. A null `op` clears the global but still attaches
// to the scene when that has not been done.
void HMyBaseOperator::Activate(HMyBaseOperator* op) {
    g_ActiveOperator = op;
    if (!IsEdoAttached()) {
        try {
            AttachEdoToScene();
        } catch (...) {
            // Without a scene nothing sends mouse callbacks; the operator stays active.
        }
    }
    if (op)
        op->activeFlag = true;
}

void HMyBaseOperator::ClearActive() {
    g_ActiveOperator = nullptr;
}

void ResetOperatorGlobals() {
    g_ActiveOperator = nullptr;
}

// ---------------------------------------------------------------------------------------------
// HMyQuery

int HMyQuery::OnLButtonDown(gfx::EventInfo& event) {
    // The window position is stored in point2 because DoQuery reads its pick point from there and
    // takes no arguments. The window is shown only after a query that ran and only when there is a
    // target.
    const gfx::Point p = event.GetMouseWindowPos();
    point2[0] = float(p.x);
    point2[1] = float(p.y);
    point2[2] = float(p.z);
    if (DoQuery() && target_)
        target_->ShowQueryWindow();
    return 0;
}

// Dragging with the left button repeats the query at each move, so the text follows the cursor.
// Other moves go straight to gfx::Operator and bypass the button dispatch in HMyBaseOperator.
int HMyQuery::OnMouseMove(gfx::EventInfo& event) {
    if (event.GetFlags() & gfx::kEventLeft)
        return OnLButtonDown(event);
    return gfx::Operator::OnMouseMove(event);
}

// Picks at point2 and turns the first hit into text, kept in lastText and passed to the target if
// there is one. It returns false only without a host view; a pick that hits nothing still counts
// as a query and reports key 0, type "N/A" and a position.
bool HMyQuery::DoQuery() {
    gfx::View* view = Wrapper() ? Wrapper()->HostView() : nullptr;
    if (!view)
        return false;
    // 1. Geometry selectable for the query, the scene's own setting remembered.
    gfx::OpenSegmentByKey(view->GetSceneKey());
    // Records whether the scene has a selectability of its own, because the two cases are undone
    // differently at the end.
    const bool hadSelectability = gfx::HasAttribute(gfx::Attribute::Selectability);
    const std::string remembered = gfx::ShowAttribute(gfx::Attribute::Selectability);
    gfx::SetSelectability("geometry=on");
    // 2-3. The pick.
    const gfx::Point window{point2[0], point2[1], 0};
    auto hits = gfx::ComputeSelection(view->GetViewKey(), "v", window.x, window.y);
    long key = 0;
    std::string type = "N/A";
    gfx::Point world;
    if (hits.empty()) {
        // With no hit there is no surface point to report, so the window position itself, with z =
        // 0, is converted to world coordinates.
        gfx::ConvertCoordinates(view->GetSceneKey(), "local window", window, "world", &world);
    } else {
        key = long(hits[0].key);
        type = hits[0].type;
        world = hits[0].world;
    }
    // 4. The text.
    char line[256];
    std::snprintf(line, sizeof line, "\n\nGeometry key: %ld\nGeometry type: %s\n\n", key,
                  type.c_str());
    std::string text = line;
    // With no hit the type is still "N/A", so this block, which reads hits[0], is never entered
    // with an empty list.
    if (type == "shell" || type == "mesh") {
        int points = 0, other = 0;
        // A shell reports its point count directly. A mesh reports two dimensions that must be
        // multiplied: 4 by 5 gives 20 vertices.
        if (type == "shell")
            gfx::ShowShellSize(hits[0].key, &points, &other);
        else if (gfx::ShowMeshSize(hits[0].key, &points, &other))
            points *= other;
        std::snprintf(line, sizeof line,
                      type == "shell" ? "Shell consists of %d vertices \n\n"
                                      : "Mesh consists of %d vertices \n\n",
                      points);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "Exact coordinates of Geometry along picking ray:\n\n  x = %#.6f\n  y = "
                  "%#.6f\n  z = %#.6f\n",
                  world.x, world.y, world.z);
    text += line;
    // 5. Into the query window (dropped when the view has none).
    lastText = text;
    // The text is already saved in lastText, so it remains available when there is no target to
    // show it.
    if (target_)
        target_->SetQueryText(text);
    // 6. The selectability as it was.
    if (hadSelectability)
        gfx::SetSelectability(remembered);
    else
        gfx::UnsetAttribute(gfx::Attribute::Selectability);
    // The selectability must be restored before this close, since attribute calls act on the open
    // segment. If the scene had no value of its own the attribute is removed, which lets
    // inheritance work again instead of pinning a value.
    gfx::CloseSegment();
    return true;
}

// ---------------------------------------------------------------------------------------------
// HSOpMoveHandle

HSOpMoveHandle::HSOpMoveHandle(gfx::View* view, CSVView* owner, bool mayPick, int o1, int o2)
    : gfx::Operator(view, o1, o2), owner_(owner), mayPick_(mayPick) {}

// Clones may pick objects (mayPick_ is true), unlike the instance that HMyBaseView installs on the
// host view, which reacts to handles only. The current object, handle and level are not carried
// over.
gfx::Operator* HSOpMoveHandle::Clone() {
    return new HSOpMoveHandle(view_, owner_, true, 0, 1);
}

// Handles shown for a new object make the old handle key meaningless, so it is dropped before the
// object is recorded.
int HSOpMoveHandle::SetupHandlesEvent(gfx::View*, gfx::Key object, bool) {
    handle_ = -1;
    SetObject(object);
    return 0;
}

// Returns the key of the handle under the window point, or -1. Hits on ordinary geometry are
// skipped, so a handle is found even when model geometry comes earlier in the hit list. The hit is
// a piece of the handle's geometry; HandleOf leads from it to the handle itself, the key that the
// size and move calls use.
gfx::Key HSOpMoveHandle::findHandle(const gfx::Point& window) {
    if (!view_)
        return -1;
    auto hits = gfx::ComputeSelection(view_->GetViewKey(),
                                      "v, no related selection limit, visual selection = off, "
                                      "selection level = entity, selection proximity = 0.3",
                                      window.x, window.y);
    for (const auto& hit : hits)
        if (gfx::IsGeomHandle(hit.key))
            return gfx::HandleOf(hit.key);
    return -1;
}

// Starts a drag when a handle is hit. On a miss it either gives up or, with mayPick_, selects the
// object under the cursor. dragging_ stays set only after a handle hit, and the move and release
// handlers rely on that.
int HSOpMoveHandle::OnLButtonDown(gfx::EventInfo& event) {
    rotation_ = 0;
    // A second press during a drag is ignored, so the held handle and the start point stay as they
    // were; only the rotation total has been reset.
    if (dragging_)
        return 1;
    dragging_ = true;
    const gfx::Point window = event.GetMouseWindowPos();
    handle_ = findHandle(window);
    if (handle_ == -1) {
        // Without the right to pick, a miss returns 0 and leaves object_, first_ and newest_
        // alone, so the object chosen before can still be worked on.
        if (!mayPick_) {
            dragging_ = false;
            return 0;
        }
        const gfx::Key picked = gfx::SelectObject(view_, window.x, window.y, 0.3);
        // Picking the same object again keeps its handles and level. A different pick, including
        // empty space (-1), first removes the old object's handles.
        if (picked != object_) {
            if (object_ != -1)
                gfx::ClearAllHandles();
            handle_ = -1;
            object_ = picked;
            if (object_ != -1 && gfx::IsValidKey(object_)) {
                gfx::NameSegments(object_);
                // The level restarts at 1 for each newly picked object; the + and - keys then move
                // it from there.
                level_ = 1;
                centre_ = gfx::ObjectCentre(object_);
            }
        }
        dragging_ = false;
    } else {
        // The held handle is drawn larger, 0.7 against the normal 0.5, until OnLButtonUp sets it
        // back. The object comes from the handle, so key commands after the drag act on the object
        // just moved.
        gfx::SetHandleSize(handle_, 0.7);
        object_ = gfx::HandleObject(handle_);
    }
    first_ = window;
    newest_ = event.GetMouseWorldPos();
    if (view_)
        view_->Update();
    return 999;
}

// Applies one step of a drag according to the handle's constraint type: 1 moves along the handle's
// ray, 3 and 4 move to the cursor's world point, 2 rotates, and anything else scales the whole
// object. Without a held handle the base operator gets the event.
int HSOpMoveHandle::OnLButtonDownAndMove(gfx::EventInfo& event) {
    if (!dragging_ || handle_ == -1)
        return gfx::Operator::OnLButtonDownAndMove(event);
    newest_ = event.GetMouseWorldPos();
    const gfx::Point window = event.GetMouseWindowPos();
    const int kind = gfx::GetConstraintType(handle_);
    if (kind == 1 || kind == 3 || kind == 4) {
        gfx::Point to = kind == 1 ? gfx::AdjustPointToRay(handle_, newest_) : newest_;
        gfx::MoveHandle(handle_, to);
    } else if (kind == 2) {
        // Only the horizontal movement since the last step counts: 0.25 in window units gives 90
        // degrees. rotation_ adds up the steps since the button was pressed.
        const double degrees = (window.x - first_.x) * 360;
        gfx::RotateHandle(handle_, degrees);
        rotation_ += degrees;
    } else {
        // Also a step relative to the last event: moving right by 0.1 scales by 1 - 0.5 = 0.5,
        // moving left by 0.1 scales by 1.5.
        gfx::ScaleObjectUniformly(object_, 1 - (window.x - first_.x) * 5);
    }
    if (view_) {
        view_->GetEventManager()->ObjectMoved(view_, object_, nullptr);
        // The next step is measured from here. With the old start point kept, two moves of 0.1
        // would turn a handle by 36 and then 72 degrees, 108 in all instead of 72.
        first_ = window;
        view_->SetGeometryChanged();
        // The redraw comes last, after listeners have been told of the move and the geometry has
        // been marked as changed.
        view_->Update();
    }
    return 999;
}

int HSOpMoveHandle::OnLButtonUp(gfx::EventInfo& event) {
    if (!dragging_)
        return gfx::Operator::OnLButtonUp(event);
    dragging_ = false;
    if (handle_ != -1)
        gfx::SetHandleSize(handle_, 0.5);
    // Only the handle is released. object_ is kept, so the + and - keys and the shade keys still
    // work on it after the drag.
    handle_ = -1;
    if (view_)
        view_->Update();
    return 999;
}

int HSOpMoveHandle::OnHoverMove(gfx::EventInfo& event) {
    // The handle enlarged by the previous hover is shrunk first. Its key is checked because the
    // handles may have been removed in the meantime, for instance by ClearAllHandles.
    if (hovered_ != -1 && gfx::IsValidKey(hovered_))
        gfx::SetHandleSize(hovered_, 0.5);
    hovered_ = findHandle(event.GetMouseWindowPos());
    if (hovered_ == -1)
        return 0;
    gfx::SetHandleSize(hovered_, 0.7);
    if (view_)
        view_->Update();
    return 999;
}

// Keys act on the current object only while no drag is running, as the level change would remove
// the handle being dragged. Without a valid object they go to the base operator.
int HSOpMoveHandle::OnKeyDown(gfx::EventInfo& event) {
    if (dragging_ || object_ == -1 || !gfx::IsValidKey(object_))
        return gfx::Operator::OnKeyDown(event);
    // The see-through shades: key, colour option, grey level of the keyframe.
    struct Shade {
        unsigned key;
        const char* colour;
        double grey;
    };
    // One row for each key. A null colour means that the text is composed below; the grey value is
    // what goes into the animation.
    static const Shade kShades[] = {
        {'0', "everything = (transmission = white)", 1.0},
        {'1', "everything = (transmission = black)", 0.0},
        {'2', nullptr, 0.0}, // a dark grey given by its components
        {'5', "everything = (transmission = grey)", 0.5},
        {'9', "everything = (transmission = light grey)", 0.8},
    };
    const unsigned key = event.GetChar();
    if (key == '+' || key == '-') {
        // The handles of the old level are removed before those of the new one are shown, and
        // handle_ is reset because it could name one that no longer exists.
        level_ += key == '+' ? 1 : -1;
        gfx::ClearAllHandles();
        gfx::ShowHandles(object_, level_);
        handle_ = -1;
    } else {
        // The keys in the table are distinct, so at most one row applies; a key without a row
        // changes nothing on the object.
        for (const Shade& shade : kShades) {
            if (shade.key != key)
                continue;
            std::string colour;
            if (shade.colour) {
                colour = shade.colour;
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "everything = (transmission = (r=%f g=%f b=%f))",
                              0.1, 0.1, 0.1);
                colour = text;
            }
            gfx::OpenSegmentByKey(object_);
            gfx::SetColor(colour);
            gfx::CloseSegment();
            RecordTransmissionKeyframe(shade.grey);
        }
    }
    if (view_)
        view_->Update();
    return 0;
}

// Stores the shade as a keyframe at the current tick, so that playing the animation reproduces the
// change. It needs a view with a model and a current object, and otherwise does nothing.
void HSOpMoveHandle::RecordTransmissionKeyframe(double grey) {
    if (!view_ || !view_->GetModel() || object_ == -1)
        return;
    gfx::BehaviourManager& manager = view_->GetModel()->GetBehaviourManager();
    const std::string target =
        gfx::BehaviourManager::CreateTargetString("SPATH", gfx::SegmentPath(object_));
    // The object's colour animation: the one on this target that interpolates transmission.
    gfx::Animation* animation = nullptr;
    // Both target and component must agree, because one object can carry several animations and
    // only its transmission track may be extended.
    for (const auto& a : manager.Animations())
        if (a->target == target && a->component == "transmission")
            animation = a.get();
    if (!animation) {
        animation =
            manager.AddAnimation(manager.NextFreeName(), target, "transmission", "faces, text");
        // A new track gets a starting value at tick 0, so a shade recorded later has something to
        // interpolate from. If the current tick is 0, the assignment below replaces it.
        animation->keyframes[0] = gfx::Rgb{1, 1, 1};
    }
    const float g = static_cast<float>(grey);
    animation->keyframes[manager.CurrentTick()] = gfx::Rgb{g, g, g};
}

// ---------------------------------------------------------------------------------------------
// Pick routines

void ShellFaceVertexCursor(const int* list, int face, int* count, const int** cursor,
                           const int* offsets) {
    *cursor = list + offsets[face];
    *count = **cursor + 1;
}

namespace {

// Walks the faces of a packed list; `vertex` maps a stored id. Returns the ordinal of the first
// face holding both a and b, -1 when none.
template <class Map> int findEdgeFace(const int* list, int total, int a, int b, Map vertex) {
    // Negative ids stand for no vertex and can never form an edge, so they are refused before the
    // walk.
    if (a < 0 || b < 0)
        return -1;
    int ordinal = 0;
    // The list is a run of faces, each a count followed by that many ids. For {3, 0, 1, 2, 3, 2,
    // 1, 3} with a = 1 and b = 3, the face at 0 lacks 3, the walk moves to 4, and the face there
    // holds both, so the result is ordinal 1, not offset 4.
    for (int at = 0; at < total; ++ordinal) {
        const int n = list[at];
        // Checked before any id is read, so a count that is negative or reaches past `total`
        // cannot lead outside the list. In the example the second face ends exactly at 4 + 1 + 3 =
        // 8 and passes.
        if (n < 0 || at + 1 + n > total)
            return -1; // a damaged count ends the walk
        bool hasA = false, hasB = false;
        // The two ids may stand anywhere in the face; they need not be neighbours. When a equals b
        // a single entry satisfies both.
        for (int k = 0; k < n; ++k) {
            const int v = vertex(list[at + 1 + k]);
            hasA = hasA || v == a;
            hasB = hasB || v == b;
            if (hasA && hasB)
                return ordinal;
        }
        // Skips the count and its ids. A face with count 0 advances by one and still uses up an
        // ordinal.
        at += n + 1;
    }
    return -1;
}

} // namespace

// Compares the stored ids directly. `face` receives the position of the face in the list, counted
// from 0, and is left untouched when the result is false.
bool FaceListHasEdge(const int* list, int total, int a, int b, int* face) {
    const int found = findEdgeFace(list, total, a, b, [](int v) { return v; });
    if (found < 0)
        return false;
    *face = found;
    return true;
}

// Here a and b are in the numbering that `map` produces, not the one stored in the list. `map`
// must cover every stored id, since it is indexed without a check. Both outputs are left untouched
// on failure.
bool FaceListFindEdgeFace(const int* list, int total, const int* map, const int* faceIds,
                          const int* values, int a, int b, int* value, int* face) {
    const int found = findEdgeFace(list, total, a, b, [map](int v) { return map[v]; });
    if (found < 0)
        return false;
    *face = faceIds[found];
    *value = values[*face];
    // The ordinal is translated in two steps: ordinal 1 with faceIds[1] = 7 gives face 7 and value
    // values[7]. `values` is therefore indexed by face id, not by position in the list.
    return true;
}

// The view and operator class library over the segment tree of "graphics/graphics.h": a View
// owns one window's segments (driver, scene, model, cutting planes, window-space overlay), mouse
// events reach Operators as EventInfo, SelectionSet keeps picked keys, and a few utilities
// build rectangles, cutting planes and the handles that move them.
//
// Ownership: a View owns its segments (deleted with it) and its Model and EventManager. It only
// lends out pointers; operators, listeners and selection sets it is given stay their owner's.
#pragma once

#include "graphics/graphics.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

class View;

// --- Events ---------------------------------------------------------------------------------

enum class EventType {
    None,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    MButtonDown,
    MButtonUp,
    MButtonDblClk,
    RButtonDown,
    RButtonUp,
    RButtonDblClk,
    MouseMove,
    MouseWheel,
    KeyDown,
    KeyUp,
    Timer,
};

// Button and key flags of an event.
constexpr unsigned kEventControl = 0x2;
constexpr unsigned kEventShift = 0x4;
constexpr unsigned kEventLeft = 0x10;
constexpr unsigned kEventMiddle = 0x20;
constexpr unsigned kEventRight = 0x40;

class EventInfo {
  public:
    explicit EventInfo(View* view) : view_(view) {}
    // A mouse event at pixel (x, y) of the view's window (x to the right, y downwards).
    void SetPoint(EventType type, int x, int y, unsigned flags);
    // A key event with the key's character.
    void SetKey(EventType type, unsigned character, unsigned flags);
    void SetWheel(int delta, unsigned flags);

    View* GetView() const { return view_; }
    EventType GetType() const { return type_; }
    unsigned GetFlags() const { return flags_; }
    unsigned GetChar() const { return char_; }
    int GetWheelDelta() const { return wheel_; }
    Point GetMousePixelPos() const { return pixel_; }
    // The position in the view's local window coordinates (-1 to 1, z = 0).
    Point GetMouseWindowPos() const { return window_; }
    // The position on the camera's target plane, in world coordinates.
    Point GetMouseWorldPos() const { return world_; }

  private:
    View* view_;
    EventType type_ = EventType::None;
    unsigned flags_ = 0;
    unsigned char_ = 0;
    int wheel_ = 0;
    Point pixel_, window_, world_;
};

// The mouse handlers a listener may answer (0 when it does not handle the event).
class MouseListener {
  public:
    virtual ~MouseListener() = default;
    virtual int OnLButtonDown(EventInfo&) { return 0; }
    virtual int OnMouseMove(EventInfo&) { return 0; }
    virtual int OnLButtonUp(EventInfo&) { return 0; }
    virtual int OnLButtonDblClk(EventInfo&) { return 0; }
    virtual int OnMButtonDown(EventInfo&) { return 0; }
    virtual int OnMButtonUp(EventInfo&) { return 0; }
    virtual int OnMButtonDblClk(EventInfo&) { return 0; }
    virtual int OnRButtonDown(EventInfo&) { return 0; }
    virtual int OnRButtonUp(EventInfo&) { return 0; }
    virtual int OnRButtonDblClk(EventInfo&) { return 0; }
    virtual int OnMouseWheel(EventInfo&) { return 0; }
};

// Notifications about objects moved by manipulation handles.
class ObjectManipulationListener {
  public:
    virtual ~ObjectManipulationListener() = default;
    // Handles were set up on `object`.
    virtual int SetupHandlesEvent(View*, Key /*object*/, bool /*complex*/) { return 0; }
    virtual int ObjectBeforeMoveEvent(View*, Key /*object*/, const Point* /*to*/) { return 0; }
    virtual int ObjectMovedEvent(View*, Key /*object*/, const Point* /*to*/) { return 0; }
    virtual int ObjectScaledEvent(View*, Key /*object*/, const Point& /*scale*/) { return 0; }
};

// A view's listeners, in the order they were added (not owned).
class EventManager {
  public:
    void AddMouseListener(MouseListener* listener);
    void RemoveMouseListener(MouseListener* listener);
    void AddObjectManipulationListener(ObjectManipulationListener* listener);
    void RemoveObjectManipulationListener(ObjectManipulationListener* listener);
    // Hands a mouse event to each mouse listener's handler of that type until one answers
    // non-zero; returns that answer (0 when none did).
    int DispatchMouse(EventType type, EventInfo& event);
    // Tells every object-manipulation listener; returns how many were told.
    int ObjectMoved(View* view, Key object, const Point* to);
    int SetupHandles(View* view, Key object, bool complex);

  private:
    std::vector<MouseListener*> mouse_;
    std::vector<ObjectManipulationListener*> manipulation_;
};

// --- Operators ------------------------------------------------------------------------------

// Return values the handlers use.
constexpr int kOperatorOk = 1;

// A mouse operator on a view. The virtual operations come in this order: destructor,
// CreateListenerManager, OnLButtonDown, OnMouseMove, OnLButtonUp, OnLButtonDblClk,
// OnMButtonDown, OnMButtonUp, OnMButtonDblClk, OnRButtonDown, OnRButtonUp, OnRButtonDblClk,
// OnMouseWheel, OnKeyDown, OnKeyUp, OnTouchesDown, OnTouchesMove, OnTouchesUp, Clone,
// OperatorStarted, GetName, OnLButtonDownAndMove, OnMButtonDownAndMove, OnRButtonDownAndMove,
// OnLRButtonDownAndMove, OnHoverMove, OnTimer.
//
// The base's behaviour: OnLButtonDown marks the operator started and keeps the event's window
// point as the first and newest point; OnLButtonUp clears the started mark; OnMouseMove
// dispatches by the held buttons (left without right: OnLButtonDownAndMove; right without left:
// OnRButtonDownAndMove; middle alone: OnMButtonDownAndMove; left and right:
// OnLRButtonDownAndMove; none: OnHoverMove); the moves with buttons held keep the newest
// point; every other handler does nothing. All return kOperatorOk.
class Operator : public MouseListener {
  public:
    // `repeat` and `capture` are kept for subclasses.
    explicit Operator(View* view, int repeat = 0, int capture = 1);
    ~Operator() override = default;
    virtual void CreateListenerManager() {}
    int OnLButtonDown(EventInfo& event) override;
    int OnMouseMove(EventInfo& event) override;
    int OnLButtonUp(EventInfo& event) override;
    int OnLButtonDblClk(EventInfo&) override { return kOperatorOk; }
    int OnMButtonDown(EventInfo&) override { return kOperatorOk; }
    int OnMButtonUp(EventInfo&) override { return kOperatorOk; }
    int OnMButtonDblClk(EventInfo&) override { return kOperatorOk; }
    int OnRButtonDown(EventInfo&) override { return kOperatorOk; }
    int OnRButtonUp(EventInfo&) override { return kOperatorOk; }
    int OnRButtonDblClk(EventInfo&) override { return kOperatorOk; }
    int OnMouseWheel(EventInfo&) override { return kOperatorOk; }
    virtual int OnKeyDown(EventInfo&) { return kOperatorOk; }
    virtual int OnKeyUp(EventInfo&) { return kOperatorOk; }
    virtual int OnTouchesDown(EventInfo&) { return kOperatorOk; }
    virtual int OnTouchesMove(EventInfo&) { return kOperatorOk; }
    virtual int OnTouchesUp(EventInfo&) { return kOperatorOk; }
    // A new operator of the same kind on the same view (owned by the caller).
    virtual Operator* Clone();
    virtual bool OperatorStarted() { return started_; }
    virtual const char* GetName() { return "Operator"; }
    virtual int OnLButtonDownAndMove(EventInfo& event);
    virtual int OnMButtonDownAndMove(EventInfo& event);
    virtual int OnRButtonDownAndMove(EventInfo& event);
    virtual int OnLRButtonDownAndMove(EventInfo& event);
    virtual int OnHoverMove(EventInfo&) { return kOperatorOk; }
    virtual int OnTimer(double /*time*/) { return kOperatorOk; }

    View* GetView() const { return view_; }
    bool IsStarted() const { return started_; }
    void SetStarted(bool started) { started_ = started; }
    // The window points of the drag: where the left button went down, and the newest.
    Point GetFirstPoint() const { return firstPoint_; }
    void SetFirstPoint(const Point& p) { firstPoint_ = p; }
    Point GetNewPoint() const { return newPoint_; }
    void SetNewPoint(const Point& p) { newPoint_ = p; }
    int Repeat() const { return repeat_; }
    int Capture() const { return capture_; }

  protected:
    View* view_;
    int repeat_, capture_;
    bool started_ = false;
    Point firstPoint_, newPoint_;
};

// --- Selection sets -------------------------------------------------------------------------

// Keys picked on a view, in the order they were selected. Selecting only records the key.
class SelectionSet {
  public:
    explicit SelectionSet(View* view) : view_(view) {}
    virtual ~SelectionSet() = default;
    virtual void Init() { keys_.clear(); }
    virtual void Select(Key key);
    virtual void DeSelect(Key key);
    virtual void DeSelectAll() { keys_.clear(); }
    virtual bool IsSelected(Key key) const;
    // Removes every item from the selection; the geometry itself stays where it is.
    virtual void DeleteSelection(bool emitMessage);
    int GetSize() const { return int(keys_.size()); }
    Key GetAt(int i) const { return i >= 0 && i < GetSize() ? keys_[size_t(i)] : -1; }
    View* GetView() const { return view_; }

  private:
    View* view_;
    std::vector<Key> keys_;
};

// --- Model and its behaviours ---------------------------------------------------------------

// An animation of the behaviour manager: keyframes (tick to colour) of one target. The
// manager only records them; nothing plays them.
struct Animation {
    std::string name, target, component, geometry;
    std::map<int, Rgb> keyframes;
};

class BehaviourManager {
  public:
    Animation* FindAnimation(std::string_view name, std::string_view target);
    Animation* AddAnimation(std::string_view name, std::string_view target,
                            std::string_view component, std::string_view geometry);
    // "A<n>" for the first n not yet used as a name.
    std::string NextFreeName() const;
    int CurrentTick() const { return tick_; }
    void SetCurrentTick(int tick) { tick_ = tick; }
    const std::vector<std::unique_ptr<Animation>>& Animations() const { return animations_; }
    // "<kind>:<path>", e.g. "SPATH:/include library/model0/fe".
    static std::string CreateTargetString(std::string_view kind, std::string_view path);

  private:
    std::vector<std::unique_ptr<Animation>> animations_;
    int tick_ = 0;
};

class Model {
  public:
    explicit Model(Key modelKey) : key_(modelKey) {}
    Key GetModelKey() const { return key_; }
    BehaviourManager& GetBehaviourManager() { return behaviour_; }

  private:
    Key key_;
    BehaviourManager behaviour_;
};

// --- View -----------------------------------------------------------------------------------

// One window: the driver segment "?driver/<driver>/view<n>" (the window segment, whose size is
// the window's), its "scene" subsegment holding the camera, the model segment
// "?Include Library/model<n>" included in the scene, "scene/cutting planes", and the overlay
// "windowspace" whose geometry is in window coordinates (-1 to 1) over everything. The picture
// is drawn only on request (RenderImage, SaveImage); Update marks it out of date and updates the
// image drivers.
class View {
  public:
    // `driver` is the driver's name as the host knows it ("direct3d", "opengl", ...).
    explicit View(std::string_view driver = "direct3d", int width = 640, int height = 480);
    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const std::string& GetDriverName() const { return driver_; }
    Key GetViewKey() const { return viewKey_; }
    Key GetSceneKey() const { return sceneKey_; }
    Key GetModelKey() const { return model_->GetModelKey(); }
    Key GetCuttingPlanesKey() const { return cuttingPlanesKey_; }
    Key GetWindowspaceKey() const { return windowspaceKey_; }
    Model* GetModel() { return model_.get(); }
    EventManager* GetEventManager() { return &events_; }

    void SetWindowSize(int width, int height);
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }

    // Marks the picture out of date and updates the displays (call-backs, image drivers).
    void Update();
    // Whether the picture changed since it was last drawn on request; how often Update ran.
    bool IsDirty() const { return dirty_; }
    int UpdateCount() const { return updates_; }
    // Tells the view that geometry changed (noted for the activity call-backs).
    void SetGeometryChanged();

    Camera GetCamera() const;
    void SetCamera(const Camera& camera);
    // Aims the camera at the scene's contents, keeping its direction and up vector.
    void ZoomToExtents();
    // The box around the scene's contents in world coordinates, cutting planes left out;
    // false when the scene is empty.
    bool GetSceneExtents(Point* min, Point* max) const;

    // Draws the picture now (the window's size when width or height is 0).
    bool RenderImage(Image* image, int width = 0, int height = 0);
    // Writes the picture as PNG or BMP by the file's extension; false when the file cannot be
    // written (no file is left behind) or the extension is neither.
    bool SaveImage(const std::string& path, int width = 0, int height = 0);

    // Whether a cutting plane exists below "cutting planes" (below the named subsegment, when a
    // name is given).
    bool GetCuttingPlanesExist(std::string_view name = {}) const;
    // Visibility of the planes' own geometry: their outline and their face.
    void SetCPGeomVisibility(bool outline, bool face);
    bool GetCPOutlineVisibility() const { return cpOutline_; }
    bool GetCPFaceVisibility() const { return cpFace_; }

    // The operator that serves the manipulation handles, and the view's current operator
    // (both lent).
    void SetHandleOperator(Operator* op) { handleOperator_ = op; }
    Operator* GetHandleOperator() const { return handleOperator_; }
    void SetOperator(Operator* op) { operator_ = op; }
    Operator* GetOperator() const { return operator_; }

  private:
    std::string driver_;
    int width_, height_;
    Key viewKey_ = -1, sceneKey_ = -1, cuttingPlanesKey_ = -1, windowspaceKey_ = -1;
    std::unique_ptr<Model> model_;
    EventManager events_;
    bool dirty_ = true;
    int updates_ = 0;
    bool cpOutline_ = true, cpFace_ = false;
    Operator* handleOperator_ = nullptr;
    Operator* operator_ = nullptr;
};

// --- Utilities ------------------------------------------------------------------------------

// Inserts the outline of the rectangle (x0, y0)-(x1, y1) at depth z into `segment`.
void InsertRectangle(Key segment, double x0, double y0, double x1, double y1, double z = 0);
// Gives every unnamed segment of the subtree a name of its own ("unnamed <key>").
void NameSegments(Key segment);

// Creates the cutting plane `name` below the view's "cutting planes" segment (the segment is
// kept when it exists, with its modelling matrix). Its subsegment "cp" holds the plane y = 0
// (removing y > 0) and its outline and face, and is moved to the centre of the scene's
// contents. With `showGeometry` false the outline and face are hidden. Returns the plane
// segment's key.
Key CreateCuttingPlane(View* view, std::string_view name, bool showGeometry);
// A plane segment's "cp" subsegment (the object its handles move), or -1.
Key CuttingPlaneObject(Key planeSegment);

// Manipulation handles: markers in subsegments of the object they move, with a kind of
// constraint: 1 moves the object along a ray (a plane's normal), 2 rotates it about an axis,
// 4 moves it freely. Level 1 shows the ray and rotation handles, level 2 also the free one.
void SetupCuttingPlaneManipulator(Key planeSegment, View* view, const Point* at = nullptr,
                                  bool complex = false);
// Shows the handles of `object` at `level` (replacing its present handles).
void ShowHandles(Key object, int level);
// Deletes every handle and every "cpbox" segment.
void ClearAllHandles();
// Whether the key is a handle segment or geometry in one.
bool IsGeomHandle(Key key);
// The handle segment of a key that IsGeomHandle accepts, or -1.
Key HandleOf(Key key);
int GetConstraintType(Key handle);
// The segment a handle moves.
Key HandleObject(Key handle);
// The handle's position in world coordinates.
Point HandlePosition(Key handle);
// The point of the handle's ray nearest to `world`.
Point AdjustPointToRay(Key handle, const Point& world);
// Shows a handle's marker at `size` (0.5 normal, 0.7 highlighted).
void SetHandleSize(Key handle, double size);
// Moves the handle's object so that the handle comes to `world`.
void MoveHandle(Key handle, const Point& world);
// Rotates the handle's object about the handle's axis through the object's origin.
void RotateHandle(Key handle, double degrees);
// Scales an object uniformly about its origin.
void ScaleObjectUniformly(Key object, double factor);
// The segment owning the geometry nearest to (x, y) in the view's window coordinates, within
// `proximity` (0.3 = 3 pixels); -1 when nothing is there.
Key SelectObject(View* view, double x, double y, double proximity);
// The centre of a segment's contents in world coordinates.
Point ObjectCentre(Key object);

// Faces coded as colours, 24 bits: face i is drawn in RGB ((i + 1) & 255, ((i + 1) >> 8) & 255,
// ((i + 1) >> 16) & 255) / 255. A shell with more faces than kMaxColorCodedFaces cannot be
// coded without mixing faces: EncodeFaceColor refuses (false) a face number beyond it.
constexpr int kMaxColorCodedFaces = 16777215;
bool EncodeFaceColor(int face, Rgb* color);
// The face a pixel shows (-1 for black).
int DecodeFaceColor(const uint8_t* rgb);

} // namespace gfx

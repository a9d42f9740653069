// The view class and what it holds: events, listeners, selection sets, the model and its
// behaviour record.
#include "graphics/view.h"

#include "graphics/database.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gfx {

// --- EventInfo ------------------------------------------------------------------------------

void EventInfo::SetPoint(EventType type, int x, int y, unsigned flags) {
    type_ = type;
    flags_ = flags;
    pixel_ = {double(x), double(y), 0};
    window_ = {};
    world_ = {};
    if (!view_)
        return;
    Point local;
    if (ConvertCoordinates(view_->GetSceneKey(), "local pixels", pixel_, "local window", &local))
        window_ = {local.x, local.y, 0};
    ConvertCoordinates(view_->GetSceneKey(), "local window", window_, "world", &world_);
}

void EventInfo::SetKey(EventType type, unsigned character, unsigned flags) {
    type_ = type;
    char_ = character;
    flags_ = flags;
}

void EventInfo::SetWheel(int delta, unsigned flags) {
    type_ = EventType::MouseWheel;
    wheel_ = delta;
    flags_ = flags;
}

// --- EventManager ---------------------------------------------------------------------------

void EventManager::AddMouseListener(MouseListener* listener) {
    if (listener && std::find(mouse_.begin(), mouse_.end(), listener) == mouse_.end())
        mouse_.push_back(listener);
}

void EventManager::RemoveMouseListener(MouseListener* listener) {
    mouse_.erase(std::remove(mouse_.begin(), mouse_.end(), listener), mouse_.end());
}

void EventManager::AddObjectManipulationListener(ObjectManipulationListener* listener) {
    if (listener &&
        std::find(manipulation_.begin(), manipulation_.end(), listener) == manipulation_.end())
        manipulation_.push_back(listener);
}

void EventManager::RemoveObjectManipulationListener(ObjectManipulationListener* listener) {
    manipulation_.erase(std::remove(manipulation_.begin(), manipulation_.end(), listener),
                        manipulation_.end());
}

int EventManager::DispatchMouse(EventType type, EventInfo& event) {
    std::vector<MouseListener*> listeners = mouse_; // a handler may remove itself
    for (MouseListener* l : listeners) {
        int answer = 0;
        switch (type) {
        case EventType::LButtonDown:
            answer = l->OnLButtonDown(event);
            break;
        case EventType::LButtonUp:
            answer = l->OnLButtonUp(event);
            break;
        case EventType::LButtonDblClk:
            answer = l->OnLButtonDblClk(event);
            break;
        case EventType::MButtonDown:
            answer = l->OnMButtonDown(event);
            break;
        case EventType::MButtonUp:
            answer = l->OnMButtonUp(event);
            break;
        case EventType::MButtonDblClk:
            answer = l->OnMButtonDblClk(event);
            break;
        case EventType::RButtonDown:
            answer = l->OnRButtonDown(event);
            break;
        case EventType::RButtonUp:
            answer = l->OnRButtonUp(event);
            break;
        case EventType::RButtonDblClk:
            answer = l->OnRButtonDblClk(event);
            break;
        case EventType::MouseMove:
            answer = l->OnMouseMove(event);
            break;
        case EventType::MouseWheel:
            answer = l->OnMouseWheel(event);
            break;
        default:
            break;
        }
        if (answer != 0)
            return answer;
    }
    return 0;
}

int EventManager::ObjectMoved(View* view, Key object, const Point* to) {
    std::vector<ObjectManipulationListener*> listeners = manipulation_;
    for (ObjectManipulationListener* l : listeners)
        l->ObjectMovedEvent(view, object, to);
    return int(listeners.size());
}

int EventManager::SetupHandles(View* view, Key object, bool complex) {
    std::vector<ObjectManipulationListener*> listeners = manipulation_;
    for (ObjectManipulationListener* l : listeners)
        l->SetupHandlesEvent(view, object, complex);
    return int(listeners.size());
}

// --- SelectionSet ---------------------------------------------------------------------------

void SelectionSet::Select(Key key) {
    if (!IsSelected(key))
        keys_.push_back(key);
}

void SelectionSet::DeSelect(Key key) {
    keys_.erase(std::remove(keys_.begin(), keys_.end(), key), keys_.end());
}

bool SelectionSet::IsSelected(Key key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void SelectionSet::DeleteSelection(bool) {
    keys_.clear();
}

// --- Behaviour record -----------------------------------------------------------------------

Animation* BehaviourManager::FindAnimation(std::string_view name, std::string_view target) {
    for (auto& a : animations_)
        if (a->name == name && a->target == target)
            return a.get();
    return nullptr;
}

Animation* BehaviourManager::AddAnimation(std::string_view name, std::string_view target,
                                          std::string_view component, std::string_view geometry) {
    auto a = std::make_unique<Animation>();
    a->name = std::string(name);
    a->target = std::string(target);
    a->component = std::string(component);
    a->geometry = std::string(geometry);
    animations_.push_back(std::move(a));
    return animations_.back().get();
}

std::string BehaviourManager::NextFreeName() const {
    for (int n = 0;; ++n) {
        std::string name = "A" + std::to_string(n);
        bool used = std::any_of(animations_.begin(), animations_.end(),
                                [&](const auto& a) { return a->name == name; });
        if (!used)
            return name;
    }
}

std::string BehaviourManager::CreateTargetString(std::string_view kind, std::string_view path) {
    return std::string(kind) + ":" + std::string(path);
}

// --- View -----------------------------------------------------------------------------------

View::View(std::string_view driver, int width, int height)
    : driver_(NormaliseName(driver).empty() ? "direct3d" : NormaliseName(driver)),
      width_(std::max(1, width)), height_(std::max(1, height)) {
    const int n = Db().viewCount++;
    const std::string base = "?driver/" + driver_ + "/view" + std::to_string(n);
    viewKey_ = CreateSegment(base);
    SetDriverSize(viewKey_, width_, height_);
    SetCurrentDriver(viewKey_);
    sceneKey_ = CreateSegment(base + "/scene");
    model_ = std::make_unique<Model>(CreateSegment("?Include Library/model" + std::to_string(n)));
    cuttingPlanesKey_ = CreateSegment(base + "/scene/cutting planes");
    OpenSegmentByKey(sceneKey_);
    IncludeSegmentByKey(model_->GetModelKey());
    SetCamera(Camera());
    CloseSegment();
    windowspaceKey_ = CreateSegment(base + "/windowspace");
    OpenSegmentByKey(windowspaceKey_);
    SetWindow(-1, 1, -1, 1);
    SetWindowPattern("clear");
    SetCameraProjection("stretched");
    SetHeuristics("no hidden surfaces");
    SetVisibility("lights = off, cutting planes = off");
    SetSelectability("everything = off");
    CloseSegment();
}

View::~View() {
    for (Key key : {viewKey_, model_->GetModelKey()})
        if (IsValidKey(key))
            DeleteByKey(key);
}

void View::SetWindowSize(int width, int height) {
    if (width < 1 || height < 1)
        return;
    width_ = width;
    height_ = height;
    if (IsValidKey(viewKey_))
        SetDriverSize(viewKey_, width, height);
    dirty_ = true;
}

void View::Update() {
    dirty_ = true;
    ++updates_;
    UpdateDisplay();
}

void View::SetGeometryChanged() {
    if (Segment* s = SegmentByKey(sceneKey_))
        NoteActivity(s, kActivityGeometry);
    dirty_ = true;
}

Camera View::GetCamera() const {
    Camera c;
    if (OpenSegmentByKey(sceneKey_)) {
        ShowCamera(&c);
        CloseSegment();
    }
    return c;
}

void View::SetCamera(const Camera& camera) {
    if (OpenSegmentByKey(sceneKey_)) {
        gfx::SetCamera(camera);
        CloseSegment();
    }
    dirty_ = true;
}

namespace {

// Grows the box lo..hi (`any` false: empty) by the box a..b moved by `m`.
void ExtendBox(const Point& a, const Point& b, const Matrix& m, Point* lo, Point* hi, bool* any) {
    for (int i = 0; i < 8; ++i) {
        Point c = TransformPoint(m, {i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z});
        if (!*any) {
            *lo = *hi = c;
            *any = true;
        }
        *lo = {std::min(lo->x, c.x), std::min(lo->y, c.y), std::min(lo->z, c.z)};
        *hi = {std::max(hi->x, c.x), std::max(hi->y, c.y), std::max(hi->z, c.z)};
    }
}

} // namespace

bool View::GetSceneExtents(Point* lo, Point* hi) const {
    bool any = false;
    Point a, b;
    const Matrix scene = ShowNetModellingMatrixAlong({sceneKey_});
    for (Key k : Subsegments(sceneKey_))
        if (k != cuttingPlanesKey_ && ComputeCircumscribingBox(k, &a, &b))
            ExtendBox(a, b, ShowNetModellingMatrixAlong({k}), lo, hi, &any);
    for (Key inc : IncludesOf(sceneKey_)) {
        Key target = IncludedSegment(inc);
        if (target != -1 && ComputeCircumscribingBox(target, &a, &b))
            ExtendBox(a, b, MatrixProduct(ModellingMatrixOf(target), scene), lo, hi, &any);
    }
    for (Key g : GeometryOf(sceneKey_))
        if (KeyType(g) != "cutting plane" && ComputeCircumscribingBox(g, &a, &b))
            ExtendBox(a, b, scene, lo, hi, &any);
    return any;
}

void View::ZoomToExtents() {
    Point lo, hi;
    if (!GetSceneExtents(&lo, &hi))
        return;
    Camera c = GetCamera();
    Point dir = Normalise(Sub(c.target, c.position));
    if (Length(dir) == 0)
        dir = {0, 0, -1};
    Point centre = Scale(Add(lo, hi), 0.5);
    double diagonal = std::max(Length(Sub(hi, lo)), 1e-9);
    c.target = centre;
    c.position = Sub(centre, Scale(dir, 2.5 * diagonal));
    c.width = c.height = 1.1 * diagonal;
    SetCamera(c);
}

bool View::RenderImage(Image* image, int width, int height) {
    bool ok =
        RenderSegment(viewKey_, width > 0 ? width : width_, height > 0 ? height : height_, image);
    if (ok)
        dirty_ = false;
    return ok;
}

bool View::SaveImage(const std::string& path, int width, int height) {
    std::string ext;
    size_t dot = path.rfind('.');
    if (dot != std::string::npos)
        for (char c : path.substr(dot))
            ext += char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".png" && ext != ".bmp")
        return false;
    Image image;
    if (!RenderImage(&image, width, height))
        return false;
    return ext == ".png" ? WritePngFile(image, path) : WriteBmpFile(image, path);
}

namespace {

bool HasCuttingPlane(Key segment, int depth) {
    if (depth > 64)
        return false;
    for (Key g : GeometryOf(segment))
        if (KeyType(g) == "cutting plane")
            return true;
    for (Key s : Subsegments(segment))
        if (HasCuttingPlane(s, depth + 1))
            return true;
    return false;
}

} // namespace

bool View::GetCuttingPlanesExist(std::string_view name) const {
    Key base = cuttingPlanesKey_;
    if (!NormaliseName(name).empty())
        base = FindSegment(SegmentPath(cuttingPlanesKey_) + "/" + std::string(name));
    return base != -1 && HasCuttingPlane(base, 0);
}

void View::SetCPGeomVisibility(bool outline, bool face) {
    cpOutline_ = outline;
    cpFace_ = face;
    for (Key plane : Subsegments(cuttingPlanesKey_)) {
        Key cp = CuttingPlaneObject(plane);
        if (cp != -1 && OpenSegmentByKey(cp)) {
            SetVisibility(std::string("edges = ") + (outline ? "on" : "off") +
                          ", faces = " + (face ? "on" : "off"));
            CloseSegment();
        }
    }
    dirty_ = true;
}

} // namespace gfx

// Utilities of the class library: rectangles, segment names, cutting planes and the handles that
// move them, and faces coded as colours.
//
// A handle is an unnamed subsegment of the object it moves, holding one marker; the database's
// handle table (database.h, HandleInfo) keeps its object, its kind of constraint, and its place
// and axis in the object's coordinates. Moving a handle changes the object's modelling matrix,
// which the renderer and the activity call-backs see at the next update.
#include "graphics/view.h"

#include "graphics/database.h"

#include <cmath>

namespace gfx {

namespace {

Matrix NetMatrix(Key segment) {
    return ShowNetModellingMatrixAlong({segment});
}

void SetModellingMatrixOf(Key segment, const Matrix& m) {
    if (OpenSegmentByKey(segment)) {
        SetModellingMatrix(m);
        CloseSegment();
    }
}

const HandleInfo* Info(Key handle) {
    Key h = HandleOf(handle);
    auto& table = Db().handles;
    auto it = table.find(h);
    return it == table.end() ? nullptr : &it->second;
}

// Rotation about a unit axis through the origin (row vectors), in degrees.
Matrix AxisRotation(const Point& axis, double degrees) {
    Point u = Normalise(axis);
    double a = degrees * 3.14159265358979323846 / 180;
    double c = std::cos(a), s = std::sin(a), t = 1 - c;
    // Column-vector rotation R; rows of the row-vector matrix are R's columns.
    double r[3][3] = {{t * u.x * u.x + c, t * u.x * u.y - s * u.z, t * u.x * u.z + s * u.y},
                      {t * u.x * u.y + s * u.z, t * u.y * u.y + c, t * u.y * u.z - s * u.x},
                      {t * u.x * u.z - s * u.y, t * u.y * u.z + s * u.x, t * u.z * u.z + c}};
    Matrix m = IdentityMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[size_t(i * 4 + j)] = r[j][i];
    return m;
}

void AddHandle(Key object, int constraint, const Point& local, const Point& axis, Rgb color) {
    if (!OpenSegmentByKey(object))
        return;
    Key handle = OpenSegment("");
    InsertMarker(local);
    SetMarkerSymbol("(*)");
    SetMarkerSize(0.5);
    SetColorByValue("markers", color);
    SetVisibility("markers = on, cutting planes = off");
    SetSelectability("everything = on");
    CloseSegment();
    CloseSegment();
    Db().handles[handle] = HandleInfo{object, constraint, local, axis};
}

void DeleteHandlesOf(Key object) {
    auto& table = Db().handles;
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.object == object) {
            if (IsValidKey(it->first))
                DeleteByKey(it->first);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    auto& boxes = Db().handleBoxes;
    for (auto it = boxes.begin(); it != boxes.end();) {
        if (IsValidKey(*it) && OwnerOf(*it) == object) {
            DeleteByKey(*it);
            it = boxes.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void InsertRectangle(Key segment, double x0, double y0, double x1, double y1, double z) {
    if (!OpenSegmentByKey(segment))
        return;
    float p[15] = {float(x0), float(y0), float(z),  float(x1), float(y0),
                   float(z),  float(x1), float(y1), float(z),  float(x0),
                   float(y1), float(z),  float(x0), float(y0), float(z)};
    InsertPolyline(5, p);
    CloseSegment();
}

void NameSegments(Key segment) {
    for (Key child : Subsegments(segment)) {
        if (SegmentName(child).empty())
            RenameSegment(child, "unnamed " + std::to_string(child));
        NameSegments(child);
    }
}

Key CuttingPlaneObject(Key planeSegment) {
    if (!IsValidKey(planeSegment))
        return -1;
    return FindSegment(SegmentPath(planeSegment) + "/cp");
}

Key CreateCuttingPlane(View* view, std::string_view name, bool showGeometry) {
    if (!view || NormaliseName(name).empty())
        return -1;
    Point lo{-1, -1, -1}, hi{1, 1, 1};
    view->GetSceneExtents(&lo, &hi);
    const Point centre = Scale(Add(lo, hi), 0.5);
    const double half = std::max(0.5 * Length(Sub(hi, lo)), 1e-6); // the model's radius
    const std::string path = SegmentPath(view->GetCuttingPlanesKey()) + "/" + std::string(name);
    const Key plane = CreateSegment(path);
    const Key cp = CreateSegment(path + "/cp");
    // Place the plane's origin on the centre: the translation in the plane segment's frame.
    Matrix toPlane;
    Point local = centre;
    if (InvertMatrix(NetMatrix(plane), &toPlane))
        local = TransformPoint(toPlane, centre);
    FlushContents(path + "/cp", "geometry");
    OpenSegmentByKey(cp);
    SetModellingMatrix(TranslationMatrix(local.x, local.y, local.z));
    InsertCuttingPlane(0, 1, 0, 0);
    float h = float(half);
    float square[12] = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h};
    InsertPolygon(4, square);
    bool outline = showGeometry && view->GetCPOutlineVisibility();
    bool face = showGeometry && view->GetCPFaceVisibility();
    SetVisibility(std::string("cutting planes = off, lights = off, edges = ") +
                  (outline ? "on" : "off") + ", faces = " + (face ? "on" : "off"));
    SetColor("faces = (diffuse = light grey, transmission = grey), edges = dark grey");
    CloseSegment();
    return plane;
}

void SetupCuttingPlaneManipulator(Key planeSegment, View* view, const Point*, bool complex) {
    Key cp = CuttingPlaneObject(planeSegment);
    if (cp == -1)
        return;
    ShowHandles(cp, 1);
    if (view)
        view->GetEventManager()->SetupHandles(view, cp, complex);
}

void ShowHandles(Key object, int level) {
    if (!IsValidKey(object) || KeyType(object) != "segment")
        return;
    DeleteHandlesOf(object);
    Point lo, hi;
    double half = 1;
    if (ComputeCircumscribingBox(object, &lo, &hi))
        half = std::max({std::fabs(lo.x), std::fabs(hi.x), std::fabs(lo.z), std::fabs(hi.z), 1e-6});
    if (level < 1)
        return;
    OpenSegmentByKey(object);
    Key box = OpenSegment("cpbox");
    float h = float(half * 1.05);
    float square[15] = {-h, 0, -h, h, 0, -h, h, 0, h, -h, 0, h, -h, 0, -h};
    InsertPolyline(5, square);
    SetVisibility("lines = on, cutting planes = off");
    SetSelectability("everything = off");
    SetColor("lines = yellow");
    CloseSegment();
    CloseSegment();
    Db().handleBoxes.push_back(box);
    AddHandle(object, 1, {0, 0.3 * half, 0}, {0, 1, 0}, {1, 1, 0});
    AddHandle(object, 2, {half, 0, 0}, {0, 0, 1}, {1, 0, 0});
    AddHandle(object, 2, {0, 0, half}, {1, 0, 0}, {0, 0, 1});
    if (level >= 2)
        AddHandle(object, 4, {0, 0, 0}, {0, 1, 0}, {0, 1, 0});
}

void ClearAllHandles() {
    Database& db = Db();
    for (auto& [handle, info] : db.handles)
        if (IsValidKey(handle))
            DeleteByKey(handle);
    db.handles.clear();
    for (Key box : db.handleBoxes)
        if (IsValidKey(box))
            DeleteByKey(box);
    db.handleBoxes.clear();
}

Key HandleOf(Key key) {
    auto& table = Db().handles;
    if (table.count(key) && IsValidKey(key))
        return key;
    if (KeyType(key) != "" && KeyType(key) != "segment") {
        Key owner = OwnerOf(key);
        if (table.count(owner))
            return owner;
    }
    return -1;
}

bool IsGeomHandle(Key key) {
    return HandleOf(key) != -1;
}

int GetConstraintType(Key handle) {
    const HandleInfo* info = Info(handle);
    return info ? info->constraint : 0;
}

Key HandleObject(Key handle) {
    const HandleInfo* info = Info(handle);
    return info ? info->object : -1;
}

Point HandlePosition(Key handle) {
    const HandleInfo* info = Info(handle);
    if (!info)
        return {};
    return TransformPoint(NetMatrix(info->object), info->local);
}

Point AdjustPointToRay(Key handle, const Point& world) {
    const HandleInfo* info = Info(handle);
    if (!info)
        return world;
    Matrix m = NetMatrix(info->object);
    Point origin = TransformPoint(m, info->local);
    Point dir = Normalise(Sub(TransformPoint(m, Add(info->local, info->axis)), origin));
    return Add(origin, Scale(dir, Dot(Sub(world, origin), dir)));
}

void SetHandleSize(Key handle, double size) {
    Key h = HandleOf(handle);
    if (h != -1 && OpenSegmentByKey(h)) {
        SetMarkerSize(size);
        CloseSegment();
    }
}

void MoveHandle(Key handle, const Point& world) {
    const HandleInfo* info = Info(handle);
    if (!info)
        return;
    Key object = info->object;
    Point delta = Sub(world, HandlePosition(handle));
    // The object's net matrix followed by the move, taken back into its owner's frame.
    Matrix ownerNet = NetMatrix(OwnerOf(object)), toOwner;
    if (!InvertMatrix(ownerNet, &toOwner))
        return;
    Matrix moved = MatrixProduct(NetMatrix(object), TranslationMatrix(delta.x, delta.y, delta.z));
    SetModellingMatrixOf(object, MatrixProduct(moved, toOwner));
}

void RotateHandle(Key handle, double degrees) {
    const HandleInfo* info = Info(handle);
    if (!info)
        return;
    SetModellingMatrixOf(info->object, MatrixProduct(AxisRotation(info->axis, degrees),
                                                     ModellingMatrixOf(info->object)));
}

void ScaleObjectUniformly(Key object, double factor) {
    if (!IsValidKey(object) || KeyType(object) != "segment" || !(factor > 0))
        return;
    Matrix s = IdentityMatrix();
    s[0] = s[5] = s[10] = factor;
    SetModellingMatrixOf(object, MatrixProduct(s, ModellingMatrixOf(object)));
}

Key SelectObject(View* view, double x, double y, double proximity) {
    if (!view)
        return -1;
    std::vector<SelectionHit> hits = ComputeSelection(
        view->GetViewKey(), "v, selection proximity = " + std::to_string(proximity), x, y);
    return hits.empty() ? -1 : OwnerOf(hits.front().key);
}

Point ObjectCentre(Key object) {
    Point lo, hi;
    if (!ComputeCircumscribingBox(object, &lo, &hi))
        return TransformPoint(NetMatrix(object), {0, 0, 0});
    return TransformPoint(NetMatrix(object), Scale(Add(lo, hi), 0.5));
}

bool EncodeFaceColor(int face, Rgb* color) {
    if (face < 0 || face >= kMaxColorCodedFaces)
        return false;
    int v = face + 1;
    *color = Rgb{float(v & 255) / 255.0f, float((v >> 8) & 255) / 255.0f,
                 float((v >> 16) & 255) / 255.0f};
    return true;
}

int DecodeFaceColor(const uint8_t* rgb) {
    int v = rgb[0] + 256 * rgb[1] + 65536 * rgb[2];
    return v - 1;
}

} // namespace gfx

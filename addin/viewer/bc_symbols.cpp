// Boundary-condition symbols (see bc_symbols.h).
//
// The library holds four shapes of unit size, each with six sides, in include segments:
//   arrow      shaft r = 0.05 from y = 0 to 2/3, cone of base radius 1/6 from 2/3 to the tip
//   (0,1,0) arrow head cone of base radius 1/6 from its base at the origin to the tip (0, 1/3, 0)
//   rod        open cylinder r = 0.05 from the origin to (0, 2, 0)
//   unit cube  side 1 centred on the origin
// `PlaceShape` maps +y onto a vector and scales uniformly by its length, so every symbol is one
// include under a matrix. The keys are process-wide; a key the graphics database no longer knows
// (the database was reset) or that no longer names its library segment is rebuilt as if it had
// been deleted.
#include "addin/viewer/bc_symbols.h"

#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "graphics/graphics.h"

#include <cmath>

namespace {

// Point indices in buildShape are multiples of this number, so changing it alters only how round
// the shapes look.
constexpr int kSides = 6;
constexpr double kPi = 3.14159265358979323846;

// Indexed by BcShape, as is g_shapeKeys, so the order of the paths must match the enum values.
const char* const kShapePaths[4] = {"?Include Library/VeskArrow", "?Include Library/VeskArrowHead",
                                    "?Include Library/VeskDoubleCyl",
                                    "?Include Library/VeskUnitCube"};
// 0 means not built yet; BcShapeKey fills an entry on first use and DeleteBcSymbolLibrary sets it
// back to 0.
gfx::Key g_shapeKeys[4] = {0, 0, 0, 0};

// Small vector helpers on float triples.
struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 v3(const float p[3]) {
    return {p[0], p[1], p[2]};
}
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, double f) {
    return {a.x * f, a.y * f, a.z * f};
}
double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(V3 a) {
    return std::sqrt(dot(a, a));
}
// Divides by the length; false (unchanged) for a zero vector.
bool normalise(V3& a) {
    double l = length(a);
    // Only an exact zero is refused, since dividing by it would give no direction. Callers use the
    // result to skip points whose axes are undefined.
    if (l == 0)
        return false;
    a = a * (1 / l);
    return true;
}
bool normaliseF(float v[3]) {
    V3 a = v3(v);
    if (!normalise(a))
        return false;
    v[0] = float(a.x), v[1] = float(a.y), v[2] = float(a.z);
    return true;
}
gfx::Point point(V3 a) {
    return {a.x, a.y, a.z};
}
void place(V3 p, V3 d, gfx::Key shape) {
    float pf[3] = {float(p.x), float(p.y), float(p.z)};
    float df[3] = {float(d.x), float(d.y), float(d.z)};
    PlaceShape(pf, df, shape);
}

// A ring of kSides points at height y and the given radius, appended to `points`.
void ring(std::vector<float>& points, double y, double radius) {
    for (int i = 0; i < kSides; i++) {
        double a = 2 * kPi * i / kSides;
        // The minus sign makes the ring run counter-clockwise seen from +y: point 0 is (radius, y,
        // 0), point 1 lies at negative z. The face lists below rely on this order to have their
        // sides turned outwards.
        points.insert(points.end(),
                      {float(radius * std::cos(a)), float(y), float(-radius * std::sin(a))});
    }
}
// The side quadrilaterals between rings starting at points `lower` and `upper`.
void sideFaces(std::vector<int>& faces, int lower, int upper) {
    for (int i = 0; i < kSides; i++) {
        int j = (i + 1) % kSides;
        // Each face is a corner count followed by point indices. With rings at 0 and 6, the last
        // side (i = 5, j = 0) is 4, 5, 0, 6, 11, which closes the tube.
        faces.insert(faces.end(), {4, lower + i, lower + j, upper + j, upper + i});
    }
}
// A cone from the ring at `base` to point `tip`, with its base disc.
void coneFaces(std::vector<int>& faces, int base, int tip) {
    for (int i = 0; i < kSides; i++)
        faces.insert(faces.end(), {3, base + i, base + (i + 1) % kSides, tip});
    faces.push_back(kSides);
    // The disc runs through the ring backwards so that it faces away from the tip, like the
    // outside of the cone.
    for (int i = kSides - 1; i >= 0; i--)
        faces.push_back(base + i);
}

void buildShape(BcShape shape) {
    std::vector<float> points;
    std::vector<int> faces;
    switch (shape) {
    case kBcArrow:
        ring(points, 0, 0.05);
        ring(points, 2.0 / 3, 0.05);
        // Two rings share the height 2/3 because the radius jumps there from shaft to cone. Points
        // 0 to 5 and 6 to 11 form the shaft, 12 to 17 the cone base, and 18 is the tip.
        ring(points, 2.0 / 3, 1.0 / 6);
        points.insert(points.end(), {0, 1, 0});
        sideFaces(faces, 0, kSides);
        coneFaces(faces, 2 * kSides, 3 * kSides);
        break;
    case kBcArrowHead:
        ring(points, 0, 1.0 / 6);
        points.insert(points.end(), {0, float(1.0 / 3), 0});
        coneFaces(faces, 0, kSides);
        break;
    case kBcDoubleCyl:
        ring(points, 0, 0.05);
        ring(points, 2, 0.05);
        sideFaces(faces, 0, kSides);
        break;
    case kBcUnitCube:
        // The bits of i pick the signs of x, y and z: i = 5 (binary 101) gives (0.5, -0.5, 0.5).
        // The face list below uses these numbers.
        for (int i = 0; i < 8; i++)
            points.insert(points.end(),
                          {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
        faces = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                 4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
        break;
    }
    // The path is absolute, so a shape can be built while a caller has its own segment open, as
    // DrawContactPlaneSymbol does; closing returns to that segment.
    g_shapeKeys[shape] = gfx::OpenSegment(kShapePaths[shape]);
    // Must follow the opening, because "." is the open segment. It removes an earlier shell, so
    // that a rebuild does not leave two.
    gfx::FlushContents(".", "geometry");
    gfx::InsertShell(int(points.size() / 3), points.data(), int(faces.size()), faces.data());
    gfx::CloseSegment();
}

// The three unit axes of the symbol frame at a sample; false when the point is skipped.
bool localFrame(const BcFrame& frame, const EntitySample& sample, V3 e[3]) {
    V3 p{sample.x, sample.y, sample.z};
    V3 n{sample.nx, sample.ny, sample.nz};
    switch (frame.type) {
    case 0: {
        // Axes from the surface normal: e[0] is the normal, e[1] the part of frame.a lying in the
        // surface, e[2] the normal cross frame.a. Normal (0,0,1) with a = (1,0,0) gives z, x, y.
        V3 b = cross(n, v3(frame.a));
        // A normal parallel to frame.a leaves no cross product, so frame.b takes over. If that
        // fails too, or the normal is zero, the point is skipped.
        if (length(b) == 0)
            b = cross(n, v3(frame.b));
        if (length(b) == 0 || !normalise(n))
            return false;
        normalise(b);
        V3 c = cross(b, n);
        normalise(c);
        e[0] = n, e[1] = c, e[2] = b;
        return true;
    }
    case 1:
        // Copied without normalising: the symbols have the right size only if these are already
        // unit vectors, which BcDirectionIsValid with `complete` set brings about.
        e[0] = v3(frame.a), e[1] = v3(frame.b), e[2] = v3(frame.c);
        return true;
    case 2: {
        V3 axis = v3(frame.axis);
        // Cylindrical axes: radial, tangential, axial. For axis (0,0,1) through the origin and
        // point (2,0,5), t is (0,2,0) and r is (2,0,0), giving x, y, z. On the axis itself t is
        // zero and the point is skipped.
        V3 t = cross(axis, p - v3(frame.origin));
        V3 r = cross(t, axis);
        if (!normalise(t) || !normalise(r) || !normalise(axis))
            return false;
        e[0] = r, e[1] = t, e[2] = axis;
        return true;
    }
    case 3: {
        // Spherical axes: away from the origin, around the axis, and at right angles to both,
        // leaning towards +axis. Points on the axis, the origin included, have no tangent and are
        // skipped.
        V3 r = p - v3(frame.origin);
        V3 t = cross(v3(frame.axis), r);
        V3 z = cross(r, t);
        if (!normalise(r) || !normalise(t) || !normalise(z))
            return false;
        e[0] = r, e[1] = t, e[2] = z;
        return true;
    }
    default:
        e[0] = {1, 0, 0}, e[1] = {0, 1, 0}, e[2] = {0, 0, 1};
        return true;
    }
}

// Opens (creating) the axis colour segment "cX", "cY" or "cZ" of the open segment.
void openAxisSegment(int axis) {
    static const char* const names[3] = {"cX", "cY", "cZ"};
    gfx::OpenSegment(names[axis]);
}

// The rods, heads and labels of the constraint and velocity symbols: `first` flags one head (a
// fixed translation or velocity), `second` two more (a fixed rotation or second component).
void drawAxisSymbols(const BcFrame& frame, const std::vector<EntitySample>& points,
                     const int first[3], const int second[3]) {
    static const gfx::Rgb colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The colours are set once per axis segment; the sample loop reopens the segments by name, so
    // heads and labels inherit them.
    for (int i = 0; i < 3; i++) {
        openAxisSegment(i);
        gfx::SetColorByValue("edges, lines, markers, faces", colours[i]);
        gfx::SetColorByValue("text", colours[i]);
        gfx::CloseSegment();
    }
    gfx::SetColor("text=white");
    gfx::SetTextFont("name=stroked, transforms=off, size=8px");
    gfx::SetTextAlignment("*");
    static const char* const tips[3] = {"a", "b", "c"};
    const double s = BcSymbolSize();
    const gfx::Key rod = BcShapeKey(kBcDoubleCyl);
    const gfx::Key head = BcShapeKey(kBcArrowHead);
    for (const EntitySample& sample : points) {
        V3 e[3];
        if (!localFrame(frame, sample, e))
            continue;
        V3 p{sample.x, sample.y, sample.z};
        for (int i = 0; i < 3; i++) {
            if (!first[i] && !second[i])
                continue;
            // The rod shape is 2 long, so scaling it by 0.4 * s makes it end at 0.8 * s, which is
            // p + r2, where the first head sits.
            V3 r = e[i] * (0.4 * s);
            V3 r2 = r * 2;
            // Placed before the axis segment is opened, so the rod does not take the axis colour,
            // only the head and label do.
            place(p, r, rod);
            openAxisSegment(i);
            place(p + r2, r2, head);
            // The number of heads tells the flags apart: one for `first` alone, two for `second`
            // alone, three for both. The extra heads start at 0.82 and 0.5 of the rod length,
            // behind the one at its end.
            if (second[i]) {
                place(p + r2 * 0.82, r2, head);
                if (first[i])
                    place(p + r2 * 0.5, r2, head);
            }
            // Type -1 draws along the global axes and gets no letters. Otherwise the label stands
            // at 1.7 rod lengths, beyond the head, which ends at about 1.33.
            if (frame.type != -1)
                gfx::InsertText(point(p + r2 + r2 * 0.7), tips[i]);
            gfx::CloseSegment();
        }
    }
}

void cube(V3 p, double side) {
    // A vector along +y makes PlaceShape scale without turning, so the cube stays aligned with the
    // axes and `side` is its edge length.
    place(p, V3{0, side, 0}, BcShapeKey(kBcUnitCube));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Primitives

void SetHoopsColorRgb(float r, float g, float b) {
    // Applies to the open segment and leaves the text colour alone.
    gfx::SetColorByValue("edges, lines, markers, faces", gfx::Rgb{r, g, b});
}

float BcSymbolSize() {
    CFeaDocument* doc = CFeaManager::Instance().current;
    // Without a current document the scale is 100 percent. With a view scale of 10 that gives 10 *
    // 0.05 * 100 * 0.8 / 100 = 0.4; at 50 percent, 0.2.
    double percent = doc ? doc->symbolScalePercent : 100;
    return static_cast<float>(GetHostViewSymbolScale() * 0.05 * percent * 0.8 / 100);
}

void DeleteBcSymbolLibrary() {
    for (gfx::Key& key : g_shapeKeys) {
        // The key may have gone with a reset of the database, so it is checked before deletion.
        // Zeroing it makes BcShapeKey build the shape anew.
        if (key > 0 && gfx::IsValidKey(key))
            gfx::DeleteByKey(key);
        key = 0;
    }
}

int64_t BcShapeKey(BcShape shape) {
    gfx::Key key = g_shapeKeys[shape];
    if (key <= 0 || gfx::FindSegment(kShapePaths[shape]) != key)
        buildShape(shape);
    // Read again from the table, since buildShape may just have replaced the key held in `key`.
    return g_shapeKeys[shape];
}

void BuildBcAxisLabel(const BcFrame& frame, std::string& text, const float values[3],
                      const int flags[3]) {
    static const char* const names[5][3] = {{"X", "Y", "Z"},
                                            {"Na", "Nb", "Nc"},
                                            {"Fa", "Fb", "Fc"},
                                            {"R", "Th", "H"},
                                            {"R", "Th", "Az"}};
    // Type -1 and unknown types use the first row. Type 2 with flags {1, 0, 1} and values {3, 0,
    // -1} uses row 3 and gives "R+H-".
    int row = frame.type >= 0 && frame.type <= 3 ? frame.type + 1 : 0;
    text.clear();
    for (int i = 0; i < 3; i++) {
        if (!flags[i])
            continue;
        text += names[row][i];
        text += values[i] > 0 ? "+" : values[i] < 0 ? "-" : "0";
    }
}

bool BcDirectionIsValid(BcFrame& frame, bool complete) {
    // Changes the frame in place. Without `complete` only the axis is normalised and tested, and
    // a, b and c stay as they are.
    bool axis = normaliseF(frame.axis);
    if (!complete)
        return axis;
    normaliseF(frame.a);
    // Keeps the direction of a and turns b at right angles to it within their plane: a = (1,0,0),
    // b = (1,1,0) gives c = (0,0,1), b = (0,1,0). Parallel a and b give zero vectors, so the
    // result is false, with b and c already overwritten.
    V3 c = cross(v3(frame.a), v3(frame.b));
    V3 b = cross(c, v3(frame.a));
    frame.c[0] = float(c.x), frame.c[1] = float(c.y), frame.c[2] = float(c.z);
    frame.b[0] = float(b.x), frame.b[1] = float(b.y), frame.b[2] = float(b.z);
    bool a = normaliseF(frame.a);
    bool bOk = normaliseF(frame.b);
    bool cOk = normaliseF(frame.c);
    return axis && a && bOk && cOk;
}

void PlaceShape(const float p[3], const float d[3], int64_t shape) {
    const double dx = d[0], dy = d[1], dz = d[2];
    const double f = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero vector has no direction and would give a matrix without size, so nothing is drawn.
    if (f == 0)
        return;
    const double c = std::sqrt(dx * dx + dz * dz);
    // Sine and cosine of the heading in the xz plane. A vertical vector has none, so fixed values
    // avoid 0 / 0.
    const double o = c > 0 ? dz / c : 1, m = c > 0 ? dx / c : 0;
    gfx::Matrix matrix = gfx::IdentityMatrix();
    // Row 1 is d itself, the image of +y; rows 0 and 2 are at right angles to it and equally long,
    // which keeps the scaling uniform. For d = (3,0,4) the rows are (4,0,-3), (3,0,4), (0,-5,0).
    // Row 3 moves the origin to p.
    const double rows[4][3] = {
        {o * f, 0, -m * f}, {m * c, dy, o * c}, {m * dy, -c, o * dy}, {p[0], p[1], p[2]}};
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 3; k++)
            matrix[4 * r + k] = rows[r][k];
    gfx::OpenSegment("");
    gfx::SetVisibility("markers=off, lines=off, edges=off");
    gfx::SetModellingMatrix(matrix);
    gfx::IncludeSegmentByKey(shape);
    gfx::CloseSegment();
}

// ---------------------------------------------------------------------------------------------
// Drawing routines

void DrawBcPointSymbols(const std::vector<EntitySample>& points) {
    const double side = 0.2 * BcSymbolSize();
    for (const EntitySample& sample : points)
        cube({sample.x, sample.y, sample.z}, side);
}

void DrawBcArrow(const float p[3], const float direction[3]) {
    // Dividing by 0.8 cancels that factor in BcSymbolSize, so this arrow is a quarter longer than
    // those of DrawBcArrows. The length of `direction` also counts.
    place(v3(p), v3(direction) * (BcSymbolSize() / 0.8), BcShapeKey(kBcArrow));
}

void DrawBcArrows(const float p[3], const float direction[3]) {
    V3 d = v3(direction) * BcSymbolSize();
    gfx::Key arrow = BcShapeKey(kBcArrow);
    place(v3(p), d, arrow);
    // The second arrow is shifted by a fifth of its length, so two heads show on what looks like
    // one shaft.
    place(v3(p) + d * 0.2, d, arrow);
}

void DrawArrowTo(const float p[3], const float d[3], bool inward) {
    gfx::Key arrow = BcShapeKey(kBcArrow);
    // Starts at p + d and points back, so the tip touches p; otherwise the tail stands at p.
    if (inward)
        place(v3(p) + v3(d), v3(d) * -1, arrow);
    else
        place(v3(p), v3(d), arrow);
}

void DrawBcDirectionArrows(const BcFrame& frame, const std::vector<EntitySample>& points,
                           float value, const float reference[3], bool keepSide, bool doubleArrow) {
    const double s = BcSymbolSize();
    V3 first = v3(frame.a);
    // Type 0 takes its direction from the normals, so only the other types need a non-zero
    // frame.a.
    if (!normalise(first) && frame.type != 0)
        return;
    // Only the sign of the value matters, not its size; zero counts as outward.
    const bool inward = value < 0;
    gfx::Key arrow = BcShapeKey(kBcArrow);
    for (const EntitySample& sample : points) {
        V3 p{sample.x, sample.y, sample.z};
        V3 n{sample.nx, sample.ny, sample.nz};
        V3 d;
        if (frame.type == 0) {
            d = n;
            // Turns normals away from the reference point: with the reference at the origin, p =
            // (1,0,0) and n = (-1,0,0) give d = (1,0,0). `keepSide` leaves the normal as it is.
            if (!keepSide && dot(p - v3(reference), n) < 0)
                d = d * -1;
            if (!normalise(d))
                continue;
        } else if (frame.type == 2 || frame.type == 3) {
            V3 e[3];
            if (!localFrame(frame, sample, e))
                continue;
            // Here frame.a holds components along the local axes, so (1,0,0) gives a radial
            // direction that changes from point to point.
            d = e[0] * first.x + e[1] * first.y + e[2] * first.z;
        } else {
            d = first;
        }
        bool pointInward = inward;
        // Reversing both the vector and the inward flag keeps the way the arrow points but draws
        // it on the normal's side. With d = (0,0,-1) and n = (0,0,1), an arrow leaving p along -z
        // becomes one standing above p with its tip on p.
        if (frame.type != 0 && keepSide && dot(d, n) < 0) {
            d = d * -1;
            pointInward = !pointInward;
        }
        V3 big = d * s;
        float pf[3] = {sample.x, sample.y, sample.z};
        float df[3] = {float(big.x), float(big.y), float(big.z)};
        DrawArrowTo(pf, df, pointInward);
        if (doubleArrow)
            place(p + big * 0.2, big, arrow);
    }
}

void DrawBcConstraintSymbols(const BcFrame& frame, const std::vector<EntitySample>& points,
                             const int translation[3], const int rotation[3], bool rotations) {
    const int none[3] = {0, 0, 0};
    // Passing zeros for the rotations limits each axis to a single head.
    drawAxisSymbols(frame, points, translation, rotations ? rotation : none);
}

void DrawBcVelocitySymbols(const BcFrame& frame, const std::vector<EntitySample>& points,
                           const BcVelocityFlags& flags) {
    // The cubes also appear at points where drawAxisSymbols skips the axes for want of a local
    // frame.
    if (flags.markers)
        DrawBcPointSymbols(points);
    drawAxisSymbols(frame, points, flags.first, flags.second);
}

void DrawBcFlowSymbols(const std::vector<EntitySample>& points, const BcFlowFlags& flags) {
    std::string label;
    if (flags.velocity)
        label += "v";
    if (flags.pressure)
        label += "p";
    const double s = BcSymbolSize();
    for (const EntitySample& sample : points) {
        V3 p{sample.x, sample.y, sample.z};
        V3 n{sample.nx, sample.ny, sample.nz};
        // Without a normal there is no arrow direction, so a cube marks the point and the label is
        // left out.
        if (length(n) == 0) {
            cube(p, 0.2 * s);
            continue;
        }
        V3 d = n * s;
        float pf[3] = {sample.x, sample.y, sample.z};
        float df[3] = {float(d.x), float(d.y), float(d.z)};
        DrawArrowTo(pf, df, flags.inward);
        // The text stands past the far end of the arrow, at 1.25 against 1 symbol size, whether
        // the flow goes in or out.
        if (!label.empty())
            gfx::InsertText(point(p + n * (1.25 * s)), label);
    }
}

void DrawContactPlaneSymbol(const std::vector<ContactPlane>& planes, int index, float offset) {
    if (planes.empty())
        return;
    const double s = BcSymbolSize();
    gfx::OpenSegment("GeoPlane");
    gfx::SetColorByValue("edges, lines, markers, faces", gfx::Rgb{0.2f, 0.2f, 0.2f});
    gfx::SetLineWeight(1);
    gfx::SetMarkerSize(0.4);
    gfx::SetMarkerSymbol("(*)");
    // "P" is prepared first and reopened for each square, so the faces are see-through while its
    // lines and markers stay hidden.
    gfx::OpenSegment("P");
    gfx::SetColor("faces=(transmission=(r=0.5 g=0.5 b=0.5))");
    gfx::SetVisibility("markers = off, lines = off");
    gfx::CloseSegment();
    // An index outside the list, such as -1, selects all planes.
    const bool all = index < 0 || index >= int(planes.size());
    CFeaTreeDlg* tree = GetActiveFeaTree();
    gfx::Key arrow = BcShapeKey(kBcArrow);
    for (int k = 0; k < int(planes.size()); k++) {
        if (!all && k != index)
            continue;
        const ContactPlane& plane = planes[k];
        // The entries are used as follows: 0 to 2 a point, 3 to 5 the normal, and a non-zero 6
        // reverses the normal.
        V3 p = v3(&plane[0]);
        if (tree) {
            int unit = tree->settings.lengthUnit;
            // Only the point is converted, as a length; the normal is a direction. Without an
            // active tree the stored coordinates are used.
            p = {ToUserUnit(unit, p.x), ToUserUnit(unit, p.y), ToUserUnit(unit, p.z)};
        }
        V3 n = v3(&plane[3]);
        normalise(n);
        if (plane[6] != 0)
            n = n * -1;
        gfx::InsertMarker(point(p));
        // Picks an axis that cannot be parallel to the normal, so the cross product does not
        // vanish: n = (1,0,0) takes y, n = (0,0,1) takes x.
        V3 h = std::fabs(n.x) > std::fabs(n.y) ? V3{0, 1, 0} : V3{1, 0, 0};
        V3 u = cross(n, h);
        normalise(u);
        V3 v = cross(u, n);
        normalise(v);
        const double j = 6 * s;
        // The marker stays on the original point, and a line joins it to the shifted one, where
        // the square and arrow are drawn.
        if (offset != 0) {
            V3 moved = p + n * offset;
            gfx::InsertLine(point(p), point(moved));
            p = moved;
        }
        // The corners go round the square, 12 symbol sizes wide, so that neighbours in the array
        // share an edge.
        V3 corners[4] = {p - v * j - u * j, p + v * j - u * j, p + v * j + u * j,
                         p - v * j + u * j};
        float square[12];
        for (int i = 0; i < 4; i++) {
            square[3 * i] = float(corners[i].x);
            square[3 * i + 1] = float(corners[i].y);
            square[3 * i + 2] = float(corners[i].z);
        }
        const int face[5] = {4, 0, 1, 2, 3};
        gfx::OpenSegment("P");
        gfx::InsertShell(4, square, 5, face);
        gfx::CloseSegment();
        // Drawn outside "P", where lines are switched off; the modulo joins the last corner to the
        // first.
        for (int i = 0; i < 4; i++)
            gfx::InsertLine(point(corners[i]), point(corners[(i + 1) % 4]));
        place(p, n * s, arrow);
    }
    gfx::CloseSegment();
}

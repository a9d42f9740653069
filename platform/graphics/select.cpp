// Picking and coordinate conversion.
//
// A selection renders the start segment's driver into an id buffer (RenderTree with ids), in
// which every pixel names the geometry it shows and the face, edge or vertex of it. A point
// selection looks at the pixels within the proximity of the cursor: faces count only where they
// cover the cursor pixel, edges, lines and markers anywhere within the radius. Each piece of
// geometry is reported once, with its nearest pixel; hits are sorted by pixel distance, then
// depth. Geometry hidden behind other geometry has no pixels and is not found (unless
// "visual selection = off", which lets later geometry win regardless of depth).
#include "graphics/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace gfx {

namespace {

struct SelectOptions {
    double proximity = 0.3;
    int limit = -2; // -2: not given (use the heuristic), -1: no limit
    bool visual = true;
    bool segmentLevel = false;
};

SelectOptions ReadOptions(std::string_view text) {
    SelectOptions o;
    OptionList items;
    if (!ParseOptions(text, &items)) {
        ++MutableDiagnostics().malformedOptions;
        return o;
    }
    for (const OptionItem& item : items) {
        if (item.name == "selection proximity")
            o.proximity = std::atof(item.value.c_str());
        else if (item.name == "related selection limit")
            o.limit = item.negated ? -1 : std::atoi(item.value.c_str());
        else if (item.name == "visual selection")
            o.visual = OptionIsOn(item);
        else if (item.name == "selection level")
            o.segmentLevel = item.value == "segment";
    }
    return o;
}

struct Candidate {
    double distance;
    float depth;
    PixelId id;
};

// A selection's start segment, its driver, and the start window's projection (which maps
// window points to pixels).
struct Start {
    Segment* segment = nullptr;
    Segment* driver = nullptr;
    std::unique_ptr<ViewTransform> view;
    int width = 0, height = 0;
};

bool FindStart(Key key, Start* start) {
    start->segment = SegmentByKey(key);
    start->driver = start->segment ? DriverOf(start->segment) : nullptr;
    if (!start->driver) {
        ++MutableDiagnostics().invalidKeys;
        return false;
    }
    NetState st;
    if (!NetAlong({key}, &st))
        return false;
    start->view = std::make_unique<ViewTransform>(*st.camera, st.viewport);
    DriverSize(*start->driver, &start->width, &start->height);
    return true;
}

// Calls `consider` for the pixels of the box x0..x1, y0..y1 (inclusive) that geometry below the
// start covers: the frontmost geometry of each pixel, or, with visual selection off, all of it.
// The drawn items are left in `out`.
void ScanPicks(const Start& start, bool visual, int x0, int y0, int x1, int y1, RenderOutput* out,
               const PixelVisitor& consider) {
    RenderOptions options;
    options.colors = false;
    options.ids = true;
    options.pickStart = start.segment;
    if (!visual) {
        options.visit = consider;
        options.visitX0 = x0;
        options.visitY0 = y0;
        options.visitX1 = x1 + 1;
        options.visitY1 = y1 + 1;
    }
    if (!RenderTree(start.driver, start.width, start.height, options, out) || !visual)
        return;
    const int w = out->image.width, h = out->image.height;
    for (int py = std::max(0, y0); py <= std::min(h - 1, y1); ++py)
        for (int px = std::max(0, x0); px <= std::min(w - 1, x1); ++px) {
            size_t i = size_t(py) * w + px;
            if (out->ids[i].item != 0)
                consider(px, py, out->depth[i], out->ids[i]);
        }
}

// Keeps, per item, the candidate nearest the cursor (then the front-most).
void KeepBest(std::map<uint32_t, Candidate>* best, const Candidate& c) {
    auto found = best->find(c.id.item);
    if (found == best->end() || c.distance < found->second.distance ||
        (c.distance == found->second.distance && c.depth < found->second.depth))
        (*best)[c.id.item] = c;
}

// The point of segment a-b nearest to the line through p along d.
Point NearestOnSegment(const Point& a, const Point& b, const Point& p, const Point& d) {
    Point u = Sub(b, a);
    Point w = Sub(a, p);
    double uu = Dot(u, u), ud = Dot(u, d), dd = Dot(d, d), uw = Dot(u, w), dw = Dot(d, w);
    double den = uu * dd - ud * ud;
    double t = den > 1e-300 ? (ud * dw - dd * uw) / den : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Add(a, Scale(u, t));
}

// Where the line through p along d meets the plane of a polygon (its centre when the line
// runs along the plane); `at(k)` gives corner k in world coordinates.
template <typename At> Point RayMeetsPolygon(const Point& p, const Point& d, int count, At at) {
    Point normal = PolygonNormal(count, at), centre{0, 0, 0};
    for (int k = 0; k < count; ++k)
        centre = Add(centre, Scale(at(k), 1.0 / count));
    double den = Dot(normal, d);
    if (!(std::fabs(den) > 1e-300))
        return centre;
    return Add(p, Scale(d, Dot(normal, Sub(centre, p)) / den));
}

double PixelDistanceToSegment(double px, double py, const Point& a, const Point& b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    double x = a.x + t * dx - px, y = a.y + t * dy - py;
    return std::sqrt(x * x + y * y);
}

// Fills the hit's vertices and world point from the pixel it was found on.
void Describe(const DrawnItem& item, const PixelId& id, double cursorX, double cursorY,
              const ViewTransform& startView, SelectionHit* hit) {
    const Geometry& g = *item.geometry;
    const NetState& st = *item.state;
    const ViewTransform& view = *item.view;
    // The ray through the cursor, in world coordinates (the item's camera).
    Point win = startView.PixelsToWindow({cursorX, cursorY, 0});
    Point itemWin = view.PixelsToWindow({cursorX, cursorY, 0});
    Point rayA = view.WindowToWorld({itemWin.x, itemWin.y, 0});
    Point rayB = view.WindowToWorld({itemWin.x, itemWin.y, 1});
    Point rayD = Sub(rayB, rayA);
    auto world = [&](int v) {
        const float* p = g.Points() + 3 * size_t(v);
        return TransformPoint(st.matrix, {p[0], p[1], p[2]});
    };
    hit->vertexA = id.a;
    hit->vertexB = id.b;
    hit->face = id.face;
    switch (id.kind) {
    case PickKind::Face: {
        if (g.kind == GeoKind::Polygon) {
            hit->world = RayMeetsPolygon(rayA, rayD, g.PointCount(), world);
            break;
        }
        // The face's edge nearest the cursor, and the ray's meeting with the face's plane.
        ForEachFace(
            g,
            [&](int f, int count, const int* v) {
                if (f != id.face)
                    return;
                double best = INFINITY;
                for (int k = 0; k < count; ++k) {
                    Point a = world(v[k]), b = world(v[(k + 1) % count]);
                    if (v[k] == v[(k + 1) % count])
                        continue;
                    Point wa, wb;
                    view.WorldToWindow(a, &wa);
                    view.WorldToWindow(b, &wb);
                    Point pa = view.WindowToPixels(wa), pb = view.WindowToPixels(wb);
                    double d = PixelDistanceToSegment(cursorX, cursorY, pa, pb);
                    if (d < best) {
                        best = d;
                        double da = std::hypot(pa.x - cursorX, pa.y - cursorY);
                        double db = std::hypot(pb.x - cursorX, pb.y - cursorY);
                        hit->vertexA = da <= db ? v[k] : v[(k + 1) % count];
                        hit->vertexB = da <= db ? v[(k + 1) % count] : v[k];
                    }
                }
                hit->world = RayMeetsPolygon(rayA, rayD, count, [&](int k) { return world(v[k]); });
            },
            false);
        break;
    }
    case PickKind::Edge:
    case PickKind::Line:
        if (id.b >= 0)
            hit->world = NearestOnSegment(world(id.a), world(id.b), rayA, rayD);
        else
            hit->world = world(id.a);
        break;
    case PickKind::Vertex:
        hit->world = world(id.a);
        break;
    default:
        hit->world = TransformPoint(st.matrix, g.at);
        break;
    }
    Point hw;
    if (view.WorldToWindow(hit->world, &hw))
        hit->window = {win.x, win.y, hw.z};
    else
        hit->window = {win.x, win.y, 0};
}

std::vector<SelectionHit> MakeHits(const RenderOutput& out, std::map<uint32_t, Candidate>& best,
                                   const SelectOptions& o, Key start, double cursorX,
                                   double cursorY, const ViewTransform& startView) {
    std::vector<Candidate> order;
    for (auto& [item, c] : best)
        order.push_back(c);
    std::sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.depth < b.depth;
    });
    int limit = o.limit;
    if (limit == -2) {
        NetState st;
        NetAlong({start}, &st);
        limit = st.relatedLimit;
    }
    if (limit >= 0 && order.size() > size_t(limit) + 1)
        order.resize(size_t(limit) + 1);
    std::vector<SelectionHit> hits;
    for (const Candidate& c : order) {
        const DrawnItem& item = out.items[c.id.item];
        SelectionHit hit;
        hit.key = o.segmentLevel ? item.geometry->owner->key : item.geometry->key;
        hit.type = o.segmentLevel ? "segment" : GeoKindName(item.geometry->kind);
        hit.path = *item.path;
        hit.pixelDistance = c.distance;
        Describe(item, c.id, cursorX, cursorY, startView, &hit);
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace

std::vector<SelectionHit> ComputeSelection(Key key, std::string_view options, double x, double y) {
    SelectOptions o = ReadOptions(options);
    Start start;
    if (!FindStart(key, &start))
        return {};
    const Point cursor = start.view->WindowToPixels({x, y, 0});
    const int cx = int(std::lround(cursor.x)), cy = int(std::lround(cursor.y));
    const double radius = std::max(0.0, o.proximity * 10);
    const int r = int(std::ceil(radius));
    std::map<uint32_t, Candidate> best;
    RenderOutput out;
    ScanPicks(start, o.visual, cx - r, cy - r, cx + r, cy + r, &out,
              [&](int px, int py, float depth, const PixelId& id) {
                  // Faces count where they cover the cursor, the rest within the radius.
                  const bool atCursor = px == cx && py == cy;
                  double d = std::hypot(px - cursor.x, py - cursor.y);
                  if (id.kind == PickKind::Face) {
                      if (!atCursor)
                          return;
                      d = 0;
                  } else if (d > radius && !atCursor) {
                      return;
                  }
                  KeepBest(&best, Candidate{d, depth, id});
              });
    return MakeHits(out, best, o, key, cursor.x, cursor.y, *start.view);
}

std::vector<SelectionHit> ComputeSelectionByArea(Key key, std::string_view options, double left,
                                                 double right, double bottom, double top) {
    SelectOptions o = ReadOptions(options);
    Start start;
    if (!FindStart(key, &start))
        return {};
    const Point a = start.view->WindowToPixels({std::min(left, right), std::max(bottom, top), 0});
    const Point b = start.view->WindowToPixels({std::max(left, right), std::min(bottom, top), 0});
    std::map<uint32_t, Candidate> best;
    RenderOutput out;
    ScanPicks(start, o.visual, int(std::ceil(a.x - 1e-9)), int(std::ceil(a.y - 1e-9)),
              int(std::floor(b.x + 1e-9)), int(std::floor(b.y + 1e-9)), &out,
              [&](int, int, float depth, const PixelId& id) {
                  KeepBest(&best, Candidate{0, depth, id});
              });
    return MakeHits(out, best, o, key, (a.x + b.x) / 2, (a.y + b.y) / 2, *start.view);
}

// --- Coordinates ----------------------------------------------------------------------------

bool ConvertCoordinatesAlong(const Path& path, std::string_view from, const Point& in,
                             std::string_view to, Point* out) {
    NetState st;
    if (!NetAlong(path, &st))
        return false;
    std::string f = NormaliseName(from), t = NormaliseName(to);
    auto windowUnits = [](const std::string& s) {
        return s == "local window" || s == "local pixels";
    };
    if ((windowUnits(f) || windowUnits(t)) && !st.inDriver)
        return false;
    ViewTransform view(*st.camera, st.viewport);
    Point world;
    if (f == "world") {
        world = in;
    } else if (f == "object") {
        world = TransformPoint(st.matrix, in);
    } else if (f == "local window") {
        world = view.WindowToWorld(in);
    } else if (f == "local pixels") {
        world = view.WindowToWorld(
            view.PixelsToWindow({in.x + st.viewport.x0, in.y + st.viewport.y0, in.z}));
    } else {
        ++MutableDiagnostics().malformedOptions;
        return false;
    }
    if (t == "world") {
        *out = world;
    } else if (t == "object") {
        Matrix inverse;
        if (!InvertMatrix(st.matrix, &inverse))
            return false;
        *out = TransformPoint(inverse, world);
    } else if (t == "local window" || t == "local pixels") {
        Point win;
        if (!view.WorldToWindow(world, &win))
            return false;
        if (t == "local window") {
            *out = win;
        } else {
            Point px = view.WindowToPixels(win);
            *out = {px.x - st.viewport.x0, px.y - st.viewport.y0, px.z};
        }
    } else {
        ++MutableDiagnostics().malformedOptions;
        return false;
    }
    return true;
}

bool ConvertCoordinates(Key segment, std::string_view from, const Point& in, std::string_view to,
                        Point* out) {
    if (!SegmentByKey(segment)) {
        ++MutableDiagnostics().invalidKeys;
        return false;
    }
    return ConvertCoordinatesAlong({segment}, from, in, to, out);
}

std::string ShowDeviceInfo(Key segment, std::string_view item) {
    Segment* s = SegmentByKey(segment);
    Segment* driver = s ? DriverOf(s) : nullptr;
    if (!driver)
        driver = SegmentByKey(Db().currentDriver);
    if (!driver)
        return "";
    int w = 0, h = 0;
    DriverSize(*driver, &w, &h);
    std::string what = NormaliseName(item);
    if (what == "max pixels" && !DriverImage(*driver)) {
        w = std::max(w, 1920);
        h = std::max(h, 1200);
    } else if (what != "pixels" && what != "max pixels") {
        return "";
    }
    return std::to_string(w) + ", " + std::to_string(h);
}

void SetCurrentDriver(Key driver) {
    Segment* s = SegmentByKey(driver);
    if (!s || !IsDriver(s)) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    Db().currentDriver = driver;
}

void SetDriverSize(Key driver, int width, int height) {
    Segment* s = SegmentByKey(driver);
    if (!s || !IsDriver(s) || width < 1 || height < 1) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    s->driverWidth = width;
    s->driverHeight = height;
    NoteActivity(s, kActivityAttributes);
}

} // namespace gfx

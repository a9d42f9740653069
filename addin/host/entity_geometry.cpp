// Entity geometry and tessellation.
//
// State (process-wide, `SamplingState`): the coincidence tolerance (0.001 of the current symbol
// size, set by every extraction), the sparse mode (on at start; the tree toggles it) and two
// sample counters that only grow here and are reset by their users. Sparse mode bounds the
// symbols: a part gives at most 8 of its vertices, a face at most 1 + 8 samples (its edges are
// sampled only while fewer than 25 samples were made for the current symbol), an edge 1.
#include "addin/host/entity_geometry.h"

#include "addin/tree/tree.h"
#include "addin/viewer/bc_symbols.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr int kMaxFaceSamples = 25; // sparse mode: a face's edges only below this count

// Fills in only the position; the normal keeps the struct's default (0, 0, 1) until a caller with
// a better one replaces it.
EntitySample sampleAt(const float p[3]) {
    EntitySample s;
    s.x = p[0];
    s.y = p[1];
    s.z = p[2];
    return s;
}

// Whether two positions coincide within the tolerance, each coordinate in single precision.
bool coincide(const float a[3], const float b[3]) {
    // The tolerance is still 0 before the first extraction and after ResetSampling; then only
    // equal coordinates coincide. The test is made per axis, so it compares against a box around
    // the point, not a sphere.
    double tol = Sampling().SampleTolerance;
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > tol)
            return false;
    return true;
}

// The curve's point at `t`, moved to scene coordinates; false when it cannot be had.
bool curvePoint(HostCurve& curve, double t, const std::shared_ptr<HostTransform>& transform,
                float out[3]) {
    // The transform changes the point object itself, so after this line the curve's own
    // coordinates are gone. A caller that needs them, as SampleFaceEdge does, has to evaluate the
    // curve itself.
    std::shared_ptr<HostPoint> p;
    if (host::Failed(curve.Evaluate(t, p)) || !p || host::Failed(p->ApplyTransform(transform)))
        return false;
    return ReadHostXyz(p, out);
}

// The sampling parameters of an edge: first parameter and step for n samples (a closed curve's
// end not sampled twice). False when the range cannot be had.
bool edgeParameters(HostCurve& curve, const std::shared_ptr<HostTransform>& transform, int n,
                    double& t0, double& step) {
    double t1;
    if (host::Failed(curve.Range(t0, t1)))
        return false;
    // One sample is taken at the middle of the range: 2 to 6 gives t0 = 4. The step of 0 keeps the
    // callers' formula t0 + i * step valid.
    if (n < 2) {
        t0 = t0 + (t1 - t0) * 0.5;
        step = 0;
        return true;
    }
    // With n samples there are n - 1 intervals, so both ends are hit: range 0 to 6 with n = 4
    // gives step 2 and parameters 0, 2, 4, 6.
    step = (t1 - t0) / (n - 1);
    // On a closed curve the last sample would repeat the first, so the range is divided by n
    // instead: 0 to 6 with n = 4 gives 0, 1.5, 3, 4.5. The two ends must also coincide in scene
    // coordinates; if either cannot be evaluated, the open spacing stays.
    if (curve.Closed().value_or(false)) {
        float a[3], b[3];
        if (curvePoint(curve, t0, transform, a) && curvePoint(curve, t1, transform, b) &&
            coincide(a, b))
            step = (t1 - t0) / n;
    }
    return true;
}

// The item of `ref` with its transform and shape (step 2 of the extraction).
struct PartGeometry {
    std::shared_ptr<HostSceneItem> item;
    std::shared_ptr<HostTransform> transform;
    std::shared_ptr<HostShape> shape;
};

bool partGeometry(int id, PartGeometry& g) {
    auto utility = host::Query<HostSceneUtility>(GetActiveScene());
    g.item = utility ? utility->Item(id) : nullptr;
    auto placement = host::Query<HostPlacement>(g.item);
    // A missing item ends up here as a missing transform. The check below therefore has to come
    // before g.item is dereferenced for its type.
    g.transform = placement ? placement->GetTransform() : nullptr;
    if (!g.transform)
        return false;
    auto type = g.item->Type();
    // Items of any other type, or of a type the host cannot tell, are refused for each kind of
    // reference, because ExtractEntityGeometry calls this before it looks at the kind.
    if (!type || (*type != 1 && *type != 20))
        return false;
    auto entity = host::Query<HostEntity>(g.item);
    g.shape = entity ? entity->GetShape(-1) : nullptr;
    return g.shape != nullptr;
}

// A position of the vertex set as a sample moved to scene coordinates (normal (0, 0, 1)).
// 0 done, 1 the vertex has no position (skip it), -1 the point cannot be made (give up).
int vertexSample(HostVertexSet& vertices, int id, const std::shared_ptr<HostTransform>& transform,
                 EntitySample& out) {
    auto position = vertices.Position(id);
    if (!position)
        return 1;
    // The vertex set gives bare coordinates, while the transform works on host point objects, so a
    // temporary point is created just to be moved and read back.
    auto factory = host::Query<HostGeometryFactory>(GetHostApplication());
    if (!factory)
        return -1;
    auto point = factory->CreatePoint(*position);
    float p[3];
    if (!point || host::Failed(point->ApplyTransform(transform)) || !ReadHostXyz(point, p))
        return -1;
    out = sampleAt(p);
    return 0;
}

bool sampleVertices(const PartGeometry& g, std::vector<EntitySample>& samples) {
    auto ids = g.shape->VertexIds();
    if (!ids || ids->empty())
        return false;
    auto vertices = host::Query<HostVertexSet>(g.shape);
    if (!vertices)
        return false;
    // The decision rests on the number of ids, not of positions obtained. With nine ids, one of
    // them without a position, the eight remaining samples still go through the selection and may
    // come out as fewer.
    bool reduce = Sampling().SparseSymbols && ids->size() > 8;
    std::vector<EntitySample> scratch;
    for (int id : *ids) {
        EntitySample s;
        int got = vertexSample(*vertices, id, g.transform, s);
        // Giving up here can leave samples of earlier vertices in the vector, which is why its
        // content means nothing after a false return.
        if (got < 0)
            return false;
        if (got == 0)
            (reduce ? scratch : samples).push_back(s);
    }
    if (reduce) {
        std::vector<int> chosen;
        PickExtremeSamples(scratch, chosen);
        for (int i : chosen)
            samples.push_back(scratch[i]);
    }
    return true;
}

// The face's own point goes straight into `samples`, while edge samples are gathered in a separate
// vector. Duplicates are thus looked for only among the edges' samples, and the face's point
// neither takes part in the selection of extremes nor can be dropped by it.
bool sampleFace(const PartGeometry& g, int faceId, std::vector<EntitySample>& samples) {
    auto faces = host::Query<HostFaceSet>(g.shape);
    if (!faces)
        return false;
    std::shared_ptr<HostPoint> point;
    std::shared_ptr<HostDirection> normal;
    if (host::Succeeded(faces->PointAndNormal(faceId, point, normal)) && point && normal &&
        host::Succeeded(point->ApplyTransform(g.transform)) &&
        host::Succeeded(normal->ApplyTransform(g.transform))) {
        float p[3], n[3];
        if (ReadHostXyz(point, p) && ReadHostXyz(normal, n)) {
            NormalizeVec3f(n);
            EntitySample s = sampleAt(p);
            s.nx = n[0];
            s.ny = n[1];
            s.nz = n[2];
            samples.push_back(s);
        }
    }
    // Without a face object or an edge list the extraction fails, even if the face's own point was
    // already added above.
    auto face = faces->GetFace(faceId);
    auto edgeIds = faces->FaceEdges(faceId);
    if (!face || !edgeIds)
        return false;
    SamplingState& st = Sampling();
    if (!edgeIds->empty()) {
        auto edges = host::Query<HostEdgeSet>(g.shape);
        auto surface = host::Query<HostSurface>(face);
        // An orientation the host cannot give counts as false, which makes SampleFaceEdge reverse
        // the normals. The face's own sample above is not affected by it.
        bool orientation = face->Orientation().value_or(false);
        std::vector<EntitySample> scratch;
        for (int id : *edgeIds) {
            auto edge = HostCall(edges)->GetEdge(id);
            if (!edge)
                continue;
            if (st.SparseSymbols) {
                // The count is raised only at the end of ExtractEntityGeometry, so it does not
                // change during this loop: a face has either all its edges sampled or none. With
                // nine samples per face the count runs 9, 18, 27; the third face still samples its
                // edges, the fourth gives only its own point.
                if (st.SymbolSampleCount < kMaxFaceSamples)
                    SampleFaceEdge(scratch, edge, g.transform, 2, surface, orientation);
            } else {
                // Three samples per open edge are its two ends and the parameter midpoint. For
                // four edges meeting at corners that coincide, 12 points are evaluated and 8 kept:
                // four corners and four midpoints.
                SampleFaceEdge(scratch, edge, g.transform, 3, surface, orientation);
            }
        }
        if (st.SparseSymbols) {
            std::vector<int> chosen;
            PickExtremeSamples(scratch, chosen);
            for (int i : chosen)
                samples.push_back(scratch[i]);
        } else {
            samples.insert(samples.end(), scratch.begin(), scratch.end());
        }
        return true;
    }
    // A closed surface without edges: a sphere gives its six poles.
    if (samples.empty() || faces->SurfaceType(faceId).value_or(0) != kSurfaceTypeSphere)
        return true;
    std::shared_ptr<HostPoint> centre;
    double r = 0;
    float c[3];
    // From here a failure still returns true, because the face's own point is already a usable
    // sample. Writing the test as !(r > 0) also turns away a radius that is not a number.
    if (host::Failed(faces->Sphere(faceId, centre, r)) || !centre || !(r > 0) ||
        host::Failed(centre->ApplyTransform(g.transform)) || !ReadHostXyz(centre, c))
        return true;
    const float poles[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The offsets are added after the centre was transformed, so the poles lie along the scene's
    // axes. Centre (10, 0, 0) with radius 2 gives (12, 0, 0) and (8, 0, 0) as the first two, with
    // normals pointing outwards.
    for (const auto& d : poles) {
        EntitySample s;
        s.x = static_cast<float>(c[0] + r * d[0]);
        s.y = static_cast<float>(c[1] + r * d[1]);
        s.z = static_cast<float>(c[2] + r * d[2]);
        s.nx = d[0];
        s.ny = d[1];
        s.nz = d[2];
        samples.push_back(s);
    }
    return true;
}

} // namespace

SamplingState& Sampling() {
    static SamplingState s;
    return s;
}

// Replaces the whole struct, so besides clearing the counters it turns sparse mode back on and
// sets the tolerance to 0 until the next extraction.
void ResetSampling() {
    Sampling() = SamplingState{};
}

bool ExtractEntityGeometry(const GeoRef& ref, std::vector<EntitySample>& samples, int& shapeFlag) {
    SamplingState& st = Sampling();
    // Must precede all sampling, since coincide reads it for closed curves and for duplicates on a
    // face. A symbol size of 50 gives a tolerance of 0.05.
    st.SampleTolerance = BcSymbolSize() * 0.001;
    if (!GetHostApplication())
        return false;
    PartGeometry g;
    if (!partGeometry(ref.id, g))
        return false;
    // Set before anything is sampled, so the flag may be 1 even when the function then returns
    // false.
    if (g.shape->Kind().value_or(0) == kShapeKindSolid)
        shapeFlag = 1;
    switch (ref.kind) {
    case kRefPart:
        if (!sampleVertices(g, samples))
            return false;
        break;
    case kRefFace:
        if (!sampleFace(g, ref.third, samples))
            return false;
        break;
    case kRefEdge: {
        auto edges = host::Query<HostEdgeSet>(g.shape);
        auto edge = edges ? edges->GetEdge(ref.third) : nullptr;
        if (!edge)
            return false;
        // Full mode takes an open edge's two ends and two parameters between them; sparse mode
        // takes only the parameter midpoint.
        SampleEdge(samples, edge, g.transform, st.SparseSymbols ? 1 : 4);
        break;
    }
    case kRefVertex: {
        auto vertices = host::Query<HostVertexSet>(g.shape);
        EntitySample s;
        // A vertex without a position is a failure here, whereas sampleVertices merely skips it:
        // this reference has no other vertex to fall back on.
        if (!vertices || vertexSample(*vertices, ref.third, g.transform, s) != 0)
            return false;
        samples.push_back(s);
        break;
    }
    default:
        break;
    }
    // The whole vector is counted, not just what this call added, so samples left in it by a
    // caller would be counted twice. The early false returns above leave both counters unchanged.
    st.SymbolSampleCount += static_cast<int>(samples.size());
    st.SymbolSampleTotal += static_cast<int>(samples.size());
    return !samples.empty();
}

void PickExtremeSamples(const std::vector<EntitySample>& samples, std::vector<int>& indices) {
    // The order matters: direction k + 4 is the exact opposite of direction k, for example (1, 1,
    // 1) and (-1, -1, -1). The loop below relies on this to serve eight directions with four
    // projections.
    static const float kDirections[8][3] = {{1, 1, 1},    {-1, 1, -1}, {-1, 1, 1},  {-1, -1, 1},
                                            {-1, -1, -1}, {1, -1, 1},  {1, -1, -1}, {1, 1, -1}};
    int best[8];
    double projection[8];
    for (int k = 0; k < 8; k++) {
        best[k] = -1;
        projection[k] = -DBL_MAX;
    }
    for (size_t i = 0; i < samples.size(); i++) {
        const EntitySample& s = samples[i];
        for (int k = 0; k < 4; k++) {
            const float* d = kDirections[k];
            float p = d[0] * s.x + d[1] * s.y + d[2] * s.z;
            // The strict comparison lets the earliest sample win a tie, so the result depends on
            // the order of the input.
            if (p > projection[k]) {
                best[k] = static_cast<int>(i);
                projection[k] = p;
            }
            if (-p > projection[k + 4]) {
                best[k + 4] = static_cast<int>(i);
                projection[k + 4] = -p;
            }
        }
    }
    // One sample may be extreme in several directions; it keeps the lowest and is struck from the
    // rest. For (2, 0, 0) and (-2, 0, 0) the first wins directions 0, 5, 6, 7 and the second 1 to
    // 4, so indices 0 and 1 come out once each.
    for (int k = 0; k < 7; k++)
        if (best[k] >= 0)
            for (int j = k + 1; j < 8; j++)
                if (best[j] == best[k])
                    best[j] = -1;
    for (int k = 0; k < 8; k++)
        if (best[k] >= 0)
            indices.push_back(best[k]);
}

void SampleEdge(std::vector<EntitySample>& samples, const std::shared_ptr<host::Edge>& edge,
                const std::shared_ptr<HostTransform>& transform, int n) {
    auto curve = HostCall(host::Query<HostCurve>(edge));
    double t0, step;
    if (!edgeParameters(*curve, transform, n, t0, step))
        return;
    // An n of 0 or less still gives the one midpoint sample. Points that cannot be evaluated are
    // left out, so fewer than n may be added, and no duplicates are looked for here.
    for (int i = 0; i < std::max(n, 1); i++) {
        float p[3];
        if (curvePoint(*curve, t0 + i * step, transform, p))
            samples.push_back(sampleAt(p));
    }
}

void SampleFaceEdge(std::vector<EntitySample>& samples, const std::shared_ptr<host::Edge>& edge,
                    const std::shared_ptr<HostTransform>& transform, int n,
                    const std::shared_ptr<HostSurface>& surface, bool orientation) {
    auto curve = HostCall(host::Query<HostCurve>(edge));
    auto face = HostCall(surface);
    double t0, step;
    if (!edgeParameters(*curve, transform, n, t0, step))
        return;
    // The normal starts as (0, 0, 1) and keeps the last one the surface gave.
    float normal[3] = {0, 0, 1};
    for (int i = 0; i < std::max(n, 1); i++) {
        std::shared_ptr<HostPoint> point;
        if (host::Failed(curve->Evaluate(t0 + i * step, point)) || !point)
            continue;
        double u, v;
        // The surface is asked for its parameters while the point is still in the curve's own
        // coordinates. Moving the point to the scene first, as is done further down, would give
        // the surface a position it does not know.
        if (host::Succeeded(face->Parameters(point, u, v))) {
            auto direction = face->Normal(u, v);
            float d[3];
            if (direction && host::Succeeded(direction->ApplyTransform(transform)) &&
                ReadHostXyz(direction, d)) {
                NormalizeVec3f(d);
                std::copy(d, d + 3, normal);
            }
        }
        float p[3];
        if (host::Failed(point->ApplyTransform(transform)) || !ReadHostXyz(point, p))
            continue;
        bool seen = false;
        // The search covers what earlier edges of the same face left in the vector, so at a shared
        // corner the sample and normal of the edge visited first remain.
        for (const EntitySample& s : samples) {
            const float q[3] = {s.x, s.y, s.z};
            if (coincide(p, q)) {
                seen = true;
                break;
            }
        }
        if (seen)
            continue;
        EntitySample s = sampleAt(p);
        // The sign goes onto the sample only; `normal` stays unreversed, so a value carried over
        // to the next point is not flipped twice. The starting normal is reversed too, to (0, 0,
        // -1), when orientation is false.
        float sign = orientation ? 1.0f : -1.0f;
        s.nx = sign * normal[0];
        s.ny = sign * normal[1];
        s.nz = sign * normal[2];
        samples.push_back(s);
    }
}

bool NormalizeVec3f(float v[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f)
        return false;
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Facets and face ids.

bool GetPartFacets(CTabDial& pane, const std::vector<int32_t>& partIds, const FacetParams& params,
                   const host::FacetSet*& result) {
    // Cleared before any check, so an early false return cannot leave the caller holding a pointer
    // from a previous request.
    result = nullptr;
    auto utility = partIds.empty() ? nullptr : PaneSceneUtility(pane);
    if (!utility)
        return false;
    std::vector<std::shared_ptr<HostSceneItem>> items;
    std::vector<std::shared_ptr<HostShape>> shapes;
    items.reserve(partIds.size());
    shapes.reserve(partIds.size());
    // Items and shapes are filled in step, so that entry i of both belongs to the same part. One
    // unusable part ends the call before the host is asked for facets.
    for (int32_t id : partIds) {
        auto item = utility->Item(id);
        auto entity = host::Query<HostEntity>(item);
        auto shape = entity ? entity->GetShape(-1) : nullptr;
        if (!item || !shape)
            return false;
        items.push_back(item);
        shapes.push_back(shape);
    }
    return host::Succeeded(utility->RequestFacets(items, shapes, params, result));
}

void FreePartFacets(CTabDial& pane, const host::FacetSet* result) {
    if (auto utility = PaneSceneUtility(pane))
        utility->ReleaseFacets(result);
}

void GetPartFaceIds(CTabDial& pane, std::vector<int32_t>& ids, int partId) {
    ids.clear();
    auto utility = PaneSceneUtility(pane);
    auto item = utility ? utility->Item(partId) : nullptr;
    auto entity = host::Query<HostEntity>(item);
    auto shape = entity ? entity->GetShape(-1) : nullptr;
    // No failure is reported: a missing part and a part without faces both leave the list empty.
    if (shape)
        IntArrayVariantToVector(ArrayOfInts(shape->FaceIds()), ids);
}

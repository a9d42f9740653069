// Facet sets. One part is meshed in its own Gmsh model, so faces, edges and vertices are its ids
// at once. Several parts are read again into a scratch model, placed, and fragmented together so
// that touching faces become one; after meshing, each scratch entity is mapped back to the part
// entities it lies on: the fragment's map tells which parts own a scratch volume (or sheet face),
// and a sample point of the scratch entity, taken back into each owner's coordinates, finds the
// owner's face, edge or vertex it lies on (boxes first, then the distance to the exact surface,
// because a plane's trim is not seen by Gmsh's inside test).
#include "host/facets.h"

#include "host/kernel.h"
#include "host/gmsh_call.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace host {

namespace {

bool inBox(const std::array<double, 6>& b, const Vec3& p, double tol) {
    return p.x >= b[0] - tol && p.y >= b[1] - tol && p.z >= b[2] - tol && p.x <= b[3] + tol &&
           p.y <= b[4] + tol && p.z <= b[5] + tol;
}

// The node indexes a facet set keeps, renumbered densely in first-use order.
class NodeMap {
public:
    uint32_t Use(uint32_t node) {
        auto [it, added] = map_.try_emplace(node, static_cast<uint32_t>(order_.size()));
        if (added)
            order_.push_back(node);
        return it->second;
    }
    const std::vector<uint32_t>& Order() const { return order_; }

private:
    std::unordered_map<uint32_t, uint32_t> map_;
    std::vector<uint32_t> order_;
};

double curvatureElements(const FacetRequest& r) { return r.angle > 0 ? 360.0 / r.angle : 0; }
double sizeMax(const FacetRequest& r) { return r.longestEdge > 0 ? r.longestEdge : 1e22; }

} // namespace

void FacetResult::finish() {
    faces_.clear();
    edges_.clear();
    vertices_.clear();
    for (size_t i = 0; i < faceTriangles_.size(); i++)
        faces_.push_back({static_cast<uint32_t>(faceTriangles_[i].size() / 3),
                          faceTriangles_[i].data(), static_cast<uint32_t>(faceRefs_[i].size()),
                          faceRefs_[i].data()});
    for (size_t i = 0; i < edgeSegments_.size(); i++)
        edges_.push_back({static_cast<uint32_t>(edgeSegments_[i].size() / 2),
                          edgeSegments_[i].data(), static_cast<uint32_t>(edgeRefs_[i].size()),
                          edgeRefs_[i].data()});
    for (size_t i = 0; i < vertexNodes_.size(); i++)
        vertices_.push_back({vertexNodes_[i], static_cast<uint32_t>(vertexRefs_[i].size()),
                             vertexRefs_[i].data()});
    set_.vertexCount = static_cast<uint32_t>(coords_.size() / 3);
    set_.coords = coords_.data();
    set_.faceCount = static_cast<uint32_t>(faces_.size());
    set_.faces = faces_.data();
    set_.edgeCount = static_cast<uint32_t>(edges_.size());
    set_.edges = edges_.data();
    set_.vertexEntityCount = static_cast<uint32_t>(vertices_.size());
    set_.vertexEntities = vertices_.data();
}

template <class FaceRefs, class EdgeRefs, class VertexRefs>
void FacetResult::fill(const EntityMesh& mesh, const Affine& toScene, FaceRefs faceRefs,
                       EdgeRefs edgeRefs, VertexRefs vertexRefs) {
    NodeMap nodes;
    for (const auto& [tag, tris] : mesh.faces) {
        if (tris.empty())
            continue;
        std::vector<uint32_t> list;
        for (const auto& t : tris)
            for (uint32_t n : t)
                list.push_back(nodes.Use(n));
        faceTriangles_.push_back(std::move(list));
        faceRefs_.push_back(faceRefs(tag));
    }
    for (const auto& [tag, segs] : mesh.edges) {
        std::vector<FacetRef> refs = edgeRefs(tag);
        if (segs.empty() || refs.empty())
            continue;
        std::vector<uint32_t> list;
        for (const auto& s : segs)
            for (uint32_t n : s)
                list.push_back(nodes.Use(n));
        edgeSegments_.push_back(std::move(list));
        edgeRefs_.push_back(std::move(refs));
    }
    for (const auto& [tag, node] : mesh.vertices) {
        std::vector<FacetRef> refs = vertexRefs(tag);
        if (refs.empty())
            continue;
        vertexNodes_.push_back(nodes.Use(node));
        vertexRefs_.push_back(std::move(refs));
    }
    for (uint32_t n : nodes.Order()) {
        Vec3 p = toScene.Apply(mesh.nodes[n]);
        coords_.push_back(static_cast<float>(p.x));
        coords_.push_back(static_cast<float>(p.y));
        coords_.push_back(static_cast<float>(p.z));
    }
    finish();
}

namespace {

// Which part entity the point `p` (part coordinates) lies on, among `ids` with boxes `box(id)`
// and distances `distance(id, p)`; 0 when none lies within `tol`.
template <class Box, class Distance>
int nearestEntity(const std::vector<int>& ids, const Vec3& p, double tol, Box box,
                  Distance distance) {
    int best = 0;
    double bestDistance = tol;
    for (int id : ids) {
        if (!inBox(box(id), p, tol))
            continue;
        auto d = distance(id, p);
        if (d && *d <= bestDistance) {
            bestDistance = *d;
            best = id;
        }
    }
    return best;
}

} // namespace

std::unique_ptr<FacetResult> BuildFacets(const std::vector<FacetPart>& parts,
                                         const FacetRequest& request, std::string* error) {
    std::lock_guard lock(GmshMutex());
    GmshStart();
    auto result = std::make_unique<FacetResult>();
    FacetResult& r = *result;
    if (parts.empty()) {
        if (error)
            *error = "no parts to facet";
        return nullptr;
    }
    for (const auto& p : parts)
        if (!p.cad || !p.cad->Valid()) {
            if (error)
                *error = "part " + std::to_string(p.id) + " has no geometry";
            return nullptr;
        }
    if (parts.size() == 1) {
        const FacetPart& part = parts[0];
        CadPart& cad = *part.cad;
        EntityMesh mesh;
        bool ok;
        {
            ModelScope scope(cad.ModelName(), error);
            ok = scope.Ok() && MeshCurrentModel(sizeMax(request), curvatureElements(request),
                                                cad.Faces(), cad.Edges(), cad.Vertices(), mesh,
                                                error);
        }
        if (!ok)
            return nullptr;
        auto self = [&](int tag) { return std::vector<FacetRef>{{part.id, tag}}; };
        r.fill(mesh, part.toScene, self, self, self);
        return result;
    }

    // Several parts: read them again into a scratch model, placed in the scene, and glue them.
    static int scratchCount = 0;
    std::string scratch = "facets" + std::to_string(++scratchCount);
    std::string previous;
    GmshTry([&] { gmsh::model::getCurrent(previous); }, nullptr);
    std::map<std::pair<int, int>, std::set<size_t>> owners; // scratch entity -> part indexes
    EntityMesh mesh;
    std::vector<int> faceTags, edgeTags, pointTags;
    bool ok = GmshTry(
        [&] {
            gmsh::model::add(scratch);
            std::vector<gmsh::vectorpair> inputs;
            for (const auto& part : parts) {
                gmsh::option::setString("Geometry.OCCTargetUnit", "M");
                gmsh::option::setNumber("Geometry.OCCScaling",
                                        part.cad->IsStep() ? 1.0 : part.cad->BrepScale());
                gmsh::vectorpair top;
                gmsh::model::occ::importShapes(part.cad->Path(), top, true);
                gmsh::option::setNumber("Geometry.OCCScaling", 1.0);
                const Affine& a = part.toScene;
                if (!a.IsIdentity())
                    gmsh::model::occ::affineTransform(
                        top, {a.r[0], a.r[1], a.r[2], a.t.x, a.r[3], a.r[4], a.r[5], a.t.y, a.r[6],
                              a.r[7], a.r[8], a.t.z});
                inputs.push_back(top);
            }
            gmsh::vectorpair object = inputs[0], tool, out;
            for (size_t i = 1; i < inputs.size(); i++)
                tool.insert(tool.end(), inputs[i].begin(), inputs[i].end());
            std::vector<gmsh::vectorpair> map;
            gmsh::model::occ::fragment(object, tool, out, map);
            gmsh::model::occ::synchronize();
            size_t k = 0;
            for (size_t i = 0; i < inputs.size(); i++)
                for (size_t j = 0; j < inputs[i].size(); j++, k++)
                    for (auto& dt : map[k])
                        owners[{dt.first, std::abs(dt.second)}].insert(i);
            gmsh::vectorpair surfaces, curves, points;
            gmsh::model::getEntities(surfaces, 2);
            for (auto& [d, t] : surfaces)
                faceTags.push_back(t);
            gmsh::model::getEntities(curves, 1);
            for (auto& [d, t] : curves)
                edgeTags.push_back(t);
            gmsh::model::getEntities(points, 0);
            for (auto& [d, t] : points)
                pointTags.push_back(t);
        },
        error);
    ok = ok && MeshCurrentModel(sizeMax(request), curvatureElements(request), faceTags, edgeTags,
                                pointTags, mesh, error);

    // Tolerance of "lies on": relative to the size of the whole request.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Vec3& p : mesh.nodes) {
        double c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    double tol = 1e-9 + (mesh.nodes.empty() ? 0
                                            : 1e-6 * Length(Vec3{hi[0] - lo[0], hi[1] - lo[1],
                                                                 hi[2] - lo[2]}));

    // Owners of scratch faces, edges and points through adjacency.
    auto faceOwners = [&](int face) {
        std::set<size_t> found = owners[{2, face}];
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(2, face, up, down);
        for (int v : up)
            for (size_t i : owners[{3, v}])
                found.insert(i);
        return found;
    };
    auto edgeOwners = [&](int edge) {
        std::set<size_t> found;
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(1, edge, up, down);
        for (int f : up)
            for (size_t i : faceOwners(f))
                found.insert(i);
        return found;
    };
    // The part faces (dim 2) or edges (dim 1) a scratch entity lies on, found from a sample
    // point of its mesh pulled onto it.
    auto partRefs = [&](int dim, int tag, Vec3 s, const std::set<size_t>& candidates) {
        std::vector<double> closest, unused;
        gmsh::model::getClosestPoint(dim, tag, {s.x, s.y, s.z}, closest, unused);
        s = {closest[0], closest[1], closest[2]};
        std::vector<FacetRef> refs;
        for (size_t i : candidates) {
            CadPart* cad = parts[i].cad;
            Vec3 p = parts[i].toScene.Inverse().Apply(s);
            int id = dim == 2 ? nearestEntity(
                                    cad->Faces(), p, tol, [&](int f) { return cad->FaceBox(f); },
                                    [&](int f, const Vec3& q) { return cad->DistanceToFace(f, q); })
                              : nearestEntity(
                                    cad->Edges(), p, tol, [&](int e) { return cad->EdgeBox(e); },
                                    [&](int e, const Vec3& q) { return cad->DistanceToEdge(e, q); });
            if (id)
                refs.push_back({parts[i].id, id});
        }
        return refs;
    };
    auto faceRefs = [&](int face) {
        const auto& tris = mesh.faces[face];
        if (tris.empty())
            return std::vector<FacetRef>{};
        auto area = [&](const std::array<uint32_t, 3>& q) {
            return Length(Cross(mesh.nodes[q[1]] - mesh.nodes[q[0]],
                                mesh.nodes[q[2]] - mesh.nodes[q[0]]));
        };
        const auto& t = *std::max_element(tris.begin(), tris.end(),
                                          [&](auto& a, auto& b) { return area(a) < area(b); });
        Vec3 s = (mesh.nodes[t[0]] + mesh.nodes[t[1]] + mesh.nodes[t[2]]) * (1.0 / 3);
        return partRefs(2, face, s, faceOwners(face));
    };
    auto edgeRefs = [&](int edge) {
        const auto& segs = mesh.edges[edge];
        if (segs.empty())
            return std::vector<FacetRef>{};
        const auto& mid = segs[segs.size() / 2];
        return partRefs(1, edge, (mesh.nodes[mid[0]] + mesh.nodes[mid[1]]) * 0.5,
                        edgeOwners(edge));
    };
    auto vertexRefs = [&](int point) {
        std::vector<FacetRef> refs;
        auto it = mesh.vertices.find(point);
        if (it == mesh.vertices.end())
            return refs;
        Vec3 s = mesh.nodes[it->second];
        for (size_t i = 0; i < parts.size(); i++) {
            CadPart* cad = parts[i].cad;
            Vec3 p = parts[i].toScene.Inverse().Apply(s);
            for (int v : cad->Vertices())
                if (auto q = cad->VertexPosition(v); q && Length(*q - p) <= tol) {
                    refs.push_back({parts[i].id, v});
                    break;
                }
        }
        return refs;
    };
    if (ok)
        ok = GmshTry([&] { r.fill(mesh, Affine{}, faceRefs, edgeRefs, vertexRefs); }, error);
    GmshTry(
        [&] {
            gmsh::model::setCurrent(scratch);
            gmsh::model::remove();
        },
        nullptr);
    if (!previous.empty())
        GmshTry([&] { gmsh::model::setCurrent(previous); }, nullptr);
    if (!ok)
        return nullptr;
    return result;
}

} // namespace host

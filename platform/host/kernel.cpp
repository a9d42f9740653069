// CAD parts read into Gmsh models of their own; topology filtered as the header says.
//
// Tables owned here: the list of live parts (for a restart) and Gmsh's started flag, both under
// the Gmsh lock. Every function that calls Gmsh takes the lock and makes its part's model current
// for the call (ModelScope), so parts never see one another's entities.
#include "host/kernel.h"

#include "host/gmsh_call.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <set>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace host {

namespace {

struct KernelGlobals {
    bool started = false;
    bool failNextGeneration = false;
    int nextModel = 1;
    std::vector<CadPart*> parts; // live parts, in creation order
};
KernelGlobals& globals() {
    static KernelGlobals g;
    return g;
}

// OpenCASCADE prints its file transfer reports on standard output: silence it while it reads.
class QuietStdout {
public:
    QuietStdout() {
        std::cout.flush();
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0)
            dup2(null, 1);
        if (null >= 0)
            close(null);
    }
    ~QuietStdout() {
        std::cout.flush();
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

std::array<double, 6> boxOf(int dim, int tag) {
    std::array<double, 6> b{};
    gmsh::model::getBoundingBox(dim, tag, b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

int surfaceTypeOf(const std::string& name) {
    if (name == "Plane")
        return kSurfacePlane;
    if (name == "Cylinder")
        return kSurfaceCylinder;
    if (name == "Cone")
        return kSurfaceCone;
    if (name == "Torus")
        return kSurfaceTorus;
    if (name == "Sphere")
        return kSurfaceSphere;
    if (name == "BSpline surface" || name == "Bezier surface")
        return kSurfaceSpline;
    return kSurfaceOther;
}

Vec3 at(const std::vector<double>& xyz, size_t i = 0) {
    return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
}

// The surface parameters of a point on the face's surface. (Gmsh 4.8's closest-point query
// leaves its parameters at 0: they are asked for separately.)
std::vector<double> surfaceParameters(int face, const Vec3& p) {
    std::vector<double> uv;
    gmsh::model::getParametrization(2, face, {p.x, p.y, p.z}, uv);
    return uv;
}

std::string lowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

void applyOptions() {
    gmsh::option::setNumber("General.Terminal", 0);
}

} // namespace

std::recursive_mutex& GmshMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void GmshStart() {
    std::lock_guard lock(GmshMutex());
    if (globals().started)
        return;
    gmsh::initialize(0, nullptr, false);
    applyOptions();
    globals().started = true;
}

void GmshFailNextGeneration() {
    std::lock_guard lock(GmshMutex());
    globals().failNextGeneration = true;
}

void GmshRestart() {
    std::lock_guard lock(GmshMutex());
    if (globals().started)
        GmshTry([] { gmsh::finalize(); }, nullptr);
    globals().started = false;
    GmshStart();
    for (CadPart* part : globals().parts)
        part->Reload();
}

bool MeshCurrentModel(double sizeMax, double curvatureElements, const std::vector<int>& faces,
                      const std::vector<int>& edges, const std::vector<int>& vertices,
                      EntityMesh& out, std::string* error) {
    std::lock_guard lock(GmshMutex());
    out = EntityMesh{};
    gmsh::option::setNumber("Mesh.MeshSizeMin", 0);
    gmsh::option::setNumber("Mesh.MeshSizeMax", sizeMax);
    gmsh::option::setNumber("Mesh.MeshSizeFromCurvature", curvatureElements);
    std::string why;
    bool fail = std::exchange(globals().failNextGeneration, false);
    if (!GmshTry(
            [&] {
                if (fail)
                    throw std::string("generation failed (as asked by a test)");
                gmsh::model::mesh::generate(2);
            },
            &why)) {
        // Gmsh meshes nothing more after an error inside generation until it starts again.
        if (error)
            *error = "surface meshing failed: " + why;
        GmshRestart();
        return false;
    }
    bool ok = GmshTry(
        [&] {
            std::vector<std::size_t> tags;
            std::vector<double> coords, params;
            gmsh::model::mesh::getNodes(tags, coords, params, -1, -1, false, false);
            std::unordered_map<std::size_t, uint32_t> index;
            out.nodes.reserve(tags.size());
            for (size_t i = 0; i < tags.size(); i++) {
                index[tags[i]] = static_cast<uint32_t>(i);
                out.nodes.push_back(at(coords, i));
            }
            // Gmsh takes non-empty output vectors for preallocated ones: fresh ones each call.
            std::vector<std::size_t> elements, nodes;
            auto elementsOf = [&](int type, int tag) {
                elements.clear();
                nodes.clear();
                gmsh::model::mesh::getElementsByType(type, elements, nodes, tag);
            };
            for (int face : faces) {
                elementsOf(2, face);
                auto& tris = out.faces[face];
                double best = -1;
                size_t bestAt = 0;
                for (size_t i = 0; i + 2 < nodes.size(); i += 3) {
                    std::array<uint32_t, 3> t{index.at(nodes[i]), index.at(nodes[i + 1]),
                                              index.at(nodes[i + 2])};
                    Vec3 n = Cross(out.nodes[t[1]] - out.nodes[t[0]],
                                   out.nodes[t[2]] - out.nodes[t[0]]);
                    if (Length(n) > best) {
                        best = Length(n);
                        bestAt = tris.size();
                    }
                    tris.push_back(t);
                }
                if (tris.empty())
                    continue;
                // Wind the face's triangles with its normal (out of the solid).
                const auto& t = tris[bestAt];
                Vec3 a = out.nodes[t[0]], b = out.nodes[t[1]], c = out.nodes[t[2]];
                Vec3 centre = (a + b + c) * (1.0 / 3);
                std::vector<double> normal;
                gmsh::model::getNormal(face, surfaceParameters(face, centre), normal);
                if (Dot(Cross(b - a, c - a), at(normal)) < 0)
                    for (auto& tri : tris)
                        std::swap(tri[1], tri[2]);
            }
            for (int edge : edges) {
                elementsOf(1, edge);
                auto& segs = out.edges[edge];
                for (size_t i = 0; i + 1 < nodes.size(); i += 2)
                    segs.push_back({index.at(nodes[i]), index.at(nodes[i + 1])});
            }
            for (int vertex : vertices) {
                elementsOf(15, vertex);
                if (!nodes.empty())
                    out.vertices[vertex] = index.at(nodes[0]);
            }
        },
        &why);
    GmshTry([] { gmsh::model::mesh::clear(); }, nullptr);
    if (!ok && error)
        *error = "reading the surface mesh failed: " + why;
    return ok;
}

std::shared_ptr<CadPart> CadPart::Read(const std::string& path, double brepScale,
                                       std::string* error) {
    std::shared_ptr<CadPart> part(new CadPart);
    part->path_ = path;
    part->brepScale_ = brepScale;
    std::lock_guard lock(GmshMutex());
    GmshStart();
    part->model_ = "part" + std::to_string(globals().nextModel++);
    if (!part->load(error))
        return nullptr;
    globals().parts.push_back(part.get());
    return part;
}

CadPart::~CadPart() {
    std::lock_guard lock(GmshMutex());
    auto& parts = globals().parts;
    parts.erase(std::remove(parts.begin(), parts.end(), this), parts.end());
    if (valid_ && globals().started) {
        GmshTry(
            [&] {
                gmsh::model::setCurrent(model_);
                gmsh::model::remove();
            },
            nullptr);
    }
}

void CadPart::Reload() {
    display_.reset();
    displayTried_ = false;
    std::string ignored;
    load(&ignored);
}

bool CadPart::load(std::string* error) {
    valid_ = false;
    std::string ext = lowerExtension(path_);
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string cannotRead = "Could not read file '" + path_ + "'";
    step_ = ext == ".step" || ext == ".stp";
    bool brep = ext == ".brep" || ext == ".brp";
    if (!step_ && !brep)
        return fail("'" + path_ + "' is neither a STEP (.step, .stp) nor a BREP (.brep, .brp) file");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec) || std::filesystem::file_size(path_, ec) == 0)
        return fail(cannotRead);

    std::lock_guard lock(GmshMutex());
    std::string why;
    bool imported;
    {
        QuietStdout quiet;
        gmsh::option::setString("Geometry.OCCTargetUnit", "M");
        gmsh::option::setNumber("Geometry.OCCScaling", step_ ? 1.0 : brepScale_);
        imported = GmshTry(
            [&] {
                gmsh::model::add(model_);
                gmsh::vectorpair out;
                gmsh::model::occ::importShapes(path_, out, false);
                gmsh::model::occ::synchronize();
            },
            &why);
        gmsh::option::setNumber("Geometry.OCCScaling", 1.0);
    }
    auto dropModel = [&] {
        GmshTry(
            [&] {
                gmsh::model::setCurrent(model_);
                gmsh::model::remove();
            },
            nullptr);
    };
    if (!imported) {
        dropModel();
        return fail(why.rfind("Could not read", 0) == 0 ? why : cannotRead);
    }

    ModelScope scope(model_);
    faces_.clear();
    edges_.clear();
    vertices_.clear();
    top_.clear();
    faceInfo_.clear();
    edgeInfo_.clear();
    vertexBox_.clear();
    area_ = volume_ = 0;
    bool ok = GmshTry(
        [&] {
            gmsh::vectorpair all, volumes, surfaces, curves, points;
            gmsh::model::getEntities(all, -1);
            gmsh::model::getEntities(volumes, 3);
            gmsh::model::getEntities(surfaces, 2);
            gmsh::model::getEntities(curves, 1);
            gmsh::model::getEntities(points, 0);
            if (all.empty())
                throw std::string(cannotRead);
            if (surfaces.empty())
                throw std::string("'" + path_ + "' holds no solid and no sheet");
            kind_ = volumes.empty() ? kShapeSheet : kShapeSolid;
            for (auto& [dim, tag] : volumes.empty() ? surfaces : volumes)
                top_.push_back(tag);
            for (auto& [dim, tag] : volumes) {
                double mass = 0;
                gmsh::model::occ::getMass(3, tag, mass);
                volume_ += mass;
            }
            box_ = boxOf(-1, -1);
            double diagonal = Length(Vec3{box_[3] - box_[0], box_[4] - box_[1], box_[5] - box_[2]});

            // Seams and zero-length curves are not shown.
            std::set<int> hidden;
            std::map<int, std::vector<int>> boundary;
            for (auto& [dim, tag] : surfaces) {
                gmsh::vectorpair b;
                gmsh::model::getBoundary({{2, tag}}, b, false, false, false);
                std::map<int, int> count;
                for (auto& [d, c] : b) {
                    boundary[tag].push_back(std::abs(c));
                    if (++count[std::abs(c)] == 2)
                        hidden.insert(std::abs(c));
                }
            }
            for (auto& [dim, tag] : curves) {
                double length = 0;
                gmsh::model::occ::getMass(1, tag, length);
                if (length <= 1e-12 + 1e-9 * diagonal)
                    hidden.insert(tag);
            }
            std::set<int> onCurve, onShownCurve;
            for (auto& [dim, tag] : curves) {
                gmsh::vectorpair b;
                gmsh::model::getBoundary({{1, tag}}, b, false, false, false);
                std::vector<int> ends;
                for (auto& [d, p] : b) {
                    ends.push_back(std::abs(p));
                    onCurve.insert(std::abs(p));
                    if (!hidden.count(tag))
                        onShownCurve.insert(std::abs(p));
                }
                if (hidden.count(tag))
                    continue;
                EdgeInfo info;
                std::string type;
                gmsh::model::getType(1, tag, type);
                info.closed = ends.size() < 2 || ends[0] == ends[1];
                if (type == "Line")
                    info.curveType = kCurveLine;
                else if (type == "Circle")
                    info.curveType = info.closed ? kCurveCircle : kCurveArc;
                else if (type == "Ellipse")
                    info.curveType = info.closed ? kCurveEllipse : kCurveEllipticArc;
                info.box = boxOf(1, tag);
                edgeInfo_[tag] = info;
                edges_.push_back(tag);
            }
            for (auto& [dim, tag] : surfaces) {
                FaceInfo info;
                std::string type;
                gmsh::model::getType(2, tag, type);
                info.surfaceType = surfaceTypeOf(type);
                gmsh::model::occ::getMass(2, tag, info.area);
                area_ += info.area;
                info.box = boxOf(2, tag);
                for (int c : boundary[tag])
                    if (edgeInfo_.count(c) &&
                        std::find(info.edges.begin(), info.edges.end(), c) == info.edges.end())
                        info.edges.push_back(c);
                faceInfo_[tag] = info;
                faces_.push_back(tag);
            }
            for (auto& [dim, tag] : points) {
                if (onCurve.count(tag) && !onShownCurve.count(tag))
                    continue;
                std::vector<double> xyz;
                gmsh::model::getValue(0, tag, {}, xyz);
                vertexBox_[tag] = at(xyz);
                vertices_.push_back(tag);
            }
        },
        &why);
    if (!ok) {
        dropModel();
        return fail(why);
    }
    valid_ = true;
    return true;
}

double CadPart::FaceArea(int face) const {
    auto it = faceInfo_.find(face);
    return it == faceInfo_.end() ? 0 : it->second.area;
}

std::vector<int> CadPart::FaceEdges(int face) const {
    auto it = faceInfo_.find(face);
    return it == faceInfo_.end() ? std::vector<int>{} : it->second.edges;
}

int CadPart::FaceSurfaceType(int face) const {
    auto it = faceInfo_.find(face);
    return it == faceInfo_.end() ? kSurfaceOther : it->second.surfaceType;
}

std::array<double, 6> CadPart::FaceBox(int face) const {
    auto it = faceInfo_.find(face);
    return it == faceInfo_.end() ? std::array<double, 6>{} : it->second.box;
}

int CadPart::EdgeCurveType(int edge) const {
    auto it = edgeInfo_.find(edge);
    return it == edgeInfo_.end() ? kCurveOther : it->second.curveType;
}

bool CadPart::EdgeClosed(int edge) const {
    auto it = edgeInfo_.find(edge);
    return it != edgeInfo_.end() && it->second.closed;
}

std::array<double, 6> CadPart::EdgeBox(int edge) const {
    auto it = edgeInfo_.find(edge);
    return it == edgeInfo_.end() ? std::array<double, 6>{} : it->second.box;
}

std::optional<Vec3> CadPart::VertexPosition(int vertex) const {
    auto it = vertexBox_.find(vertex);
    if (!valid_ || it == vertexBox_.end())
        return std::nullopt;
    return it->second;
}

const EntityMesh* CadPart::DisplayMesh() {
    if (display_ || displayTried_ || !valid_)
        return display_.get();
    displayTried_ = true;
    std::lock_guard lock(GmshMutex());
    auto mesh = std::make_unique<EntityMesh>();
    bool ok;
    {
        ModelScope scope(model_);
        double diagonal = Length(Vec3{box_[3] - box_[0], box_[4] - box_[1], box_[5] - box_[2]});
        ok = scope.Ok() &&
             MeshCurrentModel(std::max(diagonal / 20, 1e-9), 12, faces_, edges_, vertices_, *mesh,
                              nullptr);
    }
    if (ok)
        display_ = std::move(mesh);
    return display_.get();
}

template <class T, class F>
std::optional<T> CadPart::query(F&& ask) {
    if (!valid_)
        return std::nullopt;
    std::lock_guard lock(GmshMutex());
    ModelScope scope(model_);
    std::optional<T> result;
    if (!scope.Ok() || !GmshTry([&] { result = ask(); }, nullptr))
        return std::nullopt;
    return result;
}

std::optional<std::pair<Vec3, Vec3>> CadPart::FacePointNormal(int face) {
    if (!valid_ || !HasFace(face))
        return std::nullopt;
    std::lock_guard lock(GmshMutex());
    // A point of the face's own triangulation lies inside its trimmed region (a surface's
    // parameter midpoint may lie in a hole): the centre of its largest triangle, pulled onto
    // the surface.
    std::optional<Vec3> seed;
    if (const EntityMesh* mesh = DisplayMesh()) {
        auto it = mesh->faces.find(face);
        double best = -1;
        if (it != mesh->faces.end())
            for (const auto& t : it->second) {
                const Vec3 &a = mesh->nodes[t[0]], &b = mesh->nodes[t[1]], &c = mesh->nodes[t[2]];
                double area = Length(Cross(b - a, c - a));
                if (area > best) {
                    best = area;
                    seed = (a + b + c) * (1.0 / 3);
                }
            }
    }
    return query<std::pair<Vec3, Vec3>>([&] {
        if (!seed) {
            std::vector<double> lo, hi, xyz;
            gmsh::model::getParametrizationBounds(2, face, lo, hi);
            gmsh::model::getValue(2, face, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2}, xyz);
            seed = at(xyz);
        }
        std::vector<double> closest, unused, normal;
        gmsh::model::getClosestPoint(2, face, {seed->x, seed->y, seed->z}, closest, unused);
        gmsh::model::getNormal(face, surfaceParameters(face, at(closest)), normal);
        return std::pair{at(closest), Normalized(at(normal))};
    });
}

std::optional<std::pair<Vec3, double>> CadPart::Sphere(int face) {
    if (FaceSurfaceType(face) != kSurfaceSphere)
        return std::nullopt;
    auto pn = FacePointNormal(face);
    if (!pn)
        return std::nullopt;
    auto [p, n] = *pn;
    auto found = query<std::optional<std::pair<Vec3, double>>>(
        [&]() -> std::optional<std::pair<Vec3, double>> {
            std::vector<double> uv = surfaceParameters(face, p), curvature, lo, hi, other;
            gmsh::model::getCurvature(2, face, uv, curvature);
            if (curvature.empty() || curvature[0] == 0)
                return std::nullopt;
            double r = 1 / std::abs(curvature[0]);
            // The centre lies along the normal, inwards for a ball, outwards for a cavity: take
            // the one another point of the surface is r away from.
            gmsh::model::getParametrizationBounds(2, face, lo, hi);
            gmsh::model::getValue(
                2, face, {uv[0] + 0.25 * (hi[0] - lo[0]), uv[1] + 0.1 * (hi[1] - lo[1])}, other);
            Vec3 q = at(other), inward = p - n * r, outward = p + n * r;
            bool in = std::abs(Length(q - inward) - r) <= std::abs(Length(q - outward) - r);
            return std::pair{in ? inward : outward, r};
        });
    return found ? *found : std::nullopt;
}

std::optional<std::pair<double, double>> CadPart::SurfaceParameters(int face, const Vec3& p) {
    if (!HasFace(face))
        return std::nullopt;
    return query<std::pair<double, double>>([&] {
        std::vector<double> closest, unused;
        gmsh::model::getClosestPoint(2, face, {p.x, p.y, p.z}, closest, unused);
        auto uv = surfaceParameters(face, at(closest));
        return std::pair{uv[0], uv[1]};
    });
}

std::optional<Vec3> CadPart::SurfaceNormal(int face, double u, double v) {
    if (!HasFace(face))
        return std::nullopt;
    return query<Vec3>([&] {
        std::vector<double> normal;
        gmsh::model::getNormal(face, {u, v}, normal);
        return Normalized(at(normal));
    });
}

std::optional<double> CadPart::DistanceToFace(int face, const Vec3& p) {
    if (!HasFace(face))
        return std::nullopt;
    return query<double>([&] {
        std::vector<double> closest, unused;
        gmsh::model::getClosestPoint(2, face, {p.x, p.y, p.z}, closest, unused);
        return Length(at(closest) - p);
    });
}

std::optional<double> CadPart::DistanceToEdge(int edge, const Vec3& p) {
    if (!HasEdge(edge))
        return std::nullopt;
    return query<double>([&] {
        std::vector<double> closest, unused;
        gmsh::model::getClosestPoint(1, edge, {p.x, p.y, p.z}, closest, unused);
        return Length(at(closest) - p);
    });
}

std::optional<std::pair<double, double>> CadPart::CurveRange(int edge) {
    if (!HasEdge(edge))
        return std::nullopt;
    return query<std::pair<double, double>>([&] {
        std::vector<double> lo, hi;
        gmsh::model::getParametrizationBounds(1, edge, lo, hi);
        return std::pair{lo[0], hi[0]};
    });
}

std::optional<Vec3> CadPart::CurvePoint(int edge, double t) {
    if (!HasEdge(edge))
        return std::nullopt;
    return query<Vec3>([&] {
        std::vector<double> xyz;
        gmsh::model::getValue(1, edge, {t}, xyz);
        return at(xyz);
    });
}

std::optional<std::array<Vec3, 3>> CadPart::Line(int edge) {
    if (EdgeCurveType(edge) != kCurveLine)
        return std::nullopt;
    auto range = CurveRange(edge);
    if (!range)
        return std::nullopt;
    auto a = CurvePoint(edge, range->first), b = CurvePoint(edge, range->second);
    if (!a || !b)
        return std::nullopt;
    return std::array<Vec3, 3>{*a, *b, Normalized(*b - *a)};
}

std::optional<std::pair<Vec3, Vec3>> CadPart::Conic(int edge) {
    int type = EdgeCurveType(edge);
    if (type < kCurveCircle || type > kCurveEllipticArc)
        return std::nullopt;
    auto range = CurveRange(edge);
    if (!range)
        return std::nullopt;
    // Circles and ellipses are parametrised by angle: points half a turn apart straddle the
    // centre, and the radii a quarter turn apart span the plane in the parameter's sense.
    double t = range->first;
    auto p0 = CurvePoint(edge, t), p1 = CurvePoint(edge, t + M_PI),
         pq = CurvePoint(edge, t + M_PI / 2);
    if (!p0 || !p1 || !pq)
        return std::nullopt;
    Vec3 centre = (*p0 + *p1) * 0.5;
    return std::pair{centre, Normalized(Cross(*p0 - centre, *pq - centre))};
}

} // namespace host

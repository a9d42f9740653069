// CAD parts on Gmsh's OpenCASCADE kernel.
//
// Gmsh is one global engine per process: it is started once (quietly), every call is made under
// one recursive lock, and each CAD part lives in a Gmsh model of its own, named after the part,
// so its face, edge and vertex ids are the Gmsh tags of that model. After an error inside mesh
// generation Gmsh stays busy and meshes nothing; `GmshRestart` then finalizes and starts it
// again and every live part reads its file again into a model of the same name (reading a file
// again gives the same tags).
//
// What a part shows of its topology (invariants):
//  1. Faces are all surfaces of the model.
//  2. Edges are the curves except seams (a curve twice in the boundary of one face) and
//     zero-length curves (the poles of a sphere); a free edge of a sheet stays.
//  3. Vertices are the points except those lying only on curves left out by 2.
// Coordinates are metres: STEP files are converted by their own unit, BREP files (which carry no
// unit) are scaled by the factor the caller gives.
#pragma once

#include "host/geom.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Gmsh: start (idempotent), lock, restart after a generation error.
void GmshStart();
std::recursive_mutex& GmshMutex();
void GmshRestart();
// For tests of the recovery: the next surface generation fails as a Gmsh error would.
void GmshFailNextGeneration();

// Shape kinds, surface types and curve types as the host reports them.
constexpr int kShapeSolid = 2;
constexpr int kShapeSheet = 3;
enum SurfaceType { kSurfaceOther = 0, kSurfacePlane = 1, kSurfaceCylinder = 2, kSurfaceCone = 3,
                   kSurfaceTorus = 4, kSurfaceSpline = 5, kSurfaceSphere = 6 };
enum CurveType { kCurveOther = 0, kCurveLine = 1, kCurveCircle = 2, kCurveArc = 3,
                 kCurveEllipse = 4, kCurveEllipticArc = 5 };

// A triangulation read back from Gmsh: nodes in the model's coordinates, triangles per face
// (wound so that their normals point out of the face), segments per edge, a node per vertex.
struct EntityMesh {
    std::vector<Vec3> nodes;
    std::map<int, std::vector<std::array<uint32_t, 3>>> faces;
    std::map<int, std::vector<std::array<uint32_t, 2>>> edges;
    std::map<int, uint32_t> vertices;
};

// Meshes the surfaces of the current Gmsh model with the largest element size `sizeMax` and, when
// `curvatureElements` > 0, that many elements per full turn of a curved face; reads back the
// entities listed (faces, edges, vertices by tag) and clears the mesh. False with the reason when
// Gmsh fails (Gmsh is then restarted).
bool MeshCurrentModel(double sizeMax, double curvatureElements, const std::vector<int>& faces,
                      const std::vector<int>& edges, const std::vector<int>& vertices,
                      EntityMesh& out, std::string* error);

class CadPart {
public:
    // Reads a STEP (.step, .stp) or BREP (.brep, .brp) file; BREP coordinates are multiplied by
    // `brepScale` to give metres. Null with the reason when the file cannot be read ("Could not
    // read file '<path>'") or holds no solid and no sheet.
    static std::shared_ptr<CadPart> Read(const std::string& path, double brepScale,
                                         std::string* error);
    ~CadPart();
    CadPart(const CadPart&) = delete;
    CadPart& operator=(const CadPart&) = delete;

    const std::string& Path() const { return path_; }
    double BrepScale() const { return brepScale_; }
    const std::string& ModelName() const { return model_; }
    bool IsStep() const { return step_; }
    // False after a restart failed to read the file again: every query then refuses.
    bool Valid() const { return valid_; }

    int Kind() const { return kind_; }
    // The ids of the part's volumes (solids) or, for a sheet, of its faces: what gluing joins.
    const std::vector<int>& TopIds() const { return top_; }
    const std::vector<int>& Faces() const { return faces_; }
    const std::vector<int>& Edges() const { return edges_; }
    const std::vector<int>& Vertices() const { return vertices_; }
    bool HasFace(int id) const { return faceInfo_.count(id) != 0; }
    bool HasEdge(int id) const { return edgeInfo_.count(id) != 0; }
    bool HasVertex(int id) const { return vertexBox_.count(id) != 0; }

    // Box of the whole part: min x, y, z, max x, y, z.
    std::array<double, 6> Box() const { return box_; }
    // Surface area (all faces) and volume (0 for a sheet).
    double Area() const { return area_; }
    double Volume() const { return volume_; }
    double FaceArea(int face) const;

    // Faces: edges in its boundary (the shown ones, each once); surface type.
    std::vector<int> FaceEdges(int face) const;
    int FaceSurfaceType(int face) const;
    std::array<double, 6> FaceBox(int face) const;
    // A point inside the face (not merely on its surface) with the normal there, pointing out of
    // the solid.
    std::optional<std::pair<Vec3, Vec3>> FacePointNormal(int face);
    // Centre and radius of a spherical face.
    std::optional<std::pair<Vec3, double>> Sphere(int face);
    // Surface parameters of the point of the face's surface nearest `p`; the normal there.
    std::optional<std::pair<double, double>> SurfaceParameters(int face, const Vec3& p);
    std::optional<Vec3> SurfaceNormal(int face, double u, double v);
    // Distance from `p` to the face's surface.
    std::optional<double> DistanceToFace(int face, const Vec3& p);

    // Edges: curve type, parameter range, point at a parameter, closed; a line's ends and
    // direction; a circle's or ellipse's centre and axis (right-handed with the parameter).
    int EdgeCurveType(int edge) const;
    bool EdgeClosed(int edge) const;
    std::array<double, 6> EdgeBox(int edge) const;
    std::optional<std::pair<double, double>> CurveRange(int edge);
    std::optional<Vec3> CurvePoint(int edge, double t);
    std::optional<std::array<Vec3, 3>> Line(int edge);
    std::optional<std::pair<Vec3, Vec3>> Conic(int edge);
    std::optional<double> DistanceToEdge(int edge, const Vec3& p);

    std::optional<Vec3> VertexPosition(int vertex) const;

    // A coarse triangulation of all faces for drawing and face points (made once).
    const EntityMesh* DisplayMesh();

    // Reads the file again into a new model of the same name (after a Gmsh restart).
    void Reload();

private:
    CadPart() = default;
    bool load(std::string* error);
    // Runs `ask` (which fills its result) in this part's model under the Gmsh lock; nullopt
    // when the part is not valid or Gmsh fails.
    template <class T, class F>
    std::optional<T> query(F&& ask);
    struct FaceInfo {
        int surfaceType = 0;
        double area = 0;
        std::vector<int> edges;
        std::array<double, 6> box{};
    };
    struct EdgeInfo {
        int curveType = 0;
        bool closed = false;
        std::array<double, 6> box{};
    };
    std::string path_, model_;
    double brepScale_ = 1;
    bool step_ = false;
    bool valid_ = false;
    int kind_ = 0;
    std::vector<int> top_, faces_, edges_, vertices_;
    std::map<int, FaceInfo> faceInfo_;
    std::map<int, EdgeInfo> edgeInfo_;
    std::map<int, Vec3> vertexBox_;
    std::array<double, 6> box_{};
    double area_ = 0, volume_ = 0;
    std::unique_ptr<EntityMesh> display_;
    bool displayTried_ = false;
};

} // namespace host

// Discrete models: the geometry the meshing kit meshes, built from tagged triangles.
//
// An import mesh holds triangles, segments and points, each carrying the tag of the CAD face,
// edge or vertex it came from. `DiscreteModel::FromMesh` turns it into one model face per face
// tag, one model edge per edge tag and one model vertex per vertex tag, and finds the model
// regions: the connected spaces bounded by the faces (a body, a cavity, each side of a face
// between glued bodies). Every entity keeps its tag and may carry named double attributes.
// Models of several mesh groups are joined as parts: a part never shares points with another.
// All data is ours; nothing here calls the meshing engine.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mesher {

// Entity kinds, as the kit numbers them.
enum EntityKind { kVertex = 0, kEdge = 1, kFace = 2, kRegion = 3 };

struct Segment {
    int32_t a, b, tag; // two vertex indexes and the tag of the edge they lie on
};

// Tagged triangles and segments (vertex indexes 0-based).
struct ImportMesh {
    std::vector<double> coords;        // x, y, z per vertex
    std::vector<int32_t> vertexTags;   // per vertex: the tag of the CAD vertex there, 0 none
    std::vector<int32_t> triangles;    // three vertex indexes per triangle
    std::vector<int32_t> triangleTags; // per triangle: the tag of its face
    std::vector<Segment> segments;
    int VertexCount() const { return static_cast<int>(coords.size() / 3); }
    int TriangleCount() const { return static_cast<int>(triangleTags.size()); }
};

// Checks for triangles that cross one another (pairs sharing no vertex: an edge of one passes
// through the other) with a bucket grid over their boxes. Returns the number of crossing pairs.
int CountIntersections(const ImportMesh& mesh);
// Merges vertices closer than `tolerance`, keeps a merged vertex's positive tag, drops the
// triangles and segments that became degenerate. Returns the number of vertices removed.
int MergeCoincident(ImportMesh& mesh, double tolerance);

struct Entity {
    int kind = 0;
    int tag = 0;
    int part = 0; // which joined model it came from (0 the first)
    std::map<std::string, double> attributes;
    // Named double attributes: set, test, get (`fallback` when absent).
    void SetAttribute(const std::string& name, double value) { attributes[name] = value; }
    bool HasAttribute(const std::string& name) const { return attributes.count(name) > 0; }
    double Attribute(const std::string& name, double fallback) const {
        auto it = attributes.find(name);
        return it == attributes.end() ? fallback : it->second;
    }
};

struct ModelVertex : Entity {
    int32_t point = -1; // index into the model's points
};
struct ModelEdge : Entity {
    std::vector<int32_t> segments; // two point indexes per segment
};
struct ModelFace : Entity {
    std::vector<int32_t> triangles; // three point indexes per triangle
    // The regions (indexes into the model's regions, -1 none) behind the face (side 0: its
    // triangles' normals point away from it) and in front of it (side 1).
    std::array<int, 2> regions{-1, -1};
};
// A face of a region shell: the face index and the side of the face the region lies on.
struct FaceUse {
    int face;
    int side;
};
struct ModelRegion : Entity {
    // The closed shells bounding the region: the outer shell first, then the cavities' shells.
    std::vector<std::vector<FaceUse>> shells;
    double volume = 0;
};

class DiscreteModel {
  public:
    // One face per face tag, edges and vertices likewise, and the regions. Null with the reason
    // in `error` when the mesh has no triangle or a tag below 1.
    static std::unique_ptr<DiscreteModel> FromMesh(const ImportMesh& mesh, std::string* error);
    // Appends `other` as a further part: its entities keep their tags, its points are copied.
    void AddAsPart(const DiscreteModel& other);
    // The entity of `kind` with `tag`; null when none (regions are found by index + 1).
    Entity* EntityByTag(int kind, int tag);
    const Entity* EntityByTag(int kind, int tag) const;
    // Entities of the model: what the whole-model settings attach to.
    Entity& WholeModel() { return whole_; }
    const Entity& WholeModel() const { return whole_; }
    int PartCount() const { return parts_; }
    // After the lists were filled directly (a model read back from a file): the part count and
    // the tag index.
    void Reindex(int partCount) {
        parts_ = partCount;
        reindex();
    }

    std::vector<double> points; // x, y, z per point
    std::vector<ModelVertex> vertices;
    std::vector<ModelEdge> edges;
    std::vector<ModelFace> faces;
    std::vector<ModelRegion> regions; // tags 1, 2, ... in order

  private:
    void findRegions();
    void reindex();
    Entity whole_;
    int parts_ = 1;
    std::map<std::pair<int, int>, size_t> index_;
};

} // namespace mesher

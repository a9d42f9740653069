// Facets: the triangulated surfaces of parts that the host hands to the add-in's mesher.
//
// A facet set is a record the host allocates and owns until the caller hands it back; its layout
// is fixed (the mesher reads it by field): the vertices as float x, y, z triples in metres and
// scene coordinates, then face, edge and vertex-entity records, each with the references
// {part id, local id} of the host entities it stands for. Several parts come back glued: where
// the faces of two parts touch, one face record carries both parts' faces as references.
#pragma once

#include "host/geom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class CadPart;
struct EntityMesh;

struct FacetRef {
    int32_t part;  // item id of the part
    int32_t local; // face, edge or vertex id within the part
};
struct FacetFace {
    uint32_t triangleCount;
    const uint32_t* triangles; // three vertex indexes per triangle
    uint32_t refCount;
    const FacetRef* refs;
};
struct FacetEdge {
    uint32_t segmentCount;
    const uint32_t* segments; // two vertex indexes per segment
    uint32_t refCount;
    const FacetRef* refs;
};
struct FacetVertex {
    uint32_t vertex; // index into the coordinates
    uint32_t refCount;
    const FacetRef* refs;
};
struct FacetSet {
    uint32_t vertexCount;
    const float* coords; // x, y, z per vertex
    uint32_t faceCount;
    const FacetFace* faces;
    uint32_t edgeCount;
    const FacetEdge* edges;
    uint32_t vertexEntityCount;
    const FacetVertex* vertexEntities;
};
static_assert(sizeof(FacetFace) == 32 && offsetof(FacetFace, refCount) == 16);
static_assert(sizeof(FacetVertex) == 16 && offsetof(FacetVertex, refs) == 8);
static_assert(offsetof(FacetSet, faces) == 24 && offsetof(FacetSet, vertexEntities) == 56);

// A facet request: chord tolerance (m; not used by this mesher), angle tolerance (degrees: a
// curved face gets 360 / angle triangles per full turn), longest facet edge (m) and the request's
// integer (kept, not used).
struct FacetRequest {
    double chord = 0;
    double angle = 0;
    double longestEdge = 0;
    int32_t flags = 0;
};

// One part of a request: its item id, geometry and placement in the scene.
struct FacetPart {
    int32_t id;
    CadPart* cad;
    Affine toScene;
};

// The storage behind one facet set.
class FacetResult {
public:
    const FacetSet& Set() const { return set_; }

private:
    friend std::unique_ptr<FacetResult> BuildFacets(const std::vector<FacetPart>&,
                                                    const FacetRequest&, std::string*);
    // Takes the entities of `mesh` that have references (faces always, to keep the surface
    // closed), with the nodes they use moved by `toScene`; then makes the records.
    template <class FaceRefs, class EdgeRefs, class VertexRefs>
    void fill(const EntityMesh& mesh, const Affine& toScene, FaceRefs faceRefs, EdgeRefs edgeRefs,
              VertexRefs vertexRefs);
    void finish();
    FacetSet set_{};
    std::vector<float> coords_;
    std::vector<std::vector<uint32_t>> faceTriangles_, edgeSegments_;
    std::vector<std::vector<FacetRef>> faceRefs_, edgeRefs_, vertexRefs_;
    std::vector<uint32_t> vertexNodes_;
    std::vector<FacetFace> faces_;
    std::vector<FacetEdge> edges_;
    std::vector<FacetVertex> vertices_;
};

// Meshes the parts (one part in its own model, several glued in a scratch model) and builds the
// facet set; null with the reason when Gmsh fails.
std::unique_ptr<FacetResult> BuildFacets(const std::vector<FacetPart>& parts,
                                         const FacetRequest& request, std::string* error);

} // namespace host

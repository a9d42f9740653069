// Entity geometry and tessellation: sample points (position and normal, scene coordinates) of the
// geometry a reference names, for the boundary-condition symbols; the host's facets of parts
// for the mesher; a part's face ids; a small vector routine.
#pragma once

#include "addin/features/georef.h"
#include "addin/host/array_variant.h"
#include "addin/host/host_access.h"
#include "host/facets.h"

#include <cstdint>
#include <vector>

class CTabDial;

// A sample point of host geometry in scene coordinates (the host's length unit, unscaled): the
// position and a unit normal ((0, 0, 1) where the geometry gives none).
struct EntitySample {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 1;
};

// The facet request handed to the host unchanged: chord tolerance, angle tolerance, longest
// edge, and an integer.
using FacetParams = host::FacetRequest;

// Process-wide values of the sampling (one struct; `ResetSampling` restores the start).
struct SamplingState {
    double SampleTolerance = 0; // coincidence tolerance, set by every ExtractEntityGeometry
    int SparseSymbols = 1;      // sparse mode: few samples per entity
    int SymbolSampleCount = 0;  // samples since its user last reset it (one feature's symbol)
    int SymbolSampleTotal = 0;  // samples since the tree last reset it (all symbols)
};
SamplingState& Sampling();
void ResetSampling();

// Samples of the geometry `ref` names into `samples` (empty on entry): a part's vertices, a
// face's point and samples along its edges (a closed sphere: its point and six poles), an edge's
// samples, a vertex. Sets `shapeFlag` to 1 when the part's shape kind is 2, else leaves it. True
// when at least one sample was produced; on false the vector is to be ignored.
bool ExtractEntityGeometry(const GeoRef& ref, std::vector<EntitySample>& samples, int& shapeFlag);
// Appends to `indices` the indices of at most eight samples extreme along the eight diagonal
// directions, each index once, in direction order.
void PickExtremeSamples(const std::vector<EntitySample>& samples, std::vector<int>& indices);
// Appends n samples of `edge` (normal (0, 0, 1)): the parameter midpoint for n < 2, else n
// evenly spaced parameters, a closed curve's end not sampled twice.
void SampleEdge(std::vector<EntitySample>& samples, const std::shared_ptr<host::Edge>& edge,
                const std::shared_ptr<HostTransform>& transform, int n);
// Appends up to n samples of an edge of a face, with the face's normal there (reversed when
// `orientation` is false), skipping samples that coincide with one already in the vector. A face
// without a surface raises a COM error.
void SampleFaceEdge(std::vector<EntitySample>& samples, const std::shared_ptr<host::Edge>& edge,
                    const std::shared_ptr<HostTransform>& transform, int n,
                    const std::shared_ptr<HostSurface>& surface, bool orientation);
// Divides the triple by its single-precision length; false, leaving it, when the length is 0.
bool NormalizeVec3f(float v[3]);

// Facets of the parts `partIds` (one mesh group) into `result` (null first): true when the host
// faceted them all. Fails whole when one part has no item or shape.
bool GetPartFacets(CTabDial& pane, const std::vector<int32_t>& partIds, const FacetParams& params,
                   const host::FacetSet*& result);
// Hands a facet result back to the host; nothing without a scene or utility.
void FreePartFacets(CTabDial& pane, const host::FacetSet* result);
// The face ids of the part into `ids` (emptied first; empty on any failure).
void GetPartFaceIds(CTabDial& pane, std::vector<int32_t>& ids, int partId);

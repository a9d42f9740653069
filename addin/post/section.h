// Sections of the solid mesh with cutting planes, and integrals over them.
//
// A `SectionBuilder` cuts every solid element (tetra4, tetra10, hexa8, hexa27) with a plane:
// element edges whose ends lie on opposite sides give section points (one per cut edge,
// shared between elements through an edge hash), nodes lying on the plane give points of
// their own, and each element's points, ordered around their centroid, make one section
// polygon. The display colours the polygons by contour index; the integral sums a nodal
// integrand over them.
//
// The builder reads its mesh through `SectionSource`: node coordinates by node number, the
// elements by number (type and node list), an optional per-node colour index. It owns no
// document state, so the result document and the tests drive it alike.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// A plane as its origin and unit (or any non-zero) normal, in model coordinates.
struct PlaneRecord {
    float origin[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    bool operator==(const PlaneRecord&) const = default;
};

// Element type numbers of the model database that sections and face integrals know.
enum SectionElementType {
    kTypeTetra4 = 12,
    kTypeTetra10 = 13,
    kTypeHexa8 = 15,
    kTypeHexa27 = 16,
    kTypeHexa64 = 17,
};

struct SectionSource {
    int nodeCount = 0;             // node numbers 0 .. nodeCount - 1
    const float* points = nullptr; // 3 per node number
    const float* colorIndex = nullptr; // per node, or null (integrals)
    int elementCount = 0;
    // Element e: its type and node list; false when the element has no record or is to be
    // left out (hidden, outside the contour range).
    std::function<bool(int e, int* type, std::vector<int>* nodes)> element;
};

class SectionBuilder {
  public:
    // Forgets points and faces; `boxSize` is the size of the mesh box (for the tolerance).
    // With `duplicateCheck` a polygon of 3 or 4 points already emitted is skipped (a face
    // lying in the plane belongs to two elements).
    void Reset(const float boxSize[3], bool duplicateCheck);
    // Cuts the source's elements with the plane; with `shift` the level is lowered by the
    // tolerance so that the drawn section lies just behind the clipped faces. Nothing for a
    // plane whose normal is zero. The builder keeps a pointer to `source` (lent): it must
    // outlive the builder's later calls (GetEdgePoint, Integrate).
    void CutWithPlane(const SectionSource& source, const PlaneRecord& plane, bool shift);
    // The point on the edge (a, b) at the plane's level (b = -1: node a itself), made once
    // per edge; its index.
    int GetEdgePoint(int a, int b);

    // Section points: coordinates, colour index and the edge they lie on (b = -1 for a node).
    struct Point {
        float x[3];
        float color;
        int a, b;
    };
    const std::vector<Point>& Points() const { return points_; }
    // Polygons: count, then that many point indices, repeated.
    const std::vector<int>& Faces() const { return faces_; }
    int PolygonCount() const { return polygons_; }
    int BucketCount() const { return int(buckets_.size()); }

    // Sums over the section polygons: the area and the integral of the linear interpolant
    // of `value(node)` over each fan triangle. A point's value is its edge nodes' values
    // weighted linearly by distance.
    void Integrate(const std::function<double(int node)>& value, double* area,
                   double* integral) const;

  private:
    void addPolygon(std::vector<int>& points);

    const SectionSource* source_ = nullptr;
    std::vector<double> values_; // signed distance n . p per node
    double level_ = 0;
    double normal_[3] = {0, 0, 0};
    double basis_[2][3] = {{0, 0, 0}, {0, 0, 0}};
    float box_[3] = {1, 1, 1};
    bool duplicateCheck_ = false;
    std::vector<Point> points_;
    std::vector<int> next_;    // hash chain per point
    std::vector<int> buckets_; // first point per bucket, -1 empty
    std::vector<int> faces_;
    int polygons_ = 0;
    std::vector<std::array<int, 4>> emitted_; // sorted keys of emitted 3/4-point polygons
};

// Whether the planes differ from those of the last call (count or any of their values); the
// first call only records them and answers false. Process-wide.
bool HasCuttingPlanesChanged(const std::vector<PlaneRecord>& planes);
// Forgets the recorded planes (tests, closing the last document).
void ResetCuttingPlaneHistory();

// Normalises in place; false (and the vector unchanged) for a zero vector.
bool NormalizeVector(double v[3]);

// The integrand of a section integral at one node.
//  kind >= 0: the node result item at that position;
//  -1 shear traction along the user direction d (made perpendicular to n): d . (sigma n);
//  -2 normal stress n . sigma n;
//  -3 electric force along d: (n . E)(d . D) - (E . D)(d . n) / 2;
//  -4 through-flow |n . v|, v the electric displacement (dielectric case) or current density;
//  -5 heat flux along d: d . q; -6 normal heat flux n . q; -7 the area (1).
struct IntegralSetup {
    int kind = -7;
    double normal[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0}; // normalised (and for -1 made perpendicular to n)
    bool directionUsed = false;
    int stress = -1, field = -1, field2 = -1; // item positions read

    // Checks what the kind needs: item names in file order, the item count (file items plus
    // user items) and the dielectric flag. On failure `message` holds the resource id of the
    // message to show and the result is false.
    bool Prepare(const double planeNormal[3], const double userDirection[3], int kind,
                 const std::vector<std::string>& itemNames, int itemCount, bool dielectric,
                 int* message);
    // The integrand from the node's values (values[k] = item k).
    double Evaluate(const double* values) const;
};

// Inside the view-factor routine: the facets read from the bulk data and the computation of
// the area-weighted view factors. The file entry (viewfactor.h) is built on these; tests and
// benchmarks call them directly.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace vf {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// The view set of one facet flag ($view line).
struct ViewSet {
    int flag = 0;
    bool front = false, back = false; // the sides through which the facets exchange
    int integration = 1;              // d: 1..5
    int occlusion = 1;                // e: 1..5
};

// One facet of the bulk data.
struct Facet {
    int number = 0;       // k of its chbdy line (1, 2, 3 ...)
    int cornerCount = 3;  // 3 or 4
    int corners[4] = {0, 0, 0, 0}; // grid numbers (lattice order for four corners)
    int flag = 0;
};

// One flat triangle of a facet, with what the integration needs.
struct Triangle {
    Vec3 p[3];
    Vec3 normal;      // unit normal (p1 - p0) x (p2 - p0) / |...|
    Vec3 centroid;
    double area = 0;
    double radius = 0; // largest distance from the centroid to a corner
    int facet = 0;     // position of the facet in Model::facets
};

// The contents of one bulk-data file, and its triangles once built.
struct Model {
    std::vector<int> gridNumbers;   // in file order
    std::vector<Vec3> gridPoints;   // the same order
    std::vector<Facet> facets;      // in file order = row order
    std::vector<ViewSet> views;
    // Built by BuildTriangles:
    std::vector<Triangle> triangles;    // the triangles of facet i are consecutive
    std::vector<int> firstTriangle;     // per facet, plus one past the end
    std::vector<ViewSet> facetView;     // per facet: the view set of its flag
    std::vector<double> facetArea;      // per facet
};

// Reads bulk data (layout in viewfactor.h). Returns true when it is well formed; otherwise
// false with the line number and the fault in `error` (the model is then partly filled).
bool ParseBulk(std::istream& in, Model& model, std::string& error);

// Resolves every facet's corners and view set and builds its triangles. False with the
// reason in `error` for a corner that is not a grid point, a flag without a view set, or a
// degenerate triangle (two corners at one point, or corners on one line).
bool BuildTriangles(Model& model, std::string& error);

// How the matrix is computed (the levels come from the view sets).
struct Options {
    int threads = 0;        // below 1: the processor count
    bool occlusion = true;  // false: no facet blocks another (for measuring the ray tests)
};

// The upper triangle of G = A F, row after row: row j holds G[j][j] ... G[j][n-1] and starts
// at RowOffset(j, n). Needs BuildTriangles first. The result does not depend on the number
// of threads.
std::vector<float> ComputeMatrix(const Model& model, const Options& options);
inline size_t RowOffset(size_t j, size_t n) { return j * n - j * (j - 1) / 2; }

// Area-weighted view factor between two single triangles (both directions averaged), without
// occlusion: the building block of ComputeMatrix, exposed for tests. `level` is the
// integration level d, sides as in ViewSet.
double TrianglePairExchange(const Triangle& t, const ViewSet& tv, const Triangle& u,
                            const ViewSet& uv, int level);
// The view factor from a small patch at `x` with unit normal `n` to a flat convex polygon
// lying wholly on the side `n` points to (exact, by the edge formula).
double PointToPolygon(const Vec3& x, const Vec3& n, const Vec3* polygon, int count);
// A triangle from three points (normal, centroid, area, radius; facet 0).
Triangle MakeTriangle(const Vec3& a, const Vec3& b, const Vec3& c);

} // namespace vf

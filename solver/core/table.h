// Table lookup, geometric measures and random numbers: lookups in tables of (x, y) pairs,
// the size and normal of triangles, quadrilaterals, tetrahedra and whole elements, the
// rotation of a point about an axis, and a portable uniform and normal random generator.
//
// A table is an array of doubles x0, y0, x1, y1, ... with increasing abscissae, passed with
// its count of doubles; it holds count/2 complete pairs (an odd last value is ignored).
// Points are 3 doubles; the measures form differences over the first d components (d the
// model's field dimension) and take the others as 0.
// Only the random generator keeps state; it is not thread-safe (one thread at a time).
#pragma once

// Table lookup -----------------------------------------------------------------------------

// *y = the piecewise-linear value at x: the first y at or below the first abscissa, the last
// y beyond the last. Returns a positive value (the number of pairs past the last
// abscissa); 0 when the table holds no complete pair (y then untouched). Tables of up to 15
// pairs are scanned, longer ones bisected (TableLookupSorted).
int TableInterpolate(const double* table, int count, double x, double* y);
// *y = the y of the last pair whose abscissa is at or below x (the first y below the first
// abscissa). Results as TableInterpolate.
int TableStep(const double* table, int count, double x, double* y);
// The bisection search of both lookups: step 0 interpolates, step 1 takes the lower pair's
// y. Results as TableInterpolate. Never divides by zero: the bracketing pair always has
// x_lo <= x < x_hi.
int TableLookupSorted(const double* table, int count, double x, double* y, int step);

// Geometric measures -----------------------------------------------------------------------

// n = (p1 - p0) x (p2 - p0) (into a local when n is null); returns half its length, the
// triangle's area. Differences over the first d components.
double GeoTriangleNormal(const double* p0, const double* p1, const double* p2, double* n);
// With a = p1 - p0, b = p2 - p0, c = p3 - p0: returns (|a x b| + |b x c|)/2, the area of the
// quadrilateral as triangles p0p1p2 and p0p2p3; when n is given its first d components
// receive b x c + a x b.
double GeoQuadNormal(const double* p0, const double* p1, const double* p2, const double* p3,
                     double* n);
// The signed volume (p1 - p0) . ((p2 - p0) x (p3 - p0)) / 6 of a tetrahedron (3 components).
double GeoTetraVolume(const double* p0, const double* p1, const double* p2, const double* p3);
// out = c + R (p - c), R the right-hand rotation by the angle of (*cosTheta, *sinTheta) about
// the unit axis k through c. On return p holds p - c. out must be distinct from p.
void GeoRotateAboutAxis(double* p, const double* cosTheta, const double* sinTheta,
                        const double* c, const double* k, double* out);
// *m = the length (d = 1), area (d = 2) or signed volume (d = 3) spanned by the corner nodes
// of an element whose node numbers are `nodes`, coordinates from the node database in the
// given slot: 2-D type 9 uses nodes 0, 1, 2, other types 0, 2, 5; 3-D type 12 uses nodes
// 0, 1, 2, 3, other types 0, 2, 5, 9. A missing node record stops the run (must-exist read).
void GeoSimplexMeasure(int type, const int* nodes, int slot, double* m);

// Random numbers ---------------------------------------------------------------------------

// A uniform deviate in [0, 1). A negative *seed (or the first call) restarts the sequence
// and sets *seed to 1; the same restart seed gives the same sequence on every run.
double RandUniform(int* seed);
// A standard normal deviate drawn from RandUniform (polar method; every second call returns
// the deviate cached by the call before).
double RandGauss(int* seed);
// Clears the generator state (as at process start) and the cached normal deviate.
void RandReset();

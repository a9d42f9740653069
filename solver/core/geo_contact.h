// Geometric services of contact, ties and overset constraints: tests of a slave node (or the
// segment it travels along in one increment) against master segments, triangles and
// four-corner faces; the location of a point inside an element with the element's shape
// values there; and the gap of a node to a rigid analytic surface.
//
// Conventions:
// - A point is an array of three doubles. The computations use the first `width`
//   components, width being the system dimension (ModelDimension; 3 when it is not 1 to 3),
//   except where an operation is marked 3-D, which always uses three. Outputs are written
//   with width components unless said otherwise; normals always carry three (the third 0 in
//   2-D).
// - Corner lists are consecutive points: corners[3 * k .. 3 * k + 2] is corner k. Faces of
//   four corners hold them in row-wise (tensor) order c0, c1, c2, c3: c0-c1 and c2-c3 are
//   opposite sides, c0-c2 and c1-c3 the other pair. GeoProjectPoint and GeoIntersect take
//   four single points in cyclic order a, b, c, d (callers pass c0, c1, c3, c2) and return
//   row-wise weights.
// - Weights express a point as a combination of the corners, in the order the corners were
//   given; a segment's two weights and a triangle's three weights sum to 1.
// - Classification codes: '0' no intersection, '1' proper intersection or point inside,
//   'p' the segment lies in the plane, 'q' its first point lies in the plane, 'r' its second,
//   '2' the plane is crossed behind the first point within one segment length, '?' an
//   intersection cannot be excluded.
// Everything here keeps no state and may be called from several task threads at once.
// GeoSurfaceGap reads the model database; GeoLocateInElement stops the run for an element
// type it does not know.
#pragma once

// Segments and triangles -------------------------------------------------------------------

// w = (1 - t, t), t = ((x - a).(b - a)) / |b - a|^2, not clamped. Returns 1; 0 (w untouched)
// when |b - a|^2 is exactly 0.
int GeoSegmentParam(const double* x, const double* a, const double* b, double* w);
// GeoSegmentParam with the weights clamped to the segment: a point beyond a gets (1, 0),
// beyond b (0, 1). Returns GeoSegmentParam's result (w untouched on 0).
int GeoClosestPoint(const double* x, const double* a, const double* b, double* w);
// Weights of the orthogonal projection of x onto the plane of triangle (a, b, c). Returns 1;
// 0 with w = (0, 0, 0) when the triangle is degenerate (a determinant of exactly 0; a nearly
// degenerate one still gives weights).
int GeoTriangleCoords(const double* x, const double* a, const double* b, const double* c,
                      double* w);
// GeoTriangleCoords with a fall-back to the nearest side: returns 1 inside; when the first
// negative weight (in the order a, b, c) is found, the point is moved onto the opposite side
// (clamped to it) and the result is 0 when that weight was at least -0.002, 2 when it was
// below. A degenerate triangle gives w = 0 and 0.
int GeoTriangleCoordsClamped(const double* x, const double* a, const double* b,
                             const double* c, double* w);
// 3-D. dist = (x - p0).n (n a unit normal). dist exactly 0: proj = x and result 0; else
// proj = x - dist n and result 1.
int GeoProjectToPlane(const double* x, const double* p0, const double* n, double* proj,
                      double* dist);
// '0' when, on some axis i < count, a[i] and b[i] both lie below lo[i] or both above hi[i]
// (strict comparisons); else '?'.
char GeoBoxesOverlap(const double* a, const double* b, const double* lo, const double* hi,
                     int count);
// '1' when GeoTriangleCoords succeeds and every weight exceeds -tol; else '0'. w receives
// the weights in either case.
char GeoInTriangle(const double* x, const double* a, const double* b, const double* c,
                   double* w, double tol);
// 3-D. The crossing p of the line q-r with the plane of triangle (a, b, c) and its code:
// '1' for a parameter t in [-ptol, 1 + ptol]; else 'q' or 'r' when that end lies within
// tol of the plane, '2' for t in [-ptol - 1, -ptol), '0' otherwise. A line parallel to the
// plane (|den| <= tol) gives 'p' with p = q when q lies within tol of it, else '0' (p = r).
// computeNormal 1: n receives the unit normal of the triangle; 0: n is given.
char GeoSegmentPlane(const double* q, const double* r, double* p, double* n, const double* a,
                     const double* b, const double* c, double tol, double ptol,
                     int computeNormal);
// 3-D. '1' when segment q-r meets triangle (a, b, c): p the meeting point, w its weights
// (GeoInTriangle with tolerance ptol at the crossing, or at the end that lies in the plane);
// '0' otherwise.
char GeoSegmentTriangle(const double* q, const double* r, double* p, double* n,
                        const double* a, const double* b, const double* c, double* w,
                        double tol, double ptol, int computeNormal);
// 3-D. True when GeoSegmentTriangle with the given unit normal n gives '1' (p and w as
// there).
bool GeoSegmentTest(const double* q, const double* r, const double* a, const double* b,
                    const double* c, double* n, double* p, double* w, double tol, double ptol);
// 3-D. Segment q-r against triangle (c0, c1, c2) and, for cornerCount 4, (c1, c3, c2)
// (normal computed, distance tolerance tol, parameter tolerance 0.001). The first triangle
// met sets hit[0] or hit[1] and gives 1; else 0. out (three doubles) is work space.
int GeoSegmentFaceTest(const double* q, const double* r, const double* corners, double* out,
                       int* hit, int cornerCount, double tol);

// Four-corner faces ------------------------------------------------------------------------

// Natural weights of x on the face a, b, c, d (cyclic order), taken independently along the
// two mid-lines and clamped to them (no iteration): w = row-wise weights (c0, c1, c2, c3).
// Returns 1; 0 (w untouched) when a mid-line has zero length.
int GeoProjectPoint(const double* x, const double* a, const double* b, const double* c,
                    const double* d, double* w);
// 3-D. Segment q-r against the face a, b, c, d (cyclic) as the triangles (a, b, c) and
// (a, c, d): 0 when it meets neither; else the row-wise weights of the crossing point with the
// plane of the second triangle, as GeoProjectPoint gives them, and GeoProjectPoint's result.
int GeoIntersect(const double* q, const double* r, const double* a, const double* b,
                 const double* c, const double* d, double* w, double tol, double ptol);

// Polygons and node tests ------------------------------------------------------------------

// 2-D. The point pt (two values) against the polygon of n vertices (xs, ys): 3 on a vertex,
// 2 on an edge, 1 inside, 0 outside.
int GeoPointInPolygon(int n, const double* xs, const double* ys, const double* pt);
// 2-D node-to-edge test of x against edge a-b. n receives the edge's unit normal, turned so
// that (ref2 - ref1).n >= 0 (callers pass the element's node mean and the edge's centroid, so
// that n points out of the element). Returns 0 when x lies more than 2% of the edge length
// on the outer side, or a and b coincide; else 1 when both segment weights of x lie in
// [-0.02, 1.02]. w receives the weights clamped to the edge whenever they were computed.
int GeoEdgeDistance(const double* x, const double* a, const double* b, double* w, double* n,
                    const double* ref1, const double* ref2);
// x onto triangle corners (c0, c1, c2): 0 when the triangle is degenerate or a weight lies
// below -tol or above 1 + tol; else 1 with w the weights, moved onto the side opposite the
// first negative weight when there is one (w untouched on 0).
int GeoNodeToTriangle(const double* x, const double* corners, double* w, double tol);
// x onto the four-corner face as the triangles (c0, c1, c2) and (c1, c3, c2): the first
// whose three weights all lie in [-tol, 1 + tol] sets hit[0] or hit[1] and gives 1; else 0.
int GeoNodeToFace(const double* x, const double* corners, int* hit, double tol);
// A node against a shell face within half its thickness: `type` 18 and 19 use the triangle
// (c0, c1, c2), 21 to 23 the triangles (c0, c1, c2) and (c1, c3, c2); other types give 0.
// For the first triangle whose plane lies within thickness x 0.5 x 1.001 of x and whose
// weights of x lie in [-0.001, 1.001]: n its unit normal, *dist the signed distance, the
// triangle's hit flag set; then one-triangle types: w = the clamped corner weights and the
// result of GeoTriangleCoordsClamped; four-corner types: w = the row-wise weights of
// GeoProjectPoint and its result. No triangle accepted: 0 (n may hold the last normal).
int GeoFaceDistance(const double* x, const double* corners, double* w, double* n, double* dist,
                    int* hit, int type, double thickness);
// A node against a triangle face of a solid: GeoNodeToTriangle of x with tolerance tol;
// on success n = the unit normal (c1 - c0) x (c2 - c0), point = the weighted corners and
// *gap = n.(x - point), and the result 1; else 0 (outputs untouched).
int GeoNodeToEdge(const double* x, const double* corners, double* w, double* n, double* point,
                  double* gap, double tol);
// Confirms a node near an edge shared by two contact faces of one element belongs to this
// face: 1 when the node's start point `start` lies in front of the face plane (through
// `centre`, unit outward normal n) or behind it by at most tol x radius; else 0. A node that
// comes through a neighbouring face of the element starts behind this one.
int GeoEdgeTest(const double* start, const double* centre, const double* n, double radius,
                double tol);

// Point location in elements ----------------------------------------------------------------

// Whether point P lies inside the element of `type` whose `count` node positions are X
// (three doubles per node, element order), and the element's shape values N there (one per
// node). centre: a point the search starts from (null: the node average). Tolerances at or
// below 0 take their defaults (tolNat 0.001, tolVol 1e-6, tolTri 0.001). Triangles (9, 10,
// 18, 19) and tetrahedra (12, 13) use closed forms; lines (2, 3), quadrilaterals (6-8) and
// hexahedra (15-17) a derivative-free search of the natural coordinates; four-corner shells
// (21-23) find only their centre. Returns 1 inside, 0 outside or undecided (N then holds
// the values at the last point evaluated, or is untouched when no evaluation was made). Any
// other type prints "point element relationship is not available" and stops the run.
int GeoLocateInElement(const double* P, const double* X, double* N, int type, int count,
                       const double* centre, double tolNat, double tolVol, double tolTri);

// Rigid analytic surfaces ------------------------------------------------------------------

// The position source that reads a node's predicted end-of-increment position (database 254).
constexpr int kGeoPositionContactNode = 0x40000110;

// Whether a node touches the rigid surface (kind, index) = surface[0..1], kind the negated
// database number: -202 line, -203 circle, -204 cylinder, -205 sphere, -207 point, -208
// plane, -247 the node-boundary-face links. The node's position: `position` when node < 0;
// else values width .. 2 width - 1 of its database-254 record for kGeoPositionContactNode;
// else its record of database `positionSource` in `slot` (must exist). offset (may be null):
// a shift of plane and line along their normal. *contact and normal[3] are cleared first;
// gap and point (width values) are written by the kinds that compute them (see the kinds'
// own notes in geo_surface.cpp). A cylinder whose axis has zero length stops the run with
// the missing-record report. A line record of fewer than nine values is used as completed
// (unit direction, normal in values 8 to 10); it is stored back only when no thread-pool
// task runs on several threads (the contact set-up completes every line record first).
void GeoSurfaceGap(int node, const double* position, const int* surface, int* contact,
                   const double* offset, double* normal, double* gap, double* point,
                   int positionSource, int slot);
// Completes line record `index` of geom_line (database 202) to eleven values when it has
// fewer than nine: the unit direction in values 3 to 5 and the unit normal (0, 0, 1) x
// direction, reversed by the side switch, in values 8 to 10. Returns 1 when the record is
// complete afterwards; 0 when it is missing, too short, or its direction has zero length.
int GeoCompleteLineRecord(int index);

// Element topology tables: orientation, lattice order and corner positions of every face, edge
// and outline, checked geometrically on the reference element of each family.
#include "elements/topo.h"

#include "natural_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using elemtest::NaturalNodes;

namespace {

// Checks the topology tables against geometry instead of against a second copy of the tables. Each
// test takes the reference coordinates of an element type from NaturalNodes, fetches flat node and
// corner tables through TopoGetFaces or TopoGetFaceOutlines, and tests directions, spacing and
// areas with the small vector helpers. Row f of a node table starts at f times the nodes per row,
// and corner tables are laid out likewise with their own width. The entries are zero-based local
// nodes, so they index the coordinates directly. Further tests pin single entries, the shell and
// edge flags, and the result for types without tables.
struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V3 a) { return std::sqrt(dot(a, a)); }

V3 node(const std::vector<double>& x, int i) { return {x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
// The mean of all nodes serves as an interior point of the reference element, against which
// outward and left are judged.
V3 centroid(const std::vector<double>& x) {
    V3 c{0, 0, 0};
    const int n = static_cast<int>(x.size() / 3);
    for (int i = 0; i < n; ++i)
        c = {c.x + x[3 * i] / n, c.y + x[3 * i + 1] / n, c.z + x[3 * i + 2] / n};
    return c;
}

const int solids[] = {db_tetra4, db_tetra10, db_hexa8, db_hexa27, db_hexa64};
const int planes[] = {db_tri3, db_tri6, db_quad4, db_quad9, db_quad16};

} // namespace

// The first three corners of a face fix its normal as (c1 - c0) x (c2 - c0). Face 0 of hexa64 has
// corners 12, 0, 60, 48: the first leg runs along -y and the second along +z, so the normal is -x,
// out of the low x face.
TEST(TopoFaces, SolidFaceNormalsPointOutwardAndNodesFollowTheFaceLattice) {
    for (int type : solids) {
        SCOPED_TRACE(type);
        const auto x = NaturalNodes(type);
        int faces = 0, npf = 0, cpf = 0;
        const int *fn = nullptr, *cn = nullptr;
        TopoGetFaces(type, &faces, &npf, &fn, &cpf, &cn, 0, 0);
        ASSERT_EQ(faces, (type == db_tetra4 || type == db_tetra10) ? 4 : 6);
        const V3 c = centroid(x);
        std::set<std::set<int>> distinct;
        for (int f = 0; f < faces; ++f) {
            const int* nodes = fn + f * npf;
            const int* corners = cn + f * cpf;
            const V3 p0 = node(x, corners[0]);
            const V3 a = sub(node(x, corners[1]), p0);
            const V3 b = sub(node(x, corners[2]), p0);
            V3 fc{0, 0, 0};
            for (int k = 0; k < npf; ++k) {
                const V3 p = node(x, nodes[k]);
                fc = {fc.x + p.x / npf, fc.y + p.y / npf, fc.z + p.z / npf};
            }
            // The vector from the element centroid to the face centroid points outward, so a
            // positive product means an outward normal. Swapping corners 1 and 2 of a row would
            // flip the sign.
            EXPECT_GT(dot(cross(a, b), sub(fc, c)), 0.0) << "face " << f;
            // Lattice order: position (i, j) of the face at list index i + m*j (triangles by
            // rows), at p0 + i/(m-1) a + j/(m-1) b.
            const bool tri = cpf == 3;
            // Nodes along one side of the face: triangles of 3 or 6 nodes give 2 or 3,
            // quadrilaterals of 4, 9 or 16 give 2, 3 or 4.
            const int m = tri ? (npf == 3 ? 2 : 3) : static_cast<int>(std::lround(std::sqrt(npf)));
            // k runs on across the rows, since triangle rows shrink: with m = 3 they hold 3, 2 and
            // 1 nodes, which makes 6.
            int k = 0;
            for (int j = 0; j < m; ++j)
                for (int i = 0; i < (tri ? m - j : m); ++i, ++k) {
                    const double s = double(i) / (m - 1), t = double(j) / (m - 1);
                    const V3 want{p0.x + s * a.x + t * b.x, p0.y + s * a.y + t * b.y,
                                  p0.z + s * a.z + t * b.z};
                    EXPECT_LT(len(sub(node(x, nodes[k]), want)), 1e-9)
                        << "face " << f << " position " << k;
                }
            // Guards the walk itself: if m did not fit npf, some nodes would go unchecked or be
            // read from the next row.
            ASSERT_EQ(k, npf);
            // Corners sit at the face's corner positions.
            if (tri) {
                // Ends of the first row and the single node of the last: 0, 2, 5 for a six-node
                // face.
                const int pos[3] = {0, m - 1, npf - 1};
                for (int q = 0; q < 3; ++q)
                    EXPECT_EQ(corners[q], nodes[pos[q]]);
            } else {
                // Ends of the first and last rows: 0, 3, 12, 15 for a sixteen-node face. The order
                // is by lattice, not around the perimeter.
                const int pos[4] = {0, m - 1, m * (m - 1), m * m - 1};
                for (int q = 0; q < 4; ++q)
                    EXPECT_EQ(corners[q], nodes[pos[q]]);
            }
            distinct.insert(std::set<int>(nodes, nodes + npf));
        }
        // Sets ignore node order, so a face listed twice with a different start or direction still
        // counts once and fails here.
        EXPECT_EQ(static_cast<int>(distinct.size()), faces);
    }
}

TEST(TopoFaces, PlaneSidesKeepTheElementOnTheLeft) {
    for (int type : planes) {
        SCOPED_TRACE(type);
        const auto x = NaturalNodes(type);
        int faces = 0, npf = 0, cpf = 0;
        const int *fn = nullptr, *cn = nullptr;
        TopoGetFaces(type, &faces, &npf, &fn, &cpf, &cn, 0, 0);
        ASSERT_GT(faces, 0);
        EXPECT_EQ(cpf, 2);
        const V3 c = centroid(x);
        std::set<int> seen;
        for (int f = 0; f < faces; ++f) {
            const int* nodes = fn + f * npf;
            const V3 a = node(x, nodes[0]), b = node(x, nodes[npf - 1]);
            const V3 d = sub(b, a);
            // The side direction turned a quarter counterclockwise. Side 0 of quad4 runs from node
            // 2 down to node 0, so d points along -y and left along +x, towards the element.
            const V3 left{-d.y, d.x, 0};
            EXPECT_GT(dot(left, sub(c, a)), 0.0) << "side " << f;
            EXPECT_EQ(cn[2 * f], nodes[0]);
            EXPECT_EQ(cn[2 * f + 1], nodes[npf - 1]);
            // Interior side nodes evenly spaced on the straight side.
            for (int k = 0; k < npf; ++k) {
                // Fractions from 0 to 1 along the side; four nodes give 0, 1/3, 2/3 and 1.
                const double s = double(k) / (npf - 1);
                const V3 want{a.x + s * d.x, a.y + s * d.y, 0};
                EXPECT_LT(len(sub(node(x, nodes[k]), want)), 1e-9);
            }
            seen.insert(nodes[0]);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), faces); // every corner starts one side
    }
}

TEST(TopoFaces, EdgesRunAlongLatticeLinesBetweenCorners) {
    for (int type : solids) {
        SCOPED_TRACE(type);
        const auto x = NaturalNodes(type);
        int edges = 0, npe = 0, cpe = 0;
        const int *en = nullptr, *cn = nullptr;
        // The last argument selects edges; the same outputs then hold edge rows with two corners
        // each.
        TopoGetFaces(type, &edges, &npe, &en, &cpe, &cn, 0, 1);
        ASSERT_EQ(edges, (type == db_tetra4 || type == db_tetra10) ? 6 : 12);
        std::set<std::set<int>> distinct;
        for (int e = 0; e < edges; ++e) {
            const int* nodes = en + e * npe;
            EXPECT_EQ(cn[2 * e], nodes[0]);
            EXPECT_EQ(cn[2 * e + 1], nodes[npe - 1]);
            const V3 a = node(x, nodes[0]), d = sub(node(x, nodes[npe - 1]), a);
            for (int k = 0; k < npe; ++k) {
                const double s = double(k) / (npe - 1);
                const V3 want{a.x + s * d.x, a.y + s * d.y, a.z + s * d.z};
                EXPECT_LT(len(sub(node(x, nodes[k]), want)), 1e-9) << "edge " << e;
            }
            // The end nodes go into an unordered pair, so an edge repeated in the opposite
            // direction is caught by the count below.
            distinct.insert({nodes[0], nodes[npe - 1]});
        }
        EXPECT_EQ(static_cast<int>(distinct.size()), edges);
    }
    // Hexahedron edge rows 0, 3 and 8 run along the first, second and third direction;
    // quadrilateral side rows 2 and 0 along the first and second.
    for (int type : {db_hexa8, db_hexa27, db_hexa64}) {
        const auto x = NaturalNodes(type);
        int edges = 0, npe = 0, cpe = 0;
        const int *en = nullptr, *cn = nullptr;
        TopoGetFaces(type, &edges, &npe, &en, &cpe, &cn, 0, 1);
        const int rows[3] = {0, 3, 8};
        for (int d = 0; d < 3; ++d) {
            const V3 v = sub(node(x, cn[2 * rows[d] + 1]), node(x, cn[2 * rows[d]]));
            const double comp[3] = {v.x, v.y, v.z};
            // Component k must be nonzero exactly when k is the expected direction. The sign is
            // left open, so an edge may run either way along its axis.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(std::fabs(comp[k]) > 1e-12, k == d) << type << " row " << rows[d];
        }
    }
    for (int type : {db_quad4, db_quad9, db_quad16}) {
        const auto x = NaturalNodes(type);
        int sides = 0, nps = 0, cps = 0;
        const int *sn = nullptr, *cn = nullptr;
        TopoGetFaces(type, &sides, &nps, &sn, &cps, &cn, 0, 1);
        // Corner rows are two wide, so entries 4 and 5 are the ends of side 2, and entries 0 and 1
        // those of side 0.
        const V3 first = sub(node(x, cn[5]), node(x, cn[4]));
        const V3 second = sub(node(x, cn[1]), node(x, cn[0]));
        EXPECT_GT(std::fabs(first.x), 1.0);
        EXPECT_EQ(first.y, 0.0);
        EXPECT_GT(std::fabs(second.y), 1.0);
        EXPECT_EQ(second.x, 0.0);
        // Side rows 0 and 1 together give the four corners in cyclic order.
        const int cyc[4] = {sn[0], sn[nps - 1], sn[nps], sn[2 * nps - 1]};
        for (int k = 0; k < 4; ++k) {
            const V3 a = node(x, cyc[k]), b = node(x, cyc[(k + 1) % 4]);
            // Neighbouring corners of the square share x or y, while diagonal ones differ in both.
            // A reversed side row would put a diagonal into the cycle and fail.
            EXPECT_TRUE(a.x == b.x || a.y == b.y) << type;
        }
    }
}

TEST(TopoFaces, OutlinesWalkThePerimeterOfEachFace) {
    const int types[] = {db_tri3, db_tri6, db_quad4, db_quad9, db_quad16,
                         db_tetra4, db_tetra10, db_hexa8, db_hexa27, db_hexa64};
    for (int type : types) {
        SCOPED_TRACE(type);
        const auto x = NaturalNodes(type);
        int outlines = 0, npo = 0;
        const int* on = nullptr;
        TopoGetFaceOutlines(type, &outlines, &npo, &on);
        int faces = 0, npf = 0, cpf = 0;
        const int *fn = nullptr, *cn = nullptr;
        TopoGetFaces(type, &faces, &npf, &fn, &cpf, &cn, 0, 0);
        // The comparison leans on the numeric order of the type values and is meant for the types
        // listed above; a type added to the list needs checking against it.
        const bool solid = type == db_tetra4 || type == db_tetra10 || type >= db_hexa8;
        ASSERT_EQ(outlines, solid ? faces : 1);
        // The outline of face f lies on face f (solids) and walks its perimeter: the
        // polygon it traces, measured in the face plane, encloses the whole face.
        for (int o = 0; o < outlines; ++o) {
            const int* nodes = on + o * npo;
            std::set<int> distinct(nodes, nodes + npo);
            // No node repeats, so the outline does not list its start again at the end; the area
            // loop closes it instead.
            EXPECT_EQ(static_cast<int>(distinct.size()), npo);
            if (solid) {
                const std::set<int> face(fn + o * npf, fn + (o + 1) * npf);
                for (int k = 0; k < npo; ++k)
                    EXPECT_TRUE(face.count(nodes[k])) << "outline " << o << " node " << nodes[k];
            }
            const int* corners = solid ? cn + o * cpf : nullptr;
            // Plane elements already lie in the xy plane, so they keep the origin and the unit
            // axes; solids take their frame from the face corners.
            V3 p0{0, 0, 0}, a{1, 0, 0}, b{0, 1, 0};
            double faceArea = 0.0;
            if (solid) {
                p0 = node(x, corners[0]);
                a = sub(node(x, corners[1]), p0);
                b = sub(node(x, corners[2]), p0);
                // The cross product gives the parallelogram spanned by the two legs, which is the
                // whole quadrilateral face but twice the triangle.
                faceArea = len(cross(a, b)) * (cpf == 3 ? 0.5 : 1.0);
            } else {
                faceArea = (type == db_tri3 || type == db_tri6) ? 0.5 : 4.0;
            }
            const V3 n = cross(a, b);
            // u and v are perpendicular, but neither has unit length. Products with them are
            // scaled by len(u) and len(v), which the division after the loop removes. For a square
            // face of side 2, u has length 2 and v length 8, so the raw sum is 64 and the area 64
            // / 16 = 4.
            const V3 u = a, v = cross(n, a); // in-plane axes
            double area = 0.0;
            // Shoelace sum over the closed polygon, with the modulo joining the last node to the
            // first. A wrong order that makes the outline cross itself loses area: a square walked
            // corner, opposite corner, and so on sums to 0.
            for (int k = 0; k < npo; ++k) {
                const V3 p = sub(node(x, nodes[k]), p0), q = sub(node(x, nodes[(k + 1) % npo]), p0);
                const double px = dot(p, u), py = dot(p, v), qx = dot(q, u), qy = dot(q, v);
                area += 0.5 * (px * qy - qx * py);
            }
            area /= len(u) * len(v);
            // The absolute value leaves the walking direction of the outline open.
            EXPECT_NEAR(std::fabs(area), faceArea, 1e-9) << "outline " << o;
        }
    }
}

TEST(TopoFaces, ShellFlagGivesTheWholeSurfaceAndPlainListsGiveTheSides) {
    struct Case {
        int type, nodes;
        std::vector<int> corners;
        int plainSides, plainNodes;
    };
    const Case cases[] = {{db_shell3, 3, {0, 1, 2}, 3, 2},
                          {db_shell6, 6, {0, 2, 5}, 3, 3},
                          {db_shell4, 4, {0, 1, 2, 3}, 4, 2},
                          {db_shell9, 9, {0, 2, 6, 8}, 4, 3},
                          {db_shell16, 16, {0, 3, 12, 15}, 4, 4}};
    for (const auto& c : cases) {
        // npf starts at a value no table can have, so the check below proves it was written.
        int faces = 0, npf = -7, cpf = 0;
        const int *fn = nullptr, *cn = nullptr;
        // With the shell flag the one face is the whole surface, and its nodes are the local nodes
        // 0, 1, 2 and so on in element order. Without it the same type yields its sides, such as 4
        // sides of 3 nodes for shell9.
        TopoGetFaces(c.type, &faces, &npf, &fn, &cpf, &cn, 1, 0);
        EXPECT_EQ(faces, 1);
        EXPECT_EQ(npf, c.nodes);
        for (int k = 0; k < c.nodes; ++k)
            EXPECT_EQ(fn[k], k);
        EXPECT_EQ(std::vector<int>(cn, cn + cpf), c.corners);
        TopoGetFaces(c.type, &faces, &npf, &fn, &cpf, &cn, 0, 0);
        EXPECT_EQ(faces, c.plainSides);
        EXPECT_EQ(npf, c.plainNodes);
        TopoGetFaces(c.type, &faces, &npf, &fn, &cpf, &cn, 0, 1); // edge flag: sides too
        EXPECT_EQ(faces, c.plainSides);
    }
    // Solids ignore the shell flag.
    int faces = 0, npf = 0, cpf = 0;
    const int *fn = nullptr, *cn = nullptr;
    TopoGetFaces(db_hexa8, &faces, &npf, &fn, &cpf, &cn, 1, 0);
    EXPECT_EQ(faces, 6);
}

TEST(TopoFaces, FamiliesWithoutTopologyGiveNothing) {
    for (int type : {int(db_beam3), int(db_beam4), int(db_tri10), int(db_tetra20),
                     int(db_shell10), 0, 99}) {
        int faces = 5, npf = 7, cpf = 5;
        // The pointers start non-null so that the later null checks prove they were cleared. Since
        // npf keeps its old value for such types, a caller has to test the face count before using
        // it.
        const int *fn = &faces, *cn = &faces;
        TopoGetFaces(type, &faces, &npf, &fn, &cpf, &cn, 0, 0);
        EXPECT_EQ(faces, 0);
        EXPECT_EQ(cpf, 0);
        EXPECT_EQ(npf, 7); // left as it was
        EXPECT_EQ(fn, nullptr);
        EXPECT_EQ(cn, nullptr);
        int outlines = 3, npo = 9;
        const int* on = &faces;
        TopoGetFaceOutlines(type, &outlines, &npo, &on);
        EXPECT_EQ(outlines, 0);
        EXPECT_EQ(on, nullptr);
    }
    int faces = 0, npf = 0, cpf = 0;
    const int *fn = nullptr, *cn = nullptr;
    // A rod does have an entry: one row that holds its two end nodes.
    TopoGetFaces(db_rod, &faces, &npf, &fn, &cpf, &cn, 0, 0);
    EXPECT_EQ(faces, 1);
    EXPECT_EQ(fn[0], 0);
    EXPECT_EQ(fn[1], 1);
}

// Literal entries pin what the geometric tests leave free, such as which face or side comes first
// and at which corner a row starts.
TEST(TopoFaces, NamedEntriesOfTheTables) {
    int faces = 0, npf = 0, cpf = 0;
    const int *fn = nullptr, *cn = nullptr;
    TopoGetFaces(db_quad4, &faces, &npf, &fn, &cpf, &cn, 0, 0);
    EXPECT_EQ(fn[0], 2);
    EXPECT_EQ(fn[1], 0);
    TopoGetFaces(db_hexa8, &faces, &npf, &fn, &cpf, &cn, 0, 0);
    EXPECT_EQ(std::vector<int>(fn, fn + 4), (std::vector<int>{2, 0, 6, 4}));
    TopoGetFaces(db_hexa64, &faces, &npf, &fn, &cpf, &cn, 0, 0);
    EXPECT_EQ(std::vector<int>(cn, cn + 4), (std::vector<int>{12, 0, 60, 48}));
    TopoGetFaces(db_hexa64, &faces, &npf, &fn, &cpf, &cn, 0, 1);
    // Edge rows of hexa64 are four wide, so offset 3 is the last node of a row: edges 7 and 11
    // both end at node 60.
    EXPECT_EQ(fn[7 * 4 + 3], 60);
    EXPECT_EQ(fn[11 * 4 + 3], 60);
    TopoGetFaces(db_tetra10, &faces, &npf, &fn, &cpf, &cn, 0, 0);
    EXPECT_EQ(std::vector<int>(cn, cn + 3), (std::vector<int>{0, 5, 2}));
}

TEST(TopoFaces, CopyPointersCopiesTheRange) {
    int a = 1, b = 2, c = 3;
    void* src[3] = {&a, &b, &c};
    void* dst[3] = {nullptr, nullptr, nullptr};
    // The range is half open: from 1 up to but not including 3 copies slots 1 and 2 and leaves
    // slot 0 null. Equal bounds, as in the second call, form an empty range.
    MemCopyPointers(src, dst, 1, 3);
    EXPECT_EQ(dst[0], nullptr);
    EXPECT_EQ(dst[1], &b);
    EXPECT_EQ(dst[2], &c);
    MemCopyPointers(src, dst, 2, 2);
    EXPECT_EQ(dst[0], nullptr);
}

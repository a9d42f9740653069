// Continuum element kernel: rules, weights, shape functions, distortion handling and the
// strain-displacement matrices of every family.
#include "elements/geometry.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "elem_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using elemtest::Call;
using elemtest::LogCapture;
using elemtest::NaturalNodes;
using elemtest::NodeCount;

namespace {

constexpr double kPi = 3.141592653589793;

// Opens a new element loop through ElemBeginLoop, which also clears ElemDistortionFound, so a test
// that reads the flag must call this first. Axisymmetry, the dynamic step and the initial-stress
// switch reach the kernel through these loop settings, not through the Call. initialStress
// defaults to 1 so that the gradient rows G1 are filled.
void settings(int dim, int axisymmetric = 0, int dynamicStep = 0, int initialStress = 1) {
    ElemLoopSettings s;
    s.dimension = dim;
    s.axisymmetric = axisymmetric;
    s.dynamicStep = dynamicStep;
    s.initialStress = initialStress;
    ElemBeginLoop(s);
}

// Relies on the numeric order of the type constants: db_tetra4 to db_hexa64 must stay contiguous
// and the shells must start at db_shell3. Shells count as 3-D because their nodes carry three
// coordinates, although two natural coordinates span the mid-surface.
int familyDim(int type) {
    return (type >= db_tetra4 && type <= db_hexa64) || type >= db_shell3 ? 3 : 2;
}

// Physical coordinates from natural ones by a map that keeps edges straight: a bilinear
// (trilinear) map of perturbed corners for tensor families, an affine map for simplices.
// Shells lie in a tilted plane through the origin, with the unit normal returned.
struct Mapped {
    std::vector<double> X; // dim values per node
    double measure;        // exact area or volume
    // Set by the quadrilateral and triangle branches of mapNodes and left unset for hexahedra and
    // tetrahedra. The axisymmetric test reads it, and that test runs 2-D families alone.
    double centroidX;      // first coordinate of the centroid (2-D)
    double normal[3] = {0, 0, 1};
};

// Planar quadrilateral corners (lattice order 0:(-1,-1) 1:(1,-1) 2:(-1,1) 3:(1,1)).
const double quadCorners[4][2] = {{0.3, 0.2}, {2.1, 0.0}, {0.0, 1.4}, {2.6, 2.2}};

// Shoelace formula over the perimeter. The corners arrive in lattice order, so the walk is 0, 1,
// 3, 2; taking them as stored would cross the diagonal and give a wrong area. For quadCorners the
// cross products are -0.42, 4.62, 3.64 and -0.42, which gives an area of 3.71 and a centroid x of
// 30.044 / 22.26 = 1.3497.
double shoelaceArea(const double c[4][2], double* cx) {
    const int order[4] = {0, 1, 3, 2};
    double a = 0.0, x = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double* p = c[order[k]];
        const double* q = c[order[(k + 1) % 4]];
        const double cr = p[0] * q[1] - q[0] * p[1];
        a += 0.5 * cr;
        x += (p[0] + q[0]) * cr;
    }
    *cx = x / (6.0 * a);
    return a;
}

// Because the edges stay straight, higher-order nodes lie exactly on the map of the corners, so
// every family of one shape describes the same body and a closed-form measure holds for all of
// them.
Mapped mapNodes(int type) {
    const auto xi = NaturalNodes(type);
    const int n = NodeCount(type);
    Mapped m;
    const int dim = familyDim(type);
    m.X.resize(n * dim);
    const bool shell = type >= db_shell3;
    // Quadrilateral shells share the planar map here; their points are lifted into the tilted
    // plane further down.
    const bool tensor2 = type == db_quad4 || type == db_quad9 || type == db_quad16 ||
                         type == db_shell4 || type == db_shell9 || type == db_shell16;
    const bool hexa = type == db_hexa8 || type == db_hexa27 || type == db_hexa64;
    // Oblique frustum with planar faces: bottom square [0,2]^2 at z = 0, top square of side
    // 1.2 shifted by (0.5, 0.3) at z = 1.5; then an affine map A with det A = detA.
    const double A[3][3] = {{1.0, 0.3, 0.1}, {-0.2, 0.9, 0.25}, {0.15, -0.1, 1.1}};
    // Equals 1.08075. It has to stay positive, or the mapped solids would be mirrored and the
    // kernel would refuse or replace their volumes.
    const double detA = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                        A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                        A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    // Shell plane: spanned by e1, e2 (orthonormal), normal e3.
    const double e1[3] = {0.8, 0.6, 0.0}, e2[3] = {-0.36, 0.48, 0.8}, e3[3] = {0.48, -0.64, 0.6};
    for (int i = 0; i < n; ++i) {
        const double s = xi[3 * i], t = xi[3 * i + 1], u = xi[3 * i + 2];
        double p[3] = {0, 0, 0};
        if (tensor2) {
            // Bilinear weights in the same lattice order as quadCorners, s running fastest.
            const double N[4] = {(1 - s) * (1 - t) / 4, (1 + s) * (1 - t) / 4,
                                 (1 - s) * (1 + t) / 4, (1 + s) * (1 + t) / 4};
            for (int k = 0; k < 4; ++k)
                p[0] += N[k] * quadCorners[k][0], p[1] += N[k] * quadCorners[k][1];
        } else if (hexa) {
            // f shrinks the side from 2 at u = -1 to 2 * 0.6 = 1.2 at u = 1. The products s*u and
            // t*u are trilinear, so hexa8 already represents the frustum exactly and the larger
            // hexahedra add no new shape.
            const double z = (u + 1) / 2 * 1.5, f = 1.0 - (u + 1) / 2 * 0.4;
            const double q[3] = {(s + 1) * f + (u + 1) / 2 * 0.5, (t + 1) * f + (u + 1) / 2 * 0.3, z};
            for (int r = 0; r < 3; ++r)
                p[r] = A[r][0] * q[0] + A[r][1] * q[1] + A[r][2] * q[2];
        } else if (dim == 2 || shell) {
            // Triangle (xi, eta) -> affine.
            p[0] = 0.4 + 2.0 * s + 0.5 * t;
            p[1] = 0.3 + 0.2 * s + 1.5 * t;
        } else {
            // The natural tetrahedron has volume 1/6 and A scales it by detA; the shift 0.1 * r is
            // a pure translation and leaves the volume alone.
            for (int r = 0; r < 3; ++r)
                p[r] = A[r][0] * s + A[r][1] * t + A[r][2] * u + 0.1 * r;
        }
        if (shell) {
            for (int r = 0; r < 3; ++r)
                m.X[3 * i + r] = p[0] * e1[r] + p[1] * e2[r];
        } else {
            for (int r = 0; r < dim; ++r)
                m.X[dim * i + r] = p[r];
        }
    }
    if (tensor2) {
        m.measure = shoelaceArea(quadCorners, &m.centroidX);
    } else if (hexa) {
        // Frustum volume h/3 (a1 + a2 + sqrt(a1 a2)). With a1 = 4 and a2 = 1.44 this is 0.5 * (4 +
        // 1.44 + 2.4) = 3.92 before the affine map, and about 4.2365 after multiplying by detA.
        const double a1 = 4.0, a2 = 1.2 * 1.2 * 4.0 / 4.0 * 1.0;
        m.measure = 1.5 / 3.0 * (a1 + a2 + std::sqrt(a1 * a2)) * detA;
    } else if (dim == 2 || shell) {
        // Half the determinant of the affine map, 0.5 * 2.9 = 1.45. The centroid is the image of s
        // = t = 1/3, so its x is 0.4 + 2.5 / 3 = 1.2333.
        m.measure = 0.5 * (2.0 * 1.5 - 0.5 * 0.2);
        m.centroidX = 0.4 + (2.0 + 0.5) / 3.0;
    } else {
        m.measure = detA / 6.0;
    }
    // Filled for every family, but makeCall and the strain test use it for shells alone.
    for (int r = 0; r < 3; ++r)
        m.normal[r] = e3[r];
    return m;
}

// Builds a kernel call on mapped nodes. Shells also need a thickness and one director per node;
// since the mapped shell is flat, every director is the plane normal. The thickness 0.2 is
// repeated in the expected volume of the weights test, so change both together.
Call makeCall(int type, int kind, const Mapped& m) {
    const int dim = familyDim(type);
    Call c(type, m.X, dim, kind);
    if (type >= db_shell3) {
        c.in.thickness = 0.2;
        for (int i = 0; i < NodeCount(type); ++i)
            for (int r = 0; r < 3; ++r)
                c.directors.push_back(m.normal[r]);
    }
    return c;
}

// P is the expected number of integration points and E the number of extra points used for
// volumetric averaging. The E points are stored behind the P points in the shape arrays.
struct RuleCase {
    int type, kind, P, E;
};

// db_shell16 is absent because its default rule exceeds the point limit; TooManyPointsStopsTheRun
// covers it instead.
const int allTypes[] = {db_quad4,  db_quad9,   db_quad16, db_tri3,   db_tri6,
                        db_tetra4, db_tetra10, db_hexa8,  db_hexa27, db_hexa64,
                        db_shell3, db_shell6,  db_shell4, db_shell9};
// Kinds are handed over as negated keywords. A kind of 0 is reserved for the material test, where
// the rule is looked up in the material record.
const int allKinds[] = {-kw_default, -kw_intgauss, -kw_intlobatto, -kw_intreduced, -kw_intbbar};

// Filter for the loops over allTypes and allKinds. The reduced rule of hexa64 has 27 points and
// fits, while its other rules would throw and end the test.
bool fits(int type, int kind) {
    // Rules above 28 points stop the run.
    return !(type == db_hexa64 && kind != -kw_intreduced);
}

} // namespace

TEST(ElemPointGeometry, PointCountsPerFamilyAndRule) {
    // In this table E is nonzero for the default and averaging rules of quad4 and hexa8 and for
    // the default rule of shell4. Asking for plain Gauss keeps the same points but drops E to 0,
    // which is how the kernel is told not to average.
    const RuleCase cases[] = {
        {db_quad4, -kw_default, 4, 1},     {db_quad4, -kw_intbbar, 4, 1},
        {db_quad4, -kw_intgauss, 4, 0},    {db_quad4, -kw_intreduced, 1, 0},
        {db_quad9, -kw_default, 9, 0},     {db_quad9, -kw_intreduced, 4, 0},
        {db_quad16, -kw_default, 16, 0},   {db_quad16, -kw_intreduced, 9, 0},
        {db_tri3, -kw_default, 1, 0},      {db_tri3, -kw_intlobatto, 3, 0},
        {db_tri6, -kw_default, 6, 0},      {db_tri6, -kw_intreduced, 6, 0},
        {db_tetra4, -kw_default, 1, 0},    {db_tetra4, -kw_intlobatto, 4, 0},
        {db_tetra10, -kw_default, 4, 0},   {db_tetra10, -kw_intbbar, 4, 0},
        {db_tetra10, -kw_intgauss, 5, 0},  {db_tetra10, -kw_intreduced, 5, 0},
        {db_tetra10, -kw_intlobatto, 11, 0}, {db_hexa8, -kw_default, 8, 1},
        {db_hexa8, -kw_intbbar, 8, 1},     {db_hexa8, -kw_intgauss, 8, 0},
        {db_hexa8, -kw_intlobatto, 8, 0},  {db_hexa8, -kw_intreduced, 1, 0},
        {db_hexa27, -kw_default, 27, 0},   {db_hexa27, -kw_intreduced, 8, 0},
        {db_hexa64, -kw_intreduced, 27, 0}, {db_shell3, -kw_default, 2, 0},
        {db_shell6, -kw_default, 12, 0},   {db_shell4, -kw_default, 8, 2},
        {db_shell4, -kw_intgauss, 8, 0},   {db_shell9, -kw_default, 27, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << -c.kind);
        settings(familyDim(c.type));
        const Mapped m = mapNodes(c.type);
        Call query = makeCall(c.type, c.kind, m);
        // A size query reports the counts ahead of the full run. Both must agree, or arrays sized
        // from the query would not match what the full run fills.
        query.in.sizeQuery = 1;
        query.Run();
        EXPECT_EQ(query.out.P, c.P);
        EXPECT_EQ(query.out.E, c.E);
        const int* n = query.out.pointsPerDirection;
        // The product must hold for simplices too, where the points do not form a real grid.
        EXPECT_EQ(n[0] * n[1] * n[2], c.P);
        Call full = makeCall(c.type, c.kind, m);
        full.Run();
        EXPECT_EQ(full.out.P, c.P);
        EXPECT_EQ(full.out.E, c.E);
    }
    // A collapsed hexa8 (last two node numbers equal) takes the one-point rule.
    settings(3);
    Call collapsed = makeCall(db_hexa8, -kw_default, mapNodes(db_hexa8));
    // The coordinates stay those of a sound hexahedron, so the one-point rule can come from
    // nothing but the repeated node number.
    collapsed.nodes[7] = collapsed.nodes[6];
    collapsed.in.sizeQuery = 1;
    collapsed.Run();
    EXPECT_EQ(collapsed.out.P, 1);
}

TEST(ElemPointGeometry, TooManyPointsStopsTheRun) {
    for (int type : {int(db_hexa64), int(db_shell16)}) {
        settings(3);
        LogCapture log;
        // Both types receive the 64 mapped hexahedron nodes. That is more than shell16 needs, and
        // ne and ns are then set to the node count of the type under test.
        Call c = makeCall(type, -kw_default, mapNodes(db_hexa64));
        c.in.ne = c.in.ns = NodeCount(type);
        // The limit must stop the run in the size query as well as in the full call, so a caller
        // learns of it before any arrays are filled.
        for (int sizeQuery : {1, 0}) {
            c.in.sizeQuery = sizeQuery;
            EXPECT_THROW(c.Run(), FailureText);
        }
        EXPECT_NE(log.Text().find("Error! Integration order too large!"), std::string::npos);
    }
}

TEST(ElemPointGeometry, UnsupportedTypeStops) {
    settings(2);
    Call c(db_tri10, std::vector<double>(20, 0.0), 2, -kw_default);
    EXPECT_THROW(c.Run(), FailureText);
}

TEST(ElemPointGeometry, WeightsSumToTheExactMeasureOfDistortedStraightEdgedElements) {
    for (int type : allTypes)
        for (int kind : allKinds) {
            if (!fits(type, kind))
                continue;
            // Lobatto rules are exact only for the affine families.
            const bool tensor = !elemtest::IsSimplex(type);
            if (kind == -kw_intlobatto && tensor)
                continue;
            // The single centre point cannot integrate the varying Jacobian of the frustum: its
            // mid-height section has side 1.6, giving 1.6 * 1.6 * 1.5 = 3.84 instead of 3.92.
            // quad4 stays in the test because the Jacobian of a bilinear map is linear and its
            // centre value integrates it exactly.
            if (kind == -kw_intreduced && (type == db_hexa8 || type == db_shell4))
                continue;
            SCOPED_TRACE(testing::Message() << "type " << type << " kind " << -kind);
            settings(familyDim(type));
            const Mapped m = mapNodes(type);
            Call c = makeCall(type, kind, m);
            c.Run();
            double sum = 0.0;
            for (int q = 0; q < c.out.P; ++q) {
                if (type != db_tetra10) { // its 5- and 11-point rules hold a negative weight
                    EXPECT_GT(c.out.weight[q], 0.0) << "point " << q;
                }
                sum += c.out.weight[q];
            }
            // Shells: mid-surface area times the thickness.
            const double exact = type >= db_shell3 ? m.measure * 0.2 : m.measure;
            const double tol = type == db_tetra10 && kind == -kw_intlobatto ? 1e-8 : 1e-11;
            EXPECT_NEAR(sum, exact, tol * exact);
            // volume1 and volume0 belong to the current and the earlier configuration. The mapped
            // call uses the same coordinates for both, so they must agree with the same exact
            // value.
            EXPECT_NEAR(c.out.volume1, exact, tol * exact);
            EXPECT_NEAR(c.out.volume0, exact, tol * exact);
            EXPECT_EQ(ElemDistortionFound.load(), 0);
        }
}

// Uses Pappus' theorem, volume = 2 pi * centroid radius * area. For the quadrilateral that is 2 pi
// * 1.3497 * 3.71, about 31.46, and for the triangle 2 pi * 1.2333 * 1.45, about 11.24.
TEST(ElemPointGeometry, AxisymmetricWeightsSumToTwoPiRbarA) {
    for (int type : {int(db_quad4), int(db_quad9), int(db_quad16), int(db_tri3),
                     int(db_tri6)}) {
        SCOPED_TRACE(type);
        settings(2, 1);
        const Mapped m = mapNodes(type);
        Call c = makeCall(type, -kw_default, m);
        c.Run();
        double sum = 0.0;
        for (int q = 0; q < c.out.P; ++q)
            sum += c.out.weight[q];
        const double exact = 2.0 * kPi * m.centroidX * m.measure;
        EXPECT_NEAR(sum, exact, 1e-11 * exact);
    }
    // A point on the axis has weight zero (tri6 points at the vertices).
    settings(2, 1);
    Call onAxis(db_tri6, {1.0, 0.0, 0.5, 0.5, 0.0, 1.0, 0.5, 0.0, 0.0, 0.5, 0.0, 0.0}, 2,
                -kw_default);
    onAxis.Run();
    EXPECT_EQ(onAxis.out.weight[1], 0.0); // vertex (0, 1)
    EXPECT_EQ(onAxis.out.weight[2], 0.0); // vertex (0, 0)
    EXPECT_GT(onAxis.out.weight[0], 0.0);
    // The hoop row stays finite at points off the axis of an element touching it.
    Call c(db_tri3, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0}, 2, -kw_intlobatto);
    c.Run(); // lobatto is not used under axisymmetry: one centroid point
    EXPECT_EQ(c.out.P, 1);
    Call q(db_quad4, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0}, 2, -kw_intgauss);
    q.Run();
    for (int p = 0; p < q.out.P; ++p) {
        EXPECT_GT(q.out.coords[p][0], 1e-9);
        // Row 5 is the zz strain, which under axisymmetry is the hoop strain u_r / r, so its entry
        // in the radial column is the shape function divided by the radius of the point. An edge
        // of this element lies on the axis, but the Gauss points are inside, so the division is
        // finite.
        for (int node = 0; node < 4; ++node)
            EXPECT_DOUBLE_EQ(q.B(p, 5, node, 0), q.shape[p * 4 + node] / q.out.coords[p][0]);
    }
}

TEST(ElemPointGeometry, ShapeFunctionsSumToOneAndInterpolateThePointCoordinates) {
    for (int type : allTypes)
        for (int kind : allKinds) {
            if (!fits(type, kind))
                continue;
            SCOPED_TRACE(testing::Message() << "type " << type << " kind " << -kind);
            const int dim = familyDim(type);
            settings(dim);
            const Mapped m = mapNodes(type);
            Call c = makeCall(type, kind, m);
            c.Run();
            const int ns = c.in.ns;
            // Runs past the integration points to the averaging points as well, since the averaged
            // rows are built from their shape data.
            for (int q = 0; q < c.out.P + c.out.E; ++q) {
                double s = 0.0;
                for (int i = 0; i < ns; ++i)
                    s += c.shape[q * ns + i];
                EXPECT_NEAR(s, 1.0, 1e-12);
                for (int a = 0; a < dim; ++a) {
                    double d = 0.0, x = 0.0;
                    for (int i = 0; i < ns; ++i) {
                        // The derivatives are summed with unit nodal values, that is, applied to a
                        // constant field, so the sum must vanish. Storage is point, then
                        // direction, then node.
                        d += c.dN1[(q * dim + a) * ns + i];
                        x += c.shape[q * ns + i] * m.X[i * dim + a];
                    }
                    EXPECT_NEAR(d, 0.0, 1e-9);
                    if (type < db_shell3) { // shell points lie off the mid-surface
                        EXPECT_NEAR(c.out.coords[q][a], x, 1e-12);
                    }
                }
            }
        }
}

// B1 applied to a linear displacement field gives its constant strain at every point, with
// or without the volumetric averaging, and a rigid translation gives zero.
TEST(ElemPointGeometry, StrainRowsReproduceLinearFieldsForEveryFamily) {
    // Row order of B: xx, xy, xz, yy, yz, zz. Each pair has its second index at least as large as
    // the first, which lets the expected value test j alone to detect an out-of-plane row.
    static const int voigt[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    const double G[3][3] = {{1.1, -0.4, 0.7}, {0.3, -0.8, 0.2}, {-0.5, 0.6, 0.9}};
    for (int type : allTypes)
        for (int kind : allKinds) {
            if (!fits(type, kind))
                continue;
            SCOPED_TRACE(testing::Message() << "type " << type << " kind " << -kind);
            const int dim = familyDim(type);
            settings(dim);
            const Mapped m = mapNodes(type);
            Call c = makeCall(type, kind, m);
            // Nearly incompressible, so the averaging rules blend the volumetric part. A constant
            // strain equals its own average, so the blend must not change the result whatever its
            // factor.
            c.in.poisson = 0.49;
            c.Run();
            const int ns = c.in.ns, mcol = ElemMatrixColumns(c.in);
            // Shells: the interpolated field only varies in the mid-surface plane, so its
            // gradient is G projected on that plane.
            double Gp[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    Gp[a][b] = G[a][b];
                    if (type >= db_shell3) {
                        Gp[a][b] = 0.0;
                        // Multiplies G by I - n n^T. For entry (0, 0), G's first row times the
                        // normal is 0.528 + 0.256 + 0.42 = 1.204, so the projected value is 1.1 -
                        // 1.204 * 0.48 = 0.52208.
                        for (int k = 0; k < 3; ++k)
                            Gp[a][b] += G[a][k] * ((k == b) - m.normal[k] * m.normal[b]);
                    }
                }
            for (int q = 0; q < c.out.P; ++q)
                for (int row = 0; row < 6; ++row) {
                    const int i = voigt[row][0], j = voigt[row][1];
                    double e = 0.0, rigid = 0.0;
                    for (int node = 0; node < ns; ++node)
                        for (int col = 0; col < dim; ++col) {
                            double u = 0.7 * (col + 1); // translation
                            for (int k = 0; k < dim; ++k)
                                u += G[col][k] * m.X[node * dim + k];
                            e += c.B(q, row, node, col) * u;
                            rigid += c.B(q, row, node, col) * 0.7 * (col + 1);
                        }
                    // Shear rows hold the engineering strain, the sum of both gradients: for a
                    // solid, row xy gives -0.4 + 0.3 = -0.1. In 2-D the rows xz, yz and zz must be
                    // zero.
                    const double want = j >= dim ? 0.0 : (i == j ? Gp[i][i] : Gp[i][j] + Gp[j][i]);
                    EXPECT_NEAR(e, want, 1e-9) << "point " << q << " row " << row;
                    EXPECT_NEAR(rigid, 0.0, 1e-9);
                }
            (void)mcol;
        }
}

TEST(ElemPointGeometry, GradientRowsHoldTheDisplacementGradient) {
    settings(3);
    const Mapped m = mapNodes(db_hexa27);
    Call c = makeCall(db_hexa27, -kw_default, m);
    c.Run();
    const int ns = c.in.ns;
    const double G[3][3] = {{1.1, -0.4, 0.7}, {0.3, -0.8, 0.2}, {-0.5, 0.6, 0.9}};
    for (int q = 0; q < c.out.P; ++q)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                double g = 0.0;
                for (int node = 0; node < ns; ++node)
                    for (int col = 0; col < 3; ++col) {
                        double u = 0.0;
                        for (int k = 0; k < 3; ++k)
                            u += G[col][k] * m.X[node * 3 + k];
                        // G1 holds nine rows per point, row 3a + b being the derivative of
                        // displacement a along direction b, followed by the node and the
                        // displacement component.
                        g += c.G1[((q * 9 + 3 * a + b) * ns + node) * 3 + col] * u;
                    }
                EXPECT_NEAR(g, G[a][b], 1e-9);
            }
    // Without the initial-stress switch the gradient rows stay zero.
    settings(3, 0, 0, 0);
    Call z = makeCall(db_hexa8, -kw_default, mapNodes(db_hexa8));
    // The nonzero fill shows that the kernel writes zeros itself; without it, rows the run never
    // touched would pass as well.
    z.G1.assign(z.G1.size(), 7.0);
    z.Run();
    for (int k = 0; k < z.out.P * 9 * 8 * 3; ++k)
        ASSERT_EQ(z.G1[k], 0.0);
}

TEST(ElemPointGeometry, AveragingOnlyForTheDefaultLinearTypes) {
    settings(3);
    const Mapped m = mapNodes(db_hexa8);
    Call gauss = makeCall(db_hexa8, -kw_intgauss, m);
    gauss.Run();
    Call bbar = makeCall(db_hexa8, -kw_intbbar, m);
    bbar.in.poisson = 0.3;
    bbar.Run();
    EXPECT_EQ(gauss.out.beta, 0.0);
    // The run uses Poisson ratio 0.3 in a static step, and the value matches ElemBlendFactor(0.3,
    // 0).
    EXPECT_DOUBLE_EQ(bbar.out.beta, 0.05);
    const int ns = 8;
    bool differs = false;
    for (int q = 0; q < 8; ++q)
        for (int node = 0; node < ns; ++node)
            for (int j = 0; j < 3; ++j) {
                // Plain rows: the point derivatives; B0 is empty without averaging.
                EXPECT_DOUBLE_EQ(gauss.B(q, 0, node, j), j == 0 ? gauss.dN1[(q * 3) * ns + node] : 0.0);
                EXPECT_EQ(gauss.B0[((q * 6 + 0) * ns + node) * 3 + j], 0.0);
                // Shear rows are not averaged.
                EXPECT_DOUBLE_EQ(bbar.B(q, 1, node, 0), gauss.B(q, 1, node, 0));
                // Averaging spreads the mean divergence over the normal rows, so the y
                // displacement enters the xx strain. One entry that differs is enough, because
                // some nodes may happen to have equal point and mean derivatives.
                differs |= std::fabs(bbar.B(q, 0, node, 1) - gauss.B(q, 0, node, 1)) > 1e-6;
                // B0 rows are the X0 counterpart (X0 == X1 here).
                EXPECT_NEAR(bbar.B0[((q * 6 + 3) * ns + node) * 3 + j], bbar.B(q, 3, node, j), 1e-12);
            }
    EXPECT_TRUE(differs);
    // Under a strain-enriched formulation no averaging is done and E is reported as 0.
    ElemLoopSettings s;
    // Fills the settings directly because the settings helper has no argument for strain
    // enrichment.
    s.dimension = 3;
    s.strainEnriched = 1;
    ElemBeginLoop(s);
    Call enr = makeCall(db_hexa8, -kw_default, m);
    enr.Run();
    EXPECT_EQ(enr.out.E, 0);
    // A zero y column in row xx means that the rows are the plain ones, although the default rule
    // would normally average for hexa8.
    for (int q = 0; q < 8; ++q)
        for (int node = 0; node < ns; ++node)
            EXPECT_DOUBLE_EQ(enr.B(q, 0, node, 1), 0.0);
}

// At ratio 0.5 both values of the second argument give 0.15. At 0.3 the argument decides between
// 0.05 and 0.1, and with argument 0 the factor at 0.47 is still 0.05, so it has not yet begun to
// rise there.
TEST(ElemPointGeometry, BlendFactor) {
    EXPECT_NEAR(ElemBlendFactor(0.5, 0), 0.15, 1e-15);
    EXPECT_NEAR(ElemBlendFactor(0.5, 1), 0.15, 1e-15);
    EXPECT_DOUBLE_EQ(ElemBlendFactor(0.3, 0), 0.05);
    EXPECT_DOUBLE_EQ(ElemBlendFactor(0.3, 1), 0.1);
    EXPECT_DOUBLE_EQ(ElemBlendFactor(0.47, 0), 0.05);
}

TEST(ElemPointGeometry, ClockwiseQuadIntegratesNormallyWithoutAMessage) {
    settings(2);
    LogCapture log;
    // Lattice order with the y axis flipped: clockwise.
    Call c(db_quad4, {0.0, 0.0, 2.0, 0.0, 0.0, -1.0, 2.0, -1.0}, 2, -kw_default);
    c.Run();
    double sum = 0.0;
    for (int q = 0; q < c.out.P; ++q) {
        EXPECT_GT(c.out.weight[q], 0.0);
        sum += c.out.weight[q];
    }
    EXPECT_NEAR(sum, 2.0, 1e-12);
    EXPECT_EQ(log.Text(), "");
    // All Jacobians share the negative sign, so the element counts as ordered the other way and
    // logs nothing, yet the flag is still raised. Code that reads the flag therefore cannot take
    // it to mean that a warning was printed.
    EXPECT_EQ(ElemDistortionFound.load(), 1);
    // The derivatives are still those of the element: u = x gives eps_xx = 1.
    for (int q = 0; q < c.out.P; ++q) {
        double e = 0.0;
        // Applies row xx to u = x. The result 1 requires the inverse of the signed Jacobian; using
        // its absolute value for the derivatives would flip the strain.
        for (int node = 0; node < 4; ++node)
            e += c.B(q, 0, node, 0) * c.X1[node * 2];
        EXPECT_NEAR(e, 1.0, 1e-12);
    }
}

TEST(ElemPointGeometry, MixedSignQuadLogsTheMinorityPoints) {
    settings(2);
    LogCapture log;
    // Re-entrant corner: three Gauss points with positive and one with negative Jacobian.
    Call c(db_quad4, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.25, 0.25}, 2, -kw_intgauss);
    c.in.element = 17;
    c.Run();
    for (int q = 0; q < 3; ++q)
        EXPECT_GT(c.out.weight[q], 1e-3);
    EXPECT_EQ(c.out.weight[3], 1e-15);
    EXPECT_EQ(log.Text(), "Warning J<=0! el=17 ip=3\n");
    EXPECT_EQ(ElemDistortionFound.load(), 1);
}

TEST(ElemPointGeometry, InvertedHexaPointLogsItsJacobian) {
    settings(3);
    LogCapture log;
    std::vector<double> X = NaturalNodes(db_hexa8);
    for (double& v : X)
        v = (v + 1) / 2; // unit cube
    Call c(db_hexa8, X, 3, -kw_intgauss);
    // The deformation pushes a corner through the element (the reference cube is sound).
    c.X1[7 * 3 + 0] = c.X1[7 * 3 + 1] = c.X1[7 * 3 + 2] = 0.2;
    c.in.element = 5;
    c.Run();
    const std::string text = log.Text();
    int bad = 0;
    for (int q = 0; q < c.out.P; ++q) {
        EXPECT_GT(c.out.weight[q], 0.0);
        const std::string tag = "Warning J<=0! el=5 ip=" + std::to_string(q) + " J=-";
        if (text.find(tag) != std::string::npos) {
            ++bad;
            EXPECT_LT(c.out.weight[q], 1e-9);
        } else {
            EXPECT_GT(c.out.weight[q], 1e-4);
        }
    }
    EXPECT_GE(bad, 1);
    EXPECT_LT(bad, 8);
    EXPECT_EQ(ElemDistortionFound.load(), 1);
}

// A solid whose reference configuration already has a vanishing or negative Jacobian at a
// point (a repeated node, nodes out of order) is refused naming the element: its tiny or
// mirrored substitute weights would give a far softer model.
TEST(ElemPointGeometry, ReferenceJacobianNotPositiveIsRefused) {
    settings(3);
    std::vector<double> cube = NaturalNodes(db_hexa8);
    for (double& v : cube)
        v = (v + 1) / 2;
    std::vector<double> pushed = cube;
    pushed[7 * 3 + 0] = pushed[7 * 3 + 1] = pushed[7 * 3 + 2] = 0.2;
    std::vector<double> mirrored = cube;
    // Negating x turns every Jacobian negative. Unlike the clockwise quadrilateral, a hexahedron
    // with one consistent wrong sign is not accepted.
    for (size_t k = 0; k < mirrored.size(); k += 3)
        mirrored[k] = -mirrored[k];
    for (const auto& X : {pushed, mirrored}) {
        LogCapture log;
        Call c(db_hexa8, X, 3, -kw_intgauss);
        c.in.element = 6;
        EXPECT_THROW(c.Run(), FailureText);
        EXPECT_NE(log.Text().find("Error! Element 6 has a negative Jacobian"), std::string::npos)
            << log.Text();
    }
}

TEST(ElemPointGeometry, DegenerateSimplicesLogTheReplacedVolume) {
    settings(3);
    {
        LogCapture log;
        // Inverted tetrahedron (nodes 1 and 2 swapped): volume -1/6 in both configurations.
        Call c(db_tetra4, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1}, 3, -kw_default);
        c.in.element = 9;
        c.Run();
        EXPECT_NEAR(c.out.weight[0], 1.0 / 6.0, 1e-15);
        EXPECT_NE(log.Text().find("Warning! Distorted element 9 volume is -0.166667/old "
                                  "0.166667/new (deformation/load rate is too fast?)\n"),
                  std::string::npos)
            << log.Text();
        EXPECT_EQ(ElemDistortionFound.load(), 1);
    }
    settings(2);
    {
        LogCapture log;
        // A triangle flattened in the current configuration takes its start-of-step area.
        Call c(db_tri3, {0, 0, 1, 0, 0, 1}, 2, -kw_default);
        // Moves the third node onto the line through the other two, so the current area is 0 while
        // the reference triangle keeps its area of 0.5, which becomes the weight.
        c.X1 = {0, 0, 1, 0, 2, 0};
        c.in.element = 4;
        c.Run();
        EXPECT_NEAR(c.out.weight[0], 0.5, 1e-15);
        EXPECT_NE(log.Text().find("Warning! Distorted element 4 volume is 0/old 0.5/new"),
                  std::string::npos)
            << log.Text();
    }
}

// The flag is cleared once per loop, not by the element calls: a later good element (on any
// thread) does not hide a distortion found earlier in the same loop.
TEST(ElemPointGeometry, DistortionFlagSurvivesLaterElementsOfTheLoop) {
    settings(2);
    LogCapture log;
    Call bad(db_quad4, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.25, 0.25}, 2, -kw_intgauss);
    bad.Run();
    ASSERT_EQ(ElemDistortionFound.load(), 1);
    // Four threads run 50 good elements each after the bad one, every thread with its own Call
    // objects. If a good element reset the flag, one of these 200 runs would clear it.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([] {
            for (int k = 0; k < 50; ++k) {
                Call good(db_quad4, {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0}, 2, -kw_default);
                good.Run();
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(ElemDistortionFound.load(), 1);
    settings(2);
    EXPECT_EQ(ElemDistortionFound.load(), 0);
}

TEST(ElemPointGeometry, PointNormalStrainsReplaceTheGradientDiagonal) {
    settings(2);
    // The default rule is needed here: without averaging B0 stays zero, and the normal strains
    // read from it would be zero too.
    Call c(db_quad4, {0.0, 0.0, 2.0, 0.0, 0.0, 1.0, 2.0, 1.0}, 2, -kw_default);
    c.Run();
    // Nodal record: u = 4 values per node, velocity at 0..1, displacement at 2..3.
    const int u = 4;
    std::vector<double> nodal(4 * u);
    for (int node = 0; node < 4; ++node) {
        const double x = c.X1[node * 2], y = c.X1[node * 2 + 1];
        nodal[node * u + 0] = 0.5 * x;       // vx: dvx/dx = 0.5
        nodal[node * u + 1] = -0.25 * y;     // vy: dvy/dy = -0.25
        nodal[node * u + 2] = 2.0 * x + y;   // ux: dux/dx = 2
        nodal[node * u + 3] = 3.0 * y;       // uy: duy/dy = 3
    }
    // Two directions by four unknowns, filled with 9 so that an entry overwritten by mistake shows
    // up.
    std::vector<double> grad(2 * u, 9.0);
    // The offsets 0 and 2 locate velocity and displacement in the nodal record. B0 is passed from
    // its start, so the strains are those of point 0; the fields are linear, so any other point
    // would give the same values.
    ElemPointNormalStrains(nodal.data(), grad.data(), c.B0.data(), 4, u, 0, 2, 2);
    EXPECT_NEAR(grad[0 * u + 0], 0.5, 1e-12);
    EXPECT_NEAR(grad[1 * u + 1], -0.25, 1e-12);
    EXPECT_NEAR(grad[0 * u + 2], 2.0, 1e-12);
    EXPECT_NEAR(grad[1 * u + 3], 3.0, 1e-12);
    EXPECT_EQ(grad[0 * u + 1], 9.0); // off-diagonal entries untouched
}

TEST(ElemPointGeometry, SimplexHelpers) {
    const double p0[2] = {0, 0}, p1[2] = {3, 0}, p2[2] = {0, 4};
    double area = 0.0, normals[3][3], lengths[3];
    // Edge k runs from corner k to the next one, so the 3-4-5 triangle gives the lengths 3, 5, 4.
    // The normals are unit vectors pointing outward: (0, -1) below, (0.8, 0.6) on the slanted edge
    // and (-1, 0) on the left.
    ElemTriangleGeometry(p0, p1, p2, 2, &area, normals, lengths);
    EXPECT_DOUBLE_EQ(area, 6.0);
    EXPECT_DOUBLE_EQ(lengths[0], 3.0);
    EXPECT_DOUBLE_EQ(lengths[1], 5.0);
    EXPECT_DOUBLE_EQ(lengths[2], 4.0);
    EXPECT_NEAR(normals[0][1], -1.0, 1e-15);
    EXPECT_NEAR(normals[1][0], 0.8, 1e-15);
    EXPECT_NEAR(normals[1][1], 0.6, 1e-15);
    EXPECT_NEAR(normals[2][0], -1.0, 1e-15);
    const double c0[3] = {0, 0, 0}, c1[3] = {2, 0, 0}, c2[3] = {0, 3, 0}, c3[3] = {0, 0, 4};
    const double* corners[4] = {c0, c1, c2, c3};
    double volume = 0.0, fn[4][3], fa[4];
    // Face k lies opposite corner k. Face 3 is the base z = 0 with area 2 * 3 / 2 = 3, and face 1
    // lies in x = 0 with area 3 * 4 / 2 = 6; both normals point out of the body.
    ElemTetraGeometry(corners, &volume, fn, fa);
    EXPECT_DOUBLE_EQ(volume, 4.0);
    EXPECT_NEAR(fn[3][2], -1.0, 1e-15);
    EXPECT_DOUBLE_EQ(fa[3], 3.0);
    EXPECT_NEAR(fn[1][0], -1.0, 1e-15);
    EXPECT_DOUBLE_EQ(fa[1], 6.0);
}

TEST(ElemPointGeometry, IntegrationKindComesFromTheMaterial) {
    MdbReset();
    const int gauss[1] = {kw_intgauss};
    MdbSetInts(db_prop_integration_type, 1, gauss, 1);
    settings(3);
    const Mapped m = mapNodes(db_hexa8);
    // Kind 0 defers to the integration record of the material set in the call. E then reveals the
    // rule: plain Gauss has no averaging point, the default rule has one.
    Call withRecord = makeCall(db_hexa8, 0, m);
    withRecord.in.material = 1;
    withRecord.Run();
    EXPECT_EQ(withRecord.out.E, 0);
    Call without = makeCall(db_hexa8, 0, m);
    without.in.material = 2; // no record: the default rule with its averaging point
    without.Run();
    EXPECT_EQ(without.out.E, 1);
    // Removes the stored record so that later tests do not find an integration type for material
    // 1.
    MdbFreeAll();
}

TEST(ElemPointGeometry, SettingsFromTheModel) {
    ModelDimension = 2;
    MdbReset();
    FieldContinuum = 1;
    StrainEnriched = 0;
    // The first argument comes back as dynamicStep and the second as initialStress; the dimension
    // is read from the global ModelDimension.
    ElemLoopSettings s = ElemSettingsFromModel(1, 0);
    EXPECT_EQ(s.dimension, 2);
    EXPECT_EQ(s.axisymmetric, 0);
    EXPECT_EQ(s.velocityUnknowns, 1);
    EXPECT_EQ(s.dynamicStep, 1);
    EXPECT_EQ(s.initialStress, 0);
    const int on[1] = {kw_on};
    MdbSetInts(db_opt_axisymmetric, 0, on, 1);
    EXPECT_EQ(ElemSettingsFromModel(0, 1).axisymmetric, 1);
    // The model globals outlive the test, so they are reset by hand once the checks are done.
    FieldContinuum = 0;
    MdbFreeAll();
    ModelDimension = -1;
}

TEST(ElemPointGeometry, Tetra10FourPointRuleFollowsTheCorners) {
    settings(3);
    Call c = makeCall(db_tetra10, -kw_default, mapNodes(db_tetra10));
    c.Run();
    // Positions of the four vertices among the ten nodes. Only these are compared, because the
    // midside functions are larger at such points: in the usual four-point rule the nearest vertex
    // function is about 0.1 and an adjacent midside function about 0.32.
    const int corner[4] = {0, 2, 5, 9};
    for (int q = 0; q < 4; ++q) {
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (c.shape[q * 10 + corner[k]] > c.shape[q * 10 + corner[best]])
                best = k;
        EXPECT_EQ(best, q);
    }
}

TEST(ElemPointGeometry, ShellJacobianTermAddsTheDirectorTerms) {
    // Two nodes with directors (0,0,1) and (0,1,0), thickness 2, zeta 0.5.
    const double V[6] = {0, 0, 1, 0, 1, 0};
    const double dN[4] = {-0.5, 0.5, 0.25, -0.25}; // d/dxi then d/deta, ns = 2
    const double N[2] = {0.75, 0.25};
    double J[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    // The in-plane rows are scaled by zeta * thickness / 2 = 0.5 * 2 / 2 = 0.5, and the zeta row
    // by thickness / 2 = 1. The terms are added to J, which is why J[1][1] keeps its starting 1.
    // Neither director has an x component, so the first column must not change.
    ElemShellJacobianTerm(2, 2, J, V, dN, N, 0.5, 2.0);
    // row xi += 0.5 * (-0.5 V0 + 0.5 V1); row eta += 0.5 * (0.25 V0 - 0.25 V1);
    // row zeta += 0.75 V0 + 0.25 V1.
    EXPECT_DOUBLE_EQ(J[0][1], 0.25);
    EXPECT_DOUBLE_EQ(J[0][2], -0.25);
    EXPECT_DOUBLE_EQ(J[1][1], 1.0 - 0.125);
    EXPECT_DOUBLE_EQ(J[1][2], 0.125);
    EXPECT_DOUBLE_EQ(J[2][1], 0.25);
    EXPECT_DOUBLE_EQ(J[2][2], 0.75);
    EXPECT_DOUBLE_EQ(J[0][0], 1.0);
}

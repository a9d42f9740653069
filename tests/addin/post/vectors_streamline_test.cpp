// The streamline tracer on meshes and fields built in code: fields whose streamlines are
// known in closed form (plane shear and channel flows: straight lines y = const; a uniform
// flux: straight lines; a rigid rotation: circles), the hexahedron split, and degenerate
// meshes that must neither hang nor crash.
#include "addin/post/streamline.h"

#include "core/mdb_keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace {

using Field = std::function<std::array<double, 3>(double x, double y, double z)>;

// A structured mesh with its nodes' positions and vectors; node 0 is unused.
struct Grid {
    std::vector<float> positions, vectors;
    StreamlineInput input;
    void SetField(const Field& field) {
        vectors.assign(positions.size() / 3 * 4, 0.0f);
        for (size_t n = 1; n < positions.size() / 3; ++n) {
            const auto v = field(positions[3 * n], positions[3 * n + 1], positions[3 * n + 2]);
            for (int k = 0; k < 3; ++k)
                vectors[4 * n + size_t(k)] = float(v[size_t(k)]);
            vectors[4 * n + 3] = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        }
        input.vectors = vectors.data();
    }
};

// nx x ny quad4 elements over [0, L] x [0, H]; node (i, j) = 1 + i + (nx + 1) j, element nodes
// in grid order.
Grid Channel(int nx, int ny, double L, double H) {
    Grid g;
    const int nodes = (nx + 1) * (ny + 1) + 1;
    g.positions.assign(3 * size_t(nodes), 0.0f);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const int n = 1 + i + (nx + 1) * j;
            g.positions[3 * size_t(n)] = float(L * i / nx);
            g.positions[3 * size_t(n) + 1] = float(H * j / ny);
        }
    g.input.dimension = 2;
    g.input.nodeCount = nodes;
    g.input.positions = g.positions.data();
    g.input.modelSize = float(std::max(L, H));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int n = 1 + i + (nx + 1) * j;
            g.input.elements.push_back({db_quad4, {n, n + 1, n + nx + 1, n + nx + 2}, true});
        }
    return g;
}

// nx x ny x nz hexa8 elements over [0, a] x [0, b] x [0, c].
Grid Block(int nx, int ny, int nz, double a, double b, double c) {
    Grid g;
    auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1) + 1;
    g.positions.assign(3 * size_t(nodes), 0.0f);
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                float* p = &g.positions[3 * size_t(node(i, j, k))];
                p[0] = float(a * i / nx);
                p[1] = float(b * j / ny);
                p[2] = float(c * k / nz);
            }
    g.input.dimension = 3;
    g.input.nodeCount = nodes;
    g.input.positions = g.positions.data();
    g.input.modelSize = float(std::max({a, b, c}));
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                std::vector<int> n;
                for (int dk = 0; dk <= 1; ++dk)
                    for (int dj = 0; dj <= 1; ++dj)
                        for (int di = 0; di <= 1; ++di)
                            n.push_back(node(i + di, j + dj, k + dk));
                g.input.elements.push_back({db_hexa8, n, true});
            }
    return g;
}

std::vector<StreamlineLine> Trace(const StreamlineInput& input, StreamlineTracer** keep = nullptr) {
    static std::unique_ptr<StreamlineTracer> tracer;
    tracer = MakeStreamlineTracer(input);
    EXPECT_TRUE(tracer->BuildCells());
    tracer->Prepare();
    tracer->TraceAll();
    if (keep)
        *keep = tracer.get();
    return tracer->Lines();
}

double Volume(const std::array<int, 4>& t, const std::map<int, std::array<double, 3>>& at) {
    const auto& a = at.at(t[0]);
    const auto& b = at.at(t[1]);
    const auto& c = at.at(t[2]);
    const auto& d = at.at(t[3]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
            u[2] * (v[0] * w[1] - v[1] * w[0])) /
           6;
}

// The triangles of the tetrahedra that lie in the plane x = `x` (sorted node triples).
std::set<std::array<int, 3>> FacesAtX(const std::vector<std::array<int, 4>>& tets,
                                      const std::map<int, std::array<double, 3>>& at, double x) {
    std::set<std::array<int, 3>> faces;
    for (const auto& t : tets)
        for (int skip = 0; skip < 4; ++skip) {
            std::array<int, 3> f{};
            int n = 0;
            for (int i = 0; i < 4; ++i)
                if (i != skip)
                    f[size_t(n++)] = t[size_t(i)];
            if (std::all_of(f.begin(), f.end(), [&](int v) { return at.at(v)[0] == x; })) {
                std::sort(f.begin(), f.end());
                faces.insert(f);
            }
        }
    return faces;
}

} // namespace

// Every numbering of a unit cube's corners splits it into tetrahedra of positive size that
// fill it exactly (sum of volumes 1, none degenerate, no node named twice).
TEST(SplitHexahedron, FillsTheCubeForAnyNumbering) {
    std::mt19937 random(7);
    std::vector<int> numbers = {3, 17, 5, 40, 11, 2, 29, 8};
    for (int trial = 0; trial < 300; ++trial) {
        std::shuffle(numbers.begin(), numbers.end(), random);
        std::map<int, std::array<double, 3>> at;
        for (int v = 0; v < 8; ++v)
            at[numbers[size_t(v)]] = {double(v & 1), double((v >> 1) & 1), double((v >> 2) & 1)};
        std::vector<std::array<int, 4>> tets;
        SplitHexahedron(numbers.data(), &tets);
        ASSERT_TRUE(tets.size() == 5 || tets.size() == 6);
        double total = 0;
        for (const auto& t : tets) {
            std::set<int> distinct(t.begin(), t.end());
            EXPECT_EQ(distinct.size(), 4u);
            const double v = std::fabs(Volume(t, at));
            EXPECT_GT(v, 1e-9);
            total += v;
        }
        EXPECT_NEAR(total, 1.0, 1e-12) << "trial " << trial;
    }
}

// Two hexahedra sharing the face x = 1 cut it along the same diagonal, whatever the numbering
// of their other corners.
TEST(SplitHexahedron, NeighboursCutTheirSharedFaceAlike) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<int> ids(12);
        for (int i = 0; i < 12; ++i)
            ids[size_t(i)] = i + 1;
        std::shuffle(ids.begin(), ids.end(), random);
        // Grid (i, j, k), i = 0..2, j, k = 0..1.
        auto id = [&](int i, int j, int k) { return ids[size_t(i + 3 * (j + 2 * k))]; };
        std::map<int, std::array<double, 3>> at;
        for (int k = 0; k <= 1; ++k)
            for (int j = 0; j <= 1; ++j)
                for (int i = 0; i <= 2; ++i)
                    at[id(i, j, k)] = {double(i), double(j), double(k)};
        std::vector<std::array<int, 4>> left, right;
        int a[8], b[8];
        for (int v = 0; v < 8; ++v) {
            a[v] = id(v & 1, (v >> 1) & 1, (v >> 2) & 1);
            b[v] = id(1 + (v & 1), (v >> 1) & 1, (v >> 2) & 1);
        }
        SplitHexahedron(a, &left);
        SplitHexahedron(b, &right);
        const auto l = FacesAtX(left, at, 1.0), r = FacesAtX(right, at, 1.0);
        EXPECT_EQ(l.size(), 2u);
        EXPECT_EQ(l, r) << "trial " << trial;
    }
}

// A hexahedron whose top face collapsed to an edge (a wedge) keeps only its non-degenerate
// tetrahedra; they fill the wedge (volume 1/2).
TEST(StreamlineCells, MergedHexaNodesLoseOnlyTheCollapsedPieces) {
    Grid g = Block(1, 1, 1, 1, 1, 1);
    // Corners 6 and 7 onto 4 and 5: the top face y = 1, z = 1 joins y = 0, z = 1.
    std::vector<int>& n = g.input.elements[0].nodes;
    n[6] = n[4];
    n[7] = n[5];
    g.positions[3 * size_t(n[4]) + 1] = 0;
    auto tracer = MakeStreamlineTracer(g.input);
    ASSERT_TRUE(tracer->BuildCells());
    std::map<int, std::array<double, 3>> at;
    for (int v = 1; v < g.input.nodeCount; ++v)
        at[v] = {g.positions[3 * size_t(v)], g.positions[3 * size_t(v) + 1],
                 g.positions[3 * size_t(v) + 2]};
    double total = 0;
    for (int c = 1; c <= tracer->CellCount(); ++c) {
        const auto& t = tracer->Cell(c);
        EXPECT_EQ(std::set<int>(t.begin(), t.end()).size(), 4u);
        total += std::fabs(Volume(t, at));
    }
    EXPECT_NEAR(total, 0.5, 1e-6);
}

// Plane shear (u = U y / H) and channel flow (u = 4 U y (H - y) / H^2) between walls y = 0 and
// y = H over a length L = 4, quad4 cut in two triangles: every line keeps its y within 1e-5 H,
// runs from the inlet x = 0 to the outlet x = L, and neighbouring lines lie at least 6 % of the
// model size apart (spacing factor 3); no line starts at a still wall.
TEST(StreamlineTracer2D, ChannelFlowLinesAreStraightEvenlySpacedAndSpanTheChannel) {
    const double L = 4, H = 1, U = 2;
    // Seeds fall in order of speed; a node row nearer than the separation 0.06 L = 0.24 to a
    // traced line is skipped, so on rows H/4, H/8 or H/16 apart the lines lie at these heights.
    struct Flow {
        const char* name;
        Field field;
        std::vector<double> heights;
    };
    const std::vector<Flow> flows = {
        {"couette",
         [&](double, double y, double) { return std::array<double, 3>{U * y / H, 0, 0}; },
         {0.25, 0.5, 0.75, 1.0}},
        {"poiseuille",
         [&](double, double y, double) {
             return std::array<double, 3>{4 * U * y * (H - y) / (H * H), 0, 0};
         },
         {0.25, 0.5, 0.75}}};
    for (const Flow& flow : flows) {
        for (int ny : {4, 8, 16}) {
            Grid g = Channel(2 * ny, ny, L, H);
            g.SetField(flow.field);
            g.input.settings.spacingFactor = 3.0;
            const auto lines = Trace(g.input);
            ASSERT_FALSE(lines.empty()) << flow.name;
            std::vector<double> ys;
            for (const auto& line : lines) {
                ASSERT_GE(line.points.size(), 2u);
                double lo = 1e30, hi = -1e30;
                for (const auto& p : line.points) {
                    lo = std::min(lo, double(p[1]));
                    hi = std::max(hi, double(p[1]));
                }
                EXPECT_LE(hi - lo, 1e-5 * H) << flow.name << " ny " << ny;
                // The forward end (the outlet) comes first.
                EXPECT_NEAR(line.points.front()[0], L, 1e-5 * L) << flow.name;
                EXPECT_NEAR(line.points.back()[0], 0.0, 1e-5 * L) << flow.name;
                EXPECT_GT(lo, 1e-6) << "a line at the still wall";
                ys.push_back(lo);
            }
            std::sort(ys.begin(), ys.end());
            for (size_t i = 1; i < ys.size(); ++i)
                EXPECT_GE(ys[i] - ys[i - 1], 0.06 * L - 1e-6) << flow.name << " ny " << ny;
            ASSERT_EQ(ys.size(), flow.heights.size()) << flow.name << " ny " << ny;
            for (size_t i = 0; i < ys.size(); ++i)
                EXPECT_NEAR(ys[i], flow.heights[i] * H, 1e-5 * H) << flow.name << " ny " << ny;
        }
    }
}

// A uniform heat flux along -x through a bar 8 x 4 x 4 of hexa8: straight lines along -x (y
// and z within 1e-5 of the size), spanning the bar from x = 8 to x = 0, all in band 11 (equal
// colour values).
TEST(StreamlineTracer3D, UniformFluxGivesStraightLinesInTheTopBand) {
    Grid g = Block(8, 4, 4, 8, 4, 4);
    g.SetField([](double, double, double) { return std::array<double, 3>{-3, 0, 0}; });
    g.input.settings.spacingFactor = 3.0;
    StreamlineTracer* tracer = nullptr;
    const auto lines = Trace(g.input, &tracer);
    ASSERT_FALSE(lines.empty());
    float minimum = 0, maximum = 0;
    tracer->ColourRange(&minimum, &maximum);
    for (const auto& line : lines) {
        ASSERT_GE(line.points.size(), 2u);
        const auto& first = line.points.front();
        for (const auto& p : line.points) {
            EXPECT_NEAR(p[1], first[1], 1e-5 * 8);
            EXPECT_NEAR(p[2], first[2], 1e-5 * 8);
        }
        // The forward end comes first: the flux runs towards x = 0.
        EXPECT_NEAR(line.points.front()[0], 0.0, 1e-5 * 8);
        EXPECT_NEAR(line.points.back()[0], 8.0, 1e-5 * 8);
        EXPECT_EQ(StreamlineTracer::Band(line.colourValue, minimum, maximum), 11);
    }
}

// A rigid rotation v = (-y, x, 0) about the centre of a square: the lines are closed loops
// that stay on their circles (within the interpolation error of the cells) and end.
TEST(StreamlineTracer2D, RotationGivesClosedCircles) {
    Grid g = Channel(20, 20, 2, 2);
    for (size_t n = 1; n < g.positions.size() / 3; ++n) {
        g.positions[3 * n] -= 1;
        g.positions[3 * n + 1] -= 1;
    }
    g.SetField([](double x, double y, double) { return std::array<double, 3>{-y, x, 0}; });
    g.input.settings.spacingFactor = 3.0;
    const auto lines = Trace(g.input);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        const auto& f = line.points.front();
        const double r0 = std::hypot(f[0], f[1]);
        double turned = 0;
        for (size_t i = 1; i < line.points.size(); ++i) {
            const auto& p = line.points[i];
            const auto& q = line.points[i - 1];
            EXPECT_NEAR(std::hypot(p[0], p[1]), r0, 0.06) << "r0 " << r0;
            double a = std::atan2(p[1], p[0]) - std::atan2(q[1], q[0]);
            a = std::remainder(a, 2 * M_PI);
            turned += a;
        }
        if (r0 > 0.3 && r0 < 0.9) {
            EXPECT_GT(std::fabs(turned), 1.8 * M_PI) << "an inner circle closes, r0 " << r0;
        }
    }
}

// The rotation in 3-D (a block 2 x 2 x 0.5, v = (-y, x, 0)): every line stays in its plane
// z = const, on its circle, and the circles inside the block close (a full turn).
TEST(StreamlineTracer3D, RotationInABlockGivesClosedCirclesInPlanes) {
    Grid g = Block(16, 16, 4, 2, 2, 0.5);
    for (size_t n = 1; n < g.positions.size() / 3; ++n) {
        g.positions[3 * n] -= 1;
        g.positions[3 * n + 1] -= 1;
    }
    g.SetField([](double x, double y, double) { return std::array<double, 3>{-y, x, 0}; });
    g.input.settings.spacingFactor = 3.0;
    const auto lines = Trace(g.input);
    int closed = 0;
    for (const auto& line : lines) {
        const auto& f = line.points.front();
        const double r0 = std::hypot(f[0], f[1]);
        double turned = 0;
        for (size_t i = 1; i < line.points.size(); ++i) {
            const auto& p = line.points[i];
            const auto& q = line.points[i - 1];
            EXPECT_NEAR(p[2], f[2], 1e-5);
            EXPECT_NEAR(std::hypot(p[0], p[1]), r0, 0.03) << "r0 " << r0;
            turned += std::remainder(std::atan2(p[1], p[0]) - std::atan2(q[1], q[0]), 2 * M_PI);
        }
        if (r0 > 0.15 && r0 < 0.9) {
            EXPECT_GT(std::fabs(turned), 1.9 * M_PI) << "r0 " << r0 << " z " << f[2];
            ++closed;
        }
    }
    EXPECT_GE(closed, 5 * 5); // five planes, five circles each at least
}

// Meshes and fields the tracer must survive: each run ends, and lines have finite points.
TEST(StreamlineTracer, DegenerateInputsNeitherHangNorCrash) {
    struct Case {
        const char* name;
        std::function<Grid()> make;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"single quad", [] {
             Grid g = Channel(1, 1, 1, 1);
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 0.3, 0}; });
             return g;
         }},
        {"single hexa", [] {
             Grid g = Block(1, 1, 1, 1, 1, 1);
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 0.3, 0.2}; });
             return g;
         }},
        {"zero-area triangles (all nodes on a line)", [] {
             Grid g = Channel(3, 2, 3, 1);
             for (size_t n = 1; n < g.positions.size() / 3; ++n)
                 g.positions[3 * n + 1] = 0;
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 1, 0}; });
             return g;
         }},
        {"all hexa nodes merged into one", [] {
             Grid g = Block(2, 1, 1, 2, 1, 1);
             for (auto& e : g.input.elements)
                 std::fill(e.nodes.begin() + 1, e.nodes.end(), e.nodes[0]);
             g.input.elements.push_back(Block(1, 1, 1, 1, 1, 1).input.elements[0]);
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 0, 0}; });
             return g;
         }},
        {"coincident nodes", [] {
             Grid g = Block(2, 2, 2, 1, 1, 1);
             for (size_t n = 1; n < g.positions.size() / 3; ++n)
                 g.positions[3 * n + 2] = 0;
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 1, 1}; });
             return g;
         }},
        {"zero field", [] {
             Grid g = Block(2, 2, 2, 1, 1, 1);
             g.SetField([](double, double, double) { return std::array<double, 3>{0, 0, 0}; });
             return g;
         }},
        {"vortex with zero spacing and divisor", [] {
             Grid g = Channel(6, 6, 1, 1);
             g.SetField([](double x, double y, double) {
                 return std::array<double, 3>{-(y - 0.5), x - 0.5, 0};
             });
             g.input.settings.spacingFactor = 0;
             g.input.settings.vmaxDivisor = 1e30;
             g.input.modelSize = 0;
             return g;
         }},
        {"node numbers outside the table", [] {
             Grid g = Channel(2, 1, 2, 1);
             g.input.elements[0].nodes[2] = 1000;
             g.input.elements[1].nodes[0] = -4;
             g.SetField([](double, double, double) { return std::array<double, 3>{1, 0, 0}; });
             return g;
         }},
    };
    for (const Case& c : cases) {
        Grid g = c.make();
        auto tracer = MakeStreamlineTracer(g.input);
        if (!tracer->BuildCells())
            continue;
        tracer->Prepare();
        tracer->TraceAll();
        for (const auto& line : tracer->Lines())
            for (const auto& p : line.points)
                for (float v : p)
                    EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
    // Not-a-number vectors and positions are no seeds and never reach a line.
    Grid g = Channel(4, 4, 1, 1);
    g.SetField([](double, double y, double) { return std::array<double, 3>{y, 0, 0}; });
    g.vectors[4 * 7 + 0] = nan;
    g.vectors[4 * 7 + 3] = nan;
    g.positions[3 * 3] = nan;
    auto tracer = MakeStreamlineTracer(g.input);
    ASSERT_TRUE(tracer->BuildCells());
    tracer->Prepare();
    tracer->TraceAll();
    float lo = 0, hi = 0;
    tracer->ColourRange(&lo, &hi);
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
    for (const auto& line : tracer->Lines())
        EXPECT_TRUE(std::isfinite(line.colourValue));
}

// Without fluid elements (and non-fluid elements excluded) nothing is traced, with the planar
// or spatial message; including non-fluid elements builds the cells.
TEST(StreamlineCells, NoFluidElementGivesTheAbortMessage) {
    Grid solid = Block(2, 1, 1, 2, 1, 1);
    for (auto& e : solid.input.elements)
        e.fluid = false;
    auto tracer = MakeStreamlineTracer(solid.input);
    EXPECT_FALSE(tracer->BuildCells());
    EXPECT_STREQ(tracer->AbortMessage(), "Aborted: no 3d fluid elements");
    solid.input.settings.includeNonFluid = 1;
    EXPECT_TRUE(MakeStreamlineTracer(solid.input)->BuildCells());
    Grid plane = Channel(2, 1, 2, 1);
    for (auto& e : plane.input.elements)
        e.fluid = false;
    tracer = MakeStreamlineTracer(plane.input);
    EXPECT_FALSE(tracer->BuildCells());
    EXPECT_STREQ(tracer->AbortMessage(), "Aborted: no 2d fluid elements");
}

// Colour bands: [min, max] in eleven widths, clamped to 0..11.
TEST(StreamlineTracer, BandsOfColourValues) {
    struct Row {
        float value, minimum, maximum;
        int band;
    };
    const Row rows[] = {{0, 0, 11, 0},   {0.99f, 0, 11, 0}, {1, 0, 11, 1},  {5.5f, 0, 11, 5},
                        {11, 0, 11, 11}, {12, 0, 11, 11},   {-3, 0, 11, 0}, {7, 6, 7, 11}};
    for (const Row& r : rows)
        EXPECT_EQ(StreamlineTracer::Band(r.value, r.minimum, r.maximum), r.band) << r.value;
}

// Picked seeds: magnitude-0 picks are skipped, every other pick is traced without a distance
// test; with the full-range flag the colour range is that of all nodes (node 0 excluded).
TEST(StreamlineTracer, PickedSeedsAndFullRange) {
    Grid g = Channel(8, 4, 4, 1);
    g.SetField([](double, double y, double) { return std::array<double, 3>{1 + y, 0, 0}; });
    g.input.settings.seedMode = 1;
    g.input.picksCollected = true;
    // Two neighbouring nodes of one row (both traced, though on the same line) and node 0.
    g.input.pickedNodes = {1 + 3 + 9 * 2, 1 + 4 + 9 * 2, 0};
    g.input.settings.fullRange = 1;
    StreamlineTracer* tracer = nullptr;
    const auto lines = Trace(g.input, &tracer);
    EXPECT_EQ(lines.size(), 2u);
    float lo = 0, hi = 0;
    tracer->ColourRange(&lo, &hi);
    EXPECT_FLOAT_EQ(lo, 1.0f);
    EXPECT_FLOAT_EQ(hi, 2.0f);
}

// The view-factor routine through its file protocol: bulk data written as the solver writes
// it, result rows read back, compared with closed-form view factors.
#include "viewfactor/vf_model.h"
#include "viewfactor/viewfactor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Closed forms (the standard configuration factors of two rectangles).
// Coaxial parallel rectangles a x b at distance c.
double ParallelRectangles(double a, double b, double c) {
    const double X = a / c, Y = b / c;
    const double x1 = 1 + X * X, y1 = 1 + Y * Y;
    return 2.0 / (kPi * X * Y) *
           (0.5 * std::log(x1 * y1 / (1 + X * X + Y * Y)) +
            X * std::sqrt(y1) * std::atan(X / std::sqrt(y1)) +
            Y * std::sqrt(x1) * std::atan(Y / std::sqrt(x1)) - X * std::atan(X) -
            Y * std::atan(Y));
}
// Perpendicular rectangles with a common edge of length l, widths w (from) and h (to).
double PerpendicularRectangles(double l, double w, double h) {
    const double H = h / l, W = w / l;
    const double a = (1 + W * W) * (1 + H * H) / (1 + W * W + H * H);
    const double b = W * W * (1 + W * W + H * H) / ((1 + W * W) * (W * W + H * H));
    const double c = H * H * (1 + H * H + W * W) / ((1 + H * H) * (W * W + H * H));
    return 1.0 / (kPi * W) *
           (W * std::atan(1 / W) + H * std::atan(1 / H) -
            std::sqrt(H * H + W * W) * std::atan(1 / std::sqrt(H * H + W * W)) +
            0.25 * std::log(a * std::pow(b, W * W) * std::pow(c, H * H)));
}

// The text of a real as the solver writes it in the bulk data (14 characters, "%e").
std::string Real(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%-14e", x);
    return text;
}

// Bulk data built the way the solver writes it.
struct Bulk {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> facets; // corners (point numbers), then the flag
    std::string views = "";
    int d = 3, e = 3;

    int Point(double x, double y, double z) {
        points.push_back({x, y, z});
        return static_cast<int>(points.size()) - 1;
    }
    // A square (or rectangle) of two triangles with corners p0, p0+u, p0+v, p0+u+v whose
    // normal is u x v.
    void Quad(std::array<double, 3> p, std::array<double, 3> u, std::array<double, 3> v,
              int flag = 1, bool asArea4 = false) {
        const int a = Point(p[0], p[1], p[2]);
        const int b = Point(p[0] + u[0], p[1] + u[1], p[2] + u[2]);
        const int c = Point(p[0] + v[0], p[1] + v[1], p[2] + v[2]);
        const int d4 = Point(p[0] + u[0] + v[0], p[1] + u[1] + v[1], p[2] + u[2] + v[2]);
        if (asArea4) {
            facets.push_back({a, b, c, d4, flag});
        } else {
            facets.push_back({a, b, c, flag});
            facets.push_back({d4, c, b, flag});
        }
    }
    std::string Text() const {
        std::string s = "title View factor calculation data\ncase=      1000\nbegin bulk\n";
        char line[256];
        for (size_t i = 0; i < points.size(); ++i) {
            std::snprintf(line, sizeof line, "grid    %8d        %16s%16s%16s\n",
                          static_cast<int>(i), Real(points[i][0]).c_str(),
                          Real(points[i][1]).c_str(), Real(points[i][2]).c_str());
            s += line;
        }
        for (size_t k = 0; k < facets.size(); ++k) {
            const std::vector<int>& f = facets[k];
            if (f.size() == 5)
                std::snprintf(line, sizeof line, "chbdy   %8d        area4   %8d%8d%8d%8d%8d\n",
                              static_cast<int>(k + 1), f[0], f[1], f[2], f[3], f[4]);
            else
                std::snprintf(line, sizeof line, "chbdy   %8d        area3   %8d%8d%8d        %8d\n",
                              static_cast<int>(k + 1), f[0], f[1], f[2], f[3]);
            s += line;
        }
        if (views.empty()) {
            for (int flag = 1; flag <= 3; ++flag) {
                std::snprintf(line, sizeof line, "$view   %8d%8d%8d%8d%8d\n", flag,
                              flag != 2 ? 1 : 0, flag != 1 ? 1 : 0, d, e);
                s += line;
            }
        } else {
            s += views;
        }
        return s + "enddata\nendcase\n";
    }
};

// Runs the routine on bulk text in a fresh folder; G receives the full symmetric matrix.
struct VfRun {
    int result = 0;
    std::vector<std::vector<double>> G;
    std::string report, summary;
    bool rowsWellFormed = true;

    explicit VfRun(const std::string& bulk, int threads = 0) {
        const fs::path dir = fs::temp_directory_path() /
                             ("qx_vf_" + std::to_string(getpid()) + "_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "g.tvf") << bulk;
        viewfactor_set_threads(threads);
        result = viewfactor((dir / "g.tvf").c_str(), (dir / "g.to").c_str(),
                            (dir / "g.tf").c_str(), (dir / "g.tro").c_str());
        viewfactor_set_threads(0);
        report = Read(dir / "g.tro");
        summary = Read(dir / "g.to");
        if (result >= 1)
            ReadRows(dir / "g.tf");
        fs::remove_all(dir);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Rows of n facets take 4 n + 4 n (n + 1) / 2 bytes: n follows from the file size.
    void ReadRows(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        size_t n = 1;
        while (4 * n + 2 * n * (n + 1) < bytes.size())
            ++n;
        if (4 * n + 2 * n * (n + 1) != bytes.size()) {
            rowsWellFormed = false;
            return;
        }
        G.assign(n, std::vector<double>(n, 0.0));
        size_t at = 0;
        for (size_t j = 0; j < n; ++j) {
            int32_t number;
            std::memcpy(&number, bytes.data() + at, 4);
            at += 4;
            rowsWellFormed = rowsWellFormed && number == static_cast<int32_t>(j + 1);
            for (size_t k = j; k < n; ++k, at += 4) {
                float v;
                std::memcpy(&v, bytes.data() + at, 4);
                G[j][k] = G[k][j] = v;
            }
        }
    }
    // Exchange between facet sets a and b (facet numbers from 0), summed.
    double Exchange(const std::vector<int>& a, const std::vector<int>& b) const {
        double s = 0;
        for (int i : a)
            for (int k : b)
                s += G[static_cast<size_t>(i)][static_cast<size_t>(k)];
        return s;
    }
};

} // namespace

// Two unit squares of two triangles each, within 0.5% of the closed form at every level of
// integration: coaxial and parallel at distance 1, facing each other (F = 0.19982), and
// perpendicular with a common edge (F = 0.20004).
TEST(ViewFactor, UnitSquaresMatchTheClosedForms) {
    using P = std::array<double, 3>;
    const struct {
        const char* what;
        P second, u, v; // the second square; the first is the floor z = 0 (normal +z)
        double exact, quoted;
    } cases[] = {{"parallel", {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, ParallelRectangles(1, 1, 1), 0.19982},
                 {"perpendicular", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, PerpendicularRectangles(1, 1, 1),
                  0.20004}};
    for (const auto& c : cases) {
        ASSERT_NEAR(c.exact, c.quoted, 1e-5) << c.what;
        for (int level = 1; level <= 5; ++level) {
            Bulk bulk;
            bulk.d = level;
            bulk.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
            bulk.Quad(c.second, c.u, c.v);
            VfRun run(bulk.Text());
            ASSERT_EQ(run.result, 1) << run.report;
            ASSERT_TRUE(run.rowsWellFormed);
            ASSERT_EQ(run.G.size(), 4u);
            EXPECT_NEAR(run.Exchange({0, 1}, {2, 3}), c.exact, 0.005 * c.exact)
                << c.what << ", level " << level;
        }
    }
}

// Unequal rectangles both ways: reciprocity makes G symmetric, and each direction matches
// its own closed form (A1 F12 = A2 F21).
TEST(ViewFactor, PerpendicularRectanglesObeyReciprocity) {
    Bulk bulk;
    bulk.Quad({0, 0, 0}, {2, 0, 0}, {0, 1, 0});   // 2 x 1 floor (common edge length 2)
    bulk.Quad({0, 0, 0}, {0, 0, 3}, {2, 0, 0});   // 2 x 3 wall
    VfRun run(bulk.Text());
    ASSERT_EQ(run.result, 1) << run.report;
    const double g = run.Exchange({0, 1}, {2, 3});
    EXPECT_NEAR(g / 2.0, PerpendicularRectangles(2, 1, 3), 0.005 * PerpendicularRectangles(2, 1, 3));
    EXPECT_NEAR(g / 6.0, PerpendicularRectangles(2, 3, 1), 0.005 * PerpendicularRectangles(2, 3, 1));
}

// A closed unit cube of 12 triangles facing inwards: every row of G sums to the facet's
// area (its view factors to 1) within 0.5%, and flat facets see nothing of themselves.
TEST(ViewFactor, ClosedCubeRowsSumToTheFacetArea) {
    for (int level : {1, 3}) {
        Bulk bulk;
        bulk.d = level;
        // Inward normals: u x v points into the cube.
        bulk.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); // z = 0, +z
        bulk.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0}); // z = 1, -z
        bulk.Quad({0, 0, 0}, {0, 1, 0}, {0, 0, 1}); // x = 0, +x
        bulk.Quad({1, 0, 0}, {0, 0, 1}, {0, 1, 0}); // x = 1, -x
        bulk.Quad({0, 0, 0}, {0, 0, 1}, {1, 0, 0}); // y = 0, +y
        bulk.Quad({0, 1, 0}, {1, 0, 0}, {0, 0, 1}); // y = 1, -y
        VfRun run(bulk.Text());
        ASSERT_EQ(run.result, 1) << run.report;
        ASSERT_EQ(run.G.size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            double sum = 0;
            for (size_t k = 0; k < 12; ++k)
                sum += run.G[i][k];
            EXPECT_NEAR(sum, 0.5, 0.005 * 0.5) << "facet " << i << " level " << level;
            EXPECT_EQ(run.G[i][i], 0.0);
        }
        // The summary lists every facet's row sum of F.
        EXPECT_NE(run.summary.find("\n12 0.5 "), std::string::npos) << run.summary;
    }
}

// An opaque plate larger than the two parallel squares, between them, blocks the exchange;
// a plate beside them blocks nothing.
TEST(ViewFactor, PlateBetweenParallelSquaresBlocksTheExchange) {
    for (int e = 1; e <= 5; ++e) {
        Bulk bulk;
        bulk.e = e;
        bulk.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        bulk.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
        bulk.Quad({-0.5, -0.5, 0.5}, {2, 0, 0}, {0, 2, 0}); // the blocking plate
        VfRun run(bulk.Text());
        ASSERT_EQ(run.result, 1) << run.report;
        EXPECT_LT(run.Exchange({0, 1}, {2, 3}), 1e-3) << "e = " << e;
    }
    Bulk aside;
    aside.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    aside.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    aside.Quad({3, 0, 0.5}, {2, 0, 0}, {0, 2, 0});
    VfRun run(aside.Text());
    ASSERT_EQ(run.result, 1);
    EXPECT_NEAR(run.Exchange({0, 1}, {2, 3}), ParallelRectangles(1, 1, 1), 0.005 * 0.2);
}

// The side switches of the view sets: squares facing away from each other exchange nothing
// through their front sides, fully through their back sides, and through either side when
// both are open.
TEST(ViewFactor, ViewSetsChooseTheRadiatingSides) {
    const double exact = ParallelRectangles(1, 1, 1);
    const struct {
        int flag;
        double expected;
    } cases[] = {{1, 0.0}, {2, exact}, {3, exact}};
    for (const auto& c : cases) {
        Bulk bulk;
        bulk.Quad({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, c.flag); // normal -z (away from the other)
        bulk.Quad({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, c.flag); // normal +z
        VfRun run(bulk.Text());
        ASSERT_EQ(run.result, 1) << run.report;
        EXPECT_NEAR(run.Exchange({0, 1}, {2, 3}), c.expected, 0.005 * exact) << "flag " << c.flag;
    }
}

// A four-corner facet is the two triangles of its lattice corners: the same exchange as
// the square given as two area3 facets.
TEST(ViewFactor, AreaFourFacetEqualsItsTwoTriangles) {
    Bulk quads, triangles;
    quads.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, true);
    quads.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, 1, true);
    triangles.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    triangles.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    VfRun q(quads.Text()), t(triangles.Text());
    ASSERT_EQ(q.result, 1) << q.report;
    ASSERT_EQ(t.result, 1) << t.report;
    ASSERT_EQ(q.G.size(), 2u);
    EXPECT_NEAR(q.G[0][1], t.Exchange({0, 1}, {2, 3}), 1e-6);
    EXPECT_EQ(q.G[0][0], 0.0);
}

// The result does not depend on the number of threads, bit for bit.
TEST(ViewFactor, ThreadCountDoesNotChangeTheResult) {
    Bulk bulk;
    bulk.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    bulk.Quad({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    bulk.Quad({0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    bulk.Quad({0.25, 0.25, 0.5}, {0.5, 0, 0}, {0, 0.5, 0});
    VfRun one(bulk.Text(), 1), many(bulk.Text(), 8);
    ASSERT_EQ(one.result, 1);
    ASSERT_EQ(many.result, 1);
    EXPECT_EQ(one.G, many.G);
}

// Malformed bulk data, unknown corners, missing view sets and degenerate facets fail with
// a result below 1 and a reason in the report.
TEST(ViewFactor, MalformedBulkDataFails) {
    Bulk good;
    good.Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const std::string text = good.Text();
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = text;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string bulk;
        const char* reason;
    } cases[] = {
        {"empty", "", "ends before enddata"},
        {"no enddata", text.substr(0, text.find("enddata")), "ends before enddata"},
        {"no endcase", text.substr(0, text.find("endcase")), "ends before endcase"},
        {"bad keyword", replace("chbdy   ", "chbdx   "), "unknown bulk line"},
        {"bad coordinate", replace("1.000000e+00", "1.0000x0e+00"), "bad coordinate"},
        {"facet numbering", replace("chbdy          2", "chbdy          5"), "numbered"},
        {"unknown corner", replace("area3          0", "area3         77"), "no grid point"},
        {"no view set", replace("$view          1", "$view          9"), "no $view"},
        {"level out of range", replace("       3       3\n$view          2", "       3       7\n$view          2"), "levels"},
        {"duplicate grid", replace("grid           1", "grid           0"), "twice"},
        {"no facet", "title x\nbegin bulk\nenddata\nendcase\n", "no facet"},
        {"degenerate", replace("area3          0       1       2", "area3          0       1       1"), "degenerate"},
    };
    for (const auto& c : cases) {
        VfRun run(c.bulk);
        EXPECT_LT(run.result, 1) << c.what;
        EXPECT_NE(run.report.find(c.reason), std::string::npos) << c.what << ": " << run.report;
    }
    EXPECT_LT(viewfactor("/nonexistent/x.tvf", "/nonexistent/x.to", "/nonexistent/x.tf", nullptr), 1);
}

// Collinear corners fail too, not only repeated ones.
TEST(ViewFactor, CollinearCornersAreDegenerate) {
    vf::Model model;
    model.gridNumbers = {0, 1, 2};
    model.gridPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1e-14}};
    model.facets.push_back(vf::Facet{1, 3, {0, 1, 2, 0}, 1});
    model.views.push_back(vf::ViewSet{1, true, false, 1, 1});
    std::string error;
    EXPECT_FALSE(vf::BuildTriangles(model, error));
    EXPECT_NE(error.find("degenerate"), std::string::npos);
}

// The edge formula: a patch under the centre of a huge square sees all of it, and a patch
// under the corner of a rectangle follows the closed form.
TEST(ViewFactor, PointToPolygonMatchesClosedForms) {
    const vf::Vec3 big[4] = {{-1e4, -1e4, 1}, {1e4, -1e4, 1}, {1e4, 1e4, 1}, {-1e4, 1e4, 1}};
    EXPECT_NEAR(vf::PointToPolygon({0, 0, 0}, {0, 0, 1}, big, 4), 1.0, 1e-3);
    // A patch facing the corner of a parallel rectangle a x b at distance c (A = a/c,
    // B = b/c): F = (A/sqrt(1+A^2) atan(B/sqrt(1+A^2)) + B/sqrt(1+B^2) atan(A/sqrt(1+B^2)))/(2 pi).
    const double a = 1, b = 2, c = 1.5;
    const double A = a / c, B = b / c;
    const double corner = 1 / (2 * kPi) *
                          (A / std::sqrt(1 + A * A) * std::atan(B / std::sqrt(1 + A * A)) +
                           B / std::sqrt(1 + B * B) * std::atan(A / std::sqrt(1 + B * B)));
    const vf::Vec3 rect[4] = {{0, 0, c}, {a, 0, c}, {a, b, c}, {0, b, c}};
    EXPECT_NEAR(vf::PointToPolygon({0, 0, 0}, {0, 0, 1}, rect, 4), corner, 1e-12);
}

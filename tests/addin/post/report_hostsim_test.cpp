// The analysis report made end to end as a user makes it, in hostsim run from a folder of its
// own with the add-in, meshgen and the solver beside it: a STEP bar opened, a static case with
// the default (linear tetrahedral) mesh, its constraints made in the panes, Analyze, the solver
// waited for, then "Report" pressed in the result pane. The page, its tables and its pictures
// are read back here: the statistics against the closed form of the case, every picture
// reference against a bitmap beside the page, the contour pictures against the colours of the
// contour legend.
#include "report_support.h"

#include "addin/host/addin_support.h"
#include "addin/host/hostsim_folder.h"
#include "graphics/graphics.h"

#include "win/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using report_test::CheckMarkup;
using report_test::FindRow;
using report_test::ReadText;
using report_test::StatRow;

using ReportHostRun = hostsim_fixture::ScriptRun;

// A folder with hostsim, its libraries, the add-in, meshgen and the solver.
struct ReportHostFolder : hostsim_fixture::ProgramFolder {
    explicit ReportHostFolder(const std::string& name)
        : ProgramFolder(name, hostsim_fixture::Programs::MeshAndSolve) {}
};

// A bitmap file read from its format alone: 24- or 32-bit uncompressed rows, bottom-up when
// the height is positive. `fault` names the first thing that is not a whole bitmap.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb; // row-major, top row first
    std::string fault;
};

Picture ReadPicture(const fs::path& path) {
    Picture p;
    const std::string b = ReadText(path);
    const auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = v << 8 | static_cast<unsigned char>(b[at + size_t(k)]);
        return v;
    };
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0) {
        p.fault = "no bitmap header";
        return p;
    }
    const uint32_t fileSize = le(2, 4), offset = le(10, 4), headerSize = le(14, 4);
    const int32_t width = int32_t(le(18, 4)), height = int32_t(le(22, 4));
    const uint32_t bits = le(28, 2), compression = le(30, 4);
    if (fileSize != b.size() || headerSize != 40 || compression != 0 ||
        (bits != 24 && bits != 32) || width <= 0 || height == 0) {
        p.fault = "unexpected header: size " + std::to_string(fileSize) + " of " +
                  std::to_string(b.size()) + ", bits " + std::to_string(bits);
        return p;
    }
    const int rows = height < 0 ? -height : height;
    const size_t stride = (size_t(width) * bits / 8 + 3) / 4 * 4;
    if (offset < 54 || offset + stride * size_t(rows) > b.size()) {
        p.fault = "pixels cut short";
        return p;
    }
    p.width = width;
    p.height = rows;
    p.rgb.resize(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        const int fileRow = height > 0 ? rows - 1 - y : y;
        const size_t at = offset + stride * size_t(fileRow);
        for (int x = 0; x < width; ++x) {
            const size_t px = at + size_t(x) * bits / 8;
            p.rgb[size_t(y) * size_t(width) + size_t(x)] = {static_cast<unsigned char>(b[px + 2]),
                                                            static_cast<unsigned char>(b[px + 1]),
                                                            static_cast<unsigned char>(b[px])};
        }
    }
    return p;
}

// The colours of the contour legend's twelve bands: the entries 0 to 11 of the result
// display's colour map, each drawn flat (unlit) in the legend bar.
std::vector<std::array<int, 3>> LegendColours() {
    static const char* const kMap[] = {
        "blue",           "blue",   "bluer cyan",     "bluish cyan",   "cyan",       "green",
        "greener yellow", "yellow", "reddish yellow", "redder yellow", "red yellow", "red"};
    std::vector<std::array<int, 3>> out;
    for (const char* name : kMap) {
        gfx::Rgb c;
        EXPECT_TRUE(gfx::ParseColor(name, &c)) << name;
        out.push_back({int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                       int(std::lround(c.b * 255))});
    }
    return out;
}

// How many pixels have the colour within 2 in each channel (8-bit rounding of the renderer).
int CountColour(const Picture& p, const std::array<int, 3>& c) {
    int n = 0;
    for (const auto& px : p.rgb)
        if (std::abs(px[0] - c[0]) <= 2 && std::abs(px[1] - c[1]) <= 2 &&
            std::abs(px[2] - c[2]) <= 2)
            ++n;
    return n;
}

// Pixels whose red channel clearly leads (the top of the contour scale, lit or not).
int CountReddish(const Picture& p) {
    int n = 0;
    for (const auto& px : p.rgb)
        if (px[0] > 100 && px[0] > 2 * px[1] && px[0] > 2 * px[2])
            ++n;
    return n;
}

// The x coordinates (metres) of the nodes of a model file.
std::vector<double> NodeXs(const fs::path& path) {
    std::vector<double> xs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        int id = 0;
        double x = 0;
        if (words >> word >> id >> x && word == "node")
            xs.push_back(x);
    }
    return xs;
}

// Leaving a changed constraint pane: the question, answered Yes.
constexpr const char* kKeepChanges =
    "ui expect-box \"Fix Position info changed.\\nSave changes?\"\n"
    "ui answer box Yes\n";

// One "Position and Rotation" constraint on a face of part 1: the components kept (the others
// unticked) and their values in millimetres. Leaving a changed constraint pane asks whether to
// keep the changes (Yes).
std::string ConstrainFace(const std::string& folder, int face, const std::string& x,
                          const std::string& y, const std::string& z, bool afterFirst) {
    // A box opened by a script line waits while the next lines run; one of them answers it.
    const std::string keep = afterFirst ? std::string(kKeepChanges) : "";
    std::string s = "ui select pane 2005 / 2000 \"" + folder + "\"\n" + keep +
                    "ui click pane 2012 / 2025\n"
                    "advance 2000\n"
                    "pick face 1 " +
                    std::to_string(face) +
                    "\n"
                    "ui expect pane 2024 / 2077 count 1\n";
    s += hostsim_fixture::FixedPositionValues(x, y, z);
    return s;
}

} // namespace

// The bar 100 x 10 x 10 mm in tension: x fixed on x = 0, y on y = 0, z on z = 0, the end
// x = 100 mm moved by 0.005 mm (strain 5e-5), steel E = 2e11 Pa, nu = 0.3. Closed form, exact
// on any mesh that passes the patch test: u_x = 5e-5 x, u_y = -nu 5e-5 y, u_z = -nu 5e-5 z,
// sigma_equiv = E 5e-5 = 1e7 Pa everywhere. Results are millimetres on metre coordinates.
// Tolerance 1e-4 relative: the default solver is the preconditioned conjugate gradient stopped
// at an error norm of 1e-6, which leaves a few 1e-5 in the lateral displacements and stresses.
TEST(ReportHostsim, DefaultTetraCaseReportHoldsTheClosedFormAndContourPictures) {
    ReportHostFolder f("report_hostsim_bar");
    fixtures::Block(f.Path("bar.step"), 0, 0, 0, 100, 10, 10, true);
    fixtures::WriteText(f.folder / "bar.scene", "unit mm\npart 1 file bar.step name A\n");
    fixtures::WriteText(
        f.folder / "VFEMaterials.csv",
        "// test library\n"
        "Steel,Plain Steel,2.0E11,0.3,1.1E-5,7800,2.5E8,1E9,0,50,460,0,0,5E6,1,0,0\n");
    const std::string base = f.Path("bar.1S").string();
    const std::string images[] = {"bar.1S.FEMesh.bmp", "bar.1S.disp_magnitude.bmp",
                                  "bar.1S.sig_equiv.bmp"};
    // Faces of the block: 1 x = 0, 2 x = 100, 3 y = 0, 5 z = 0.
    std::string script = "open bar.scene\n"
                         "addin\n"
                         "command Tollen.Cmd3\n"
                         "ui answer dialog 2207 IDOK\n";
    script += ConstrainFace("?? Constraint", 1, "0", "", "", false);
    script += ConstrainFace(" Constraint", 3, "", "0", "", true);
    script += ConstrainFace(" Constraint", 5, "", "", "0", true);
    script += ConstrainFace(" Constraint", 2, "0.005", "", "", true);
    script += "ui select pane 2005 / 2000 \"?* Mesh\"\n";
    script += kKeepChanges;
    // The mesh with the default settings, the analysis, then the report.
    script += "ui click pane 2213 / 2146\n"
              "ui click dialog 2227 / IDOK\n"
              "ui select pane 2005 / 2000 \"?* Result\"\n"
              "ui click pane 2218 / 2217\n"
              "wait-process\n"
              "advance 3000\n"
              "ui answer box OK\n"
              "ui click pane 2218 / 2531\n";
    std::string message = "Report generated with BMP files:\n";
    for (const std::string& image : images)
        message += f.Path(image).string() + "\n";
    message += "\nAnalysis report generated in " + base + ".htm";
    script += "ui expect-box " + hostsim_fixture::ScriptWord(message) + "\n";
    const ReportHostRun run = f.Run(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;

    // The default mesh is linear: tetra4 elements.
    const std::string fe = ReadText(base + ".fe");
    EXPECT_NE(fe.find("tetra4"), std::string::npos);
    EXPECT_EQ(fe.find("tetra10"), std::string::npos);

    // The page is well-formed and names its pictures in order: the mesh, then the result
    // figures of the items the results hold (displacement magnitude, equivalent stress).
    const std::string html = ReadText(base + ".htm");
    std::vector<std::string> sources;
    EXPECT_EQ(CheckMarkup(html, &sources), "");
    ASSERT_EQ(sources.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(sources[k], images[k]);
    EXPECT_NE(html.find("<h3>Finite Element Model</h3><img src=\"bar.1S.FEMesh.bmp\">"),
              std::string::npos);
    const size_t figure1 =
        html.find("<h3>Result Figure 1:</h3><img src=\"bar.1S.disp_magnitude.bmp\">");
    const size_t figure2 = html.find("<h3>Result Figure 2:</h3><img src=\"bar.1S.sig_equiv.bmp\">");
    EXPECT_NE(figure1, std::string::npos);
    EXPECT_NE(figure2, std::string::npos);
    EXPECT_LT(figure1, figure2);
    int bitmaps = 0;
    for (const auto& entry : fs::directory_iterator(f.folder.path))
        if (entry.path().extension() == ".bmp")
            ++bitmaps;
    EXPECT_EQ(bitmaps, 3);

    // The statistics of the last result step against the closed form.
    const size_t last = html.rfind("Result set = ");
    ASSERT_NE(last, std::string::npos);
    constexpr double kTol = 1e-4;
    const double tip = 0.005, lateral = 0.3 * 5e-5 * 10; // mm
    const StatRow dispx = FindRow(html, "dispx", last);
    ASSERT_TRUE(dispx.found);
    EXPECT_NEAR(dispx.maximum, tip, kTol * tip);
    EXPECT_NEAR(dispx.minimum, 0.0, kTol * tip);
    // The mean over the nodes: 5e-5 times the mean node x (metres to millimetres: 0.05 x).
    const std::vector<double> xs = NodeXs(base + ".fe");
    ASSERT_FALSE(xs.empty());
    double meanX = 0;
    for (double x : xs)
        meanX += x;
    meanX /= double(xs.size());
    EXPECT_NEAR(dispx.mean, 0.05 * meanX, kTol * tip);
    const StatRow dispy = FindRow(html, "dispy", last);
    ASSERT_TRUE(dispy.found);
    EXPECT_NEAR(dispy.maximum, 0.0, kTol * lateral);
    EXPECT_NEAR(dispy.minimum, -lateral, kTol * lateral);
    const StatRow dispz = FindRow(html, "dispz", last);
    ASSERT_TRUE(dispz.found);
    EXPECT_NEAR(dispz.minimum, -lateral, kTol * lateral);
    // The far corner (100, 10, 10) moves most.
    const double corner = std::sqrt(tip * tip + 2 * lateral * lateral);
    const StatRow magnitude = FindRow(html, "disp_magnitude", last);
    ASSERT_TRUE(magnitude.found);
    EXPECT_NEAR(magnitude.maximum, corner, kTol * corner);
    EXPECT_NEAR(magnitude.minimum, 0.0, kTol * corner);
    const StatRow equiv = FindRow(html, "sig_equiv", last);
    ASSERT_TRUE(equiv.found);
    EXPECT_NEAR(equiv.maximum, 1e7, kTol * 1e7);
    EXPECT_NEAR(equiv.minimum, 1e7, kTol * 1e7);
    EXPECT_NEAR(equiv.mean, 1e7, kTol * 1e7);

    // Every picture loads whole. The contour pictures show every colour of the legend's bar;
    // the mesh picture shows no legend. The displacement contour colours the bar itself up to
    // the top of the scale (the moved end): far more red than a legend band and the red
    // symbols of the mesh picture hold.
    const std::vector<std::array<int, 3>> legend = LegendColours();
    std::vector<Picture> pictures;
    for (const std::string& image : images) {
        pictures.push_back(ReadPicture(f.Path(image)));
        EXPECT_EQ(pictures.back().fault, "") << image;
        EXPECT_GT(pictures.back().width * pictures.back().height, 0) << image;
    }
    int band = 1 << 30; // the pixels of the least seen band: at most one legend band
    for (size_t k = 1; k < 3; ++k)
        for (size_t b = 0; b < legend.size(); ++b) {
            const int n = CountColour(pictures[k], legend[b]);
            EXPECT_GE(n, 20) << images[k] << " band " << b;
            if (k == 1)
                band = std::min(band, n);
        }
    for (size_t b = 2; b < 11; ++b)
        EXPECT_LT(CountColour(pictures[0], legend[b]), 20) << "mesh picture, band " << b;
    EXPECT_GT(CountReddish(pictures[1]), CountReddish(pictures[0]) + 5 * band);
}

// The result display of a solved case as a user drives it in hostsim, from a folder of its own
// with the add-in, meshgen and the solver beside it: a STEP bar opened, a static case whose
// constraints are made in the panes, the default mesh, Analyze, the solver waited for. Then
// the result pane's contour "On/Off" and "Contour Setup", the part's file closed and opened
// again for "Analyze" and "Re-Analyze", and the pictures of the view while the mesh and the
// results are shown in the part's place. Pictures are read back pixel by pixel.
#include "addin/host/addin_support.h"
#include "addin/host/hostsim_folder.h"
#include "graphics/graphics.h"
#include "ui/bitmap.h"
#include "verification/result_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hostsim_fixture::ScriptRun;

// A folder with hostsim, its libraries, the add-in, meshgen and the solver, a material library
// of one steel (E 2e11 Pa, nu 0.3), and the bar 100 x 10 x 10 mm as "bar.step" in a millimetre
// scene. Faces of the bar: 1 x = 0, 2 x = 100, 3 y = 0, 5 z = 0.
struct BarFolder : hostsim_fixture::ProgramFolder {
    explicit BarFolder(const std::string& name)
        : ProgramFolder(name, hostsim_fixture::Programs::MeshAndSolve) {
        fixtures::Block(Path("bar.step"), 0, 0, 0, 100, 10, 10, true);
        fixtures::WriteText(folder / "bar.scene", "unit mm\npart 1 file bar.step name A\n");
        fixtures::WriteText(
            folder / "VFEMaterials.csv",
            "// test library\n"
            "Steel,Plain Steel,2.0E11,0.3,1.1E-5,7800,2.5E8,1E9,0,50,460,0,0,5E6,1,0,0\n");
    }
};

// Leaving a changed constraint pane: the question, answered Yes.
constexpr const char* kKeepChanges =
    "ui expect-box \"Fix Position info changed.\\nSave changes?\"\n"
    "ui answer box Yes\n";

// One "Position and Rotation" constraint on a face of the bar: the components kept (the others
// unticked) and their values in millimetres.
std::string ConstrainFace(int face, const std::string& x, const std::string& y,
                          const std::string& z, bool afterFirst) {
    std::string s = std::string("ui select pane 2005 / 2000 \"") +
                    (afterFirst ? " Constraint" : "?? Constraint") + "\"\n" +
                    (afterFirst ? kKeepChanges : "") +
                    "ui click pane 2012 / 2025\n"
                    "advance 2000\n"
                    "pick face 1 " +
                    std::to_string(face) +
                    "\n"
                    "ui expect pane 2024 / 2077 count 1\n";
    return s + hostsim_fixture::FixedPositionValues(x, y, z);
}

// The bar in tension, as a user sets it up: x held on x = 0, y on y = 0, z on z = 0, the end
// x = 100 mm moved by 0.005 mm; the default mesh; "Analyze"; the solver waited for and its
// results read by the watch. The view then shows the results of the fresh solve.
std::string SolveBarScript() {
    std::string s = "open bar.scene\n"
                    "addin\n"
                    "command Tollen.Cmd3\n"
                    "ui answer dialog 2207 IDOK\n";
    s += ConstrainFace(1, "0", "", "", false);
    s += ConstrainFace(3, "", "0", "", true);
    s += ConstrainFace(5, "", "", "0", true);
    s += ConstrainFace(2, "0.005", "", "", true);
    s += "ui select pane 2005 / 2000 \"?* Mesh\"\n";
    s += kKeepChanges;
    s += "ui click pane 2213 / 2146\n"
         "ui click dialog 2227 / IDOK\n"
         "ui select pane 2005 / 2000 \"?* Result\"\n"
         "ui click pane 2218 / 2217\n"
         "wait-process\n"
         "advance 3000\n";
    return s;
}

// A picture of the view read back; the test fails when it cannot be read.
ui::Bitmap Picture(const BarFolder& f, const std::string& file) {
    std::string error;
    std::optional<ui::Bitmap> bitmap = ui::Bitmap::ReadBmp(f.Path(file).string(), &error);
    EXPECT_TRUE(bitmap.has_value()) << file << ": " << error;
    return bitmap ? *bitmap : ui::Bitmap();
}

// The colours of the contour legend's twelve bands (the result display's colour map), each
// drawn flat in the legend bar, as 0xRRGGBB.
std::vector<uint32_t> LegendColours() {
    static const char* const kMap[] = {
        "blue",           "blue",   "bluer cyan",     "bluish cyan",   "cyan",       "green",
        "greener yellow", "yellow", "reddish yellow", "redder yellow", "red yellow", "red"};
    std::vector<uint32_t> out;
    for (const char* name : kMap) {
        gfx::Rgb c;
        EXPECT_TRUE(gfx::ParseColor(name, &c)) << name;
        auto byte = [](float v) { return uint32_t(std::lround(v * 255)); };
        out.push_back(byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b));
    }
    return out;
}

// How many pixels have the colour within 2 in each channel (8-bit rounding of the renderer).
int CountColour(const ui::Bitmap& p, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            const uint32_t px = p.GetPixel(x, y);
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && std::abs(int(px >> shift & 0xFF) - int(colour >> shift & 0xFF)) <= 2;
            n += near;
        }
    return n;
}

// The fewest pixels any band colour of the legend has in the picture: at least the legend's
// own band (20 pixels and more) while a contour is shown; a few stray pixels at most without.
int LeastLegendBand(const ui::Bitmap& p) {
    int least = 1 << 30;
    for (uint32_t colour : LegendColours())
        least = std::min(least, CountColour(p, colour));
    return least;
}

} // namespace

// Contour "On/Off" on a freshly solved case: the watch's automatic read shows the default
// item's contour; the toggle takes it off (the plain mesh, no legend) and puts the same
// contour back. After "Contour Setup" chose another item, the toggle brings back that item,
// not the default one. Identical states render identical pictures.
TEST(ResultDisplayHostsim, ContourToggleShowsTheCurrentItem) {
    BarFolder f("result_contour_toggle");
    std::string script = SolveBarScript();
    script += "image fresh.bmp\n"
              "ui click pane 2218 / 2218\n"
              "image off.bmp\n"
              "ui click pane 2218 / 2218\n"
              "image on.bmp\n"
              "ui click pane 2218 / 2223\n"
              "ui choose dialog 134 / 1019 \"Sig Equiv Pa(N/m^2)\"\n"
              "ui click dialog 134 / IDOK\n"
              "image chosen.bmp\n"
              "ui click pane 2218 / 2218\n"
              "image chosen_off.bmp\n"
              "ui click pane 2218 / 2218\n"
              "image chosen_on.bmp\n";
    const ScriptRun run = f.Run(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;

    const std::map<std::string, bool> contourShown = {
        {"fresh.bmp", true},  {"off.bmp", false},        {"on.bmp", true},
        {"chosen.bmp", true}, {"chosen_off.bmp", false}, {"chosen_on.bmp", true}};
    std::map<std::string, ui::Bitmap> pictures;
    for (const auto& [file, shown] : contourShown) {
        pictures[file] = Picture(f, file);
        ASSERT_FALSE(pictures[file].Empty()) << file;
        const int least = LeastLegendBand(pictures[file]);
        if (shown)
            EXPECT_GE(least, 20) << file << ": every legend band is on screen";
        else
            EXPECT_LT(least, 20) << file << ": no legend, no contour colours";
    }
    // The toggle shows the default item again, then the chosen one; off is the plain mesh.
    EXPECT_TRUE(pictures["on.bmp"] == pictures["fresh.bmp"]);
    EXPECT_TRUE(pictures["chosen_on.bmp"] == pictures["chosen.bmp"]);
    EXPECT_FALSE(pictures["chosen.bmp"] == pictures["fresh.bmp"]);
    EXPECT_TRUE(pictures["chosen_off.bmp"] == pictures["off.bmp"]);
}

// The bar's case solved, saved ("Save", Tollen.Cmd4) and the part's file closed; then opened
// again, and the analysis started on the reopened case straight from the result pane, before
// anything else showed its mesh: with "Analyze", and with "Re-Analyze" of the result options.
// The case's mesh files are there, so the mesh is loaded and the solver runs: it writes the
// result file anew (removed before each run) with the closed form of the bar in tension,
// u_x = 5e-5 x, at every node.
TEST(ResultDisplayHostsim, AnalyzeOnAReopenedCaseLoadsItsMeshFiles) {
    BarFolder f("result_reopened_analyze");
    const ScriptRun first = f.Run(SolveBarScript() + "ui answer box IDOK\n"
                                                     "command Tollen.Cmd4\n"
                                                     "close\n",
                                  "first.hsim");
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    ASSERT_TRUE(fs::exists(f.Path("bar.1S.fe")));
    ASSERT_TRUE(fs::exists(f.Path("bar.1S.oub")));

    // The node x coordinates (metres) of the case's mesh.
    std::map<int, double> nodeX;
    {
        std::ifstream fe(f.Path("bar.1S.fe"));
        for (std::string line; std::getline(fe, line);) {
            std::istringstream words(line);
            std::string word;
            int id = 0;
            double x = 0;
            if (words >> word >> id >> x && word == "node")
                nodeX[id] = x;
        }
    }
    ASSERT_FALSE(nodeX.empty());

    struct Start {
        const char* name;
        const char* lines; // from the selected result pane to the started solver
    };
    const Start starts[] = {
        {"Analyze", "ui click pane 2218 / 2217\n"},
        {"Re-Analyze", "ui click pane 2218 / 2227\n"
                       "ui click pane 2233 / 2244\n"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        fs::remove(f.Path("bar.1S.oub"));
        fs::remove(f.Path("bar.1S.log"));
        const ScriptRun run = f.Run(std::string("addin\n"
                                                "open bar.scene\n"
                                                "ui select pane 2005 / 2000 \"Result\"\n") +
                                        start.lines +
                                        "wait-process\n"
                                        "advance 3000\n",
                                    "again.hsim");
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;
        const verify::ResultFile r = verify::ReadResultFile(f.Path("bar.1S.oub").string());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_FALSE(r.steps.empty());
        const verify::Step& s = r.steps.back();
        const int ux = r.Item("dispx");
        ASSERT_GE(ux, 0);
        // Millimetre displacements on metre coordinates; 1e-4 of the end's 0.005 mm for the
        // solver's iteration.
        for (const auto& [node, x] : nodeX) {
            ASSERT_LT(static_cast<size_t>(node), s.present.size());
            ASSERT_TRUE(s.present[node]) << node;
            EXPECT_NEAR(s.values[node][ux], 0.05 * x, 1e-4 * 0.005) << node;
        }
    }
}

// While the add-in shows the mesh and the results in the part's place, the host's part is
// hidden: none of its grey shades shows through the contour, the plain mesh or the deformed
// shape (whose unmoved faces lie in the part's faces, and whose contracted sides lie inside
// them). The part's shades are those of its own picture before anything was meshed.
TEST(ResultDisplayHostsim, TheMeshAndResultsAreShownInThePartsPlace) {
    BarFolder f("result_part_hidden");
    std::string script = SolveBarScript();
    script.insert(script.find("addin\n"), "image part.bmp\n");
    // The contour of the fresh results, the plain mesh (contour "On/Off"), the contour again
    // on the shape deformed at a user scale of 4000 (the end moves 20 mm), then the analysis
    // pane hidden (Tollen.Cmd2).
    script += "image contour.bmp\n"
              "ui click pane 2218 / 2218\n"
              "image mesh.bmp\n"
              "ui click pane 2218 / 2218\n"
              "ui click pane 2218 / 2231\n"
              "ui click dialog 378 / 2107\n"
              "ui set dialog 378 / 2298 \"4000\"\n"
              "ui click dialog 378 / IDOK\n"
              "image deformed.bmp\n"
              "command Tollen.Cmd2\n"
              "image hidden_analysis.bmp\n";
    const ScriptRun run = f.Run(script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;
    // The part's own shades: the grey colours that fill its faces (each at least 200 pixels).
    const ui::Bitmap part = Picture(f, "part.bmp");
    std::map<uint32_t, int> counts;
    for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x)
            ++counts[part.GetPixel(x, y)];
    std::vector<uint32_t> shades;
    for (const auto& [colour, n] : counts) {
        const int r = int(colour >> 16 & 0xFF), g = int(colour >> 8 & 0xFF), b = int(colour & 0xFF);
        if (n >= 200 && std::abs(r - g) <= 12 && std::abs(g - b) <= 12 && r > 40 && r < 240)
            shades.push_back(colour);
    }
    ASSERT_FALSE(shades.empty()) << "the part's faces are grey in its own picture";
    for (const char* file : {"contour.bmp", "mesh.bmp", "deformed.bmp"}) {
        const ui::Bitmap p = Picture(f, file);
        ASSERT_FALSE(p.Empty()) << file;
        int grey = 0;
        for (uint32_t shade : shades)
            grey += CountColour(p, shade);
        EXPECT_LT(grey, 20) << file << ": pixels of the part's shades";
    }
    // Hiding the analysis ends its display: the part comes back as it was, and nothing of the
    // mesh, the contour or its legend stays on screen.
    const ui::Bitmap after = Picture(f, "hidden_analysis.bmp");
    EXPECT_TRUE(after == part);
    EXPECT_LT(LeastLegendBand(after), 20);
}

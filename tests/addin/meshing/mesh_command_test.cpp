// The mesh pane's "Mesh Generation" driven as a user drives it, by host script words in this
// process: the tree leaf chosen, the button pressed, the settings dialog answered. What it
// leaves: the mesh and association files, the pane's status and leaf text, the case's sync file,
// the old result files gone, the model data file rewritten and the mesh shown; and what it
// refuses (a running pick, no body to mesh), "Save Only", and a mesh without elements.
#include "addin/host/addin_support.h"

#include "addin/features/fv_material.h"
#include "addin/features/fv_mesh.h"
#include "addin/viewer/svdoc.h"
#include "graphics/graphics.h"
#include "ui/bitmap.h"
#include "verification/model_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

// A bar 100 x 10 x 10 mm from the origin (STEP, millimetres).
const std::string& BarStep() {
    static const std::string p = [] {
        std::string path = support::Shared() / "command_bar.step";
        fixtures::Block(path, 0, 0, 0, 100, 10, 10, true);
        return path;
    }();
    return p;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts of a mesh file: "node" lines and element lines (the other records).
struct MeshCounts {
    int nodes = 0, elements = 0;
    std::map<std::string, int> kinds;
};
MeshCounts CountMesh(const std::string& path) {
    MeshCounts c;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == ' ' || line.rfind("/*", 0) == 0)
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "node")
            c.nodes++;
        else if (word.rfind("tetra", 0) == 0 || word.rfind("shell", 0) == 0 ||
                 word.rfind("hexa", 0) == 0 || word.rfind("quad", 0) == 0 ||
                 word.rfind("tri", 0) == 0) {
            c.elements++;
            c.kinds[word]++;
        }
    }
    return c;
}

// A millimetre scene of `parts` with a new static case on it.
class MeshCommand : public ::testing::Test {
  protected:
    void Open(const std::string& sceneText) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session = std::make_unique<AddinSession>(sceneText, "command_" + name + ".scene");
        tree = session->NewAnalysis();
        ASSERT_NE(tree, nullptr);
        mesh = dynamic_cast<CFvMesh*>(tree->meshPane);
        ASSERT_NE(mesh, nullptr);
        base = tree->GetModelFilePath("");
        ASSERT_FALSE(base.empty());
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        session.reset();
        if (!base.empty())
            for (const char* ext : {".vmd", ".fe", ".geo", ".oub", ".eib", ".ZSync", ".ZData"})
                fs::remove(base + ext);
    }
    // Runs host script words (questions answered by the lines after them); the test fails with
    // the script's output when a line fails.
    std::string Script(const std::string& text) {
        std::istringstream in(text);
        std::ostringstream out, err;
        const int status = session->session.RunScript(in, out, err, true, false);
        EXPECT_EQ(status, 0) << err.str() << out.str();
        AddinSession::Pump();
        return out.str();
    }
    std::string LeafText() { return tree->LeafText(tree->FindLeafOfPane(mesh)); }
    std::vector<std::string> Boxes() { return ui::TheDriver().BoxTexts(); }

    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CFvMesh* mesh = nullptr;
    std::string base;
};

// The box of the pixels `drawn` picks out: x0, y0, x1, y1.
std::array<int, 4> DrawnBox(const std::string& path,
                            const std::function<bool(uint32_t pixel, uint32_t background)>& drawn) {
    std::array<int, 4> box{1 << 30, 1 << 30, -1, -1};
    std::optional<ui::Bitmap> image = ui::Bitmap::ReadBmp(path);
    if (!image)
        return box;
    const uint32_t background = image->GetPixel(0, 0);
    for (int y = 0; y < image->Height(); y++)
        for (int x = 0; x < image->Width(); x++)
            if (drawn(image->GetPixel(x, y), background)) {
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
            }
    return box;
}
bool NotBackground(uint32_t pixel, uint32_t background) { return pixel != background; }

} // namespace

// The bar at the dialog's default size (the reference size 3.5 mm): the mesh is made on the
// progress dialog's worker, the status and the leaf name its counts, the result files of the old
// mesh are gone, and the model data file is the full one the model writer makes.
TEST_F(MeshCommand, MeshGenerationRecordsWritesAndShowsTheMesh) {
    Open("unit mm\n" + support::PartLine(1, BarStep(), "name A"));
    std::ofstream(base + ".oub") << "old results\n";
    std::ofstream(base + ".eib") << "old results\n";
    const int counter = tree->settings.meshCounter;
    Script("ui select pane 2005 / 2000 \"?* Mesh\"\n"
           "ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 IDOK\n");
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(fs::exists(base + ".fe"));
    ASSERT_TRUE(fs::exists(base + ".geo"));
    const MeshCounts counts = CountMesh(base + ".fe");
    ASSERT_GT(counts.elements, 0);
    EXPECT_EQ(counts.kinds.count("tetra4"), 1u);
    char status[160];
    std::snprintf(status, sizeof status,
                  "Created 3D Solid Mesh:\n%d Nodes and %d Elements\nMesh size = 3.5 mm",
                  counts.nodes, counts.elements);
    EXPECT_EQ(mesh->GetDlgItemText(CFvMesh::kStatus), status);
    EXPECT_EQ(LeafText(), "Mesh (N:" + std::to_string(counts.nodes) +
                              " E:" + std::to_string(counts.elements) + " S:3.5 mm)");
    // Records: the accepted dialog counted a change, and the case's sync state took it.
    EXPECT_EQ(tree->settings.meshCounter, counter + 1);
    EXPECT_EQ(tree->sync.meshSync, tree->settings.meshCounter);
    EXPECT_EQ(tree->sync.meshNodes, counts.nodes);
    EXPECT_EQ(tree->sync.meshElements, counts.elements);
    EXPECT_NEAR(tree->sync.meshSize, 0.0035, 1e-9);
    EXPECT_NEAR(mesh->saved.params.meshSize, 0.0035, 1e-12);
    EXPECT_EQ(mesh->saved.params.geometry, 2);
    const std::string sync = ReadText(base + ".ZSync");
    EXPECT_NE(sync.find("Mesh"), std::string::npos) << sync;
    EXPECT_NE(sync.find(std::to_string(counts.nodes)), std::string::npos) << sync;
    // The old results are gone; the model data file names the material and the mesh files.
    EXPECT_FALSE(fs::exists(base + ".oub"));
    EXPECT_FALSE(fs::exists(base + ".eib"));
    const std::string vmd = ReadText(base + ".vmd");
    EXPECT_NE(vmd.find("data_version"), std::string::npos) << vmd;
    EXPECT_NE(vmd.find("bodymaterial"), std::string::npos) << vmd;
    EXPECT_EQ(vmd.find("Model Data generated by"), std::string::npos) << vmd; // not the stub
    // The mesh is shown: the case displays its bodies and the result document holds the mesh.
    EXPECT_TRUE(tree->document->HasAnalysisData());
    ASSERT_NE(tree->resultDoc, nullptr);
    EXPECT_TRUE(tree->resultDoc->modelLoaded);

    // A second run replaces the mesh with a finer one.
    Script("ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 2180=\"2.5\" IDOK\n");
    const MeshCounts finer = CountMesh(base + ".fe");
    EXPECT_GT(finer.elements, counts.elements);
    EXPECT_NEAR(mesh->saved.params.meshSize, 0.0025, 1e-12);
    EXPECT_EQ(tree->sync.meshElements, finer.elements);
}

// "Save Only" keeps the rounded settings and counts a change, but meshes nothing.
TEST_F(MeshCommand, SaveOnlyStoresTheSettingsAndWritesNoFiles) {
    Open("unit mm\n" + support::PartLine(1, BarStep(), "name A"));
    const int counter = tree->settings.meshCounter;
    Script("ui select pane 2005 / 2000 \"?* Mesh\"\n"
           "ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 2180=\"2.123456\" 2196\n");
    EXPECT_FALSE(fs::exists(base + ".fe"));
    EXPECT_FALSE(fs::exists(base + ".vmd"));
    EXPECT_EQ(tree->settings.meshCounter, counter + 1);
    EXPECT_DOUBLE_EQ(mesh->edit.params.meshSize, 0.0021235);
    EXPECT_EQ(tree->sync.meshNodes, 0);
    FeaLeaf* leaf = tree->FindLeafOfPane(mesh);
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(leaf->modified, 0); // the edited settings wait for OK
}

// Refusals: a geometry pick that waits for Accept or Esc; no body to mesh (the only material
// disabled). Neither writes a file or counts a change.
TEST_F(MeshCommand, RefusedWhileAPickRunsAndWithoutBodies) {
    Open("unit mm\n" + support::PartLine(1, BarStep(), "name A"));
    const int counter = tree->settings.meshCounter;
    Script("ui select pane 2005 / 2000 \"?* Mesh\"\n");
    // A pick of another pane still running (as when a group's list is being picked).
    auto* group = dynamic_cast<CFvBase*>(tree->AddMeshGlue());
    ASSERT_NE(group, nullptr);
    AddinSession::Pump();
    Script("ui select pane 2005 / 2000 \"?* Mesh\"\n");
    std::vector<GeoRef> list;
    group->BeginGeometryPick(list, "Select Bodies for Mesh Group", 16, 0);
    ASSERT_TRUE(CFvBase::IsPickRunning());
    ui::TheDriver().Reset();
    Script("ui click pane 2213 / 2146\n"
           "ui answer box OK\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "Click Accept or Esc to terminate selection change\nbefore meshing."});
    CFvBase::CancelRunningPick(group);

    // The only material disabled: no body is left to mesh.
    for (FeaLeaf* leaf : tree->leaves)
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane))
            material->disabled = 1;
    ui::TheDriver().Reset();
    Script("ui click pane 2213 / 2146\n"
           "ui answer box OK\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"No items to mesh."});
    EXPECT_EQ(tree->settings.meshCounter, counter);
    EXPECT_FALSE(fs::exists(base + ".fe"));
    EXPECT_FALSE(fs::exists(base + ".vmd"));
}

// A sheet meshed as a surface; then a refinement of size 0 on its only face leaves nothing to
// mesh: the run fails with the mesher's text, the progress dialog waits for review, and the
// previous mesh, its records and its results stay as they were.
TEST_F(MeshCommand, AFailedRunKeepsThePreviousMeshAndItsRecords) {
    Open("unit mm\n" + support::PartLine(1, support::EllipseBrep(), "name S"));
    auto faces = session->doc->FindItem(1)->state.cad->Faces();
    ASSERT_EQ(faces.size(), 1u);
    Script("ui select pane 2005 / 2000 \"?* Mesh\"\n"
           "ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 2180=\"0.5\" IDOK\n");
    const MeshCounts first = CountMesh(base + ".fe");
    ASSERT_GT(first.kinds.count("shell3"), 0u);
    EXPECT_EQ(first.kinds.count("tetra4"), 0u);
    EXPECT_EQ(mesh->saved.params.geometry, 1);
    EXPECT_EQ(tree->sync.meshElements, first.elements);
    const std::string fe = ReadText(base + ".fe"), geo = ReadText(base + ".geo");
    std::ofstream(base + ".oub") << "results of the first mesh\n";
    const int meshSync = tree->sync.meshSync;

    ui::TheDriver().Reset();
    Script("ui click pane 2213 / 2215\n"
           "ui click pane 2237 / 2105\n"
           "pick face 1 " +
           std::to_string(faces[0]) +
           "\n"
           "ui click pane 2237 / 2105\n"
           "ui set pane 2237 / 2180 \"0\"\n"
           "ui click pane 2005 / 2004\n"
           "ui select pane 2005 / 2000 \"?* Mesh (N:" +
           std::to_string(first.nodes) + " E:" + std::to_string(first.elements) +
           " S:0.5 mm)\"\n"
           "ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 IDOK\n"
           "ui answer box OK\n"
           "ui expect dialog 2025 / IDCANCEL text \"OK\"\n"
           "ui click dialog 2025 / IDCANCEL\n");
    std::vector<CFvMeshRefine*> refines;
    tree->CollectMeshRefines(refines);
    ASSERT_EQ(refines.size(), 1u);
    EXPECT_EQ(refines[0]->size, 0.0f);
    EXPECT_EQ(refines[0]->geometry.size(), 1u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "No Elements Created.\nGeometry may be incompatible with mesh type."});
    EXPECT_EQ(ReadText(base + ".fe"), fe);
    EXPECT_EQ(ReadText(base + ".geo"), geo);
    EXPECT_TRUE(fs::exists(base + ".oub"));
    EXPECT_EQ(tree->sync.meshElements, first.elements);
    EXPECT_EQ(tree->sync.meshSync, meshSync);
}

// The box with a hole as a user analyses it: one face fixed, gravity as the load (a pressure
// pane is not there yet), meshed, analysed (the solver is not beside this program, so the user
// points the file dialog at it), the clock advanced until the results are read and shown: the
// "FEMesh" shell holds the mesh file's nodes (and the unused slot 0), the result document's node
// values equal those an independent reader takes from the result file, and with the result's
// boundary-condition symbols off the drawn mesh covers the pixels the part covered, within 3 px
// (the part is hidden while its mesh is shown, and the mesh's outline edges are drawn in the
// background's white, so the tip of a sharp corner counts a pixel or two short).
TEST_F(MeshCommand, BoxWithHoleMeshedAnalysedAndShown) {
    Open("unit mm\n" + support::PartLine(1, support::HoledBoxStep(), "name H"));
    auto faces = session->doc->FindItem(1)->state.cad->Faces();
    ASSERT_FALSE(faces.empty());
    const std::string folder = fs::path(base).parent_path().string();
    const std::string before = folder + "/command_before.bmp", after = folder + "/command_after.bmp";
    Script("image " + before + "\n"
           "ui select pane 2005 / 2000 \"?? Constraint\"\n"
           "ui click pane 2012 / 2025\n"
           "advance 2000\n"
           "pick face 1 " + std::to_string(faces[0]) + "\n"
           "ui expect pane 2024 / 2077 count 1\n"
           "ui select pane 2005 / 2000 \"?? Load-Source\"\n"
           "ui answer box Yes\n"
           "ui click pane 2011 / 2038\n"
           "ui set pane 2217 / 2005 \"9.81\"\n"
           "ui select pane 2005 / 2000 \"?* Mesh\"\n"
           "ui answer box Yes\n"
           "ui click pane 2213 / 2146\n"
           "ui answer dialog 2227 IDOK\n"
           "ui select pane 2005 / 2000 \"?* Result\"\n"
           "ui click pane 2218 / 2217\n"
           "ui answer box Yes\n"
           "ui answer file " QX_QUARNEX64_PATH "\n"
           "wait-process\n"
           "advance 3000\n"
           // The contour of the results read goes (contour On/Off): the plain mesh is drawn.
           "ui click pane 2218 / 2218\n"
           "ui click pane 2218 / 2227\n"
           "ui click pane 2233 / 2106\n"
           "image " + after + "\n");
    ASSERT_TRUE(fs::exists(base + ".oub")) << ReadText(base + ".log");
    const MeshCounts counts = CountMesh(base + ".fe");
    ASSERT_GT(counts.nodes, 0);
    CSVDoc* doc = tree->resultDoc.get();
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(doc->mesh.meshShell, 0);
    int points = 0, listLength = 0;
    ASSERT_TRUE(gfx::ShowShellSize(doc->mesh.meshShell, &points, &listLength));
    EXPECT_EQ(points, counts.nodes + 1);

    verify::ResultFile r = verify::ReadResultFile(base + ".oub");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.steps.empty());
    const verify::Step& last = r.steps.back();
    int compared = 0;
    for (int node = 1; node <= counts.nodes; node++)
        for (size_t item = 0; item < r.nodeItems.size(); item++) {
            double value = 0;
            ASSERT_TRUE(doc->GetNodeValue(&value, node, int(item))) << node;
            EXPECT_NEAR(value, last.values[node][item], 1e-6 * std::fabs(last.values[node][item]))
                << node << " " << r.nodeItems[item];
            compared++;
        }
    EXPECT_GT(compared, 0);

    // The part (before anything was added to it) against the mesh drawn in its place.
    const std::array<int, 4> cad = DrawnBox(before, NotBackground),
                             fea = DrawnBox(after, NotBackground);
    ASSERT_GE(cad[2], 0);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(fea[k], cad[k], 3) << k;
    fs::remove(before);
    fs::remove(after);
}

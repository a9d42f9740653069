// The result display on a 32 x 32 x 32 block of hexa8 elements (35,937 nodes, 196,608
// "FEMesh" faces) carrying the linear field T = x + 2 y + 3 z: the times of the segment build,
// the inner-face search, a node contour with its legend, and an 800 x 600 picture of the
// contoured block. The block and its result file are generated; the add-in runs in an
// in-process host session as in the tests.
#include "addin/host/addin_support.h"
#include "addin/viewer/result_fixture.h"

#include "addin/post/contour_options.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "addin/host/edo.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kCells = 32;
constexpr int kSide = kCells + 1;

// Numbers run from 1 with i fastest, then j, then k. The far corner gives 1 + 32 + 33 * (32 + 33 *
// 32) = 35937, the highest number, which WriteBlock therefore uses as the result step's last node.
int NodeNumber(int i, int j, int k) {
    return 1 + i + kSide * (j + kSide * k);
}

// The block's model, mesh, body and result files in `folder`; returns the data file's path.
std::string WriteBlock(const fs::path& folder) {
    fs::create_directories(folder);
    // The three streams stay open until the function returns; their destructors flush them, so the
    // files are complete only once the caller has the path.
    std::ofstream fe(folder / "block.fe"), geo(folder / "block.geo"), vmd(folder / "block.vmd");
    for (int k = 0; k < kSide; ++k)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                fe << "node " << NodeNumber(i, j, k) << " " << i << " " << j << " " << k << "\n";
    // Body 0 is one long line that the element loop extends with each number and the newline after
    // the loop ends. The data file's "bodymaterial 0 1" refers to this same body number.
    geo << "bodyelement 0 = Block\nbodyelement 0";
    int element = 0;
    for (int k = 0; k < kCells; ++k)
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                fe << "hexa8 " << ++element << " 1";
                // The bits of c choose the corner: bit 0 steps i, bit 1 steps j, bit 2 steps k. So
                // c = 5 is (i + 1, j, k + 1), and the third node is the one above the first in j,
                // not the next one around the face.
                for (int c = 0; c < 8; ++c)
                    fe << " " << NodeNumber(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                fe << "\n";
                geo << " " << element;
            }
    geo << "\n";
    vmd << "data_version 6.9\ndata_title Block\nfield_dimension 3\n"
           "sys_analysis_field thermal_field\nsys_analysis_type static\n"
           "sys_timestep 0 1 1 1\nmaterial_type 1 = Block\nmaterial_type 1 thermal_field\n"
           "prop_thermal_conductivity 1 50 0\nbodymaterial 0 1\n";
    fixture::File results;
    results.nodeItems = {"temp"};
    fixture::Step step{1.0, NodeNumber(kCells, kCells, kCells), {}, {}};
    // Node numbers index the vector directly, so it needs one entry more than the last node; entry
    // 0 stays empty.
    step.nodes.resize(size_t(step.lastNode) + 1);
    for (int k = 0; k < kSide; ++k)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                step.nodes[size_t(NodeNumber(i, j, k))] = {float(i + 2 * j + 3 * k)};
    results.steps.push_back(step);
    fixture::Write((folder / "block.oub").string(), results.Build());
    return (folder / "block.vmd").string();
}

// One session with the block's case open, shared by the benchmarks.
struct BlockCase {
    // The process id keeps the folders of benchmark runs going on at the same time apart.
    fs::path folder = fs::temp_directory_path() / ("qx_contour_bench_" + std::to_string(getpid()));
    std::unique_ptr<support::AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CSVDoc* doc = nullptr;
    CSVView* view = nullptr;
    bool ok = false;

    // The files must exist before the document is opened. A failure on the way leaves `ok` false,
    // which each benchmark checks before it uses the pointers.
    BlockCase() {
        const std::string path = WriteBlock(folder);
        session = std::make_unique<support::AddinSession>(
            "unit mm\n" + support::PartLine(1, support::BlockStep(), "name A"));
        tree = session->NewAnalysis();
        if (!tree)
            return;
        doc = tree->resultDoc.get();
        view = tree->resultView.get();
        tree->settings.resultUnitSystem = 1;
        ok = doc->OnOpenDocument(path) && doc->reader.HeaderRead();
        if (ok)
            doc->ShowResultDisplay(true);
    }
    ~BlockCase() {
        // `doc` is null when no case could be made. The results are cleared while the session
        // still exists, and the folder goes last, after the session that worked on its files.
        if (doc)
            doc->ClearResults(0);
        session.reset();
        fs::remove_all(folder);
    }
};

// The segment build forgets the result header: read it again and show the file's step.
bool EnsureResults(BlockCase& b) {
    if (!b.doc->reader.HeaderRead())
        b.doc->OpenNodalResults();
    // The generated file holds a single step. The header is checked again afterwards, so a failed
    // reopening reaches the caller as false.
    b.doc->currentStep = 1;
    return b.doc->reader.HeaderRead();
}

// Built on the first call and kept until the program exits. Each benchmark calls it before its
// timed loop, so the setup is not measured, but changes one benchmark makes to the document or
// view carry over to the next.
BlockCase& Block() {
    static BlockCase block;
    return block;
}

void SegmentBuild(benchmark::State& state) {
    BlockCase& b = Block();
    if (!b.ok) {
        state.SkipWithError("the block did not open");
        return;
    }
    for (auto _ : state)
        b.doc->BuildMeshSegments(true);
    state.counters["faces"] = b.doc->mesh.FaceCount();
}
BENCHMARK(SegmentBuild)->Unit(benchmark::kMillisecond);

void InnerFaces(benchmark::State& state) {
    BlockCase& b = Block();
    if (!b.ok) {
        state.SkipWithError("the block did not open");
        return;
    }
    for (auto _ : state) {
        // Cleared in every iteration so that each search starts with the inner faces marked as not
        // determined, not with the previous iteration's mark.
        b.doc->mesh.innerFacesDetermined = false;
        benchmark::DoNotOptimize(b.doc->DetermineInnerFaces());
    }
}
BENCHMARK(InnerFaces)->Unit(benchmark::kMillisecond);

void ContourWithLegend(benchmark::State& state) {
    BlockCase& b = Block();
    if (!b.ok) {
        state.SkipWithError("the block did not open");
        return;
    }
    if (!EnsureResults(b)) {
        state.SkipWithError("no results");
        return;
    }
    ContourOptions options;
    // The name must match the node item WriteBlock puts into the result file.
    options.component = FindNodeItemIndex("temp");
    options.accumulate = 0;
    for (auto _ : state)
        b.view->ShowContour(options);
    state.counters["nodes"] = b.doc->mesh.nodeCount;
    state.counters["maximum"] = b.doc->contour.maximum; // 32 + 64 + 96 = 192
}
BENCHMARK(ContourWithLegend)->Unit(benchmark::kMillisecond);

void Render800x600(benchmark::State& state) {
    BlockCase& b = Block();
    // Fetched after Block(), which makes the session on the first call.
    gfx::View* host = GetSceneObject25();
    if (!b.ok || !host) {
        state.SkipWithError("the block did not open");
        return;
    }
    if (!EnsureResults(b)) {
        state.SkipWithError("no results");
        return;
    }
    ContourOptions options;
    options.component = FindNodeItemIndex("temp");
    // Applied once before the loop, so only the pictures are timed.
    b.view->ShowContour(options);
    gfx::Camera camera;
    // The target is the centre of the 32-unit block. The field of 70 exceeds the block's diagonal
    // of about 55.4 (32 times the root of 3).
    camera.target = {16, 16, 16};
    camera.position = {16 + 40, 16 + 50, 16 + 60};
    camera.width = camera.height = 70;
    host->SetCamera(camera);
    gfx::Image image;
    for (auto _ : state)
        benchmark::DoNotOptimize(host->RenderImage(&image, 800, 600));
}
BENCHMARK(Render800x600)->Unit(benchmark::kMillisecond);

} // namespace

// A host session with the add-in and one analysis case whose result document opens a copy of
// tests/models/conduction_bar (a 4 x 1 x 1 bar of four hexa8 elements, nodes 1 to 20).
#pragma once

#include "addin/host/addin_support.h"

#include "addin/host/edo.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/driver.h"
#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace viewer_test {

namespace fs = std::filesystem;
using support::AddinSession;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef QX_QUARNEX64_PATH
// Runs Quarnex64 on the data file `model` in `folder` as the add-in starts it (no terminal, the
// run closing itself, its output in stdout.txt and stderr.txt, a settings folder of its own);
// true after a clean run.
inline bool SolveModel(const fs::path& folder, const fs::path& model) {
    win::Process process;
    win::ProcessOptions options;
    options.workingFolder = folder.string();
    options.stdinPath = "/dev/null";
    options.stdoutPath = (folder / "stdout.txt").string();
    options.stderrPath = (folder / "stderr.txt").string();
    options.environment["XDG_CONFIG_HOME"] = (folder / "config").string();
    if (!process.Start({QX_QUARNEX64_PATH, model.string(), "-o", "autoexit"}, options))
        return false;
    process.Wait();
    return process.ExitCode() == 0;
}
#endif

class CaseViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("qx_mesh_display_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        session = std::make_unique<AddinSession>(
            "unit mm\n" + support::PartLine(1, support::BlockStep(), "name A"));
        tree = session->NewAnalysis();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->resultDoc, nullptr);
        doc = tree->resultDoc.get();
        view = tree->resultView.get();
        ExteriorFacesOnlySetting() = 0;
    }
    void TearDown() override {
        ExteriorFacesOnlySetting() = 0;
        if (doc)
            doc->ClearResults(0);
        session.reset();
        fs::remove_all(folder);
    }
    // Copies the conduction bar as "model", replacing `from` by `to` in its mesh file and
    // appending `extra` to its data file; returns the data file's path.
    std::string Model(const std::string& from = "", const std::string& to = "",
                      const std::string& extra = "", const std::string& name = "conduction_bar") {
        const fs::path source = fs::path(QX_MODELS_DIR) / name;
        std::string fe = ReadText(source / (name + ".fe"));
        if (!from.empty()) {
            const size_t at = fe.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                fe.replace(at, from.size(), to);
        }
        std::ofstream(folder / "model.fe") << fe;
        std::ofstream(folder / "model.vmd") << ReadText(source / (name + ".vmd")) << extra;
        fs::copy_file(source / (name + ".geo"), folder / "model.geo",
                      fs::copy_options::overwrite_existing);
        return (folder / "model.vmd").string();
    }
    bool Open(const std::string& path) {
        const bool ok = doc->OnOpenDocument(path);
        if (ok)
            doc->ShowResultDisplay(true);
        return ok;
    }
    int VisibleFaces() const {
        int visible = 0;
        for (int f = 0; f < gfx::ShellFaceCount(doc->mesh.meshShell); ++f)
            visible += gfx::ShowNetFaceVisibility(doc->mesh.meshShell, f) ? 1 : 0;
        return visible;
    }
    std::vector<int> Face(int f) const {
        const int* p = &doc->mesh.faceList[size_t(doc->mesh.faceStarts[size_t(f)])];
        return std::vector<int>(p, p + 1 + p[0]);
    }
    // The host view's picture with the camera on the mesh, looking along (dx, dy, dz).
    gfx::Image Picture(double dx = 1, double dy = 1.5, double dz = 2) {
        gfx::View* host = GetSceneObject25();
        EXPECT_NE(host, nullptr);
        gfx::Image image;
        if (!host)
            return image;
        gfx::Camera camera;
        camera.target = {2, 0.5, 0.5};
        camera.position = {2 + 10 * dx, 0.5 + 10 * dy, 0.5 + 10 * dz};
        camera.up = {0, 1, 0};
        camera.width = camera.height = 6;
        host->SetCamera(camera);
        host->RenderImage(&image, 200, 200);
        return image;
    }

    fs::path folder;
    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    CSVDoc* doc = nullptr;
    CSVView* view = nullptr;
};

} // namespace viewer_test

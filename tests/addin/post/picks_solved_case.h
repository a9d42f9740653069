// A case of the in-process host session whose result document opens a model of tests/models
// that Quarnex64 has just solved (4 x 1 x 1 bars of four hexa8 elements, nodes 1 to 20, node
// (i, j, k) numbered 1 + i + 5 j + 10 k), seen along -z in the host view; the user's mouse
// reaches the add-in through the host session, the windows' controls through the
// user-interface script words.
#pragma once

#include "addin/viewer/case_fixture.h"

#include "addin/host/host_access.h"
#include "addin/post/shell_select.h"
#include "addin/post/xyplot.h"
#include "addin/tree/tree.h"
#include "win/process.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace picks_solved {

// Windows mouse flags as the host passes them.
constexpr int kLeft = 0x1, kShift = 0x4, kControl = 0x8;

class SolvedCaseTest : public viewer_test::CaseViewTest {
  protected:
    void SetUp() override {
        CaseViewTest::SetUp();
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        // Plot windows live until closed; the next test starts without them.
        for (CXYPlotdlg* p : PlotWindows())
            p->DestroyWindow();
        CaseViewTest::TearDown();
    }
    // Copies model `name` as "model" (each `from` replaced by its `to` in the data file, then
    // `extra` appended), solves it and opens it with its results; looks along -z.
    bool SolveAndOpen(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& edits = {},
                      const std::string& extra = "") {
        Model("", "", "", name);
        std::string vmd = viewer_test::ReadText(folder / "model.vmd");
        for (const auto& [from, to] : edits) {
            const size_t at = vmd.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at == std::string::npos)
                return false;
            vmd.replace(at, from.size(), to);
        }
        std::ofstream(folder / "model.vmd", std::ios::trunc) << vmd << extra;
        if (!viewer_test::SolveModel(folder, folder / "model.vmd")) {
            ADD_FAILURE() << viewer_test::ReadText(folder / "stderr.txt");
            return false;
        }
        if (!Open((folder / "model.vmd").string()))
            return false;
        if (!doc->reader.HeaderRead() && !doc->OpenResults(false))
            return false;
        doc->currentStep = GetLastResultStep();
        Look({0, 0, -1});
        return true;
    }
    // The pulled bar (sigma_xx = 1000, u = 0.005 x) with its end load ramped over four steps
    // of 0.25: u = 0.005 x t.
    bool SolveRampedBar(const std::string& extra = "") {
        return SolveAndOpen("bar_axial",
                            {{"sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.25"},
                             {"bc_time 4 1 0 0 1 1 1", "bc_time 4 1 0 0 0 1 1"}},
                            extra);
    }
    // Points the host camera at the bar's middle along `direction`.
    void Look(gfx::Point direction) {
        host = GetSceneObject25();
        ASSERT_NE(host, nullptr);
        gfx::Camera camera;
        camera.target = {2, 0.5, 0.5};
        camera.position = {2 - 10 * direction.x, 0.5 - 10 * direction.y, 0.5 - 10 * direction.z};
        camera.up = std::fabs(direction.y) > 0.9 ? gfx::Point{1, 0, 0} : gfx::Point{0, 1, 0};
        camera.width = camera.height = 6;
        host->SetCamera(camera);
    }
    // The host view's pixel of a world point.
    gfx::Point Pixel(double x, double y, double z) {
        gfx::Point out;
        EXPECT_TRUE(
            gfx::ConvertCoordinates(host->GetSceneKey(), "world", {x, y, z}, "local pixels", &out));
        return out;
    }
    void Mouse(const char* event, const gfx::Point& p, int flags) {
        auto done =
            session->session.Mouse(event, int(std::lround(p.x)), int(std::lround(p.y)), flags);
        ASSERT_TRUE(done.Ok()) << done.message;
        support::AddinSession::Pump();
    }
    // Moves onto the point, then clicks it.
    void ClickAt(double x, double y, double z, int flags = 0) {
        const gfx::Point p = Pixel(x, y, z);
        Mouse("move", p, flags);
        Mouse("ldown", p, kLeft | flags);
        Mouse("lup", p, flags);
    }
    void Ui(const std::string& line) {
        auto done = session->session.Ui(line);
        ASSERT_TRUE(done.Ok()) << line << ": " << done.message;
        support::AddinSession::Pump();
    }
    // The picked indices of the primary selection, in order.
    std::vector<int> Picked() {
        std::vector<int> out;
        for (const ShellPick& p : view->Wrapper()->ShellSelection(1)->Items())
            out.push_back(int(p.index));
        return out;
    }
    // The plot windows open on the host's main window.
    static std::vector<CXYPlotdlg*> PlotWindows() {
        std::vector<CXYPlotdlg*> plots;
        if (ui::Window* main = GetHostMainWnd())
            for (ui::Window* w : main->GetChildren())
                if (auto* p = dynamic_cast<CXYPlotdlg*>(w); p && p->IsWindow())
                    plots.push_back(p);
        return plots;
    }
    // The one plot window that is open now and was not among `before`; null when there is
    // not exactly one.
    static CXYPlotdlg* NewPlot(const std::vector<CXYPlotdlg*>& before) {
        CXYPlotdlg* found = nullptr;
        int count = 0;
        for (CXYPlotdlg* p : PlotWindows())
            if (std::find(before.begin(), before.end(), p) == before.end()) {
                found = p;
                ++count;
            }
        return count == 1 ? found : nullptr;
    }

    gfx::View* host = nullptr;
};

} // namespace picks_solved

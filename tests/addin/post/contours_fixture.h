// A case of the in-process host session whose result document reads what Quarnex64 computed
// on a model of tests/models, with helpers to find nodes by position and to probe pictures.
#pragma once

#include "addin/viewer/case_fixture.h"

#include "addin/post/contour_options.h"
#include "addin/viewer/resultfile.h"
#include "win/process.h"

#include <cmath>
#include <gtest/gtest.h>

namespace contours_test {

class ResultCaseTest : public viewer_test::CaseViewTest {
  protected:
    void SetUp() override {
        viewer_test::CaseViewTest::SetUp();
        ui::TheDriver().Reset();
    }
    // Runs Quarnex64 on the copied model "model.vmd"; true after a clean run.
    bool Solve() {
        return viewer_test::SolveModel(folder, folder / "model.vmd");
    }
    // Copies model `name` (with each `from` replaced by its `to` in its data file), solves
    // and opens it.
    bool SolveAndOpen(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        Model("", "", "", name);
        std::string vmd = viewer_test::ReadText(folder / "model.vmd");
        for (const auto& [from, to] : edits) {
            const size_t at = vmd.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at == std::string::npos)
                return false;
            vmd.replace(at, from.size(), to);
        }
        std::ofstream(folder / "model.vmd", std::ios::trunc) << vmd;
        if (!Solve()) {
            ADD_FAILURE() << viewer_test::ReadText(folder / "stderr.txt");
            return false;
        }
        return Open((folder / "model.vmd").string()) && doc->reader.HeaderRead();
    }
    // The node indices whose undeformed position is (x, y, z) within 1e-6.
    std::vector<int> NodesAt(double x, double y, double z) const {
        std::vector<int> nodes;
        for (int i = 0; i < doc->mesh.nodeCount; ++i) {
            if (doc->mesh.nodeFlags[size_t(i)] & kNodeNoCoordinates)
                continue;
            const float* p = &doc->mesh.undeformed[3 * size_t(i)];
            if (std::fabs(p[0] - x) < 1e-6 && std::fabs(p[1] - y) < 1e-6 &&
                std::fabs(p[2] - z) < 1e-6)
                nodes.push_back(i);
        }
        return nodes;
    }
    // The pulled bar with its end load ramped linearly over four steps of 0.25.
    bool SolveRampedBar() {
        return SolveAndOpen("bar_axial", {{"sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.25"},
                                          {"bc_time 4 1 0 0 1 1 1", "bc_time 4 1 0 0 0 1 1"}});
    }
    // The contour record of node item `name` with an automatic range.
    ContourOptions NodeContour(const std::string& name) const {
        ContourOptions options;
        options.component = FindNodeItemIndex(name);
        EXPECT_GE(options.component, 0) << name;
        return options;
    }
};

} // namespace contours_test

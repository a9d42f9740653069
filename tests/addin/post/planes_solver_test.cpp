// Sections, section integrals, face integrals and histories on the solver's own output:
// models of tests/models run through Quarnex64 as a user would, their results read by the
// result document and integrated, compared with the models' closed forms (to 1e-5 relative).
#include "addin/post/integral_inq.h"
#include "addin/post/section_doc.h"
#include "addin/post/xyplot.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/topo_tables.h"
#include "ui/driver.h"
#include "ui/msgbox.h"
#include "win/process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

PlaneRecord Plane(float ox, float oy, float oz, float nx, float ny, float nz) {
    PlaneRecord p;
    p.origin[0] = ox, p.origin[1] = oy, p.origin[2] = oz;
    p.normal[0] = nx, p.normal[1] = ny, p.normal[2] = nz;
    return p;
}

void Near(double value, double expected, const std::string& what) {
    EXPECT_NEAR(value, expected, 1e-5 * std::fabs(expected)) << what;
}

class SolverSectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("qx_planes_run_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        ui::TheDriver().Reset();
        previous = ui::SetMessageBoxDriver(&boxes);
        SectionDeformationScale() = 0;
    }
    void TearDown() override {
        doc.ClearResults(0);
        ui::SetMessageBoxDriver(previous);
        SectionDeformationScale() = 0;
        fs::remove_all(folder);
    }
    // Copies a model as "model" (replacing `from` by `to` in its data file), runs the solver
    // on it and opens it with its results at the last step.
    void RunModel(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(fs::path(QX_MODELS_DIR) / name / (name + ext),
                          folder / (std::string("model") + ext));
        if (!edits.empty()) {
            std::ifstream in(folder / "model.vmd");
            std::stringstream text;
            text << in.rdbuf();
            std::string vmd = text.str();
            for (const auto& [from, to] : edits) {
                const size_t at = vmd.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                vmd.replace(at, from.size(), to);
            }
            std::ofstream(folder / "model.vmd", std::ios::trunc) << vmd;
        }
        win::Process process;
        win::ProcessOptions options;
        options.workingFolder = folder.string();
        options.stdinPath = "/dev/null";
        options.stdoutPath = (folder / "stdout.txt").string();
        options.stderrPath = (folder / "stderr.txt").string();
        options.environment["XDG_CONFIG_HOME"] = (folder / "config").string();
        ASSERT_TRUE(process.Start(
            {QX_QUARNEX64_PATH, (folder / "model.vmd").string(), "-o", "autoexit"}, options));
        process.Wait();
        ASSERT_EQ(process.ExitCode(), 0);
        ASSERT_TRUE(doc.InsertModel((folder / "model.vmd").string()));
        // The mesh display arrays (the section's coordinates), then the results again: the
        // display build forgets them.
        doc.BuildMeshSegments(true);
        ASSERT_TRUE(doc.OpenResults(false));
        ASSERT_TRUE(doc.reader.HeaderRead());
        doc.currentStep = GetLastResultStep();
        ASSERT_GE(doc.currentStep, 0);
    }
    // The section integral of `kind` over one plane.
    double Section(const PlaneRecord& plane, int kind, double* area,
                   std::vector<double> direction = {0, 0, 0}) {
        double integral = 0;
        EXPECT_TRUE(IntegrateSection(&doc, {plane}, kind, direction.data(), 0, area, &integral));
        return integral;
    }
    // The element faces whose nodes all lie on x = `x`.
    std::vector<PickedFace> FacesAtX(double x) {
        std::vector<PickedFace> faces;
        for (int e = 0; e <= MdbLastIndex(db_elements, nullptr, 0); ++e) {
            int length = 0;
            const int* r = MdbGetIntsLen(db_elements, e, 0, &length);
            if (!r)
                continue;
            int count = 0, per = 0, corners = 0;
            const int *list = nullptr, *cornerList = nullptr;
            TopoGetFaces(r[0], &count, &per, &list, &corners, &cornerList, 0, 0);
            for (int f = 0; f < count; ++f) {
                bool on = true;
                for (int k = 0; k < per && on; ++k) {
                    const double* c = MdbGetDoubles(db_node, r[1 + list[f * per + k]], 0);
                    on = c && std::fabs(c[0] - x) < 1e-9;
                }
                if (on)
                    faces.push_back({e, f});
            }
        }
        return faces;
    }

    fs::path folder;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
    CSVDoc doc;
};

TEST_F(SolverSectionTest, PatchTestSectionsAndFace) {
    RunModel("patch_hexa8");
    double area = 0;
    // "Area/Side" of plane sections of the unit cube.
    Section(Plane(0, 0, 0.3f, 0, 0, 1), -7, &area);
    Near(area, 1.0, "z = 0.3");
    const PlaneRecord diagonal = Plane(0.5f, 0.5f, 0.5f, 1, 1, 1);
    const double sectionArea = Section(diagonal, -7, &area);
    Near(area, 3 * std::sqrt(3.0) / 4, "x + y + z = 1.5");
    Near(sectionArea, 3 * std::sqrt(3.0) / 4, "area integral");
    // dispx = 1e-3 (2x + y + z) / 2 averages 1e-3 over that hexagon.
    const int dispx = FindNodeItemIndex("dispx");
    ASSERT_GE(dispx, 0);
    Near(Section(diagonal, dispx, &area), 1.299038e-3, "dispx over x + y + z = 1.5");
    // Uniform sigma_xx = 2000, sigma_xy = 400 through x = 0.5.
    Near(Section(Plane(0.5f, 0, 0, 1, 0, 0), -2, &area), 2000, "normal force");
    Near(std::fabs(Section(Plane(0.5f, 0, 0, 1, 0, 0), -1, &area, {0, 1, 0})), 400,
         "shear force");

    // The face x = 1: one element face.
    const std::vector<PickedFace> faces = FacesAtX(1.0);
    ASSERT_EQ(faces.size(), 1u);
    IntegralRequest normal;
    normal.quantity = 5;
    IntegralResult r;
    ASSERT_TRUE(ComputeIntegral(&doc, faces, &normal, &r));
    Near(std::fabs(r.integrated), 2000, "normal force on x = 1");
    Near(std::fabs(r.perArea), 2000, "Result/Area");
    Near(r.total, 1.0, "Total Area");
    EXPECT_EQ(r.faces, 1);
    IntegralRequest shear;
    shear.quantity = 6;
    shear.direction[0] = 0, shear.direction[1] = 1, shear.direction[2] = 0;
    ASSERT_TRUE(ComputeIntegral(&doc, faces, &shear, &r));
    Near(std::fabs(r.integrated), 400, "shear force on x = 1");
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(SolverSectionTest, ConductionBarThroughANodeLayer) {
    RunModel("conduction_bar");
    double area = 0;
    const PlaneRecord plane = Plane(2, 0, 0, 1, 0, 0);
    Section(plane, -7, &area);
    Near(area, 1.0, "x = 2 through a node layer, the shared face once");
    Near(Section(plane, -6, &area), -1250, "heat flow through x = 2");
    // The same through the inquiry over the cutting plane needs the view's plane; over the
    // faces x = 4 the flow leaves through the outward normal.
    IntegralRequest heat;
    heat.quantity = 1;
    IntegralResult r;
    ASSERT_TRUE(ComputeIntegral(&doc, FacesAtX(4.0), &heat, &r));
    Near(std::fabs(r.integrated), 1250, "heat flow through the end face");
    EXPECT_EQ(r.faces, 1);
}

TEST_F(SolverSectionTest, BadRequestsSayWhy) {
    RunModel("conduction_bar");
    double area = 0, integral = 0;
    double d[3] = {0, 0, 0};
    struct Case {
        std::vector<PlaneRecord> planes;
        int kind;
        std::string message;
    } cases[] = {
        {{Plane(1, 0, 0, 1, 0, 0), Plane(2, 0, 0, 1, 0, 0)}, -7,
         "You must have a single cutting plane for integration."},
        {{}, -7, "You must have a single cutting plane for integration."},
        {{Plane(1, 0, 0, 1, 0, 0)}, -5, "User Dir should not be zero."},
        {{Plane(1, 0, 0, 1, 0, 0)}, -2,
         "There is a possible result file reading problem. Please read the result file again or "
         "restart the program!"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(IntegrateSection(&doc, c.planes, c.kind, d, 0, &area, &integral));
        ASSERT_FALSE(boxes.Texts().empty());
        EXPECT_EQ(boxes.Texts().back(), c.message);
    }
    // Over faces: none picked, or a zero user direction.
    IntegralRequest rq;
    IntegralResult r;
    EXPECT_FALSE(ComputeIntegral(&doc, {}, &rq, &r));
    EXPECT_EQ(boxes.Texts().back(),
              "No valid 3D element face or geometry surface or 2D element side selection found!");
    rq.quantity = 2;
    rq.direction[0] = 0;
    EXPECT_FALSE(ComputeIntegral(&doc, FacesAtX(4.0), &rq, &r));
    EXPECT_EQ(boxes.Texts().back(), "Aborting! Bad user normal direction found (zero normal ?)!");
    // A deformation scale of 2 warns and goes on.
    const size_t before = boxes.Texts().size();
    double flow[3] = {1, 0, 0};
    EXPECT_TRUE(IntegrateSection(&doc, {Plane(2, 0, 0, 1, 0, 0)}, -7, flow, 2, &area, &integral));
    ASSERT_EQ(boxes.Texts().size(), before + 1);
    EXPECT_EQ(boxes.Texts().back(),
              "Warning displacement scale factor is 2.\nIt should be 0.0 or 1.0 for valid results.");
    Near(area, 1.0, "after the warning");
}

TEST_F(SolverSectionTest, RampedBarHistories) {
    // The load (condition 4) ramped from 0 at t = 0 to 1 at t = 1 over four steps of 0.25.
    RunModel("bar_axial", {{"sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.25"},
                           {"bc_time 4 1 0 0 1 1 1", "bc_time 4 1 0 0 0 1 1"}});
    ASSERT_EQ(GetLastResultStep(), 4);
    PlotWindowCount() = 0;
    CXYPlotdlg* p = BuildNodeHistoryPlot(nullptr, &doc, FindNodeItemIndex("dispx"), {5}, false);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PointCount(), 5);
    for (int i = 1; i < 5; ++i) {
        Near(p->X(i), 0.25 * i, "time");
        Near(p->Y(0, i), 0.02 * 0.25 * i, "node 5 dispx");
    }
    EXPECT_NEAR(p->Y(0, 0), 0, 1e-12);
    p->DestroyWindow();
    // The four nodes at x = 4: 5, 10, 15, 20.
    CXYPlotdlg* sum =
        BuildNodeHistoryPlot(nullptr, &doc, FindNodeItemIndex("dispx"), {5, 10, 15, 20}, true);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->Name(0), "Sum 4 Node");
    for (int i = 1; i < 5; ++i)
        Near(sum->Y(0, i), 0.08 * 0.25 * i, "sum");
    sum->DestroyWindow();
    // Along (1, 0, 0) through nodes 1 to 5 at t = 1.
    double d[3] = {1, 0, 0};
    CXYPlotdlg* along =
        BuildDirectionPlot(nullptr, &doc, FindNodeItemIndex("dispx"), d, {3, 1, 5, 2, 4});
    ASSERT_NE(along, nullptr);
    ASSERT_EQ(along->PointCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(along->X(i), i, 1e-9);
        EXPECT_NEAR(along->Y(0, i), 0.005 * i, 1e-5 * 0.02 + 1e-12);
    }
    along->DestroyWindow();
    // The integral history of the end face: the force 1000 t.
    IntegralRequest rq;
    rq.quantity = 5;
    rq.history = true;
    IntegralResult r;
    ASSERT_TRUE(ComputeIntegral(&doc, FacesAtX(4.0), &rq, &r));
    ASSERT_EQ(r.perStep.size(), 5u);
    for (int i = 1; i < 5; ++i)
        Near(std::fabs(r.perStep[size_t(i)]), 1000 * 0.25 * i, "integral history");
}

} // namespace

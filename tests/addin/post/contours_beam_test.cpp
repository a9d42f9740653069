// Beam force and moment diagrams on a cantilever along x (L = 2 in four beam elements,
// clamped at x = 0) that Quarnex64 solves: the far edge of each element's strip lies
// diagram scale x |value| / largest |value| from the element axis.
#include "contours_fixture.h"

#include "addin/viewer/viewer.h"

#include "core/fdb.h"
#include "core/mdb.h"

#include <fstream>

namespace {

using contours_test::ResultCaseTest;

class CantileverDiagram : public ResultCaseTest {
  protected:
    // Writes the cantilever as "model" with `tipLoad` (variable, value) at the tip, solves it
    // and opens it.
    bool SolveCantilever(const std::string& variable, double value) {
        std::ofstream fe(folder / "model.fe"), geo(folder / "model.geo"), vmd(folder / "model.vmd");
        for (int i = 0; i <= 4; ++i)
            fe << "node " << i + 1 << " " << 2.0 * i / 4 << " 0 0\n";
        geo << "bodyelement 0 = Beam\nbodyelement 0 1 2 3 4\n";
        for (int i = 1; i <= 4; ++i)
            fe << "beam " << i << " 1 " << i << " " << i + 1 << "\n";
        vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 0 1\n"
               "sys_timestep_controls 1e-10 40\nsys_timestep_solver frontal\n"
               "material_type 1 continuum_field\nprop_section 1 1 3 0.5 0.4 0.25\n"
               "prop_section_dir 1 0 1 0\n"
               "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n"
               "bodymaterial 0 1\n"
               "bc_condition 0 1\nbc_geometry 0 3 1\nbc_type 0 bc_nodefixed\n"
               "bc_type_variables 0 dispx dispy dispz rotx roty rotz\n"
               "bc_type_values 0 0 0 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
               "bc_condition 1 1\nbc_geometry 1 3 5\nbc_type 1 bc_nodeapplied\n"
               "bc_type_variables 1 "
            << variable << "\nbc_type_values 1 " << value << "\nbc_time 1 1 0 0 1 1 1\n";
        fe.close();
        geo.close();
        vmd.close();
        if (!Solve()) {
            ADD_FAILURE() << viewer_test::ReadText(folder / "stderr.txt");
            return false;
        }
        return Open((folder / "model.vmd").string()) && doc->reader.HeaderRead();
    }
    // The position of the beam result named `name` among the beam group's items.
    int BeamComponent(const std::string& name) const {
        const ResultTables& t = GetResultTables();
        for (int k = 0; k < t.groupCount[1]; ++k)
            if (t.elementNames[size_t(t.groupStart[1] + k)] == name)
                return k;
        ADD_FAILURE() << name << " not among the beam results";
        return -1;
    }
    // Distance of the far vertices of each rod face from the x axis, start and end.
    std::vector<std::pair<double, double>> FarDistances() const {
        std::vector<std::pair<double, double>> d;
        const OwnVertexMesh& rod = doc->mesh.rodMesh;
        for (int f = 0; f < rod.faceCount; ++f) {
            const float* p = &rod.points[12 * size_t(f)];
            auto off = [](const float* q) { return std::hypot(q[1], q[2]); };
            d.push_back({off(p + 9), off(p + 6)}); // vertices: start, end, far end, far start
        }
        return d;
    }
    void ShowDiagram(int component) {
        ContourOptions options;
        options.kind = 2;
        options.component = component;
        view->ShowContour(options);
    }
};

// A tip moment bends every element by the same moment: all far vertices lie 1.0 (the diagram
// scale) from the axis, all on one side.
TEST_F(CantileverDiagram, TipMomentGivesAConstantDiagram) {
    ASSERT_TRUE(SolveCantilever("rotz", 5.0));
    ASSERT_EQ(doc->mesh.beams, 4);
    ShowDiagram(BeamComponent("moment_dir3"));
    EXPECT_EQ(view->contourKind, 3);
    const auto d = FarDistances();
    ASSERT_EQ(d.size(), 8u);
    for (const auto& [start, end] : d) {
        EXPECT_NEAR(start, 1.0, 1e-5);
        EXPECT_NEAR(end, 1.0, 1e-5);
    }
    // One side: the offsets all point the same way.
    const OwnVertexMesh& rod = doc->mesh.rodMesh;
    const float* first = &rod.points[9];
    for (int f = 0; f < rod.faceCount; ++f) {
        const float* p = &rod.points[12 * size_t(f)];
        EXPECT_GT(p[9 + 1] * first[1] + p[9 + 2] * first[2], 0) << f;
        EXPECT_GT(p[6 + 1] * first[1] + p[6 + 2] * first[2], 0) << f;
    }
}

// A tip force P: the moment P (L - x) falls linearly to 0 at the tip, so the far vertices lie
// 1 - x / L from the axis at each element end.
TEST_F(CantileverDiagram, TipForceGivesALinearDiagram) {
    ASSERT_TRUE(SolveCantilever("dispy", 3.0));
    ShowDiagram(BeamComponent("moment_dir3"));
    const auto d = FarDistances();
    ASSERT_EQ(d.size(), 8u);
    const OwnVertexMesh& rod = doc->mesh.rodMesh;
    for (int f = 0; f < rod.faceCount; ++f) {
        const double xStart = rod.points[12 * size_t(f)];
        const double xEnd = rod.points[12 * size_t(f) + 3];
        EXPECT_NEAR(d[size_t(f)].first, 1 - xStart / 2, 1e-5) << f;
        EXPECT_NEAR(d[size_t(f)].second, 1 - xEnd / 2, 1e-5) << f;
    }
}

// An element whose end values have opposite signs: its strip crosses the axis at the fraction
// |start| / |end - start| along the element, where both faces meet with the value 0.
TEST_F(CantileverDiagram, SignChangeCrossesTheAxisAtTheInterpolatedPoint) {
    ASSERT_TRUE(SolveCantilever("rotz", 5.0));
    const int component = BeamComponent("moment_dir3");
    ShowDiagram(component); // loads the element results of the step
    // Element 2 (x = 0.5 .. 1) made by hand: start 2 (stored negated at the first point), end -1.
    int length = 0;
    const double* record = FdbGetDoublesLen(1, 2, &length, 0);
    ASSERT_NE(record, nullptr);
    std::vector<double> values(record, record + length);
    const int perPoint = int(values[size_t(length - 3)]);
    ASSERT_GT(perPoint, component);
    values[size_t(component)] = -2.0;
    values[size_t(perPoint + component)] = -1.0;
    ASSERT_GT(FdbAccessRecord(1, 2, nullptr, values.data(), &length, 0, MdbModePut), 0);
    ShowDiagram(component);
    const OwnVertexMesh& rod = doc->mesh.rodMesh;
    int face = -1;
    for (int f = 0; f < rod.faceCount && face < 0; ++f)
        if (rod.faceElement[size_t(f)] == 2)
            face = f;
    ASSERT_GE(face, 0);
    const double crossing = 0.5 + 0.5 * 2.0 / 3.0;
    const float* first = &rod.points[12 * size_t(face)];
    const float* second = &rod.points[12 * size_t(face + 1)];
    EXPECT_NEAR(first[3], crossing, 1e-6); // the first face ends at the crossing...
    EXPECT_NEAR(first[6], crossing, 1e-6); // ...with its far end on the axis
    EXPECT_NEAR(std::hypot(first[7], first[8]), 0.0, 1e-6);
    EXPECT_NEAR(second[0], crossing, 1e-6); // the second face starts there
    EXPECT_NEAR(second[9], crossing, 1e-6);
    EXPECT_NEAR(std::hypot(second[10], second[11]), 0.0, 1e-6);
    // The far start of the first face and the far end of the second lie on opposite sides.
    EXPECT_LT(first[10] * second[7] + first[11] * second[8], 0);
}

} // namespace

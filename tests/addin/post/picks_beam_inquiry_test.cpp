// The element inquiry on a beam cantilever that the solver computes: L = 2 along x in four
// beam elements, clamped at node 1, a tip force P = 3 across it at node 5. Beam theory gives
// the bending moment P (L - x): 6 at the clamp, 4.5 at x = 0.5. Two-node beams reproduce it
// at the element ends, so the check is to the float result files' 1e-5 relative.
#include "picks_solved_case.h"

#include "addin/post/inquiry_elem.h"
#include "addin/viewer/resultfile.h"
#include "core/mdb.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;

class BeamElementInquiryTest : public picks_solved::SolvedCaseTest {
  protected:
    void TearDown() override {
        if (view && view->elemInquiry)
            view->elemInquiry->DestroyWindow();
        SolvedCaseTest::TearDown();
    }
    // Writes the cantilever as "beam_cantilever" under the test's folder, solves and opens it.
    bool SolveCantilever() {
        const fs::path dir = folder / "beam_cantilever";
        fs::create_directories(dir);
        std::ofstream fe(dir / "beam_cantilever.fe"), geo(dir / "beam_cantilever.geo"),
            vmd(dir / "beam_cantilever.vmd");
        for (int i = 0; i <= 4; ++i)
            fe << "node " << i + 1 << " " << 2.0 * i / 4 << " 0 0\n";
        for (int i = 1; i <= 4; ++i)
            fe << "beam " << i << " 1 " << i << " " << i + 1 << "\n";
        geo << "bodyelement 0 = Beam\nbodyelement 0 1 2 3 4\n";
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
               "bc_type_variables 1 dispy\nbc_type_values 1 3\nbc_time 1 1 0 0 1 1 1\n";
        fe.close();
        geo.close();
        vmd.close();
        return SolveFrom(dir);
    }
    bool SolveFrom(const fs::path& dir) {
        for (const char* ext : {".vmd", ".fe", ".geo"})
            fs::copy_file(dir / (std::string("beam_cantilever") + ext),
                          folder / (std::string("model") + ext),
                          fs::copy_options::overwrite_existing);
        if (!viewer_test::SolveModel(folder, folder / "model.vmd"))
            return false;
        return Open((folder / "model.vmd").string()) && doc->reader.HeaderRead();
    }
    // The position of element item `name`; -1 when the file has none.
    static int ElementItem(const std::string& name) {
        const auto& names = GetResultTables().elementNames;
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] == name)
                return int(k);
        return -1;
    }
};

TEST_F(BeamElementInquiryTest, TheClampMomentIsTipForceTimesLength) {
    ASSERT_TRUE(SolveCantilever()) << viewer_test::ReadText(folder / "stderr.txt");
    doc->currentStep = GetLastResultStep();
    tree->settings.resultUnitSystem = 1; // the solver's own units
    const int moment = ElementItem("moment_dir3");
    ASSERT_GE(moment, 0);
    view->ShowElemInquiry();
    ElemInq* window = view->elemInquiry;
    ASSERT_NE(window, nullptr);
    Ui("choose dialog 296 / 1019 #" + std::to_string(moment));
    EXPECT_EQ(window->resultIndex, moment);
    EXPECT_EQ(window->GetDlgItemText(1019).rfind("beam:", 0), 0u) << window->GetDlgItemText(1019);
    // Element 1 typed: its first corner is the clamp.
    Ui("set dialog 296 / 2321 \"1\"");
    Ui("click dialog 296 / 2345");
    EXPECT_EQ(window->GetDlgItemText(2072), "1 2 ");
    EXPECT_EQ(window->GetDlgItemText(2272), "Results at Node 1:");
    EXPECT_NEAR(std::fabs(std::stod(window->resultText)), 6.0, 6e-5);
    // The element's other end (as the hover reports it): P (L - 0.5) = 4.5.
    int type = 0, count = 0;
    int* nodes = nullptr;
    ASSERT_GT(MdbGetElement(1, type, count, nodes), 0);
    const std::vector<int> list(nodes, nodes + count);
    window->ShowResult(1, 2, count, type, list.data());
    EXPECT_EQ(window->header, "Results at Node 2:");
    EXPECT_NEAR(std::fabs(std::stod(window->resultText)), 4.5, 4.5e-5);
}

} // namespace

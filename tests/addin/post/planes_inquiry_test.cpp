// The integral inquiry window on a case whose results the solver wrote: the quantity list,
// the unit labels, the computation over the cutting plane's section and over faces, its
// refusals, and the history plot.
#include "addin/viewer/case_fixture.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/post/integral_dlg.h"
#include "addin/post/plane.h"
#include "addin/post/result_units.h"
#include "addin/post/shell_select.h"
#include "addin/post/xyplot.h"
#include "addin/viewer/resultfile.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "ui/controls.h"
#include "ui/messages.h"
#include "win/process.h"

#include <cmath>

namespace {

class IntegralInquiryTest : public viewer_test::CaseViewTest {
  protected:
    // The conduction bar solved (T = 25 x, flux -1250 along x), opened in the case's view,
    // with the case in metres.
    void Solved() {
        const std::string path = Model();
        ASSERT_TRUE(viewer_test::SolveModel(folder, path));
        tree->settings.lengthUnit = kUnitMeter;
        ASSERT_TRUE(Open(path));
        if (!doc->reader.HeaderRead()) {
            ASSERT_TRUE(doc->OpenResults(false));
        }
        doc->currentStep = GetLastResultStep();
    }
    void Plane(float x) {
        if (!view->hostView->GetCuttingPlanesExist("plane1"))
            view->ToggleCuttingPlane("plane1");
        PlaneRecord p;
        p.origin[0] = x;
        p.normal[0] = 1;
        ASSERT_TRUE(view->AlignCuttingPlane("plane1", p));
    }
    static void Press(ui::Dialog& d, int id, unsigned code = 0) {
        d.SendMessage(ui::WM_COMMAND, ui::MakeWParam(id, code), 0);
    }
    static void Choose(ui::Dialog& d, int index) {
        dynamic_cast<ui::ComboBox*>(d.GetDlgItem(IntegralInq::kQuantity))->SetCurSel(index);
        Press(d, IntegralInq::kQuantity, ui::CBN_SELCHANGE);
    }
    static void OverPlane(ui::Dialog& d, bool plane) {
        dynamic_cast<ui::Button*>(d.GetDlgItem(IntegralInq::kSelected))->SetCheck(plane ? 0 : 1);
        dynamic_cast<ui::Button*>(d.GetDlgItem(IntegralInq::kCuttingPlane))->SetCheck(plane ? 1 : 0);
        Press(d, plane ? IntegralInq::kCuttingPlane : IntegralInq::kSelected);
    }
    // The end face x = 4: face 1 (local nodes 1, 3, 5, 7) of the element holding node 5.
    static std::vector<PickedFace> EndFace() {
        for (int e = 0; e <= MdbLastIndex(db_elements, nullptr, 0); ++e) {
            int length = 0;
            const int* r = MdbGetIntsLen(db_elements, e, 0, &length);
            for (int k = 1; r && k < length; ++k)
                if (r[k] == 5)
                    return {{e, 1}};
        }
        return {};
    }
    // Picks the end face in the view's selection as the face selection does.
    void PickEndFace() {
        for (const PickedFace& f : EndFace()) {
            ShellPick p;
            p.key = doc->mesh.meshShell;
            p.kind = 1;
            p.index = doc->mesh.elementFaces[size_t(2 * f.first)] + f.second;
            view->Wrapper()->ShellSelection(1)->Select(p, true);
        }
    }
    static double Number(ui::Dialog& d, int id) { return std::stod(d.GetDlgItem(id)->GetWindowText()); }
    std::vector<std::string> Boxes() const { return ui::TheDriver().BoxTexts(); }
};

TEST_F(IntegralInquiryTest, HeatFlowThroughTheSection) {
    Solved();
    Plane(2);
    IntegralInq inquiry(view);
    std::vector<std::string> entries;
    double area = 0, flow = 0, perArea = 0;
    std::string faces, unit;
    ui::TheDriver().QueueDialog(IntegralInq::kTemplate, [&](ui::Dialog& d) {
        auto* list = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(IntegralInq::kQuantity));
        for (int i = 0; i < list->GetCount(); ++i)
            entries.push_back(list->GetItemText(i));
        OverPlane(d, true);
        Press(d, IntegralInq::kCompute);
        area = Number(d, IntegralInq::kTotal);
        Choose(d, 1); // "Heat Flow(SurfaceNormal)"
        Press(d, IntegralInq::kCompute);
        flow = Number(d, IntegralInq::kIntegrated);
        perArea = Number(d, IntegralInq::kPerArea);
        faces = d.GetDlgItem(IntegralInq::kFaces)->GetWindowText();
        unit = d.GetDlgItem(IntegralInq::kIntegratedUnit)->GetWindowText();
        d.OnCancel();
    });
    ResourceScope resources;
    inquiry.DoModal();
    ASSERT_GE(entries.size(), 7u);
    EXPECT_EQ(entries[0], "Area/Side");
    EXPECT_EQ(entries[5], "Normal Force(SurfaceNormal))");
    EXPECT_EQ(entries[3], "Electric Current");
    EXPECT_EQ(entries[7], GetResultUnitByCode(0)); // node items follow, by their long labels
    EXPECT_NEAR(area, 1, 1e-5);
    EXPECT_NEAR(flow, -1250, 1250e-5);
    EXPECT_NEAR(perArea, -1250, 1250e-5);
    EXPECT_EQ(faces, "1 FEA Faces");
    EXPECT_FALSE(unit.empty());
}

TEST_F(IntegralInquiryTest, RefusalsOverPlanesAndFaces) {
    Solved();
    Plane(1);
    view->ToggleCuttingPlane("plane2");
    IntegralInq inquiry(view);
    std::vector<std::string> shown;
    ui::TheDriver().QueueDialog(IntegralInq::kTemplate, [&](ui::Dialog& d) {
        OverPlane(d, true);
        Press(d, IntegralInq::kCompute); // two planes
        shown.push_back(d.GetDlgItem(IntegralInq::kTotal)->GetWindowText());
        OverPlane(d, false);
        Press(d, IntegralInq::kCompute); // nothing picked
        PickEndFace();
        Choose(d, 2);               // "Heat Flow(UserDir)"
        d.GetDlgItem(IntegralInq::kDirX)->SetWindowText("0");
        Press(d, IntegralInq::kCompute); // zero direction
        Press(d, IntegralInq::kUnits);   // a fixed row has no other units
        d.OnCancel();
    });
    const size_t before = Boxes().size();
    ResourceScope resources;
    inquiry.DoModal();
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 4);
    EXPECT_EQ(boxes[before], "You must have a single cutting plane for integration.");
    EXPECT_EQ(boxes[before + 1],
              "No valid 3D element face or geometry surface or 2D element side selection found!");
    EXPECT_EQ(boxes[before + 2], "Aborting! Bad user normal direction found (zero normal ?)!");
    EXPECT_EQ(boxes[before + 3], "Only default (SI or USA) units supported for this result");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::stod(shown[0]), 0.0);
}

TEST_F(IntegralInquiryTest, FaceHistoryPlotAndPlanarLabels) {
    Solved();
    IntegralInq inquiry(view);
    PickEndFace();
    std::string yLabel, name;
    int points = 0;
    double integrated = 0;
    // The inquiry opens first; its history plot opens inside it.
    ui::TheDriver().QueueDialog(IntegralInq::kTemplate, [&](ui::Dialog& d) {
        Choose(d, 1);
        Press(d, IntegralInq::kCompute);
        integrated = std::stod(d.GetDlgItem(IntegralInq::kIntegrated)->GetWindowText());
        Press(d, IntegralInq::kPlotHistory);
        d.OnCancel();
    });
    ui::TheDriver().QueueDialog(2238, [&](ui::Dialog& d) {
        auto& plot = dynamic_cast<CXYPlotdlg&>(d);
        yLabel = plot.YLabel();
        name = plot.Name(0);
        points = plot.PointCount();
        d.OnCancel();
    });
    ResourceScope resources;
    inquiry.DoModal();
    EXPECT_NEAR(std::fabs(integrated), 1250, 1250e-5);
    EXPECT_EQ(inquiry.pickedFaces, EndFace()); // the picked face, from the selection
    EXPECT_EQ(name, "Integral");
    EXPECT_EQ(yLabel.rfind("Heat Flow(SurfaceNormal) ", 0), 0u) << yLabel;
    EXPECT_EQ(points, GetLastResultStep() + 1);
    ASSERT_FALSE(inquiry.lastHistory.empty());
    EXPECT_NEAR(std::fabs(inquiry.lastHistory.back()), 1250, 1250e-5);
    // The history leaves the shown result as it was.
    EXPECT_NEAR(std::fabs(inquiry.result.integrated), 1250, 1250e-5);

    // A plane-stress case labels lengths.
    tree->settings.subType = 2;
    IntegralInq planar(view);
    std::string total, perLength;
    ui::TheDriver().QueueDialog(IntegralInq::kTemplate, [&](ui::Dialog& d) {
        total = d.GetDlgItem(IntegralInq::kTotalLabel)->GetWindowText();
        perLength = d.GetDlgItem(IntegralInq::kPerAreaLabel)->GetWindowText();
        d.OnCancel();
    });
    planar.DoModal();
    tree->settings.subType = 0;
    EXPECT_EQ(total, "Tot Length");
    EXPECT_EQ(perLength, "Result/Len");
}

} // namespace

// Cutting planes: the plane arithmetic against hand-worked matrices, the view's plane
// commands on the host view, and the cut-plane and step dialogs answered by the driver.
#include "addin/viewer/case_fixture.h"

#include "addin/host/resource_dll.h"
#include "addin/post/plane.h"
#include "addin/viewer/resultfile.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "graphics/view.h"
#include "ui/messages.h"

#include <cmath>
#include <set>

namespace {

using PlaneViewTest = viewer_test::CaseViewTest;

// Origin first, then normal. The normal is stored as given, without being scaled to unit length,
// so cases can pass (0, 0, 2) or (1, 1, 1) and leave the scaling to the code under test.
PlaneRecord Record(float ox, float oy, float oz, float nx, float ny, float nz) {
    PlaneRecord p;
    p.origin[0] = ox, p.origin[1] = oy, p.origin[2] = oz;
    p.normal[0] = nx, p.normal[1] = ny, p.normal[2] = nz;
    return p;
}

// Sends the button's command straight to the dialog. The tests read controls and the view right
// after a press, so they depend on the handler having finished when this returns.
void Press(ui::Dialog& d, int id) { d.SendMessage(ui::WM_COMMAND, ui::MakeWParam(id, 0), 0); }

// The unit normal lands in row 1, the matrix's y axis, and the other two rows complete a
// right-handed frame. For (0, 0, 2), row 1 is (0, 0, 1) and row 2 is row 0 x row 1 = (1, 0, 0) x
// (0, 0, 1) = (0, -1, 0). A zero normal returns false yet still fills the matrix.
TEST(PlaneArithmetic, PlaneFromMatrixRows) {
    struct Case {
        float n[3];
        double rows[3][3];
        bool ok;
    } cases[] = {
        {{0, 0, 2}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, true},
        {{0, 3, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, true},
        {{1, 0, 0}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, true},
        {{0, 0, 0}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, false}, // refused: built from -y
    };
    for (const Case& c : cases) {
        gfx::Matrix m;
        const PlaneRecord r = Record(0, 0, 0, c.n[0], c.n[1], c.n[2]);
        // Not an ASSERT: the refused case goes on to the element checks below, which pin what the
        // matrix holds after a failure.
        EXPECT_EQ(PlaneFromMatrix(r, &m, gfx::IdentityMatrix()), c.ok);
        // Row i starts at element 4 * i, so the 3 x 3 rotation skips the fourth element of each
        // row.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m[size_t(4 * i + j)], c.rows[i][j], 1e-7)
                    << c.n[0] << c.n[1] << c.n[2] << " row " << i;
        EXPECT_EQ(m[15], 1.0);
    }
}

TEST(PlaneArithmetic, RoundTripThroughTheTwoMatrices) {
    // Whatever "cp" is translated to, the plane matrix puts it through the origin with the
    // normal; TransformPlaneNormal reads them back.
    const PlaneRecord records[] = {Record(1, 2, 3, 0, 0, 1), Record(-2, 0.5f, 4, 1, 1, 1),
                                   Record(0, 0, 0, 0.3f, -0.4f, 0.866f),
                                   Record(5, 5, 5, -1, 0, 0)};
    // A translation other than zero on each axis, so leaving "cp" out of either direction of the
    // trip would shift the origin read back.
    const gfx::Matrix cp = gfx::TranslationMatrix(0.5, -1.5, 2);
    for (const PlaneRecord& r : records) {
        gfx::Matrix m;
        ASSERT_TRUE(PlaneFromMatrix(r, &m, cp));
        PlaneRecord back;
        TransformPlaneNormal(&back, m, cp);
        // The normal comes back with unit length, so the expected components are divided by the
        // record's own length: (1, 1, 1) must return as about 0.577 each.
        const double length = std::sqrt(r.normal[0] * r.normal[0] + r.normal[1] * r.normal[1] +
                                        r.normal[2] * r.normal[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back.origin[i], r.origin[i], 1e-5);
            EXPECT_NEAR(back.normal[i], r.normal[i] / length, 1e-6);
        }
    }
    // Components below 1e-7 read back as exactly 0.
    gfx::Matrix m = gfx::IdentityMatrix();
    // Element 4 is the x component of row 1, the row the normal is read from. At 5e-8 it lies
    // under the limit, while the 1 in element 5 is untouched.
    m[4] = 5e-8;
    PlaneRecord p;
    TransformPlaneNormal(&p, m, gfx::IdentityMatrix());
    EXPECT_EQ(p.normal[0], 0.0f);
    EXPECT_EQ(p.normal[1], 1.0f);
}

TEST_F(PlaneViewTest, CommandTogglesPlaneOne) {
    ASSERT_TRUE(Open(Model()));
    ASSERT_NE(view->hostView, nullptr);
    // The same command opens the cut-plane dialog when Shift is down, so the key state is fixed
    // before a plain toggle is tested.
    SetShiftKeyDown(false);
    view->OnViewCommand(43116, 0);
    EXPECT_TRUE(view->hostView->GetCuttingPlanesExist("plane1"));
    PlaneRecord p;
    EXPECT_EQ(view->GetCuttingPlane(&p, 0), 1);
    view->OnViewCommand(43116, 0);
    EXPECT_FALSE(view->hostView->GetCuttingPlanesExist("plane1"));
    EXPECT_EQ(view->GetCuttingPlane(&p, 0), 0);
}

// GetCuttingPlane's index counts the planes that exist, not the number in their names: with
// "plane2" alone in the view, index 0 finds it.
TEST_F(PlaneViewTest, OnlyPlaneTwoIsIndexZero) {
    ASSERT_TRUE(Open(Model()));
    view->ToggleCuttingPlane("plane2");
    const PlaneRecord wanted = Record(2, 0.5f, 0.25f, 0, 0, 1);
    ASSERT_TRUE(view->AlignCuttingPlane("plane2", wanted));
    // An exact comparison: the remembered record is the one handed in, whereas the values read
    // back from the view below have been through matrices and need a tolerance.
    EXPECT_EQ(LastAlignedPlane(), wanted);
    PlaneRecord p;
    EXPECT_EQ(view->GetCuttingPlane(&p, 0), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.origin[i], wanted.origin[i], 1e-5);
        EXPECT_NEAR(p.normal[i], wanted.normal[i], 1e-6);
    }
    // A plane that does not exist is not aligned; a zero normal is refused.
    EXPECT_FALSE(view->AlignCuttingPlane("plane3", wanted));
    EXPECT_FALSE(view->AlignCuttingPlane("plane2", Record(0, 0, 0, 0, 0, 0)));
    view->RemoveCuttingPlanes();
    EXPECT_EQ(view->GetCuttingPlane(&p, 0), 0);
}

TEST_F(PlaneViewTest, ShiftCreatesThePlaneAndOpensTheDialog) {
    ASSERT_TRUE(Open(Model()));
    bool shown = false;
    std::string unit;
    // The answer has to be queued before the command is sent, because the dialog opens and closes
    // inside OnViewCommand.
    ui::TheDriver().QueueDialog(2232, [&](ui::Dialog& d) {
        shown = true;
        unit = d.GetDlgItem(2220)->GetWindowText();
        d.OnCancel();
    });
    SetShiftKeyDown(true);
    view->OnViewCommand(43116, 0);
    SetShiftKeyDown(false);
    EXPECT_TRUE(shown);
    // Cancelling the dialog does not take back the plane that the Shift command made.
    EXPECT_TRUE(view->hostView->GetCuttingPlanesExist("plane1"));
    EXPECT_EQ(unit.front(), '(');
    EXPECT_EQ(unit.back(), ')');
}

TEST_F(PlaneViewTest, EditingWithoutAPlaneSaysSo) {
    ASSERT_TRUE(Open(Model()));
    // The driver's list of box texts keeps growing, so the test compares against the count taken
    // before the call instead of expecting a fixed size.
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    view->EditCuttingPlane();
    ASSERT_EQ(ui::TheDriver().BoxTexts().size(), boxes + 1);
    EXPECT_NE(ui::TheDriver().BoxTexts().back().find("You must have a visible cutting plane to edit."),
              std::string::npos);
}

// A preview moves the real plane in the view while the dialog is still open, so Cancel has to put
// the earlier origin and normal back. The start normal is x and the previewed one z, which makes a
// missing restore visible.
TEST_F(PlaneViewTest, CancelAfterAPreviewRestoresThePlane) {
    ASSERT_TRUE(Open(Model()));
    view->ToggleCuttingPlane("plane1");
    ASSERT_TRUE(view->AlignCuttingPlane("plane1", Record(1, 0.5f, 0.5f, 1, 0, 0)));
    PlaneRecord before;
    ASSERT_EQ(view->GetCuttingPlane(&before, 0), 1);
    PlaneRecord previewed;
    ui::TheDriver().QueueDialog(2232, [&](ui::Dialog& d) {
        Press(d, 2470); // "XY": direction (0, 0, 1), previewed at once
        // Read from inside the handler, since after OnCancel the previewed position is gone.
        view->GetCuttingPlane(&previewed, 0);
        d.OnCancel();
    });
    view->EditCuttingPlane();
    EXPECT_NEAR(previewed.normal[2], 1, 1e-6);
    EXPECT_NEAR(previewed.origin[0], 1, 1e-5); // the location is kept
    PlaneRecord after;
    ASSERT_EQ(view->GetCuttingPlane(&after, 0), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(after.normal[i], before.normal[i], 1e-6);
        EXPECT_NEAR(after.origin[i], before.origin[i], 1e-5);
    }
}

TEST_F(PlaneViewTest, OkAlignsThePlaneToTheTypedValues) {
    ASSERT_TRUE(Open(Model()));
    view->ToggleCuttingPlane("plane1");
    ui::TheDriver().QueueDialog(2232, [&](ui::Dialog& d) {
        // Controls 2131, 1003 and 2132 hold the direction's x, y and z; 1006, 1009 and 1011 hold
        // the location's. The typed direction (0, 2, 0) must come out as the unit normal (0, 1,
        // 0).
        d.GetDlgItem(2131)->SetWindowText("0");
        d.GetDlgItem(1003)->SetWindowText("2");
        d.GetDlgItem(2132)->SetWindowText("0");
        // Locations are typed in the case's length unit.
        auto& cut = dynamic_cast<CDlgCutPlane&>(d);
        d.GetDlgItem(1006)->SetWindowText("0");
        d.GetDlgItem(1009)->SetWindowText("0.5");
        d.GetDlgItem(1011)->SetWindowText("0");
        EXPECT_GT(cut.unitScale, 0);
        d.OnOK();
    });
    view->EditCuttingPlane();
    PlaneRecord p;
    ASSERT_EQ(view->GetCuttingPlane(&p, 0), 1);
    EXPECT_NEAR(p.normal[1], 1, 1e-6);
    const CFeaTreeDlg* t = view->Tree();
    ASSERT_NE(t, nullptr);
    (void)t;
    // The typed 0.5 is multiplied by the dialog's unitScale, which here comes from the case, so
    // just the sign is checked. The next test sets the scale itself and checks the value.
    EXPECT_GT(p.origin[1], 0);
}

TEST_F(PlaneViewTest, DialogUnitsDirectionsAndRefusals) {
    ASSERT_TRUE(Open(Model()));
    view->ToggleCuttingPlane("plane1");
    CDlgCutPlane dialog;
    dialog.view = view;
    dialog.plane = 0;
    // Shown values are the stored ones divided by unitScale, and typed ones are multiplied by it:
    // location 1000 appears as "1", and typing "2" stores 2000.
    dialog.unitScale = 1000;
    dialog.unitName = "km";
    dialog.location[0] = 1000;
    dialog.direction[1] = 1;
    std::string shown, label;
    std::vector<std::string> reversed;
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    ui::TheDriver().QueueDialog(2232, [&](ui::Dialog& d) {
        shown = d.GetDlgItem(1006)->GetWindowText();
        label = d.GetDlgItem(2220)->GetWindowText();
        d.GetDlgItem(1006)->SetWindowText("2");
        Press(d, 2468); // "YZ": (1, 0, 0)
        // Reverse negates the direction in the edit fields, so (1, 0, 0) reads -1 in x, and a
        // second press brings back 1.
        Press(d, 2037); // "Reverse"
        reversed.push_back(d.GetDlgItem(2131)->GetWindowText());
        reversed.push_back(d.GetDlgItem(1003)->GetWindowText());
        Press(d, 2037);
        reversed.push_back(d.GetDlgItem(2131)->GetWindowText());
        d.GetDlgItem(2131)->SetWindowText("0");
        d.GetDlgItem(1003)->SetWindowText("0");
        d.GetDlgItem(2132)->SetWindowText("0");
        Press(d, 2136); // refused: no direction
        d.OnOK();
    });
    ResourceScope resources; // the dialogs come from the add-in's table
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(label, "(km)");
    EXPECT_EQ(dialog.location[0], 2000.0f);
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0], "-1");
    EXPECT_EQ(reversed[1], "0"); // a zero stays a number the dialog reads back
    EXPECT_EQ(reversed[2], "1");
    // Still true although the last update was refused: the earlier direction buttons had already
    // moved the plane. The dialog without a plane, further down, never gets that far and stays
    // false.
    EXPECT_TRUE(dialog.changed);
    const auto& texts = ui::TheDriver().BoxTexts();
    // One box for the refused update and the OK together, even though the direction fields still
    // hold zeros when OK is pressed.
    ASSERT_EQ(texts.size(), boxes + 1);
    EXPECT_NE(texts.back().find("One Direction component must be non-zero."), std::string::npos);
    // Without a plane to move ("plane3" was never made), the update fails with its message.
    CDlgCutPlane lonely;
    lonely.view = view;
    lonely.plane = 2;
    ui::TheDriver().QueueDialog(2232, [&](ui::Dialog& d) {
        d.GetDlgItem(2131)->SetWindowText("1");
        Press(d, 2136);
        d.OnCancel();
    });
    lonely.DoModal();
    EXPECT_FALSE(lonely.changed);
    EXPECT_NE(ui::TheDriver().BoxTexts().back().find("Could Not Update Cutting Plane."),
              std::string::npos);
}

TEST_F(PlaneViewTest, StepDialogFirstMiddleLast) {
    ASSERT_TRUE(Open(Model()));
    // Five steps in the step table: times 0, 0.25, ... 1.
    for (int i = 0; i < 5; ++i) {
        const double t = 0.25 * i;
        MdbSetDoubles(db_result_steps, i, &t, 1);
    }
    // Step numbers show as they are (a single-step file shows them one higher).
    GetResultTables().singleStep = false;
    // Button, then the step it must select among 0 to 4. Each run starts at step 3, which none of
    // the buttons leads to, so a button that did nothing would fail.
    struct Case {
        int button;
        int step;
    } cases[] = {{2337, 0}, {2340, 2}, {2338, 4}};
    ResourceScope resources;
    for (const Case& c : cases) {
        doc->currentStep = 3;
        CTimeStepDlg dialog(doc);
        int entries = 0;
        std::string first;
        ui::TheDriver().QueueDialog(294, [&](ui::Dialog& d) {
            auto* list = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075));
            entries = list->GetCount();
            first = list->GetItemText(1);
            EXPECT_EQ(list->GetCurSel(), 3);
            // The button also closes the dialog: no OnOK follows, yet DoModal must return IDOK
            // with the step already stored in the document.
            Press(d, c.button);
        });
        EXPECT_EQ(dialog.DoModal(), ui::IDOK);
        EXPECT_EQ(entries, 5);
        EXPECT_EQ(first, "1: 0.25");
        EXPECT_EQ(doc->currentStep, c.step) << c.button;
    }
    // Only the label changes with this flag: entry 1 of the list reads "2: 0.25" instead of "1:
    // 0.25", with the same time.
    GetResultTables().singleStep = true;
    {
        CTimeStepDlg dialog(doc);
        std::string first;
        ui::TheDriver().QueueDialog(294, [&](ui::Dialog& d) {
            first = dynamic_cast<ui::ComboBox*>(d.GetDlgItem(2075))->GetItemText(1);
            d.OnCancel();
        });
        dialog.DoModal();
        EXPECT_EQ(first, "2: 0.25");
    }
    GetResultTables().singleStep = false;
    // One step only: First, Middle and Last are disabled.
    int top = 0;
    // The value put is the highest step index, not the number of steps, so 0 leaves one step in
    // the table.
    MdbAccessCount(db_result_steps, &top, 0, MdbModePut);
    CTimeStepDlg single(doc);
    std::vector<bool> enabled;
    ui::TheDriver().QueueDialog(294, [&](ui::Dialog& d) {
        for (int id : {2337, 2340, 2338})
            enabled.push_back(d.GetDlgItem(id)->IsWindowEnabled());
        d.OnCancel();
    });
    single.DoModal();
    EXPECT_EQ(enabled, std::vector<bool>({false, false, false}));
}

} // namespace

namespace {

// The x coordinates of the section shell's points, rounded to 1e-3.
std::set<double> SectionXs(CSVDoc* doc) {
    std::set<double> xs;
    std::vector<float> points;
    std::vector<int> faces;
    if (!gfx::ShowShell(doc->sectionShell, &points, &faces))
        return xs;
    // Coordinates are packed as x, y, z, so every third value is an x. Rounding merges points that
    // differ by float noise: 2.49999 becomes 2500 / 1000 = 2.5, and a plane normal to x yields a
    // single entry.
    for (size_t i = 0; i < points.size(); i += 3)
        xs.insert(std::round(points[i] * 1000) / 1000);
    return xs;
}

// Both planes are normal to x, so the x values in the section shell tell directly where each plane
// was when the shell was last built.
TEST_F(PlaneViewTest, MovingTheSecondPlaneRedrawsItsSection) {
    ASSERT_TRUE(Open(Model()));
    view->ToggleCuttingPlane("plane1");
    view->ToggleCuttingPlane("plane2");
    ASSERT_TRUE(view->AlignCuttingPlane("plane1", Record(1, 0, 0, 1, 0, 0)));
    ASSERT_TRUE(view->AlignCuttingPlane("plane2", Record(3, 0, 0, 1, 0, 0)));
    // One colour index per mesh node. The uniform value keeps colour out of the test, which is
    // about positions.
    const std::vector<float> colors(size_t(doc->mesh.nodeCount), 5.0f);
    doc->RecolourSections(colors.data());
    ASSERT_NE(doc->sectionShell, -1);
    EXPECT_EQ(SectionXs(doc), (std::set<double>{1.0, 3.0}));
    // Only the second plane moves; the display update runs the scene's call-back.
    ASSERT_TRUE(view->AlignCuttingPlane("plane2", Record(2.5f, 0, 0, 1, 0, 0)));
    gfx::UpdateDisplay();
    // RecolourSections was not called again after the move, so the new 2.5 can only come from the
    // display update. Plane one's 1.0 must survive the rebuild.
    EXPECT_EQ(SectionXs(doc), (std::set<double>{1.0, 2.5}));
    // Every section point carries the colour index it was drawn with.
    EXPECT_EQ(doc->sectionColors.size(), colors.size());
    view->RemoveCuttingPlanes();
    // With no planes left, recolouring drops the shell, and -1 stands for no section.
    doc->RecolourSections(colors.data());
    EXPECT_EQ(doc->sectionShell, -1);
}

} // namespace

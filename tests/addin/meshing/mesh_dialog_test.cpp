// The mesh settings dialogs: the size slider against its reference size, the summary of the
// advanced options, and the dialog driven as a user does (slider, radios, "Save Only").
#include "addin/host/addin_support.h"

#include "addin/host/resource_dll.h"
#include "addin/meshing/mesh_command.h"
#include "ui/controls.h"
#include "ui/driver.h"

#include <gtest/gtest.h>

namespace {

TEST(MeshSlider, PositionOfASize) {
    const double r = 0.004;
    struct Case {
        double size, r;
        int position;
    } cases[] = {
        {r, r, 20},        {0.25 * r, r, 40}, {0.1 * r, r, 40}, {4 * r, r, 0},
        {10 * r, r, 0},    {0.001, 0, 0},     {2.5 * r, r, 10}, {0.625 * r, r, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshSliderPosition(c.size, c.r), c.position) << c.size / r;
}

TEST(MeshSlider, SizeOfAPosition) {
    const double r = 0.004;
    struct Case {
        int position;
        double factor;
    } cases[] = {{10, 2.5}, {30, 0.625}, {20, 1}, {0, 4}, {40, 0.25}};
    for (const Case& c : cases)
        EXPECT_NEAR(MeshSizeOfSliderPosition(c.position, r), c.factor * r, 1e-12 * r)
            << c.position;
}

struct DialogFixture : ::testing::Test {
    support::AddinSession s;
    MeshDialogCase meshCase;
    void SetUp() override {
        meshCase.unitLength = 0.001;
        meshCase.unitName = "mm";
    }
};

TEST_F(DialogFixture, AdvancedSummaryNamesWhatDiffersFromTheDefaults) {
    ResourceScope scope;
    MeshParams defaults;
    InitMeshParams(defaults);
    struct Case {
        const char* what;
        void (*change)(MeshParams&);
        const char* summary;
    } cases[] = {
        {"defaults", [](MeshParams&) {}, "default"},
        {"second order, projected",
         [](MeshParams& p) {
             p.secondOrder = 1;
             p.projectToBoundary = 1;
         },
         "Adv: 2nd Order(to Bdry)"},
        {"second order only",
         [](MeshParams& p) {
             p.secondOrder = 1;
             p.projectToBoundary = 0;
         },
         "Adv: 2nd Order"},
        {"smoothing 5, verbose",
         [](MeshParams& p) {
             p.smoothingLevel = 5;
             p.processInfo = 2;
         },
         "Adv: SmIter:5,  Warn:Verbose"},
        {"no small-feature suppression",
         [](MeshParams& p) {
             p.suppressSmall = 0;
             p.smallFeatureSize = 0.0005;
         },
         "Adv: No Small:0.5 mm"},
        {"surface smoothing 2, all but edges",
         [](MeshParams& p) {
             p.surfaceSmoothing = 2;
             p.smoothingType = 1;
         },
         "Adv:  Sm2dIter:2,  All but Edges"},
    };
    for (const Case& c : cases) {
        MeshParams p = defaults;
        c.change(p);
        CDlgMeshGen dlg(meshCase);
        dlg.SetParams(p);
        EXPECT_EQ(dlg.FormatAdvancedSummary(), c.summary) << c.what;
    }
}

TEST_F(DialogFixture, StoredKindThreeOpensAsMixedAndParamsComeBackWhole) {
    MeshParams p;
    InitMeshParams(p);
    p.elementKind = 3;
    p.meshSize = 0.002;
    p.smallFeatureSize = 0.0001;
    CDlgMeshGen dlg(meshCase);
    dlg.SetParams(p);
    MeshParams back;
    InitMeshParams(back);
    back.geometry = 0;
    dlg.GetParams(back);
    EXPECT_EQ(back.elementKind, 1);
    EXPECT_EQ(back.geometry, 2);
    EXPECT_NEAR(back.meshSize, 0.002, 1e-9);
    EXPECT_DOUBLE_EQ(back.smallFeatureSize, 0.0001);
}

// Runs the dialog with `act` on it and returns the result.
int RunDialog(CDlgMeshGen& dlg, std::function<void(ui::Dialog&)> act) {
    ResourceScope scope;
    ui::TheDriver().QueueDialog(2227, std::move(act));
    return dlg.DoModal();
}

TEST_F(DialogFixture, TheSliderSetsTheSizeAndTheSizeMovesTheSlider) {
    CDlgMeshGen dlg(meshCase);
    MeshParams p;
    InitMeshParams(p);
    p.meshSize = 0.004; // the reference size: the middle
    dlg.SetParams(p);
    dlg.volumeSize = 0.004f;
    dlg.surfaceSize = 0.005f;
    std::string error, atStart, afterSlide, reference;
    int positionAfterTyping = -1;
    int result = RunDialog(dlg, [&](ui::Dialog& d) {
        auto* slider = dynamic_cast<ui::Slider*>(d.GetDlgItem(2179));
        ASSERT_NE(slider, nullptr);
        atStart = std::to_string(slider->GetPos());
        reference = d.GetDlgItemText(2191);
        EXPECT_TRUE(ui::user::Slide(slider, 10, &error)) << error;
        afterSlide = d.GetDlgItemText(2180);
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "1", &error)) << error;
        positionAfterTyping = slider->GetPos();
        // Zero and text that does not parse leave the slider.
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "0", &error)) << error;
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "x", &error)) << error;
        EXPECT_EQ(slider->GetPos(), positionAfterTyping);
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "1", &error)) << error;
        d.OnOK();
    });
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(atStart, "20");
    EXPECT_EQ(reference, "4");      // millimetres
    EXPECT_EQ(afterSlide, "10");    // 2.5 r
    EXPECT_EQ(positionAfterTyping, 40); // 0.25 r
    EXPECT_NEAR(dlg.meshSize, 0.001, 1e-9);
}

TEST_F(DialogFixture, SolidClickedWithSheetsOnlyIsRefusedAndTheRadioGoesBack) {
    meshCase.hasSolids = false;
    CDlgMeshGen dlg(meshCase);
    MeshParams p;
    InitMeshParams(p);
    p.geometry = 1;
    dlg.SetParams(p);
    dlg.volumeSize = 0.004f;
    dlg.surfaceSize = 0.005f;
    std::string error;
    int solidChecked = -1, surfaceChecked = -1;
    RunDialog(dlg, [&](ui::Dialog& d) {
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2108), &error)) << error;
        solidChecked = d.IsDlgButtonChecked(2108);
        surfaceChecked = d.IsDlgButtonChecked(2107);
        d.OnCancel();
    });
    auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "No solids in model");
    EXPECT_EQ(solidChecked, 0);
    EXPECT_EQ(surfaceChecked, 1);
    EXPECT_EQ(dlg.geometry, 1);
}

TEST_F(DialogFixture, GeometryChangesAreRefusedWithTheCasesText) {
    struct Case {
        int from, click;
        bool solids;
        const char* text;
    } cases[] = {
        {1, 2108, true, "Turn off Model>Mesh Solids as Shells\nto mesh Solids as Solids"},
        {2, 2107, true, "Turn ON Model>Mesh Solids as Shells\nto allow shell thickness on solids."},
        {2, 2106, false, "No solids or surface bodies in model"},
    };
    for (const Case& c : cases) {
        meshCase.hasSolids = c.solids;
        CDlgMeshGen dlg(meshCase);
        MeshParams p;
        InitMeshParams(p);
        p.geometry = c.from;
        dlg.SetParams(p);
        dlg.volumeSize = 0.004f;
        dlg.surfaceSize = 0.005f;
        std::string error;
        RunDialog(dlg, [&](ui::Dialog& d) {
            EXPECT_TRUE(ui::user::Click(d.GetDlgItem(c.click), &error)) << error;
            d.OnCancel();
        });
        auto boxes = ui::TheDriver().BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), c.text);
        EXPECT_EQ(dlg.geometry, c.from);
    }
}

TEST_F(DialogFixture, SaveOnlyEndsWith111EvenWhenTheRatioIsRefused) {
    CDlgMeshGen dlg(meshCase);
    MeshParams p;
    InitMeshParams(p);
    dlg.SetParams(p);
    dlg.volumeSize = 0.004f;
    dlg.surfaceSize = 0.005f;
    std::string error;
    bool stayedOpen = false;
    int result = RunDialog(dlg, [&](ui::Dialog& d) {
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "3", &error)) << error;
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2184), "0.6", &error)) << error;
        d.OnOK(); // refused: the ratio is out of range
        stayedOpen = d.IsWindow();
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2196), &error)) << error;
    });
    EXPECT_EQ(result, 111);
    EXPECT_TRUE(stayedOpen);
    EXPECT_NEAR(dlg.meshSize, 0.003, 1e-9); // read before the refused control
}

TEST_F(DialogFixture, NegativeVolumeReferenceOpensAsSurfaceWithSolidDisabled) {
    CDlgMeshGen dlg(meshCase);
    MeshParams p;
    InitMeshParams(p);
    dlg.SetParams(p);
    dlg.volumeSize = -1;
    dlg.surfaceSize = 0.005f;
    int solidEnabled = -1, surfaceChecked = -1;
    RunDialog(dlg, [&](ui::Dialog& d) {
        solidEnabled = d.GetDlgItem(2108)->IsWindowEnabled();
        surfaceChecked = d.IsDlgButtonChecked(2107);
        d.OnCancel();
    });
    EXPECT_EQ(solidEnabled, 0);
    EXPECT_EQ(surfaceChecked, 1);
    EXPECT_EQ(dlg.geometry, 1);

    CDlgMeshGen automatic(meshCase);
    automatic.SetParams(p);
    automatic.volumeSize = -1;
    automatic.ApplyWithoutDialog();
    EXPECT_EQ(automatic.geometry, 1);
}

TEST_F(DialogFixture, SetDefaultsLeavesTheGeneralValues) {
    CDlgMeshGen dlg(meshCase);
    MeshParams p;
    InitMeshParams(p);
    p.meshSize = 0.002;
    p.curvatureRatio = 0.2;
    p.smoothingLevel = 7;
    p.secondOrder = 1;
    dlg.SetParams(p);
    dlg.volumeSize = 0.004f;
    dlg.surfaceSize = 0.005f;
    std::string error, summary;
    // The driver answers in order: the settings dialog, then the advanced dialog it opens.
    ResourceScope scope;
    ui::TheDriver().QueueDialog(2227, [&](ui::Dialog& d) {
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2149), &error)) << error;
        summary = d.GetDlgItemText(2050);
        d.OnOK();
    });
    ui::TheDriver().QueueDialog(2229, [&](ui::Dialog& d) {
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2210), &error)) << error;
        d.OnOK();
    });
    dlg.DoModal();
    EXPECT_EQ(summary, "default");
    MeshParams back;
    dlg.GetParams(back);
    EXPECT_EQ(back.smoothingLevel, 3);
    EXPECT_EQ(back.secondOrder, 0);
    EXPECT_NEAR(back.meshSize, 0.002, 1e-9);
    EXPECT_NEAR(back.curvatureRatio, 0.2, 1e-7);
}

// ---------------------------------------------------------------------------------------------
// The command's groups, its settings run and its status texts.

TEST(MeshGroups, GluedPanesIndependentPanesAndTheRemainingBodies) {
    struct Case {
        const char* what;
        std::vector<MeshBodyEntry> bodies;
        std::vector<MeshGroupPane> panes;
        int nonGrouped;
        std::vector<std::vector<int32_t>> groups;
    } cases[] = {
        {"no body", {}, {}, 0, {}},
        {"all free, glued", {{1, 0}, {2, 0}, {3, 0}}, {}, 0, {{1, 2, 3}}},
        {"all free, independent", {{1, 0}, {2, 0}, {3, 0}}, {}, 1, {{1}, {2}, {3}}},
        {"two glued groups sharing a body",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {{false, {1, 2}}, {false, {2, 3}}},
         0,
         {{1, 2}, {2, 3}, {4}}},
        {"disabled bodies are left out everywhere",
         {{1, kMeshBodyDisabled}, {2, 0}, {3, kMeshBodyDisabled}},
         {{false, {1, 2}}},
         0,
         {{2}}},
        {"an unknown id is skipped; an all-skipped group is dropped",
         {{1, 0}, {2, 0}},
         {{false, {9}}, {false, {1}}},
         0,
         {{1}, {2}}},
        {"independent pane bodies first, then the free ones",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {{true, {3}}, {false, {1}}},
         1,
         {{1}, {3}, {2}, {4}}},
    };
    for (Case& c : cases)
        EXPECT_EQ(BuildMeshGroups(c.bodies, c.panes, c.nonGrouped), c.groups) << c.what;
}

TEST_F(DialogFixture, SaveOnlyStoresTheRoundedSettingsAndCountsAChange) {
    MeshParams p;
    InitMeshParams(p);
    int counter = 4;
    std::string error, shownSize;
    ui::TheDriver().QueueDialog(2227, [&](ui::Dialog& d) {
        shownSize = d.GetDlgItemText(2180); // size 0: the reference size is offered
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "1.2345678", &error)) << error;
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2184), "0.123456789", &error)) << error;
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(2196), &error)) << error;
    });
    int result = RunMeshSettings(p, meshCase, 0.0035f, 0.0038f, false, counter);
    EXPECT_EQ(result, 111);
    EXPECT_EQ(shownSize, "3.5");
    EXPECT_EQ(counter, 5);
    EXPECT_DOUBLE_EQ(p.meshSize, 0.0012346);
    EXPECT_DOUBLE_EQ(p.curvatureRatio, 0.12346);
}

TEST_F(DialogFixture, CancelStoresNothing) {
    MeshParams p;
    InitMeshParams(p);
    p.meshSize = 0.002;
    int counter = 4;
    ui::TheDriver().QueueDialog(2227, [&](ui::Dialog& d) {
        std::string error;
        EXPECT_TRUE(ui::user::SetText(d.GetDlgItem(2180), "7", &error)) << error;
        d.OnCancel();
    });
    EXPECT_EQ(RunMeshSettings(p, meshCase, 0.0035f, 0.0038f, false, counter), ui::IDCANCEL);
    EXPECT_EQ(counter, 4);
    EXPECT_DOUBLE_EQ(p.meshSize, 0.002);
}

TEST_F(DialogFixture, StatusTexts) {
    ResourceScope scope;
    EXPECT_EQ(MeshStatusText(2, 1234, 567, 0.0035, 0.001, "mm"),
              "Created 3D Solid Mesh:\n1234 Nodes and 567 Elements\nMesh size = 3.5 mm");
    EXPECT_EQ(MeshStatusText(1, 10, 8, 0.0038, 0.001, "mm"),
              "Created 3D Surface Mesh:\n10 Nodes and 8 Elements\nMesh size = 3.8 mm");
    EXPECT_EQ(MeshStatusText(2, 0, 0, 0.0035, 0.001, "mm"), "Mesh: Error, no elements created.");
}

} // namespace


// Status bar panes, the progress control and the console status line.
#include "ui/statusbar.h"

#include <gtest/gtest.h>

// Checks pane layout, change notices, progress stepping and the rendered console line, each on
// fresh objects. The bar's panes fix the cells, the control holds its own rectangle, range and
// position, and RenderStatusLine merges both into one string.
TEST(UiStatusBar, IndicatorPanesFromTheRightPaneZeroStretches) {
    ui::CStatusBar bar;
    EXPECT_FALSE(bar.Exists());
    EXPECT_EQ(bar.GetItemRect(0), ui::Rect{});
    ASSERT_TRUE(bar.Create({L"", L"Thread/Max=1/1    "}, 80));
    EXPECT_EQ(bar.GetItemRect(1), (ui::Rect{62, 0, 80, 1}));
    EXPECT_EQ(bar.GetItemRect(0), (ui::Rect{0, 0, 61, 1}));
    EXPECT_EQ(bar.GetPaneText(1), L"Thread/Max=1/1    ");
    EXPECT_FALSE(bar.SetPaneText(2, L"x"));
    // The 18-character indicator now starts at 82; one gap cell leaves the first pane ending at
    // 81.
    bar.SetWidth(100);
    EXPECT_EQ(bar.GetItemRect(0).right, 81);
}

TEST(UiStatusBar, ChangesCallTheChangeCallback) {
    ui::CStatusBar bar;
    int changes = 0;
    bar.SetOnChange([&] { changes++; });
    bar.Create({L""}, 40);
    bar.SetPaneText(0, L"Ready");
    // Create and SetPaneText each report once.
    EXPECT_EQ(changes, 2);
}

TEST(UiProgressCtrl, StepWrapsPastTheUpperEnd) {
    ui::CProgressCtrl ctrl;
    ctrl.CreateControl(ui::Rect{0, 0, 10, 1});
    ctrl.SetRange32(0, 50);
    ctrl.SetStep(20);
    ctrl.StepControl();
    ctrl.StepControl();
    EXPECT_EQ(ctrl.GetState().pos, 40);
    // 40 + 20 = 60 passes 50 by 10, so the position restarts at 10, whereas setting 99 directly
    // clamps to 50.
    ctrl.StepControl();
    EXPECT_EQ(ctrl.GetState().pos, 10);
    ctrl.SetControlPos(99);
    EXPECT_EQ(ctrl.GetState().pos, 50);
}

TEST(UiStatusLine, PaneTextsAndBarDrawnInTheirCells) {
    ui::CStatusBar bar;
    bar.Create({L"", L"T=1/8"}, 30);
    bar.SetPaneText(0, L"Solve");
    ui::CProgressCtrl ctrl;
    ctrl.CreateControl(ui::Rect{9, 0, 21, 1});
    ctrl.SetRange32(0, 50);
    ctrl.SetControlPos(25);
    //            0         1         2
    //            012345678901234567890123456789
    EXPECT_EQ(ui::RenderStatusLine(bar, &ctrl), "Solve    [#####     ]    T=1/8");
    ctrl.ShowControl(false);
    EXPECT_EQ(ui::RenderStatusLine(bar, &ctrl), "Solve" + std::string(20, ' ') + "T=1/8");
    bar.SetPaneText(0, L"A text longer than its pane is cut");
    // The first pane keeps 24 characters, leaving cell 24 blank before the indicator.
    EXPECT_EQ(ui::RenderStatusLine(bar, nullptr), "A text longer than its p T=1/8");
}

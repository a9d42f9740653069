// The status-pane progress bar: phase arithmetic, status texts and placement.
#include "app/progressbar.h"
#include "core/msg.h"

#include <gtest/gtest.h>

namespace {
struct Bar : ::testing::Test {
    ui::CStatusBar statusBar;
    CProgressBar bar{&statusBar};
    Bar() { statusBar.Create({L"", L"Thread/Max=1/1    "}, 80); }
    ~Bar() override { MsgSetMainWindow(nullptr, nullptr); }
};
} // namespace

TEST_F(Bar, BeginStepsMakesAPhaseOfFiftyTicks) {
    struct Case {
        int n, step;
    } cases[] = {{0, 50}, {-3, 50}, {1, 50}, {10, 5}, {30, 1}, {50, 1}, {100, 1}};
    ASSERT_TRUE(bar.Create(L"Initializing", 100, 100, false, 0));
    for (const Case& c : cases) {
        EXPECT_EQ(bar.BeginSteps(c.n), 1);
        ui::CProgressCtrl::State s = bar.GetState();
        EXPECT_EQ(s.lower, 0);
        EXPECT_EQ(s.upper, 50);
        EXPECT_EQ(s.step, c.step) << c.n;
        EXPECT_EQ(s.pos, 0);
    }
    EXPECT_EQ(CProgressBar::StepFor(100), 1);
    EXPECT_EQ(CProgressBar::StepFor(0), 50);
}

TEST_F(Bar, ProgressPhasesTickAsTheItemsGo) {
    ASSERT_TRUE(bar.Create(L"Initializing", 100, 100, false, 0));
    MsgSetMainWindow(&bar, nullptr);
    // 0 items: one step fills the bar.
    ProgBegin("Empty", 0);
    ProgStep();
    EXPECT_EQ(bar.GetState().pos, 50);
    // 30 items: one tick of 1 per item, 30 of 50 at the end.
    ProgBegin("Small", 30);
    for (int i = 0; i < 30; i++)
        ProgStep();
    EXPECT_EQ(bar.GetState().pos, 30);
    // 1000 items: one tick every 20 items.
    ProgBegin("SparseAssem", 1000);
    EXPECT_EQ(bar.Message(), L"SparseAssem");
    EXPECT_EQ(statusBar.GetPaneText(0), L"SparseAssem");
    for (int i = 0; i < 19; i++)
        ProgStep();
    EXPECT_EQ(bar.GetState().pos, 0);
    ProgStep();
    EXPECT_EQ(bar.GetState().pos, 1);
    for (int i = 20; i < 1000; i++)
        ProgTick();
    EXPECT_EQ(bar.GetState().pos, 50);
    ProgEnd();
    EXPECT_TRUE(bar.GetState().visible); // the empty bar is shown again
    EXPECT_EQ(bar.GetState().pos, 0);
    EXPECT_EQ(bar.Message(), L"Ready");
}

TEST_F(Bar, StatusTextsOfARun) {
    ASSERT_TRUE(bar.Create(L"Initializing", 100, 100, false, 0));
    EXPECT_EQ(statusBar.GetPaneText(0), L"Initializing");
    EXPECT_TRUE(bar.GetState().visible);
    EXPECT_EQ(bar.GetState().upper, 100);
    EXPECT_EQ(bar.GetState().step, 1);
    statusBar.SetPaneText(0, L"ElementProc");
    bar.Reset();
    bar.SetText(L"Finished");
    EXPECT_FALSE(bar.GetState().visible);
    EXPECT_EQ(bar.Message(), L"Finished");
    EXPECT_EQ(statusBar.GetPaneText(0), L"Ready"); // pane 0 always reads "Ready" after Reset
}

TEST_F(Bar, ResetOfAnotherPaneRestoresItsText) {
    ASSERT_TRUE(bar.Create(L"", 100, 10, false, 1));
    EXPECT_EQ(statusBar.GetPaneText(1), L""); // the empty message took the pane over
    bar.Reset();
    EXPECT_EQ(statusBar.GetPaneText(1), L"Thread/Max=1/1    ");
}

TEST(ProgressBar, WithoutStatusBarNothingHappens) {
    ui::CStatusBar never; // not created
    CProgressBar bar(&never);
    EXPECT_FALSE(bar.Create(L"Initializing", 100, 100, false, 0));
    EXPECT_FALSE(bar.Place());
    EXPECT_FALSE(bar.SetRange(0, 10, 1));
    bar.StepIt();
    bar.SetPos(3);
    bar.Reset();
    EXPECT_FALSE(bar.GetState().exists);
}

TEST(ProgressBar, PlaceRect) {
    struct Case {
        ui::Rect pane;
        int messageWidth, size;
        ui::Rect expected;
    } cases[] = {
        {{0, 0, 200, 20}, 0, 100, {0, 2, 200, 18}},     // empty message: from the left edge
        {{0, 0, 200, 20}, 40, 100, {56, 2, 200, 18}},   // right of message + 4 blanks
        {{0, 0, 200, 20}, 40, 50, {56, 2, 128, 18}},    // half of the room
        {{10, 0, 110, 9}, 0, 33, {10, 0, 43, 9}},       // below 10 high: no shrinking
        {{0, 0, 50, 20}, 60, 50, {76, 2, 76, 18}},      // never left of the left edge
        {{0, 0, 61, 1}, 12, 100, {16, 0, 61, 1}},       // a console pane, 1 cell per char
    };
    for (const Case& c : cases) {
        int blank = c.pane.Height() == 1 ? 1 : 4;
        EXPECT_EQ(CProgressBar::PlaceRect(c.pane, c.messageWidth, blank, c.size), c.expected)
            << c.messageWidth << " " << c.size;
    }
}

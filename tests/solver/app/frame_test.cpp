// The application with its main frame: the window messages of the analysis, the status
// texts of a run, Ctrl-C and the exit request, and the exit statuses.
#include "app/mainframe.h"
#include "app/veskapp.h"
#include "app/veskdoc.h"
#include "app/veskview.h"
#include "fake_entry.h"
#include "ui/msgbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
// Drives the application object and its main frame inside the test process, with a fake analysis
// in place of the solver and scripted answers in place of message boxes. The fixture builds the
// application on a temporary settings folder. The tests then send window messages straight to the
// frame, or open the model, start a run and hold it until the released flag is set or a cancel is
// requested. Pumping messages afterwards lets the run's end close the window, and ExitInstance
// then gives the status to check. The last tests check placement and font arithmetic without the
// fixture.
struct App : ::testing::Test {
    std::filesystem::path home;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous;
    std::unique_ptr<CVeskApp> app;
    std::filesystem::path model;

    App() {
        home = std::filesystem::temp_directory_path() / ("qx_app_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        // Must come before the application is created, so that its profile lives under the
        // temporary folder and not among the user's own settings.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        unsetenv("VESK_AUTOEXIT");
        previous = ui::SetMessageBoxDriver(&boxes);
        app = std::make_unique<CVeskApp>();
        app->SetConsole(nullptr, nullptr);
        EXPECT_TRUE(app->CreateFrame());
        app->Document()->SetEntry(FakeRun::Entry);
        // The argument is the result the fake run ends with: 0 gives a clean end, 1 a failed one.
        FakeRun::Reset(0);
        model = home / "m.vmd";
        std::ofstream(model) << "model\n";
    }
    ~App() override {
        // Has to precede the reset below, which would otherwise wait for a run that is still being
        // held.
        FakeRun::released = true;
        app.reset(); // waits for a run that still goes on
        MsgSetMainWindow(nullptr, nullptr);
        // The scripted driver is a member and is destroyed after this body, so the earlier one is
        // put back while it still exists.
        ui::SetMessageBoxDriver(previous);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(home);
    }
    CMainFrame& frame() { return *app->Frame(); }
    intptr_t send(unsigned msg, uintptr_t wParam, intptr_t lParam) {
        return frame().Window().Send(msg, wParam, lParam);
    }
    // Returns void because the ASSERT macros need it; a failed one leaves only this helper, and
    // the calling test carries on.
    void start() {
        ASSERT_TRUE(app->Document()->OnOpenDocument(model.string()));
        ASSERT_TRUE(app->Document()->StartAnalysis());
        // Once this returns the analysis is inside the fake run, so what a test does next meets a
        // running analysis.
        FakeRun::WaitEntered();
    }
    // Handles messages until the program would end (its window is destroyed).
    void runToTheEnd() { frame().Window().PumpUntil([] { return false; }); }
};
} // namespace

TEST_F(App, StatusTextIsKeptCutAndShown) {
    EXPECT_EQ(frame().StatusText(), " ");
    EXPECT_EQ(send(MsgStdioCommandId(), 0, reinterpret_cast<intptr_t>("ElementProc")), 0);
    EXPECT_EQ(frame().StatusText(), "ElementProc");
    EXPECT_EQ(frame().GetMessageBar().GetPaneText(0), L"ElementProc");
    std::string longText(300, 'x');
    send(MsgStdioCommandId(), 0, reinterpret_cast<intptr_t>(longText.c_str()));
    EXPECT_EQ(frame().StatusText(), std::string(127, 'x'));
    // With wParam 1 the pointer is read as wide text for pane one, while 0 takes narrow text; the
    // cast hides the type, so the two must match.
    send(MsgStdioCommandId(), 1, reinterpret_cast<intptr_t>(L"pane one"));
    EXPECT_EQ(frame().GetMessageBar().GetPaneText(1), L"pane one");
    EXPECT_EQ(send(MsgStdioCommandId(), 7, 0), 0); // other: nothing
}

TEST_F(App, ThreadCountsShowInPaneOne) {
    std::wstring initial = frame().GetMessageBar().GetPaneText(1);
    // Only the start and the closing blank are compared, which leaves the maximum open.
    EXPECT_EQ(initial.rfind(L"Thread/Max=1/", 0), 0u);
    EXPECT_EQ(initial.back(), L' ');
    EXPECT_EQ(send(kMsgThreadCount, 3, 8), 1);
    EXPECT_EQ(frame().GetMessageBar().GetPaneText(1), L"Thread/Max=3/8 ");
}

TEST_F(App, CopyDataAppendsTheWholeTextToTheLog) {
    const char* text = "Start Processing...\n";
    win::CopyData data;
    data.size = 3; // smaller than the text: the whole text up to its end is taken
    data.data = text;
    EXPECT_EQ(send(win::kMsgCopyData, 0, reinterpret_cast<intptr_t>(&data)), 0);
    send(win::kMsgCopyData, 0, reinterpret_cast<intptr_t>(&data));
    EXPECT_EQ(app->View()->Text(), std::string(text) + text);
    long end = static_cast<long>(app->View()->Text().size());
    // An empty selection at the end: two texts of 20 characters give (40, 40).
    EXPECT_EQ(app->View()->LastSelection(), std::make_pair(end, end));
}

TEST_F(App, ProgressMessagesNeedTheControl) {
    EXPECT_EQ(send(kMsgProgressCreate, 10, 0), 1); // no control yet: nothing
    EXPECT_FALSE(frame().ProgressBar().ControlExists());
    frame().ProgressBar().Create(L"Initializing", 100, 100, false, 0);
    // Sets a text first, so that the empty status below proves that the create message cleared it.
    send(MsgStdioCommandId(), 0, reinterpret_cast<intptr_t>("Solve"));
    EXPECT_EQ(send(kMsgProgressCreate, 10, 0), 1);
    EXPECT_EQ(frame().StatusText(), "");
    EXPECT_EQ(frame().ProgressBar().GetState().upper, 10);
    // With range 10 and step 5, a single step message moves the bar from 0 to 5, half way.
    EXPECT_EQ(frame().ProgressBar().GetState().step, 5);
    send(kMsgProgressStep, 0, 0);
    EXPECT_EQ(frame().ProgressBar().GetState().pos, 5);
    send(kMsgProgressDestroy, 0, 0);
    EXPECT_FALSE(frame().ProgressBar().ControlExists());
}

TEST_F(App, StatusTextsOfARunAndACleanEnd) {
    start();
    EXPECT_EQ(frame().GetMessageBar().GetPaneText(0), L"Initializing");
    EXPECT_TRUE(frame().ProgressBar().GetState().visible);
    FakeRun::released = true;
    runToTheEnd(); // without a terminal the program ends after the run
    EXPECT_EQ(frame().ProgressBar().Message(), L"Finished");
    EXPECT_EQ(frame().GetMessageBar().GetPaneText(0), L"Ready");
    EXPECT_NE(app->View()->Text().find("Running fake analysis\n"), std::string::npos);
    EXPECT_EQ(app->ExitInstance(), kExitClean);
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(App, FailedRunEndsWithStatusOne) {
    // Replaces the result set by the fixture, so it has to come before the run starts.
    FakeRun::Reset(1);
    start();
    FakeRun::released = true;
    runToTheEnd();
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(app->ExitInstance(), kExitFailed);
}

TEST_F(App, CtrlCWhileRunningAsksAndNoKeepsTheRun) {
    start();
    // Queued before the signal, because the question is asked and answered while Send is still
    // handling the message.
    boxes.QueueAnswer(ui::IDNO);
    send(kMsgSignal, SIGINT, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>({"Abort the current execution and exit?"}));
    EXPECT_EQ(app->Document()->RunState(), kRunRunning);
    EXPECT_FALSE(AnaCancelRequested());
    FakeRun::released = true;
    runToTheEnd();
    EXPECT_EQ(app->ExitInstance(), kExitClean);
}

TEST_F(App, CtrlCAnsweredYesAbortsWithItsOwnStatus) {
    start();
    boxes.QueueAnswer(ui::IDYES);
    send(kMsgSignal, SIGINT, 0);
    EXPECT_TRUE(AnaCancelRequested());
    // The released flag stays unset here, so only the cancel request can end the run.
    runToTheEnd(); // the run sees the request, ends, and the program closes
    EXPECT_EQ(app->Document()->RunState(), kRunIdle);
    EXPECT_EQ(app->ExitInstance(), kExitAborted);
}

TEST_F(App, CloseWhileRunningAsksTheSameQuestion) {
    start();
    boxes.QueueAnswer(ui::IDNO);
    send(ui::WM_CLOSE, 0, 0);
    EXPECT_TRUE(frame().IsWindow()); // refused: the run goes on
    boxes.QueueAnswer(ui::IDYES);
    send(ui::WM_CLOSE, 0, 0);
    EXPECT_TRUE(frame().IsWindow()); // closes only once the run has ended
    runToTheEnd();
    EXPECT_FALSE(frame().IsWindow());
    EXPECT_EQ(app->ExitInstance(), kExitAborted);
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

TEST_F(App, ExitRequestDuringARunStopsItWithoutAQuestion) {
    start();
    // wParam 2 is the exit request; it aborts the run as a Yes to the question would.
    send(MsgStdioCommandId(), 2, 0);
    runToTheEnd();
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(app->ExitInstance(), kExitAborted);
}

TEST_F(App, AutoExitFromTheEnvironmentEvenWhenEmpty) {
    EXPECT_FALSE(app->AutoExitWanted());
    // The presence of the variable counts, not its value.
    setenv("VESK_AUTOEXIT", "", 1);
    EXPECT_TRUE(app->AutoExitWanted());
    unsetenv("VESK_AUTOEXIT");
    app->m_bAutoExit = 1;
    EXPECT_TRUE(app->AutoExitWanted());
}

TEST_F(App, ClosingWritesThePlacementAndTheRecentFile) {
    ASSERT_TRUE(app->Document()->OnOpenDocument(model.string()));
    // No run is going on, so the window is destroyed within Send and no pumping is needed.
    send(ui::WM_CLOSE, 0, 0);
    EXPECT_FALSE(frame().IsWindow());
    win::Profile profile("Quarnex64");
    // The default of -1 differs from the expected value, so a missing entry fails the check.
    EXPECT_EQ(profile.GetInt("MainFrame Placement", "Status", -1), 1);
    ui::Rect r = frame().WindowRect();
    EXPECT_EQ(profile.GetInt("MainFrame Placement", "Right", -1), r.right);
    EXPECT_EQ(profile.GetString("Recent File List", "File1", ""), model.string());
}

TEST(FramePlacement, FirstRectangle) {
    // An empty placement gives left 1000/25 = 40, top 750/25 = 30, width 1000/2 = 500 and height
    // 750/3 = 250. A saved one lists top, left, bottom, right after its status, and the work
    // area's top of 30 turns top 10 into 40 and bottom 310 into 340. The limited left edge is 1000
    // - 32 = 968.
    ScreenMetrics screen{1000, 750, 0, 30, 32, 32};
    // An empty profile: half the screen wide, a third high, a twenty-fifth from the corner.
    EXPECT_EQ(FrameInitialRect(FramePlacement{}, screen), (ui::Rect{40, 30, 540, 280}));
    // Incomplete: treated as empty.
    EXPECT_EQ(FrameInitialRect(FramePlacement{1, 10, 10, 300, -1}, screen),
              (ui::Rect{40, 30, 540, 280}));
    // Saved: kept, moved by the work area.
    EXPECT_EQ(FrameInitialRect(FramePlacement{1, 10, 20, 310, 420}, screen),
              (ui::Rect{20, 40, 420, 340}));
    // A left edge beyond the screen: limited to the screen width less one icon.
    EXPECT_EQ(FrameInitialRect(FramePlacement{1, 10, 5000, 310, 5400}, screen).left, 968);
}

TEST(LogView, FontHeightAtNinetySixPixelsPerInch) {
    // Matches an 8-point font: 8 * 96 / 72 = 10.67, cut to 10 and not rounded to 11. The minus
    // sign follows the Windows convention for character height without internal leading.
    EXPECT_EQ(CVeskView::FontHeight(96), -10);
    EXPECT_EQ(CVeskView::FontHeight(72), -8);
}

// The document's run states: one run at a time, a finished run needs the model opened
// again, opening is refused while running, abort is cooperative.
#include "app/mainframe.h"
#include "app/progressbar.h"
#include "app/veskdoc.h"
#include "fake_entry.h"
#include "ui/msgbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {
const char* const kFailedRun =
    "Error or Warning found! Please review the solution status and log file!";

struct Document : ::testing::Test {
    ui::CStatusBar statusBar;
    CProgressBar bar{&statusBar};
    std::atomic<int> finishedMessages{0};
    std::atomic<int> lastFinishedResult{-1};
    std::string log;
    win::Window window{[this](unsigned msg, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (msg == kMsgRunFinished) {
            finishedMessages++;
            lastFinishedResult = static_cast<int>(wParam);
        } else if (msg == win::kMsgCopyData) {
            log += static_cast<const char*>(reinterpret_cast<win::CopyData*>(lParam)->data);
        }
        return 0;
    }};
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous;
    CVeskDoc doc;
    std::filesystem::path model;


    Document() {
        statusBar.Create({L"", L"Thread/Max=1/1    "}, 80);
        previous = ui::SetMessageBoxDriver(&boxes);
        doc.SetEntry(FakeRun::Entry);
        doc.SetRunTargets(&bar, &window);
        FakeRun::Reset(0);
        // One file per test process: ctest runs the tests of this binary in parallel.
        model = std::filesystem::temp_directory_path() /
                ("qx_document_test_" + std::to_string(getpid()) + ".vmd");
        std::ofstream(model) << "model\n";
    }
    ~Document() override {
        FakeRun::released = true;
        window.PumpUntil([&] { return doc.RunState() != kRunRunning; });
        doc.JoinFinishedRun();
        MsgSetMainWindow(nullptr, nullptr);
        ui::SetMessageBoxDriver(previous);
        std::filesystem::remove(model);
    }
    // Lets the run end and handles its messages until the end is reported.
    void finishRun() {
        FakeRun::released = true;
        int before = finishedMessages.load();
        window.PumpUntil([&] { return finishedMessages.load() > before; });
        doc.JoinFinishedRun();
    }
    void startAndWait() {
        ASSERT_TRUE(doc.StartAnalysis());
        FakeRun::WaitEntered();
    }
};
} // namespace


TEST_F(Document, StartOnlyFromReadyAndOnlyOnceAtATime) {
    EXPECT_EQ(doc.RunState(), kRunIdle);
    EXPECT_FALSE(doc.StartAnalysis()); // idle: nothing to run
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    EXPECT_EQ(doc.RunState(), kRunReady);
    startAndWait();
    EXPECT_EQ(doc.RunState(), kRunRunning);
    EXPECT_EQ(FakeRun::lastModel, model.string());
    EXPECT_FALSE(doc.StartAnalysis()); // a second start while running
    finishRun();
    EXPECT_EQ(FakeRun::runs.load(), 1);
    EXPECT_EQ(doc.RunState(), kRunIdle);
    EXPECT_FALSE(doc.StartAnalysis()); // after a run: the model must be opened again
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    FakeRun::Reset(0);
    startAndWait();
    finishRun();
    EXPECT_EQ(FakeRun::runs.load(), 1);
    EXPECT_TRUE(boxes.Texts().empty()); // clean runs ask nothing
    EXPECT_EQ(doc.LastResult(), 0);
}

TEST_F(Document, OpeningWhileRunningIsRefused) {
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    startAndWait();
    EXPECT_FALSE(doc.OnOpenDocument("/elsewhere/other.vmd"));
    EXPECT_FALSE(doc.OnFileOpen(model.string()));
    EXPECT_EQ(doc.ModelPath(), model.string());
    EXPECT_EQ(doc.RunState(), kRunRunning);
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_NE(boxes.Texts()[0].find("is running"), std::string::npos);
    finishRun();
    EXPECT_EQ(FakeRun::runs.load(), 1);
}

TEST_F(Document, FileOpenNeedsAnExistingFile) {
    EXPECT_FALSE(doc.OnFileOpen("/nonexistent/model.vmd"));
    EXPECT_EQ(doc.RunState(), kRunIdle);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("File not found."), std::string::npos);
    EXPECT_TRUE(doc.OnFileOpen(model.string()));
    EXPECT_EQ(doc.RunState(), kRunReady);
}

// As on the command line, a name without extension is the model data file of that name.
TEST_F(Document, FileOpenAddsTheModelExtension) {
    ASSERT_EQ(model.extension(), ".vmd");
    std::filesystem::path bare = model;
    bare.replace_extension();
    EXPECT_TRUE(doc.OnFileOpen(bare.string()));
    EXPECT_EQ(doc.ModelPath(), model.string());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Document, FailedRunShowsTheMessage) {
    FakeRun::Reset(3);
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    startAndWait();
    finishRun();
    EXPECT_EQ(lastFinishedResult.load(), 3);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>({kFailedRun}));
    EXPECT_EQ(doc.LastResult(), 3);
    EXPECT_NE(log.find("Process finished.\n"), std::string::npos);
}

TEST_F(Document, AbortAnsweredYesStopsTheRunCooperatively) {
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    startAndWait();
    boxes.QueueAnswer(ui::IDYES);
    EXPECT_TRUE(doc.OnAbort());
    EXPECT_TRUE(doc.AbortRequested());
    // The run was not released: it ends because it saw the request.
    window.PumpUntil([&] { return finishedMessages.load() > 0; });
    doc.JoinFinishedRun();
    EXPECT_EQ(doc.RunState(), kRunIdle);
    EXPECT_EQ(lastFinishedResult.load(), 1);
    EXPECT_NE(log.find("Execution aborted by the user.\n"), std::string::npos);
    // The question only; no failure message after an abort.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>({"Abort the current execution and exit?"}));
}

TEST_F(Document, AbortAnsweredNoAndCloseAnsweredNoKeepTheRunGoing) {
    EXPECT_FALSE(doc.OnAbort()); // idle: nothing happens, nothing is asked
    EXPECT_TRUE(doc.CanCloseFrame(nullptr));
    EXPECT_TRUE(boxes.Texts().empty());
    ASSERT_TRUE(doc.OnOpenDocument(model.string()));
    startAndWait();
    boxes.QueueAnswer(ui::IDNO);
    EXPECT_FALSE(doc.OnAbort());
    boxes.QueueAnswer(ui::IDNO);
    EXPECT_FALSE(doc.CanCloseFrame(nullptr));
    EXPECT_FALSE(AnaCancelRequested());
    EXPECT_EQ(doc.RunState(), kRunRunning);
    EXPECT_EQ(boxes.Texts().size(), 2u);
    finishRun();
    EXPECT_EQ(lastFinishedResult.load(), 0);
}

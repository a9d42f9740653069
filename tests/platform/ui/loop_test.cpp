// The loop: timers on the virtual clock, calls carried over from other threads, posted
// messages to destroyed windows, paint recording and window pictures.
#include "ui_fixture.h"

#include "ui/menu.h"

#include <thread>

namespace {
// Exercises the loop through small window classes whose handlers record what reached them. A test
// sets timers, posts messages or asks for a repaint, lets the loop run through AdvanceClock or
// pump, then compares the records. Until the loop runs, queued work stays pending, and several
// tests check that state first. The timer tests move a virtual clock instead of sleeping, so tick
// times can be compared exactly.
class TimerWindow : public ui::Window {
public:
    std::vector<std::pair<unsigned, uint32_t>> ticks; // id, tick count at the tick
    bool killInHandler = false;

protected:
    void OnTimer(unsigned id) override {
        ticks.push_back({id, win::GetTickCount()});
        // The timer goes away while its own tick is still being delivered; with the flag set, ids
        // other than 105 keep running.
        if (killInHandler && id == 105)
            KillTimer(105);
    }
};
} // namespace

TEST_F(UiTest, TimersTickAtTheirTimesOnTheVirtualClock) {
    TimerWindow w;
    ASSERT_TRUE(w.Create(nullptr, 0, {0, 0, 10, 10}, ui::WS_VISIBLE));
    uint32_t start = win::GetTickCount();
    EXPECT_EQ(w.SetTimer(104, 1000), 104u);
    ui::Loop::Instance().AdvanceClock(5000);
    ASSERT_EQ(w.ticks.size(), 5u);
    // Each tick must see the clock at its own due time, start + 1000 up to start + 5000, not at
    // the end of the whole advance.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(w.ticks[static_cast<size_t>(i)].second, start + 1000u * (i + 1));
    EXPECT_EQ(win::GetTickCount(), start + 5000);
    EXPECT_TRUE(w.KillTimer(104));
    // The id is no longer set after the first kill, so a second one reports false.
    EXPECT_FALSE(w.KillTimer(104));

    // A timer killed in its own handler ticks once.
    w.ticks.clear();
    w.killInHandler = true;
    w.SetTimer(105, 10);
    ui::Loop::Instance().AdvanceClock(5000);
    EXPECT_EQ(w.ticks.size(), 1u);
    // The clock covers the full 5000 even though the timer died after 10.
    EXPECT_EQ(win::GetTickCount(), start + 10000);

    // Time that does not reach the interval fires nothing; a reset timer starts anew.
    w.ticks.clear();
    w.SetTimer(104, 1000);
    ui::Loop::Instance().AdvanceClock(999);
    // Setting the id again restarts the interval: the new tick is due 1000 from here, and the next
    // advance stops at 999, one short.
    w.SetTimer(104, 1000);
    ui::Loop::Instance().AdvanceClock(999);
    EXPECT_TRUE(w.ticks.empty());
    // The script word moves the clock the same way; a destroyed window's timers end.
    ASSERT_EQ(run({"advance 1"}), "");
    // The one unit from the script completes the restarted interval, 999 + 1 = 1000.
    EXPECT_EQ(w.ticks.size(), 1u);
    w.DestroyWindow();
    ui::Loop::Instance().AdvanceClock(3000);
    EXPECT_EQ(w.ticks.size(), 1u);
}

TEST_F(UiTest, ALateTimerFiresOnceNotOncePerMissedPeriod) {
    TimerWindow w;
    ASSERT_TRUE(w.Create(nullptr, 0, {0, 0, 10, 10}, ui::WS_VISIBLE));
    w.SetTimer(7, 100);
    // Ten periods pass in one jump, because the clock is moved directly and not through the loop.
    // The pump then finds the timer overdue and delivers a single tick. The cast is unchecked, so
    // the process clock must already be a ManualClock.
    static_cast<win::ManualClock&>(win::ProcessClock()).Advance(1000); // no stop on the way
    pump();
    EXPECT_EQ(w.ticks.size(), 1u);
}

TEST_F(UiTest, CallsFromOtherThreadsRunOnTheUserInterfaceThreadAndWait) {
    ui::Dialog dlg(100);
    ASSERT_TRUE(dlg.Create(100));
    auto* edit = static_cast<ui::Edit*>(dlg.GetDlgItem(1002));
    std::thread::id seenOn;
    class Probe : public ui::Window {
    public:
        std::thread::id* seen;
        // Records the thread that handles WM_USER, then passes the message on so that the base
        // class still does its own handling.
        intptr_t WindowProc(unsigned msg, uintptr_t w, intptr_t l) override {
            if (msg == ui::WM_USER)
                *seen = std::this_thread::get_id();
            return ui::Window::WindowProc(msg, w, l);
        }
    } probe;
    // Must be set before the worker sends WM_USER, since WindowProc writes through the pointer
    // without checking it.
    probe.seen = &seenOn;
    ASSERT_TRUE(probe.Create(&dlg, 9, {0, 0, 5, 5}));
    std::atomic<bool> done{false};
    std::string readBack;
    std::thread worker([&] {
        // An empty selection at the start makes ReplaceSel insert; the comparison of the whole
        // text below relies on the field being empty before.
        edit->SetSel(0, 0);
        edit->ReplaceSel("from the worker");
        readBack = edit->GetWindowText();      // waits for the answer
        probe.SendMessage(ui::WM_USER, 0, 0);  // SendMessage waits too
        done = true;
    });
    // The worker blocks until this thread has served its calls, so this thread has to keep
    // pumping. Joining at once would leave both waiting for each other.
    while (!done) {
        pump();
        ui::Loop::Instance().WaitForWork(10);
    }
    // After the join the worker's write to readBack is complete and the locals it captured by
    // reference may go out of scope.
    worker.join();
    EXPECT_EQ(readBack, "from the worker");
    EXPECT_EQ(seenOn, std::this_thread::get_id());
}

TEST_F(UiTest, MessagesForDestroyedWindowsAreDropped) {
    TimerWindow w;
    ASSERT_TRUE(w.Create(nullptr, 0, {0, 0, 10, 10}));
    // Kept because the test still needs the number once the window is gone.
    uint32_t handle = w.Handle();
    // Left in the queue on purpose: no pump runs before the window is destroyed.
    EXPECT_TRUE(w.PostMessage(ui::WM_USER));
    w.DestroyWindow();
    EXPECT_FALSE(w.PostMessage(ui::WM_USER));
    EXPECT_FALSE(ui::Loop::Instance().Post(handle, ui::WM_USER, 0, 0));
    EXPECT_EQ(ui::Window::FromHandle(handle), nullptr);
    pump(); // the message queued before is dropped without touching the object
    EXPECT_EQ(w.SendMessage(ui::WM_USER), 0);
}

TEST_F(UiTest, PaintRecordsTheDrawListOnceTheQueueIsEmpty) {
    class Graph : public ui::Window {
    protected:
        void OnPaint(ui::PaintContext& dc) override {
            dc.SaveDC();
            // Red sits in the lowest byte of the colour value, so Rgb(255, 0, 0) appears in the
            // list as #0000ff.
            ui::Pen old = dc.SelectPen({ui::PenStyle::Solid, 2, ui::Rgb(255, 0, 0)});
            dc.IntersectClipRect({0, 0, 50, 40});
            dc.MoveTo(2, 38);
            dc.LineTo(48, 2);
            dc.Circle(48, 2, 3);
            dc.SetTransparent(true);
            dc.TextOut(5, 5, "Max");
            // Putting the old pen back is recorded too, as the default "pen 0 1 #000000".
            dc.SelectPen(old);
            // -1 means the most recent save, which the list shows by its number, 1.
            dc.RestoreDC(-1);
        }
    } g;
    // The rectangle holds edges, not a size: 110 - 10 by 90 - 10 gives the 100 by 80 client area
    // expected below.
    ASSERT_TRUE(g.Create(nullptr, 0, {10, 10, 110, 90}, ui::WS_VISIBLE));
    EXPECT_EQ(g.LastPaint(), nullptr);
    EXPECT_TRUE(g.NeedsPaint());
    pump();
    ASSERT_NE(g.LastPaint(), nullptr);
    EXPECT_EQ(g.LastPaint()->Describe(),
              (std::vector<std::string>{"save 1", "pen 0 2 #0000ff", "clip 0,0 50,40", "move 2,38",
                                        "line 2,38 48,2", "circle 48,2 r3", "transparent 1",
                                        "text 5,5 \"Max\"", "pen 0 1 #000000", "restore 1"}));
    EXPECT_EQ(g.LastPaint()->ClipRect(), (ui::Rect{0, 0, 100, 80})); // restored
    EXPECT_EQ(g.PaintCount(), 1);
    pump();
    EXPECT_EQ(g.PaintCount(), 1); // nothing new to paint
    // Two requests before a pump merge into one paint, so the count goes from 1 to 2.
    g.Invalidate();
    g.Invalidate();
    pump();
    EXPECT_EQ(g.PaintCount(), 2);
    g.ShowWindow(ui::SW_HIDE);
    g.Invalidate();
    pump();
    EXPECT_EQ(g.PaintCount(), 2); // hidden windows do not paint
}

TEST_F(UiTest, CopyClientIsAnsweredByTheWindowsPainter) {
    ui::Window view;
    ASSERT_TRUE(view.Create(nullptr, 0, {0, 0, 803, 601}, ui::WS_VISIBLE));
    // No painter is set yet, so the copy has the plain background colour.
    ui::Bitmap plain = view.CopyClient({0, 0, 4, 2});
    EXPECT_EQ(plain.Width(), 4);
    EXPECT_EQ(plain.BitsPerPixel(), 32);
    EXPECT_EQ(plain.GetPixel(3, 1), 0xF0F0F0u);
    // The bitmap starts at 0,0 while the rectangle is in client coordinates. Adding left and top
    // makes each pixel encode its place in the window.
    view.SetPainter([](ui::Bitmap& b, const ui::Rect& r) {
        for (int y = 0; y < b.Height(); y++)
            for (int x = 0; x < b.Width(); x++)
                b.SetPixel(x, y, static_cast<uint32_t>((r.left + x) << 8 | (r.top + y)));
    });
    ui::SetDisplayBitsPerPixel(24);
    ui::Rect area = view.GetClientRect();
    // Clearing the two lowest bits turns 803 into 800 and 601 into 600.
    area.right &= ~3; // the capture rounds down to multiples of 4
    area.bottom &= ~3;
    ui::Bitmap frame = view.CopyClient(area);
    // The depth is not a setting of this view, so it is put back as soon as the capture is made.
    ui::SetDisplayBitsPerPixel(32);
    EXPECT_EQ(frame.Width(), 800);
    EXPECT_EQ(frame.Height(), 600);
    EXPECT_EQ(frame.BitsPerPixel(), 24);
    EXPECT_EQ(frame.GetPixel(7, 5), (7u << 8) | 5u);
    // Pixel 1,0 of a copy that starts at 10,20 is client point 11,20.
    EXPECT_EQ(view.CopyClient({10, 20, 12, 21}).GetPixel(1, 0), (11u << 8) | 20u);
    EXPECT_TRUE(view.CopyClient({5, 5, 5, 9}).Empty());
}

TEST_F(UiTest, MenusFromResourcesAndTheSystemMenu) {
    ui::Menu menu;
    ASSERT_TRUE(menu.LoadMenu(2201));
    ui::Menu* sim = menu.GetSubMenu(0);
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(sim->GetMenuItemCount(), 4);
    EXPECT_EQ(sim->GetMenuItemID(0), 32771u);
    EXPECT_EQ(sim->GetMenuString(1), "Disable/Enable");
    EXPECT_EQ(sim->GetMenuItemID(2), 0u); // separator
    EXPECT_FALSE(ui::Menu().LoadMenu(9));

    ui::Dialog dlg(100); // its template has a system menu
    ASSERT_TRUE(dlg.Create(100));
    ui::Menu* system = dlg.GetSystemMenu();
    ASSERT_NE(system, nullptr);
    system->AppendMenu(ui::MF_SEPARATOR);
    system->AppendMenu(ui::MF_STRING, 16, "&About Fennick...");
    // The separator takes position 0 and the new item position 1, which shows that the system menu
    // started empty and that a second GetSystemMenu sees the same items.
    EXPECT_EQ(dlg.GetSystemMenu()->GetMenuItemID(1), 16u);
    ui::Dialog noMenu(400);
    ASSERT_TRUE(noMenu.Create(400));
    EXPECT_EQ(noMenu.GetSystemMenu(), nullptr);

    // A tracked menu that is not told to return the command posts it to its owner.
    class Owner : public ui::Window {
    public:
        std::vector<unsigned> commands;
        bool OnCommand(unsigned id, unsigned) override {
            commands.push_back(id);
            return true;
        }
    } owner;
    ASSERT_TRUE(owner.Create(nullptr, 0, {0, 0, 5, 5}));
    driver().QueueMenuAnswer(32815);
    // Without TPM_RETURNCMD the result 1 means success, not the command; 32815 reaches OnCommand
    // in the pump below.
    EXPECT_EQ(sim->TrackPopupMenu(0, {1, 1}, &owner), 1u);
    sim->EnableMenuItem(32781, false);
    driver().QueueMenuAnswer(32781); // grayed: refused
    EXPECT_EQ(sim->TrackPopupMenu(ui::TPM_RETURNCMD, {1, 1}, &owner), 0u);
    pump();
    EXPECT_EQ(owner.commands, std::vector<unsigned>{32815});
    // Choosing a grayed item counts as a failure of the script, so this status is the expected
    // outcome.
    EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Failed);
}

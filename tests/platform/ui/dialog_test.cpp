// Dialogs: data exchange and its refusals, modal runs with a worker, keys, help, missing
// templates, form views, idle updates.
#include "ui_fixture.h"

#include "ui/msgbox.h"
#include "win/sync.h"
#include "win/workerthread.h"

#include <atomic>
#include <cmath>

namespace {
// Runs over template 100 with its exchange as the thing under test. The member defaults are also
// the contents a test expects in the controls after Create, for example "0.25" in 1001 and the
// third radio button for radio = 2, so changing a default changes those checks.
class ValueDialog : public ui::Dialog {
public:
    ValueDialog() : ui::Dialog(100) {}
    double number = 0.25;
    int whole = 7;
    float single = 0.1f;
    int check = 1, radio = 2, combo = 0, list = 1, slider = 40;
    std::string text = "name";
    // Off by default because the accepted texts of the number test, such as 1e3 and -2.5, lie
    // outside the range 0.01 to 0.5.
    bool validate = false;

protected:
    // One function serves both directions: Create and UpdateData(false) write the members into the
    // controls, UpdateData(true) reads the controls back into the members. MinMax has to follow
    // the Text call of its member, since it checks the value that call has just read.
    void DoDataExchange(ui::DataExchange& dx) override {
        dx.Text(1001, number);
        if (validate)
            dx.MinMax(number, 0.01, 0.5);
        dx.Text(1002, text);
        dx.Check(1004, check);
        dx.Radio(1005, radio);
        dx.ComboIndex(1008, combo);
        dx.ListIndex(1009, list);
        dx.SliderPos(1010, slider);
        // UpdateData(true) must still succeed with this line present, or the accepted number cases
        // would fail.
        dx.Text(4711, whole); // the template lacks it: skipped
    }
};
} // namespace

TEST_F(UiTest, DoubleExchangeAcceptsANumberBetweenBlanksAndRefusesTheRest) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create(100));
    EXPECT_EQ(dlg.GetDlgItemText(1001), "0.25");
    EXPECT_EQ(dlg.GetDlgItemText(1002), "name");
    // A number must fill the whole text apart from blanks around it. "1.5x" and "1 2" start well
    // but leave characters over, ".0" has no digit before the point, and "1e999" is too large for
    // a double. The value of a refused row is not read.
    struct Case {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {
        {"0", true, 0},      {" 1.5 ", true, 1.5}, {"1e3", true, 1000},   {"\t-2.5", true, -2.5},
        {"", false, 0},      {".0", false, 0},     {"abc", false, 0},     {"1.5x", false, 0},
        {"1e999", false, 0}, {"nan", false, 0},    {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // Reset drops the boxes recorded for the previous row and also strictness, which is why
        // strict mode is switched on again right after it.
        driver().Reset();
        driver().SetStrict(true);
        // No accepted row yields -99, so finding it afterwards proves that a refusal left the
        // member alone.
        dlg.number = -99;
        dlg.SetDlgItemText(1001, c.text);
        // The focus starts on another control; otherwise the check that a refusal moves it to 1001
        // would pass without any move.
        dlg.GetDlgItem(1004)->SetFocus();
        // The answer has to be queued before UpdateData, which opens the box and waits for it.
        // Accepted rows queue nothing, so a stray box fails the strict driver.
        if (!c.accepted)
            driver().QueueBoxAnswer(ui::IDOK);
        EXPECT_EQ(dlg.UpdateData(true), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
        if (c.accepted) {
            EXPECT_EQ(dlg.number, c.value) << c.text;
            EXPECT_TRUE(driver().BoxTexts().empty());
        } else {
            EXPECT_EQ(dlg.number, -99) << c.text; // not touched
            EXPECT_EQ(driver().BoxTexts(), std::vector<std::string>{"Please enter a number."});
            EXPECT_EQ(ui::Window::GetFocus(), dlg.GetDlgItem(1001)) << c.text; // focus there
        }
    }
}

// The defaults are checked in the controls first, then script lines change the controls as a user
// would and UpdateData(true) carries the result back into the members.
TEST_F(UiTest, ExchangesOfTheOtherControlKindsRoundTrip) {
    ValueDialog dlg;
    ASSERT_TRUE(dlg.Create(100));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1007), 1); // radio index 2 of the group at 1005
    EXPECT_EQ(dlg.GetDlgItemText(1008), "Fluid"); // sorted: Fluid, Stress, Thermal
    // The script returns an empty text when every line worked. The expected members follow from
    // positions: 1006 is one past the group start 1005, so radio becomes 1, and "Thermal" is third
    // in sorted order, so combo becomes 2.
    ASSERT_EQ(run({"check dialog 100 / 1004 off", "click dialog 100 / 1006",
                   "choose dialog 100 / 1008 \"Thermal\"", "choose dialog 100 / 1009 \"c\"",
                   "slide dialog 100 / 1010 70"}),
              "");
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.check, 0);
    EXPECT_EQ(dlg.radio, 1);
    EXPECT_EQ(dlg.combo, 2);
    EXPECT_EQ(dlg.list, 2);
    EXPECT_EQ(dlg.slider, 70);

    // Integers and floats: integer text only; floats written with 6 digits.
    class Ints : public ui::Dialog {
    public:
        Ints() : ui::Dialog(400) {}
        int value = 3;
        float f = 1.0f / 3.0f;
        // Selects which member is tied to control 1001, so one dialog covers both the integer and
        // the float format.
        bool asFloat = false;

    protected:
        void DoDataExchange(ui::DataExchange& dx) override {
            if (asFloat)
                dx.Text(1001, f);
            else {
                dx.Text(1001, value);
                // Reached with a value only if the text was an integer. "1.5" is refused by the
                // Text call and must not bring a second box from here, while " -4 " is read as -4
                // and refused by the range.
                dx.MinMax(value, 1, 65536);
            }
        }
    } ints;
    ASSERT_TRUE(ints.Create(400));
    EXPECT_EQ(ints.GetDlgItemText(1001), "3");
    struct Case {
        const char* text;
        // Null marks an accepted text; otherwise the exact and only box expected. 99999999999 does
        // not fit an int and is refused as no integer instead of wrapping, whereas 70000 fits and
        // fails on the upper limit 65536.
        const char* box;
    } cases[] = {{"12", nullptr},
                 {" -4 ", "Please enter an integer between 1 and 65536."},
                 {"1.5", "Please enter an integer."},
                 {"99999999999", "Please enter an integer."},
                 {"70000", "Please enter an integer between 1 and 65536."}};
    for (const Case& c : cases) {
        driver().Reset();
        driver().SetStrict(true);
        if (c.box)
            driver().QueueBoxAnswer(ui::IDOK);
        ints.SetDlgItemText(1001, c.text);
        EXPECT_EQ(ints.UpdateData(true), c.box == nullptr) << c.text;
        EXPECT_EQ(driver().BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{})
            << c.text;
    }
    // The exchange wrote the last value before the validation refused it, as the desktop
    // framework does; the dialog stays open for a correction.
    EXPECT_EQ(ints.value, 70000);
    ints.asFloat = true;
    // Writes f into the control without reading it first, so the "70000" still standing there has
    // no effect.
    ints.UpdateData(false);
    EXPECT_EQ(ints.GetDlgItemText(1001), "0.333333");
}

// The answers are queued in the order in which the questions come up: the dialog, the box its OK
// brings, then the same dialog again because the refusal kept it open. One DoModal call uses up
// all three.
TEST_F(UiTest, MinMaxRefusalKeepsTheModalDialogOpenUntilAnAcceptedValue) {
    ValueDialog dlg;
    dlg.validate = true;
    bool stillOpen = false;
    driver().QueueDialog(100, [&](ui::Dialog& d) {
        std::string error;
        ui::user::SetText(d.GetDlgItem(1001), "0.6", &error);
        ui::user::Click(d.GetDlgItem(ui::IDOK), &error);
        // Has to be noted inside the handler, because by the time DoModal returns the window is
        // gone in either case.
        stillOpen = d.IsWindow();
    });
    driver().QueueBoxAnswer(ui::IDOK);
    driver().QueueDialog(100, [&](ui::Dialog& d) {
        std::string error;
        // The upper limit itself is entered, which shows that the range includes its ends.
        ui::user::SetText(d.GetDlgItem(1001), "0.5", &error);
        ui::user::Click(d.GetDlgItem(ui::IDOK), &error);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(driver().BoxTexts(),
              std::vector<std::string>{"Please enter a number between 0.01 and 0.5."});
    EXPECT_EQ(dlg.number, 0.5);
    EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
    EXPECT_FALSE(dlg.IsWindow());
}

namespace {
// A progress dialog whose worker thread writes to the log and closes the dialog by posting
// IDOK; its Abort button asks before it aborts.
class WorkDialog : public ui::Dialog {
public:
    WorkDialog() : ui::Dialog(200) {}
    // Work is tied to this event, so the worker runs it once OnInitDialog has set the event.
    win::Event start;
    win::Event mayFinish; // the test lets the worker finish
    std::atomic<bool> aborted{false};
    int questions = 0;
    std::string finalLog;

    // Runs on the worker thread with the dialog passed as context. It stops after the first line
    // until the test sets mayFinish, which leaves time for the Abort question; the limit of 10000
    // keeps a test that fails to set the event from hanging here for good.
    static void Work(void* context) {
        auto* self = static_cast<WorkDialog*>(context);
        auto* log = static_cast<ui::Edit*>(self->GetDlgItem(2005));
        append(log, "line 1");
        self->mayFinish.Wait(10000);
        append(log, "line 2");
        append(log, "line 3");
        // Posting leaves the closing to the user-interface thread, where the command arrives at
        // OnOK. It comes after the last append because OnOK copies the log and the test expects
        // all three lines in it.
        self->PostMessage(ui::WM_COMMAND, ui::IDOK, 0);
    }
    // From the worker thread: carried over to the user-interface thread.
    static void append(ui::Edit* log, const std::string& line) {
        int end = static_cast<int>(log->GetWindowText().size());
        log->SetSel(end, end);
        log->ReplaceSel(line + "\r\n");
    }

protected:
    // The worker starts here and not in the constructor because Work looks up control 2005, which
    // must exist by then. The handler is registered before the thread starts, and the event is set
    // last.
    bool OnInitDialog() override {
        worker_.AddHandler(&start, Work, this);
        worker_.Start();
        start.Set();
        return true;
    }
    void OnOK() override {
        // The log is copied before EndDialog, since the edit control cannot be read once the
        // dialog's window is gone.
        finalLog = GetDlgItem(2005)->GetWindowText();
        EndDialog(ui::IDOK);
    }
    // Does not end the dialog whatever the answer: Yes sets the flag and No leaves it. Closing is
    // left to the IDOK the worker posts.
    void OnCancel() override {
        questions++;
        if (ui::AfxMessageBox("Abort the curent meshing process?", ui::MB_YESNO) == ui::IDYES)
            aborted = true;
    }

private:
    // Declared after the events so that C++, which destroys members in reverse order, destroys the
    // worker while start and mayFinish still exist.
    win::CWorkerThread worker_;
};
} // namespace

TEST_F(UiTest, ModalDialogServesItsWorkerUntilTheWorkerPostsOk) {
    WorkDialog dlg;
    // The user presses Abort while the worker runs and answers No.
    driver().QueueDialog(200, [&](ui::Dialog& d) {
        std::string error;
        EXPECT_TRUE(ui::user::Click(d.GetDlgItem(ui::IDCANCEL), &error)) << error;
        // Set after the click has returned, when the box has already been answered. Set earlier,
        // the worker could post its IDOK while the question was still open.
        dlg.mayFinish.Set();
    });
    driver().QueueBoxAnswer(ui::IDNO);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.finalLog, "line 1\r\nline 2\r\nline 3\r\n"); // in order
    EXPECT_FALSE(dlg.aborted);
    EXPECT_EQ(dlg.questions, 1);
    std::vector<ui::Driver::BoxRecord> boxes = driver().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Abort the curent meshing process?");
    EXPECT_EQ(boxes[0].style, ui::MB_YESNO);
    EXPECT_EQ(boxes[0].answer, ui::IDNO);
    EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
}

TEST_F(UiTest, DialogKeysEscEnterAndF1) {
    // Counts the presses of button 1013, to tell a click on the focused button from the default
    // button being taken.
    class Keys : public RecordingDialog {
    public:
        Keys() : RecordingDialog(100) { Map().Command(1013, [this] { applied++; }); }
        int applied = 0;
    };
    // Each row is one modal run: the lines to play, the result of DoModal and the help requests.
    // F1 does not close the dialog, so that row goes on to click IDOK; its request is 0x20000 plus
    // the template number, 0x20000 + 100 = 131172.
    struct Case {
        std::vector<std::string> lines;
        int result;
        std::vector<unsigned> help;
    } cases[] = {
        {{"key dialog 100 / 1001 Esc"}, ui::IDCANCEL, {}},
        {{"key dialog 100 / 1001 Enter"}, ui::IDOK, {}},       // the default button
        {{"key dialog 100 / 1013 Enter", "key dialog 100 Esc"}, ui::IDCANCEL, {}}, // a focused button is clicked
        {{"key dialog 100 / 1001 F1", "click dialog 100 / IDOK"}, ui::IDOK, {0x20000u + 100}},
        {{"answer 1001=\"0.5\" IDOK"}, ui::IDOK, {}},
    };
    for (const Case& c : cases) {
        driver().Reset();
        driver().SetStrict(true);
        Keys dlg;
        size_t next = 0;
        // Hands out one line per call while the dialog waits, and returns false once the lines are
        // used up.
        driver().SetScriptPump([&] {
            if (next >= c.lines.size())
                return false;
            driver().RunScriptLine(c.lines[next++]);
            return true;
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.lines[0];
        EXPECT_EQ(driver().HelpRequests(), c.help) << c.lines[0];
        EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
        // In this row Enter goes to the focused button and leaves the dialog open, which is why a
        // second line with Esc has to end it.
        if (c.lines[0] == "key dialog 100 / 1013 Enter") {
            EXPECT_EQ(dlg.applied, 1);
        }
    }
    // Without an OK button Enter and Esc still reach the dialog.
    driver().Reset();
    driver().SetStrict(true);
    ui::Dialog bare(400);
    driver().QueueDialog(400, [](ui::Dialog& d) {
        std::string error;
        ui::user::PressKey(d.GetDlgItem(1001), ui::VK_RETURN, &error);
    });
    EXPECT_EQ(bare.DoModal(), ui::IDOK);
}

TEST_F(UiTest, MissingTemplatesAndControls) {
    ui::Dialog none(12345);
    // -1 keeps a dialog that could not be made apart from one that was closed with IDOK or
    // IDCANCEL.
    EXPECT_EQ(none.DoModal(), -1);
    EXPECT_FALSE(none.Create(12345));
    // A form view deletes itself when its window is destroyed. Here Create failed and there is no
    // window, so the object still belongs to the caller and is deleted by hand.
    ui::FormView* view = new ui::FormView(12345);
    EXPECT_FALSE(view->Create(nullptr));
    delete view;
    ui::Dialog dlg(100);
    ASSERT_TRUE(dlg.Create(100));
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
    EXPECT_NE(dlg.GetDlgItem(1001), nullptr);
    // The template comes from the current table when the window is made.
    res::Table empty;
    // Template 100 was found a few lines above; with the empty table current the same number must
    // fail, even though nothing else has changed.
    res::Scope other(&empty);
    ui::Dialog elsewhere(100);
    EXPECT_EQ(elsewhere.DoModal(), -1);
}

TEST_F(UiTest, FormViewDeletesItselfWhenItsWindowIsDestroyed) {
    // Static because a local class may not use the automatic variables of the function around it,
    // and the destructor has to reach the counter after the object is out of the test's hands.
    static int destroyed = 0;
    class Pane : public ui::FormView {
    public:
        Pane() : ui::FormView(300) {}
        ~Pane() override { destroyed++; }
        int updates = 0;
        void OnInitialUpdate() override { updates++; }
    };
    ui::Dialog host(100);
    ASSERT_TRUE(host.Create(100));
    // Not deleted by the test: destroying the host does it. After DestroyWindow the pointer is
    // dangling, so only the static counter may be read.
    auto* pane = new Pane;
    ui::Rect place{5, 5, 100, 200};
    ASSERT_TRUE(pane->Create(&host, &place, 7));
    // Called by hand. The count of exactly 1 afterwards also shows that Create did not call it.
    pane->OnInitialUpdate();
    EXPECT_EQ(pane->updates, 1);
    EXPECT_EQ(pane->GetPlacement(), place);
    // The 7 given to Create is the number under which the host finds the pane, while 2000 is a
    // control that the pane's own template brings along.
    EXPECT_EQ(host.GetDlgItem(7), pane);
    EXPECT_NE(pane->GetDlgItem(2000), nullptr);
    host.DestroyWindow(); // destroys its children: the pane deletes itself
    EXPECT_EQ(destroyed, 1);
}

TEST_F(UiTest, IdleUpdateSetsCommandStatesAndDisablesButtonsWithoutHandlers) {
    class Idle : public ui::Dialog {
    public:
        // Covers the kinds of button the update tells apart: IDOK has a command handler and stays
        // enabled, 1013 follows its update handler, and IDCANCEL has neither and is disabled. The
        // lambda reads allow when it is called, so later changes count.
        Idle() : ui::Dialog(100) {
            Map().Command(ui::IDOK, [] {});
            Map().Update(1013, [this](ui::CommandState& s) { s.Enable(allow); });
            Map().Update(1004, [](ui::CommandState& s) { s.SetCheck(1); });
        }
        bool allow = false;
        // The argument true asks for buttons without a handler to be disabled.
        void OnIdleUpdate() override { UpdateDialogControls(true); }
    } dlg;
    ASSERT_TRUE(dlg.Create(100));
    pump();
    EXPECT_FALSE(dlg.GetDlgItem(1013)->IsWindowEnabled());
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), 1);
    EXPECT_TRUE(dlg.GetDlgItem(ui::IDOK)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(ui::IDCANCEL)->IsWindowEnabled()); // no handler of its own
    dlg.allow = true;
    // Changing allow does not touch the button; its new state shows after the next idle update,
    // which needs another pump.
    pump();
    EXPECT_TRUE(dlg.GetDlgItem(1013)->IsWindowEnabled());
}

TEST_F(UiTest, DialogUnitsAreSixByThirteenBaseUnits) {
    EXPECT_EQ(ui::DialogUnitsToPixelsX(4), 6);
    EXPECT_EQ(ui::DialogUnitsToPixelsY(8), 13);
    // Horizontally 4 units make 6 pixels, so 156 * 6 / 4 = 234; vertically 8 units make 13. The
    // client area of template 300 below must come out at the same 234 by 596.
    EXPECT_EQ(ui::DialogUnitsToPixelsX(156), 234);
    EXPECT_EQ(ui::DialogUnitsToPixelsY(367), 596); // 367 * 13 / 8 = 596.4
    ui::Dialog dlg(300);
    ASSERT_TRUE(dlg.Create(300));
    EXPECT_EQ(dlg.GetClientRect(), (ui::Rect{0, 0, 234, 596}));
    EXPECT_EQ(dlg.GetDlgItem(2493)->GetPlacement(), (ui::Rect{0, 325, 234, 332}));
}

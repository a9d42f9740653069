// The modal driver: answers given before and while a question is open, unexpected
// questions, box expectations, file dialogs, keys, the person at the terminal.
#include "ui_fixture.h"

#include "ui/filedialog.h"
#include "ui/msgbox.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
using Status = ui::Driver::Status;

// Feeds `lines` to the questions that open while `action` runs.
Status withScript(const std::vector<std::string>& lines, const std::function<void()>& action) {
    // Kept outside the lambda so that the position survives from one call to the next, including
    // calls made for a box that opens inside a dialog.
    size_t next = 0;
    ui::TheDriver().SetScriptPump([&] {
        // False tells the driver that the script has nothing more; a question still open then
        // counts as unexpected for a strict driver.
        if (next >= lines.size())
            return false;
        // The index moves on before the line runs. A click may open a box that asks this pump for
        // its answer while the click is still in progress, and it must get the following line, not
        // the click again.
        ui::TheDriver().RunScriptLine(lines[next++]);
        return true;
    });
    action();
    // The pump refers to next and lines, which end with this call, so it has to be taken out
    // before returning. The status is read afterwards and still tells how the action went.
    ui::TheDriver().SetScriptPump(nullptr);
    return ui::TheDriver().CurrentStatus();
}
} // namespace

TEST_F(UiTest, AnUnexpectedBoxFailsAStrictScriptWithItsText) {
    int answer = ui::AfxMessageBox("Delete from list?\nF 3: 7_Part1", ui::MB_OKCANCEL);
    EXPECT_EQ(answer, ui::IDCANCEL); // the program unwinds with the cancel answer
    EXPECT_EQ(driver().CurrentStatus(), Status::ExpectationFailed);
    // The line break of the box appears as a backslash and an n, so the quoted text stays on one
    // line of the failure message.
    EXPECT_NE(driver().FailureText().find("unexpected message box: \"Delete from list?\\nF 3: 7_Part1\""),
              std::string::npos)
        << driver().FailureText();
    // After a failure every question takes its cancel answer.
    EXPECT_EQ(ui::AfxMessageBox("again?", ui::MB_YESNO), ui::IDNO);

    // Not strict and nobody to ask: the default button, silently.
    driver().Reset();
    // MB_DEFBUTTON2 makes the second button, No, the default. The box is recorded although nobody
    // was asked.
    EXPECT_EQ(ui::AfxMessageBox("Continue?", ui::MB_YESNO | ui::MB_DEFBUTTON2), ui::IDNO);
    EXPECT_EQ(driver().CurrentStatus(), Status::Ok);
    EXPECT_EQ(driver().BoxTexts(), std::vector<std::string>{"Continue?"});
}

TEST_F(UiTest, BoxesAreAnsweredAndCheckedFromTheScript) {
    // Failed stands for a line that cannot be carried out, such as pressing Yes on an OK/Cancel
    // box; ExpectationFailed means that the program did something other than the script foresaw.
    // On both, the box returns the cancel answer of its style: IDNO for Yes/No, IDCANCEL for
    // OK/Cancel and IDOK for a lone OK.
    struct Case {
        std::vector<std::string> lines;
        unsigned style;
        int answer;
        Status status;
        const char* failure;
    } cases[] = {
        {{"expect-box \"Abort?\"", "answer No"}, ui::MB_YESNO, ui::IDNO, Status::Ok, ""},
        {{"answer IDYES"}, ui::MB_YESNO, ui::IDYES, Status::Ok, ""},
        {{"answer y"}, ui::MB_YESNOCANCEL, ui::IDYES, Status::Ok, ""},
        {{"answer Cancel"}, ui::MB_YESNOCANCEL, ui::IDCANCEL, Status::Ok, ""},
        {{"expect-box \"Abort now?\""}, ui::MB_YESNO, ui::IDNO, Status::ExpectationFailed,
         "the message box reads \"Abort?\", expected \"Abort now?\""},
        {{"answer Yes"}, ui::MB_OKCANCEL, ui::IDCANCEL, Status::Failed, "has no button Yes"},
        {{"click dialog 100 / 1"}, ui::MB_OK, ui::IDOK, Status::ExpectationFailed,
         "unexpected message box \"Abort?\" (the script goes on with \"click\")"},
        {{}, ui::MB_YESNO, ui::IDNO, Status::ExpectationFailed, "unexpected message box"},
    };
    for (const Case& c : cases) {
        // Without the reset, one failed row would spoil the next, because after a failure every
        // question takes its cancel answer.
        driver().Reset();
        driver().SetStrict(true);
        int answer = 0;
        Status s = withScript(c.lines, [&] { answer = ui::AfxMessageBox("Abort?", c.style); });
        EXPECT_EQ(s, c.status) << c.lines.size();
        EXPECT_EQ(answer, c.answer) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_NE(driver().FailureText().find(c.failure), std::string::npos) << driver().FailureText();
    }
}

TEST_F(UiTest, AnswersGivenBeforeTheQuestion) {
    // Naming the kind (box, file, menu) lets an answer be queued before its question opens. The
    // box and the file dialog below then take theirs without any script running.
    ASSERT_EQ(run({"answer box No", "answer file \"/tmp/x.csv\"", "answer menu none"}), "");
    EXPECT_EQ(ui::AfxMessageBox("Save?", ui::MB_YESNO), ui::IDNO);
    ui::FileDialog files(false, "*.csv", "", 0, "CSV File (*.csv)|*.csv||");
    EXPECT_EQ(files.DoModal(), ui::IDOK);
    EXPECT_EQ(files.GetPathName(), "/tmp/x.csv");
    // expect-box afterwards reads the oldest box not yet read.
    EXPECT_EQ(run({"expect-box \"Save?\""}), "");
    // The line before has already read the one recorded box, so the same expectation now finds
    // none.
    EXPECT_EQ(run({"expect-box \"Save?\""}), "no message box was shown; expected \"Save?\"");

    // Without a kind, an answer needs an open question.
    driver().Reset();
    EXPECT_EQ(driver().RunScriptLine("answer OK"), Status::Failed);
    // A queued answer of another kind than the question that opens: unexpected.
    driver().Reset();
    driver().SetStrict(true);
    driver().QueueFileAnswer(std::string("/tmp/y"));
    // The file answer at hand does not fit a message box, so the box is reported as unexpected.
    // IDOK is no success here but the cancel answer of a box that has just OK.
    EXPECT_EQ(ui::AfxMessageBox("Surprise", ui::MB_OK), ui::IDOK);
    EXPECT_EQ(driver().CurrentStatus(), Status::ExpectationFailed);
    EXPECT_NE(driver().FailureText().find("Surprise"), std::string::npos);
}

TEST_F(UiTest, FileDialogAnswers) {
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("qx_ui_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream is closed at the end of the statement, so the file is complete before a
    // dialog looks for it.
    std::ofstream(dir / "table.csv") << "Time,Factor\n";
    // An answer without a value stands for cancelling. "table" gets the default extension before
    // the check for existence, so it is accepted as table.csv. A name that breaks a flag, by a
    // missing file or folder, ends in IDCANCEL with an empty path.
    struct Case {
        std::optional<std::string> answer;
        unsigned flags;
        int result;
        std::string path;
    } cases[] = {
        {(dir / "table.csv").string(), ui::OFN_FILEMUSTEXIST, ui::IDOK, (dir / "table.csv").string()},
        {(dir / "table").string(), ui::OFN_FILEMUSTEXIST, ui::IDOK, (dir / "table.csv").string()},
        {(dir / "missing.csv").string(), ui::OFN_FILEMUSTEXIST, ui::IDCANCEL, ""},
        {(dir / "new.csv").string(), ui::OFN_PATHMUSTEXIST | ui::OFN_OVERWRITEPROMPT, ui::IDOK,
         (dir / "new.csv").string()},
        {(dir / "nofolder" / "new.csv").string(), ui::OFN_PATHMUSTEXIST, ui::IDCANCEL, ""},
        {std::nullopt, 0, ui::IDCANCEL, ""},
    };
    // There is no reset between the rows: a refused name must end just its own dialog and not fail
    // the driver, or the accepted rows after it would be cancelled too.
    for (const Case& c : cases) {
        driver().QueueFileAnswer(c.answer);
        ui::FileDialog d(true, "*.csv", "", c.flags, "CSV File (*.csv)|*.csv||");
        EXPECT_EQ(d.DoModal(), c.result) << c.answer.value_or("none");
        EXPECT_EQ(d.GetPathName(), c.path);
    }
    ui::FileDialog relative(false, ".exe", "Quarnex64.exe");
    // The answer is relative and lacks an extension. The path is completed from the current folder
    // and with ".exe", while the title leaves out both folder and extension.
    driver().QueueFileAnswer(std::string("solver/Quarnex64"));
    ASSERT_EQ(relative.DoModal(), ui::IDOK);
    EXPECT_EQ(relative.GetPathName(), (std::filesystem::current_path() / "solver/Quarnex64.exe").string());
    EXPECT_EQ(relative.GetFileTitle(), "Quarnex64");
    EXPECT_EQ(relative.GetFileExt(), "exe");
    // Unexpected for a strict driver.
    ui::FileDialog unexpected(true);
    // All queued answers are used up by now, so this dialog has none to take.
    EXPECT_EQ(unexpected.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(driver().CurrentStatus(), Status::ExpectationFailed);
    std::filesystem::remove_all(dir);
}

TEST_F(UiTest, KeysHeldByTheDriver) {
    EXPECT_FALSE(ui::IsKeyDown(ui::VK_SHIFT));
    ASSERT_EQ(run({"key down Shift"}), "");
    EXPECT_TRUE(ui::IsKeyDown(ui::VK_SHIFT));
    EXPECT_TRUE(ui::IsKeyDownNow(ui::VK_SHIFT));
    // Separate from whether the key is held: the press is remembered until it is asked for. The
    // second query is false although Shift is still down.
    EXPECT_TRUE(ui::KeyPressedSinceLastQuery(ui::VK_SHIFT));
    EXPECT_FALSE(ui::KeyPressedSinceLastQuery(ui::VK_SHIFT)); // the question cleared it
    ASSERT_EQ(run({"key up Shift"}), "");
    EXPECT_FALSE(ui::IsKeyDown(ui::VK_SHIFT));
    EXPECT_FALSE(ui::KeyPressedSinceLastQuery(ui::VK_CONTROL));
    ASSERT_EQ(run({"key down Ctrl", "key up Ctrl"}), "");
    EXPECT_FALSE(ui::IsKeyDown(ui::VK_CONTROL));
    EXPECT_TRUE(ui::KeyPressedSinceLastQuery(ui::VK_CONTROL)); // pressed while nobody asked
    // The script refuses to hold F1, and run returns the error text instead of an empty one.
    EXPECT_NE(run({"key down F1"}), "");
}

TEST_F(UiTest, AScriptFillsAModalDialogAndAnswersItsBoxes) {
    class Ask : public ui::Dialog {
    public:
        Ask() : ui::Dialog(100) {
            Map().Command(1013, [this] {
                // The box opens inside the command, while the script's click on 1013 is still
                // running. The next two lines, expect-box and answer, therefore go to the box, and
                // the lines after them to the dialog again.
                if (ui::AfxMessageBox("Apply " + GetDlgItemText(1001) + "?", ui::MB_YESNO) == ui::IDYES)
                    applied = GetDlgItemText(1001);
            });
        }
        std::string applied;
    } dlg;
    int result = 0;
    Status s = withScript({"set dialog 100 / 1001 \"2.5\"", "click dialog 100 / 1013",
                           "expect-box \"Apply 2.5?\"", "answer Yes",
                           "expect dialog 100 / 1001 text \"2.5\"", "expect dialog 100 caption \"Values\"",
                           "expect dialog 100 / 1014 visible 0", "click dialog 100 / IDOK"},
                          [&] { result = dlg.DoModal(); });
    EXPECT_EQ(s, Status::Ok) << driver().FailureText();
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(dlg.applied, "2.5");
    const auto& t = driver().Transcript();
    EXPECT_NE(std::find(t.begin(), t.end(), "dialog 100 \"Values\" opened"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "box [Yes/No] \"Apply 2.5?\""), t.end());
    // The transcript gives the result as number and name, 1 being the value of IDOK.
    EXPECT_NE(std::find(t.begin(), t.end(), "dialog 100 ended 1 (OK)"), t.end());
}

TEST_F(UiTest, ADialogTheScriptLeavesOpenFailsAndEndsWithCancel) {
    ui::Dialog dlg(100);
    int result = 0;
    // The single line fills a control but closes nothing. When the script runs out the driver has
    // to fail and cancel the dialog, or DoModal would wait without end.
    Status s = withScript({"set dialog 100 / 1001 \"1\""}, [&] { result = dlg.DoModal(); });
    EXPECT_EQ(s, Status::ExpectationFailed);
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_NE(driver().FailureText().find("dialog 100 \"Values\" waits for an answer"), std::string::npos);

    // A failing line inside a dialog unwinds it too.
    driver().Reset();
    driver().SetStrict(true);
    ui::Dialog again(100);
    // The expectation fails while the dialog is open and nothing in the script closes it; the
    // failure itself must end the modal loop.
    s = withScript({"expect dialog 100 / 1001 text \"x\""}, [&] { result = again.DoModal(); });
    EXPECT_EQ(s, Status::ExpectationFailed);
    EXPECT_EQ(result, ui::IDCANCEL);
    EXPECT_NE(driver().FailureText().find("dialog 100 / 1001 text is \"\", expected \"x\""),
              std::string::npos)
        << driver().FailureText();
}

TEST_F(UiTest, OnlyTheInnermostModalDialogTakesInput) {
    ui::Dialog modeless(100);
    // Dialog 100 is really open, so the refused click is due to the modal dialog 400 in front of
    // it and not to a missing window.
    ASSERT_TRUE(modeless.Create(100));
    ui::Dialog modal(400);
    int result = 0;
    Status s = withScript({"click dialog 100 / 1013"}, [&] { result = modal.DoModal(); });
    EXPECT_EQ(s, Status::Failed);
    EXPECT_NE(driver().FailureText().find("dialog 400 is open: only it takes input"), std::string::npos);
    EXPECT_EQ(result, ui::IDCANCEL);
}

TEST_F(UiTest, APersonAnswersWhatNoScriptDoes) {
    class Person : public ui::MessageBoxDriver {
    public:
        std::deque<std::string> lines;
        std::vector<std::string> prompts;
        int Show(const std::string&, unsigned style) override { return ui::DefaultAnswer(style); }
        // Plays the terminal: it notes each prompt and hands out the prepared lines in order. No
        // value means the end of input.
        std::optional<std::string> AskLine(const std::string& prompt) override {
            prompts.push_back(prompt);
            if (lines.empty())
                return std::nullopt;
            std::string l = lines.front();
            lines.pop_front();
            return l;
        }
    } person;
    driver().SetStrict(false);
    driver().SetPerson(&person);
    std::string printed;
    driver().SetOutput([&](const std::string& text) { printed += text; });
    // A mistake is shown and forgotten; the window may be left out inside a dialog.
    person.lines = {"click 9999", "set / 1001 \"ignored\"", "set dialog 100 / 1001 \"0.125\"", "click / IDOK"};
    class Values : public ui::Dialog {
    public:
        Values() : ui::Dialog(100) {}
        double v = 0;
        void DoDataExchange(ui::DataExchange& dx) override { dx.Text(1001, v); }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.v, 0.125);
    EXPECT_EQ(driver().CurrentStatus(), Status::Ok);
    EXPECT_NE(printed.find("dialog 100 \"Values\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("edit #1001"), std::string::npos) << printed;
    EXPECT_EQ(person.prompts.front(), "dialog 100> ");
    // At the end of the person's input a dialog is cancelled.
    ui::Dialog more(400);
    // The first dialog used up all four lines, so the first question for this one already meets
    // the end of input.
    EXPECT_EQ(more.DoModal(), ui::IDCANCEL);
}

TEST_F(UiTest, MessageBoxesFromStringIdsUseTheCurrentTable) {
    driver().SetStrict(false);
    // A number without a string still brings up a box, which is recorded with the application's
    // name as caption.
    ui::AfxMessageBox(9999u, ui::MB_OK); // missing: an empty text
    EXPECT_EQ(driver().BoxTexts(), std::vector<std::string>{""});
    EXPECT_EQ(driver().Boxes()[0].caption, ui::AfxGetAppName());
}

TEST_F(UiTest, DialogAnswersSetValuesThenPressTheClosingButton) {
    class SaveOnly : public ui::Dialog {
    public:
        // The result 111 differs from IDOK and IDCANCEL, so the first row can show that button
        // 1013 itself closed the dialog.
        SaveOnly() : ui::Dialog(100) { Map().Command(1013, [this] { EndDialog(111); }); }
        std::string name;
        void DoDataExchange(ui::DataExchange& dx) override { dx.Text(1001, name); }
    };
    // An answer line lists number=value pairs and ends with the button to press. A value with a
    // blank needs quotes, a check box takes "on", and a combo box takes the text of its entry.
    struct Case {
        std::string line;
        int result;
        Status status;
    } cases[] = {
        {"answer dialog 100 1001=\"A B\" 1004=on 1008=Stress 1013", 111, Status::Ok},
        {"answer dialog 100 1001=x IDOK", ui::IDOK, Status::Ok},
        {"answer dialog 100 IDCANCEL", ui::IDCANCEL, Status::Ok},
        {"answer dialog 100 1001=x 4242", ui::IDCANCEL, Status::Failed},
        {"answer dialog 100 9999=x IDOK", ui::IDCANCEL, Status::Failed},
    };
    for (const Case& c : cases) {
        driver().Reset();
        driver().SetStrict(true);
        // No dialog is open yet, so the line is merely stored and even the rows with the unknown
        // numbers 4242 and 9999 give Ok here. Their failure appears during DoModal, which then
        // returns IDCANCEL.
        ASSERT_EQ(driver().RunScriptLine(c.line), Status::Ok) << c.line; // queued
        SaveOnly dlg;
        EXPECT_EQ(dlg.DoModal(), c.result) << c.line;
        EXPECT_EQ(driver().CurrentStatus(), c.status) << c.line << ": " << driver().FailureText();
    }
}

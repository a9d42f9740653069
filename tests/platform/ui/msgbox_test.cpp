// Message boxes: default answers, typed answers and the scripted driver.
#include "ui/msgbox.h"

#include <gtest/gtest.h>

// Checks how a message box arrives at its answer without a user. The style decides which buttons
// exist and which is the default, typed words are matched against those buttons, and a driver can
// be installed to answer from a queue. When nothing else supplies an answer, the default button
// does.
TEST(UiMessageBox, DefaultAnswerIsTheDefaultButton) {
    // Icon and topmost bits are mixed into some styles to show that they leave the answer alone.
    struct Case {
        unsigned style;
        int answer;
    } cases[] = {
        {ui::MB_OK, ui::IDOK},
        {ui::MB_OK | ui::MB_ICONEXCLAMATION | ui::MB_TOPMOST, ui::IDOK},
        {ui::MB_OKCANCEL, ui::IDOK},
        {ui::MB_OKCANCEL | ui::MB_DEFBUTTON2, ui::IDCANCEL},
        {ui::MB_YESNO | ui::MB_ICONQUESTION, ui::IDYES},
        {ui::MB_YESNO | ui::MB_DEFBUTTON2, ui::IDNO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::DefaultAnswer(c.style), c.answer) << c.style;
}

// 0 means the word names no button of the box. An empty word takes the default, so it gives No
// once MB_DEFBUTTON2 is set; case and surrounding blanks do not matter.
TEST(UiMessageBox, TypedWordsAnswerOnlyWithTheBoxsButtons) {
    struct Case {
        const char* word;
        unsigned style;
        int answer;
    } cases[] = {
        {"y", ui::MB_YESNO, ui::IDYES},      {"YES", ui::MB_YESNO, ui::IDYES},
        {" no ", ui::MB_YESNO, ui::IDNO},    {"", ui::MB_YESNO, ui::IDYES},
        {"", ui::MB_YESNO | ui::MB_DEFBUTTON2, ui::IDNO},
        {"ok", ui::MB_YESNO, 0},             {"maybe", ui::MB_YESNO, 0},
        {"c", ui::MB_OKCANCEL, ui::IDCANCEL}, {"ok", ui::MB_OK, ui::IDOK},
        {"", ui::MB_OK, ui::IDOK},           {"yes", ui::MB_OK, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::AnswerFromWord(c.word, c.style), c.answer) << '"' << c.word << '"';
}

TEST(UiMessageBox, ScriptedDriverAnswersInOrderThenDefaults) {
    ui::ScriptedMessageBoxes script;
    EXPECT_EQ(ui::AfxMessageBox("no driver", ui::MB_YESNO), ui::IDYES);
    ui::MessageBoxDriver* previous = ui::SetMessageBoxDriver(&script);
    script.QueueAnswer(ui::IDNO);
    EXPECT_EQ(ui::AfxMessageBox("first?", ui::MB_YESNO), ui::IDNO);
    // The single queued answer is used up, so this question falls back to its default, Yes.
    EXPECT_EQ(ui::AfxMessageBox("second?", ui::MB_YESNO), ui::IDYES);
    EXPECT_EQ(script.Texts(), std::vector<std::string>({"first?", "second?"}));
    // The script object is local, so the earlier driver has to be back before it is destroyed.
    ui::SetMessageBoxDriver(previous);
}

TEST(UiMessageBox, YesNoCancelBoxes) {
    EXPECT_EQ(ui::DefaultAnswer(ui::MB_YESNOCANCEL), ui::IDYES);
    EXPECT_EQ(ui::DefaultAnswer(ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON2), ui::IDNO);
    EXPECT_EQ(ui::DefaultAnswer(ui::MB_YESNOCANCEL | ui::MB_DEFBUTTON3), ui::IDCANCEL);
    EXPECT_EQ(ui::ButtonsText(ui::MB_YESNOCANCEL), "Yes/No/Cancel");
    EXPECT_EQ(ui::AnswerFromWord("cancel", ui::MB_YESNOCANCEL), ui::IDCANCEL);
    // The name of the button's constant is accepted as well as its label.
    EXPECT_EQ(ui::AnswerFromWord("IDNO", ui::MB_YESNOCANCEL), ui::IDNO);
    EXPECT_EQ(ui::AnswerFromWord("ok", ui::MB_YESNOCANCEL), 0);
    EXPECT_TRUE(ui::IsButtonOf(ui::IDCANCEL, ui::MB_YESNOCANCEL | ui::MB_TOPMOST));
    EXPECT_FALSE(ui::IsButtonOf(ui::IDCANCEL, ui::MB_YESNO));
}

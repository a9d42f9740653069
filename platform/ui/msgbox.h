// Message boxes, answered by the modal driver (ui/driver.h): a script in tests, the person
// at the terminal (a `MessageBoxDriver`), or, when nobody answers and the driver is not
// strict, the box's default button: the first one (OK or Yes), the second with
// MB_DEFBUTTON2, the third with MB_DEFBUTTON3.
#pragma once

#include "ui/messages.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Window;

// Box styles (combinable).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answers: IDOK, IDCANCEL, IDYES, IDNO of ui/messages.h.

// The person who answers what a script does not: boxes, and lines of the driver's words
// while a dialog, file dialog or menu waits.
class MessageBoxDriver {
public:
    virtual ~MessageBoxDriver() = default;
    // Shows the box and returns the answer (one of the box's buttons). Any thread.
    virtual int Show(const std::string& text, unsigned style) = 0;
    // Asks for a line of the driver's words after showing `prompt`; nullopt when nobody
    // can answer (the request then takes its cancel answer).
    virtual std::optional<std::string> AskLine(const std::string& prompt) {
        (void)prompt;
        return std::nullopt;
    }
};

// Sets the person (lent, not owned; null: none). Returns the previous one.
MessageBoxDriver* SetMessageBoxDriver(MessageBoxDriver* driver);
// Shows a box through the driver with the program's name as caption; returns the answer.
int AfxMessageBox(const std::string& text, unsigned style = MB_OK);
// The same with the string `stringId` of the current resource table ("" when it lacks it).
int AfxMessageBox(unsigned stringId, unsigned style);
// A box with its own caption, owned by `owner` (may be null).
int MessageBox(Window* owner, const std::string& text, const std::string& caption,
               unsigned style = MB_OK);
// The name of the program (the application object's, else the executable's file name).
std::string AfxGetAppName();
// The default answer of a box style.
int DefaultAnswer(unsigned style);
// Whether `answer` is one of the style's buttons.
bool IsButtonOf(int answer, unsigned style);
// The buttons of a style as a text: "OK", "OK/Cancel", "Yes/No" or "Yes/No/Cancel".
std::string ButtonsText(unsigned style);
// The name of an answer: "OK", "Cancel", "Yes", "No".
std::string AnswerName(int answer);
// The answer a typed word gives for a style ("y", "yes", "n", "no", "ok", "c", "cancel",
// "IDOK", "IDCANCEL", "IDYES", "IDNO", letter case ignored; an empty word: the default);
// 0 when the word is no answer of the style.
int AnswerFromWord(const std::string& word, unsigned style);

// A person for tests: answers from a queue (then the default) and records every box.
class ScriptedMessageBoxes : public MessageBoxDriver {
public:
    void QueueAnswer(int answer);
    int Show(const std::string& text, unsigned style) override;
    std::vector<std::string> Texts() const;

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<std::string> texts_;
};

} // namespace ui

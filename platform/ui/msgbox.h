// Message boxes answered by a driver: a script in tests, the terminal for a person.
//
// `AfxMessageBox` hands the text and the box style to the driver set with
// `SetMessageBoxDriver`; with no driver the box takes its default answer silently. The
// default answer is the box's default button: the first one (OK or Yes), the second with
// MB_DEFBUTTON2.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

// Box styles (combinable as on the desktop platform).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class MessageBoxDriver {
public:
    virtual ~MessageBoxDriver() = default;
    // Shows the box and returns the answer (one of the box's buttons). Any thread.
    virtual int Show(const std::string& text, unsigned style) = 0;
};

// Sets the driver (lent, not owned; null: default answers). Returns the previous one.
MessageBoxDriver* SetMessageBoxDriver(MessageBoxDriver* driver);
// Shows a box through the driver; returns the answer.
int AfxMessageBox(const std::string& text, unsigned style = MB_OK);
// The default answer of a box style.
int DefaultAnswer(unsigned style);
// The buttons of a style as a text: "OK", "OK/Cancel" or "Yes/No".
std::string ButtonsText(unsigned style);
// The answer a typed word gives for a style ("y", "yes", "n", "no", "ok", "c", "cancel",
// letter case ignored; an empty word: the default); 0 when the word is no answer.
int AnswerFromWord(const std::string& word, unsigned style);

// A driver for tests: answers from a queue (then the default) and records every box.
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

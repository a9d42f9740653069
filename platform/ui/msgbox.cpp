// Message boxes: the process-wide driver pointer and the answer rules.
#include "ui/msgbox.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace ui {

namespace {
std::atomic<MessageBoxDriver*> currentDriver{nullptr};

unsigned buttons(unsigned style) { return style & 0xF; }
} // namespace

MessageBoxDriver* SetMessageBoxDriver(MessageBoxDriver* driver) {
    return currentDriver.exchange(driver);
}

int DefaultAnswer(unsigned style) {
    bool second = (style & MB_DEFBUTTON2) != 0;
    switch (buttons(style)) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNO:
        return second ? IDNO : IDYES;
    default:
        return IDOK;
    }
}

std::string ButtonsText(unsigned style) {
    switch (buttons(style)) {
    case MB_OKCANCEL:
        return "OK/Cancel";
    case MB_YESNO:
        return "Yes/No";
    default:
        return "OK";
    }
}

int AnswerFromWord(const std::string& word, unsigned style) {
    std::string w;
    for (char c : word)
        if (!std::isspace(static_cast<unsigned char>(c)))
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w.empty())
        return DefaultAnswer(style);
    switch (buttons(style)) {
    case MB_OKCANCEL:
        if (w == "ok" || w == "o")
            return IDOK;
        if (w == "cancel" || w == "c")
            return IDCANCEL;
        return 0;
    case MB_YESNO:
        if (w == "yes" || w == "y")
            return IDYES;
        if (w == "no" || w == "n")
            return IDNO;
        return 0;
    default:
        return w == "ok" || w == "o" ? IDOK : 0;
    }
}

int AfxMessageBox(const std::string& text, unsigned style) {
    MessageBoxDriver* driver = currentDriver.load();
    return driver ? driver->Show(text, style) : DefaultAnswer(style);
}

void ScriptedMessageBoxes::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

int ScriptedMessageBoxes::Show(const std::string& text, unsigned style) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
    if (answers_.empty())
        return DefaultAnswer(style);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

} // namespace ui

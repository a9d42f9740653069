// Message boxes: the answer rules of the styles, and the entries that hand boxes to the
// driver.
#include "ui/msgbox.h"

#include "resources/table.h"
#include "ui/app.h"
#include "ui/driver.h"
#include "win/module.h"

#include <cctype>

namespace ui {

namespace {
unsigned buttons(unsigned style) { return style & 0xF; }

int defaultButtonIndex(unsigned style) {
    if (style & MB_DEFBUTTON3)
        return 2;
    if (style & MB_DEFBUTTON2)
        return 1;
    return 0;
}

std::vector<int> buttonsOf(unsigned style) {
    switch (buttons(style)) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}
} // namespace

MessageBoxDriver* SetMessageBoxDriver(MessageBoxDriver* driver) {
    MessageBoxDriver* previous = Driver::Instance().Person();
    Driver::Instance().SetPerson(driver);
    return previous;
}

int DefaultAnswer(unsigned style) {
    std::vector<int> b = buttonsOf(style);
    size_t i = static_cast<size_t>(defaultButtonIndex(style));
    return i < b.size() ? b[i] : b[0];
}

bool IsButtonOf(int answer, unsigned style) {
    for (int b : buttonsOf(style))
        if (b == answer)
            return true;
    return false;
}

std::string ButtonsText(unsigned style) {
    std::string text;
    for (int b : buttonsOf(style))
        text += (text.empty() ? "" : "/") + AnswerName(b);
    return text;
}

std::string AnswerName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return std::to_string(answer);
    }
}

int AnswerFromWord(const std::string& word, unsigned style) {
    std::string w;
    for (char c : word)
        if (!std::isspace(static_cast<unsigned char>(c)))
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w.empty())
        return DefaultAnswer(style);
    int answer = 0;
    if (w == "ok" || w == "o" || w == "idok")
        answer = IDOK;
    else if (w == "cancel" || w == "c" || w == "idcancel")
        answer = IDCANCEL;
    else if (w == "yes" || w == "y" || w == "idyes")
        answer = IDYES;
    else if (w == "no" || w == "n" || w == "idno")
        answer = IDNO;
    return IsButtonOf(answer, style) ? answer : 0;
}

std::string AfxGetAppName() {
    if (CWinApp* app = AfxGetApp())
        return app->Name();
    std::string path = win::ExecutablePath();
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int AfxMessageBox(const std::string& text, unsigned style) {
    return Driver::Instance().MessageBox(text, AfxGetAppName(), style);
}

int AfxMessageBox(unsigned stringId, unsigned style) {
    return AfxMessageBox(res::LoadString(static_cast<int>(stringId)), style);
}

int MessageBox(Window*, const std::string& text, const std::string& caption, unsigned style) {
    return Driver::Instance().MessageBox(text, caption, style);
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

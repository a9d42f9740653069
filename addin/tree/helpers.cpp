// Helpers of the panes and dialogs (see helpers.h).
#include "addin/tree/helpers.h"

#include "addin/features/material_library.h"

#include "addin/tree/journal.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale.h>

namespace {

// Set once per connection, read by every file reader and writer (also the meshing worker).
std::atomic<bool> g_decimalComma{false};

// The calling thread's guard stack: the locale it used before each push, and the one the push
// made (freed by the matching pop).
struct GuardEntry {
    locale_t previous;
    locale_t made;
};
// uselocale affects the calling thread alone, so the stack is per thread too. A push and its pop
// must therefore happen on the same thread.
thread_local std::vector<GuardEntry> t_guards;

} // namespace

void EnableDlgItems(ui::Window& dialog, const int* ids, bool enable) {
    // A null list is accepted and does nothing; otherwise the terminating 0 ends the loop.
    for (; ids && *ids; ++ids)
        if (ui::Window* control = dialog.GetDlgItem(*ids))
            control->EnableWindow(enable);
}

void ShowDlgItems(ui::Window& dialog, const int* ids, bool show) {
    for (; ids && *ids; ++ids)
        if (ui::Window* control = dialog.GetDlgItem(*ids))
            control->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void SetDlgItemPoint(const char* format, const float point[3], ui::Window& dialog, int id) {
    ui::Window* control = dialog.GetDlgItem(id);
    if (!control)
        return;
    char text[256];
    // snprintf cuts the text to fit the buffer. The format must consume exactly three doubles.
    std::snprintf(text, sizeof text, format, double(point[0]), double(point[1]),
                  double(point[2]));
    control->SetWindowText(text);
}

void NegateIfNonZero(float& value) {
    // Negating 0 would give a negative zero, which "%g" prints as "-0".
    if (value != 0)
        value = -value;
}

bool ParseDecimalEntry(const std::string& entry, double& value) {
    // Only the first 31 characters, leading blanks included, are considered.
    std::string text = entry.substr(0, 31);
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        at++;
    char first = at < text.size() ? text[at] : '\0';
    const char* start = text.c_str() + at;
    char* end = nullptr;
    double read = std::strtod(start, &end);
    // strtod also returns 0 when it can convert nothing, so a zero counts only if the text starts
    // like one. "abc" is refused, while an empty entry is accepted as 0.
    if (read == 0 && first != '0' && first != '.' && first != '\0')
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    // Trailing text is refused, as in "12 mm", unless the entry starts with "." or the rest begins
    // with an exponent letter: "5e" is read as 5.
    if (*end != '\0' && first != '.' && *end != 'e' && *end != 'E')
        return false;
    value = read;
    return true;
}

std::string FormatDecimalEntry(double value) {
    char text[32];
    // Fifteen significant digits show 0.1 as "0.1"; seventeen would show 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.*g", 15, value);
    return text;
}

void DdxDouble(ui::DataExchange& dx, int id, double& value) {
    ui::Window* control = dx.PrepareCtrl(id);
    // Once an earlier field has failed, the later ones are left alone.
    if (!control || dx.Failed())
        return;
    if (!dx.IsSaving()) {
        control->SetWindowText(FormatDecimalEntry(value));
        return;
    }
    if (!ParseDecimalEntry(control->GetWindowText(), value))
        dx.Fail("Please enter a number.");
}

std::string SplitPath(const std::string& path, std::string& baseName, std::string& extension) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The last dot separates the extension, so "/a/b.tar.gz" gives "/a/", "b.tar" and ".gz". A dot
    // in first place belongs to the name: ".profile" has no extension.
    if (dot == std::string::npos || dot == 0) {
        baseName = name;
        extension.clear();
    } else {
        baseName = name.substr(0, dot);
        extension = name.substr(dot);
    }
    return folder;
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    std::string base, ext;
    std::string folder = SplitPath(path, base, ext);
    // An empty extension removes the old one without leaving a dot behind.
    if (extension.empty())
        return folder + base;
    return folder + base + (extension[0] == '.' ? "" : ".") + extension;
}

bool IsFolderPath(const std::string& path) {
    std::error_code error;
    // The overload with an error code makes a missing or unreadable path return false instead of
    // throwing.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string GetFolderOfPath(const std::string& path, int& flag) {
    std::string result;
    if (IsFolderPath(path)) {
        flag = 0;
        result = path;
    } else {
        flag = 1;
        std::string base, ext;
        result = SplitPath(path, base, ext);
    }
    // The length test keeps the root folder "/" intact. A bare file name has no folder part and
    // gives an empty string.
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool CsvTokenizer::isDelimiter(char c) const {
    // Without the cast, bytes above 127 would be negative where char is signed and would count as
    // delimiters.
    if (defaultSet_)
        return static_cast<unsigned char>(c) <= 32 || c == ',';
    return delimiters_.find(c) != std::string::npos;
}

bool CsvTokenizer::NextToken(std::string& token) {
    while (position_ < text_.size() && isDelimiter(text_[position_]))
        position_++;
    // The token is left unchanged when only delimiters remain. On success it is never empty.
    if (position_ >= text_.size())
        return false;
    return NextTokenRaw(token);
}

bool CsvTokenizer::NextTokenRaw(std::string& token) {
    token.clear();
    if (position_ >= text_.size())
        return false;
    while (position_ < text_.size() && !isDelimiter(text_[position_]))
        token += text_[position_++];
    // Consuming one delimiter per call is what yields empty tokens: with ",", "a,,b" gives "a", ""
    // and "b". A delimiter at the very end adds no further token.
    if (position_ < text_.size())
        position_++; // the delimiter
    return true;
}

bool FileFirstLineHasSemicolon(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char line[1000] = {};
    // An overlong line sets the stream's fail state but its beginning is still stored, so that
    // part is searched.
    in.getline(line, sizeof line - 1);
    return std::strchr(line, ';') != nullptr;
}

void DetectDecimalComma() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", 1.5);
    // Character 1 of the formatted 1.5 is the separator of the numeric locale in force now, so the
    // locale must be set up before this call.
    g_decimalComma = text[1] == ',';
    TreeJournal(std::string("DetectDecimalComma ") + (g_decimalComma ? "," : "."));
    // Loading follows the detection, so any locale guard taken during it sees the new flag.
    MaterialLibrary::Instance().Load();
}

bool IsDecimalComma() {
    return g_decimalComma;
}

std::string PushCLocale() {
    if (!g_decimalComma)
        return "";
    locale_t previous = uselocale(static_cast<locale_t>(0));
    // newlocale takes over the base it is given, so it gets a duplicate and the thread's current
    // locale stays intact. If newlocale fails, the duplicate still belongs to this function and is
    // freed below.
    locale_t base = duplocale(previous);
    locale_t made = base ? newlocale(LC_NUMERIC_MASK, "C", base) : static_cast<locale_t>(0);
    if (!made) {
        if (base)
            freelocale(base);
        return "";
    }
    uselocale(made);
    t_guards.push_back({previous, made});
    // The name carries the stack depth, "C1" for the outermost push, but PopCLocale only checks
    // that it is not empty. Nested guards must therefore be popped in reverse order.
    return "C" + std::to_string(t_guards.size());
}

void PopCLocale(const std::string& saved) {
    // An empty name means the push changed nothing, so there is nothing to undo.
    if (saved.empty() || t_guards.empty())
        return;
    GuardEntry top = t_guards.back();
    t_guards.pop_back();
    // The previous locale is reinstated first, because a locale must not be freed while a thread
    // is using it.
    uselocale(top.previous);
    freelocale(top.made);
}

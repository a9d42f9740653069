// Small helpers of the panes and dialogs: control lists, decimal entry fields, paths,
// delimited text, the decimal separator and the numeric-locale guard of the add-in's files.
#pragma once

#include "ui/dialog.h"

#include <string>
#include <vector>

// Enables (or shows) each existing control of the 0-terminated list `ids`; missing ids are
// skipped.
void EnableDlgItems(ui::Window& dialog, const int* ids, bool enable);
void ShowDlgItems(ui::Window& dialog, const int* ids, bool show);
// Writes x, y, z with `format` (three "%g"-like conversions) into control `id` when it exists.
void SetDlgItemPoint(const char* format, const float point[3], ui::Window& dialog, int id);
// Negates the value unless it equals 0.
void NegateIfNonZero(float& value);

// Reads a double out of an edit text as the decimal entry fields do; false (value untouched)
// when the text is refused.
bool ParseDecimalEntry(const std::string& text, double& value);
// Writes a double as the decimal entry fields do ("%.15g").
std::string FormatDecimalEntry(double value);
// The data exchange of a double with an edit control: writing uses `FormatDecimalEntry`,
// reading `ParseDecimalEntry` (a refused entry asks for a number and fails the exchange).
void DdxDouble(ui::DataExchange& dx, int id, double& value);

// Path helpers (POSIX paths: the drive part is always empty).
// The folder of `path` with its trailing "/" and the base name and extension (with its ".").
std::string SplitPath(const std::string& path, std::string& baseName, std::string& extension);
// The path with another extension (a "." is put in front of one that lacks it).
std::string ReplaceExtension(const std::string& path, const std::string& extension);
bool IsFolderPath(const std::string& path);
// The path itself when it is a folder (flag 0), else its folder (flag 1); one trailing "/" is
// removed.
std::string GetFolderOfPath(const std::string& path, int& flag);

// Tokens of a text: `NextToken` skips delimiters, `NextTokenRaw` gives empty tokens between
// adjacent ones. Without delimiters the set is every character up to 32 and ",".
class CsvTokenizer {
  public:
    explicit CsvTokenizer(const std::string& text, const std::string* delimiters = nullptr)
        : text_(text), delimiters_(delimiters ? *delimiters : std::string()),
          defaultSet_(delimiters == nullptr) {}
    bool NextToken(std::string& token);
    bool NextTokenRaw(std::string& token);

  private:
    bool isDelimiter(char c) const;
    std::string text_;
    size_t position_ = 0;
    std::string delimiters_;
    bool defaultSet_;
};

// Whether the first line (at most 999 bytes) of the file holds ';'; false when unreadable.
bool FileFirstLineHasSemicolon(const std::string& path);

// The decimal separator: `DetectDecimalComma` formats 1.5 and sets the flag when it reads
// "1,5".
void DetectDecimalComma();
bool IsDecimalComma();
// The numeric-locale guard of file input and output: while the flag is set, the calling
// thread's numeric locale is "C" between the two calls (other threads keep theirs). The saved
// name is what `PopCLocale` needs back.
std::string PushCLocale();
void PopCLocale(const std::string& saved);
// The same as a scope.
class CLocaleScope {
  public:
    CLocaleScope() : saved_(PushCLocale()) {}
    ~CLocaleScope() { PopCLocale(saved_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    std::string saved_;
};

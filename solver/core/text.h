// Text, path and time utilities on narrow texts, UTF-8 paths and the clock.
//
// Narrow texts are NUL-terminated byte strings in caller-owned buffers. Paths are UTF-8
// texts with "/" as the folder separator. Wide texts are wchar_t (UTF-32 here).
#pragma once

#include <cstdio>
#include <string>

// Narrow texts ----------------------------------------------------------------------------

void TxtToLower(char* text);                 // lower-cases every byte in place
int TxtLooksNumeric(const char* text);       // 1: non-empty, only digits, "-", "+", "e"
int TxtIsNumericToken(const char* text);     // 1: non-empty, only digits, "+-.e"
void TxtReverse(char* text);                 // in place, at most 255 characters
int TxtTruncate(char* text, int n);          // cuts to n characters: n, else 0 and no change
char* TxtFromInt(int value, char* buffer);   // decimal text of value; returns buffer
const char* TxtSkipPast(const char* text, char c); // first c (or the end), then past blanks
const char* TxtSkipSpaces(const char* text); // past leading " " characters
int TxtCountChar(const char* text, char c);  // occurrences of c
char* TxtRemoveSpace(char* text);            // removes isspace characters in place; null ok
char* TxtCopyDown(char* destination, const char* source); // front-to-back copy (overlap ok
                                                          // when destination lies before)
void TxtCopyN(char* destination, const char* source, int n); // at most n chars, terminated
// A real number left-aligned in a field of exactly min(width, 15) characters (width 0: 10):
// the "%e" form with the exponent kept whole when the mantissa must be cut. `buffer` holds
// at least 16 bytes.
char* TxtFormatReal(double x, char* buffer, int width);
char TxtHexDigit(int value);                 // "0".."9", "A".."F" of the low four bits
// Converts a wide text to UTF-8 into `out`; a character that cannot be encoded becomes its
// low hexadecimal digit. Returns the bytes written plus one.
int TxtWideToNarrow(const wchar_t* wide, std::string& out);
// Decodes UTF-8 into `out`; false (and `out` empty) when the text is not valid UTF-8.
bool TxtNarrowToWide(const char* text, std::wstring& out);

// Paths -----------------------------------------------------------------------------------

// The 1-based position of the last `c`, 0 when absent.
int TxtLastIndex(const std::string& text, char c);
// Splits a path into folder (with its trailing "/"), base and extension (after the last
// point of the file name part, when splitExtension; otherwise empty).
void PathSplit(std::string& folder, std::string& base, std::string& extension,
               const std::string& path, bool splitExtension);
// At the last point: the text before and after it; without a point: the name and "".
void PathSplitExt(std::string& base, std::string& extension, const std::string& name);
// folder + base + "." + extension (the point is written even for an empty extension).
std::string PathJoin(const std::string& folder, const std::string& base,
                     const std::string& extension);
// Counts the base name up ("job09" -> "job10", "jobz" -> "joca", "" -> "vesk02"). Returns 1.
int PathIncrementName(std::string& path);
// Counts the name up while a file of that name exists, at most 100 times.
void PathMakeUnique(std::string& path);
// Creates a new file exclusively (mode 0600), counting the name up while one exists (at most
// 100 names). Returns the open descriptor and sets `path` to the name used; -1 on failure.
int PathCreateUnique(std::string& path);
// Base paths of the run (set by the analysis entry).
std::string PathWithBaseW(const std::string& suffix); // JobBasePath + suffix
std::string PathWithBase(const std::string& suffix);  // ScratchBasePath + suffix
// Copies a file, replacing an existing target; false on failure.
bool PathCopyFile(const std::string& existing, const std::string& target);

// Clock -----------------------------------------------------------------------------------

// Writes "\n%s = %12.3f sec\n" with the label and milliseconds / 1000 when file is not null.
void TimerPrint(FILE* file, double milliseconds, const char* label);
// The local time: date yyyymmdd and time hhmmss (each stored when not null); returns the
// asctime text (ending in a line break) in a per-thread buffer.
const char* TimeStamp(int* date, int* time);
// Milliseconds of a steady clock, for elapsed times.
double TimeMilliseconds();
// Processor seconds the process has used (std::clock), for the solvers' timing lines.
double TimeCpuSeconds();

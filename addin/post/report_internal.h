// Writing helpers shared by the two files of the analysis report (report.cpp and
// report_sections.cpp); not part of the report's interface.
#pragma once

#include "addin/post/report.h"

#include <string>
#include <string_view>

namespace report {

// Markup written as it is.
void Put(ReportFile& out, std::string_view markup);
// Outside text written escaped (ReportHtmlText).
void Text(ReportFile& out, std::string_view text);
// A "line": the markup followed by "<BR>".
void Line(ReportFile& out, std::string_view text);
// A printf-formatted text of our own formats and numbers (at most 1,023 characters).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<H3>n: title</H3>" with the next section number.
void Heading(ReportFile& out, const char* title);
// "<H4>title number</H4>".
void SubHeading(ReportFile& out, const char* title, int number);
// Table pieces and rows (titles and values escaped).
void TableOpen(ReportFile& out, bool bordered);
void TableClose(ReportFile& out);
void Row(ReportFile& out, const std::string& title, const std::string& value);
void Row(ReportFile& out, const std::string& title, int value);
void Row(ReportFile& out, const std::string& a, const std::string& b, const std::string& c);
void Row(ReportFile& out, const std::string& a, const std::string& b, const std::string& c,
         const std::string& d);
// "<img src=\"...\">" with the name as an escaped relative URL.
void Image(ReportFile& out, const std::string& name);

// A record of slot 0 of a model database, ints or doubles by the database's value type.
// Values past the record's end read as 0.
struct Rec {
    const int* ints = nullptr;
    const double* doubles = nullptr;
    int length = 0;
    double operator[](int k) const;
    int Int(int k) const;  // the value as an int (0 when it does not fit)
    int Code(int k) const; // the absolute value as an int: a keyword code compares with kw_*
};
// The record (empty when absent or the store is not set up).
Rec Get(int db, int index);
// Whether the database has a non-empty record 0 (a present option or control).
bool Present(int db);
// The highest index with a record, -1 when none.
int LastIndex(int db);

// The three sections after the adaptivity controls (report_sections.cpp).
void WriteMaterialSection(ReportFile& out);
void WriteBoundarySection(ReportFile& out);
void WriteLocalCoordinateSection(ReportFile& out);

} // namespace report

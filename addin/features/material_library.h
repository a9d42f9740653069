// The material library: one process-wide table of named materials grouped by category, read
// from "VFEMaterials.csv" beside the host program. Every material pane offers its categories
// and names and copies the 15 standard property values of the chosen row.
//
// File: Unicode text (UTF-16LE with or without its mark, UTF-8 with its mark; a file without a
// mark and without any zero byte is read as UTF-8). "//" lines are comments; the first comment
// line whose third character is "L" and which holds ";" at positions 3 to 99 switches the rest
// of the file to ";" separators and decimal commas. A data line is category, name and up to 15
// numbers in file-column order; a line of fewer than 4 fields is ignored.
//
// Invariants: category names are unique ignoring case; categories keep the order of their
// first appearance; rows keep file order. A reload replaces the rows read from the file (origin
// 0) and keeps those added from stored cases (origin 1).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ui {
class ComboBox;
}

constexpr int kStandardValueCount = 15;
using StandardValues = std::array<double, kStandardValueCount>;

// The standard value each file column (0-based) fills.
extern const int kLibraryColumnToStandard[kStandardValueCount];

struct LibraryMaterial {
    std::string name;
    int origin = 0; // 0 read from the file, 1 added from a material stored with a case
    StandardValues values{};
};

struct LibraryCategory {
    std::string name;
    std::vector<LibraryMaterial> materials;
};

class MaterialLibrary {
  public:
    std::vector<LibraryCategory> categories;
    std::string path; // the path of the last load
    int missing = 0;  // opening the file failed; the first material pane shown reports it

    static MaterialLibrary& Instance();

    // Reads the file at `path` (empty: "VFEMaterials.csv" in the running program's folder).
    // False (missing flag set, rows unchanged) when it cannot be opened.
    bool Load(const std::string& path = "");
    // Appends a row to the category of that name (a new category when absent). Mode 0: the
    // values are in file-column order; mode 1: in standard-value order. The mode is the origin.
    void AddMaterial(const std::string& category, const std::string& name,
                     const StandardValues& values, int mode);
    // The position of the category (ignoring case), -1 when absent.
    int FindCategory(const std::string& name) const;
    // The first row of that name in that category (ignoring case); false when either is absent.
    bool Lookup(const std::string& category, const std::string& name, LibraryMaterial& row) const;
    // Fills `combo` with the names of the category's rows (none for an unknown category) and
    // selects the first entry beginning with `name` (ignoring case); the selected position or
    // -1.
    int FillNameCombo(ui::ComboBox& combo, const std::string& category,
                      const std::string& name) const;
    // Empties the library (tests and the add-in's unload).
    void Clear();
};

// Whether two texts are equal ignoring the case of ASCII letters.
bool EqualsNoCase(const std::string& a, const std::string& b);

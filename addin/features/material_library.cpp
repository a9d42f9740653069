// The material library file and its in-memory table (see material_library.h).
#include "addin/features/material_library.h"

#include "addin/features/time_table.h"

#include "ui/controls.h"
#include "win/module.h"
#include "win/utf8.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

// The entries are a permutation of 0 to 14, so in mode 0 `AddMaterial` fills every standard value
// exactly once. File column 2 goes to standard value 9, for example, and file column 9 to standard
// value 4. A repeated entry would leave some standard value at 0.
const int kLibraryColumnToStandard[kStandardValueCount] = {0, 1, 9,  2,  3,  6,  5, 7,
                                                           8, 4, 11, 12, 10, 13, 14};

namespace {

// The file's text as UTF-8.
std::string decodeText(const std::string& bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    size_t start = 0;
    // UTF-16LE text without a mark is recognised by its zero bytes, since each ASCII character has
    // a zero high byte there.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        start = 2;
    else if (bytes.find('\0') == std::string::npos)
        return bytes; // no mark and no zero byte: plain 8-bit text
    std::string out;
    // The bound on `i + 1` drops an odd last byte instead of reading past the end.
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        uint32_t c =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                           (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // A surrogate pair carries 10 bits in each half: D83D DE00 gives 0x10000 + (0x3D
                // << 10) + 0x200 = 0x1F600. The extra step of 2 then skips the low half. An
                // unpaired surrogate goes on to `AppendUtf8` as it is.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        win::AppendUtf8(out, c);
    }
    return out;
}

// Splits at `separator`: adjacent separators give empty fields, a separator at the end none.
std::vector<std::string> splitFields(const std::string& line, char separator) {
    // Quotes have no special meaning here, so a separator inside quotes still splits. An empty
    // line gives no fields, which `Load` then skips as too short.
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(separator, start);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

} // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
    // The size test must come first because `std::equal` reads as many characters from `b` as `a`
    // has. The casts matter because `tolower` is undefined for negative values, which bytes of
    // non-ASCII UTF-8 become where `char` is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

MaterialLibrary& MaterialLibrary::Instance() {
    static MaterialLibrary library;
    return library;
}

void MaterialLibrary::Clear() {
    categories.clear();
    path.clear();
    missing = 0;
}

bool MaterialLibrary::Load(const std::string& file) {
    path = file.empty() ? win::ExecutableFolder() + "VFEMaterials.csv" : file;
    // Binary mode keeps the runtime from translating line ends, which would shift the byte pairs
    // of UTF-16 text. The carriage return is removed later, line by line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        missing = 1;
        return false;
    }
    std::string text = decodeText(std::string(std::istreambuf_iterator<char>(in), {}));
    // A reload replaces the file's rows; rows from stored cases stay.
    for (LibraryCategory& category : categories)
        std::erase_if(category.materials, [](const LibraryMaterial& m) { return m.origin == 0; });
    // A category that still holds a stored-case row keeps its place, so after a reload it stands
    // before categories that are appended anew.
    std::erase_if(categories, [](const LibraryCategory& c) { return c.materials.empty(); });

    char separator = ',';
    // One flag does two jobs: it lets the separator change only once, and it tells
    // `ParseFileNumber` which number format the rows use.
    bool switched = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 2, "//") == 0) {
            if (!switched && line.size() > 2 && line[2] == 'L') {
                size_t semicolon = line.find(';', 3);
                if (semicolon != std::string::npos && semicolon <= 99) {
                    separator = ';';
                    switched = true;
                }
            }
            continue;
        }
        std::vector<std::string> fields = splitFields(line, separator);
        if (fields.size() < 4)
            continue;
        StandardValues values{};
        // Field 2 is file column 0. A line with 5 fields sets columns 0 to 2 and leaves the other
        // 12 at 0; fields after the fifteenth number are ignored.
        for (size_t i = 2; i < fields.size() && i < 2 + kStandardValueCount; i++)
            values[i - 2] = ParseFileNumber(fields[i], switched);
        AddMaterial(fields[0], fields[1], values, 0);
    }
    return true;
}

// Duplicate names are not rejected: a second row of the same name is appended, and `Lookup` goes
// on returning the earlier one.
void MaterialLibrary::AddMaterial(const std::string& category, const std::string& name,
                                  const StandardValues& values, int mode) {
    LibraryMaterial row;
    row.name = name;
    row.origin = mode;
    if (mode == 0) {
        for (int column = 0; column < kStandardValueCount; column++)
            row.values[kLibraryColumnToStandard[column]] = values[column];
    } else {
        row.values = values;
    }
    // The search ignores case, so the first spelling of a category stays: rows of "STEEL" join an
    // existing "Steel".
    int index = FindCategory(category);
    if (index < 0) {
        categories.push_back({category, {}});
        index = static_cast<int>(categories.size()) - 1;
    }
    categories[index].materials.push_back(std::move(row));
}

int MaterialLibrary::FindCategory(const std::string& name) const {
    for (size_t i = 0; i < categories.size(); i++)
        if (EqualsNoCase(categories[i].name, name))
            return static_cast<int>(i);
    return -1;
}

bool MaterialLibrary::Lookup(const std::string& category, const std::string& name,
                             LibraryMaterial& row) const {
    int index = FindCategory(category);
    if (index < 0)
        return false;
    for (const LibraryMaterial& material : categories[index].materials)
        if (EqualsNoCase(material.name, name)) {
            // `row` is written only on a match, so a caller's values survive a failed lookup.
            row = material;
            return true;
        }
    return false;
}

int MaterialLibrary::FillNameCombo(ui::ComboBox& combo, const std::string& category,
                                   const std::string& name) const {
    combo.ResetContent();
    int index = FindCategory(category);
    if (index >= 0)
        for (const LibraryMaterial& material : categories[index].materials)
            combo.AddString(material.name);
    return combo.SelectString(-1, name);
}

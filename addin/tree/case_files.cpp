// Case files, the case list and formatted messages (see case_files.h).
#include "addin/tree/case_files.h"

#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "ui/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

const char* const kCaseFileExtensions[8] = {"ZData", "ZSync", "fe",  "geo",
                                            "vmd",   "oub",   "eib", "log"};

namespace {

// A list file larger than this is not a case list.
constexpr std::uintmax_t kMaxListBytes = 16u << 20;

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-8 to UTF-16 code units (invalid bytes become U+FFFD).
std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                n = 1;
            } else {
                c = b & (0x7F >> n);
                for (size_t k = 1; k < n; k++) {
                    unsigned char t = static_cast<unsigned char>(text[i + k]);
                    if ((t & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        n = k;
                        break;
                    }
                    c = (c << 6) | (t & 0x3F);
                }
            }
        }
        i += n;
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    return out;
}

std::string fromUtf16(const std::string& bytes, size_t start) {
    std::string out;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        uint32_t c = static_cast<unsigned char>(bytes[i]) |
                     (uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t d = static_cast<unsigned char>(bytes[i + 2]) |
                         (uint32_t(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (d >= 0xDC00 && d < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The leading integer of `text` from `at` (blanks skipped); 0 when none.
long leadingInteger(const std::string& text, size_t at) {
    if (at >= text.size())
        return 0;
    return std::strtol(text.c_str() + at, nullptr, 10);
}

} // namespace

std::string CaseFilePath(const std::string& basePath, const std::string& key,
                         const std::string& ext) {
    if (basePath.empty())
        return "";
    std::string dotted = key;
    for (char& c : dotted)
        if (c == ' ')
            c = '.';
    std::string path = ReplaceExtension(basePath, "") + "." + dotted;
    if (ext.empty())
        return path;
    return path + (ext[0] == '.' ? ext : "." + ext);
}

void DeleteCaseFiles(const std::string& junkPath) {
    std::error_code error;
    for (const char* ext : kCaseFileExtensions)
        fs::remove(ReplaceExtension(junkPath, ext), error);
}

void RenameCaseFiles(const std::string& oldJunkPath, const std::string& newJunkPath) {
    std::error_code error;
    for (const char* ext : kCaseFileExtensions) {
        std::string from = ReplaceExtension(oldJunkPath, ext);
        std::string to = ReplaceExtension(newJunkPath, ext);
        if (!fs::exists(from, error))
            continue;
        fs::remove(to, error);
        fs::rename(from, to, error);
    }
}

void CopyCaseFileSet(const std::string& oldBase, const std::string& newBase,
                     const std::string& key) {
    std::error_code error;
    for (const char* ext : {"ZSync", "vmd", "fe", "geo", "oub", "eib", "log"}) {
        std::string from = CaseFilePath(oldBase, key, ext);
        std::string to = CaseFilePath(newBase, key, ext);
        if (from.empty() || to.empty() || from == to || !fs::exists(from, error))
            continue;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    }
}

bool WriteUtf16Lines(const std::string& path, const std::vector<std::string>& lines) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        std::string bytes = "\xFF\xFE";
        for (const std::string& line : lines)
            for (char16_t unit : toUtf16(line + "\r\n")) {
                bytes += char(unit & 0xFF);
                bytes += char(unit >> 8);
            }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code error;
            fs::remove(temporary, error);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error || size > kMaxListBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::string text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
        text = fromUtf16(bytes, 2);
    else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = bytes.substr(3);
    else
        text = bytes;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

bool ReadCaseList(CFeaManager& manager, std::vector<std::string>& names, std::string& folder) {
    std::string hostName;
    if (!GetActiveSceneName(hostName) || hostName.empty())
        return false;
    return ReadCaseListOf(manager, hostName, names, folder);
}

bool ReadCaseListOf(CFeaManager& manager, const std::string& hostPath,
                    std::vector<std::string>& names, std::string& folder) {
    names.clear();
    if (hostPath.empty())
        return false;
    std::string base, ext;
    folder = SplitPath(hostPath, base, ext);
    std::string listPath = folder + base + ".ZSims";
    bool oldList = false;
    std::error_code error;
    if (!fs::exists(listPath, error)) {
        listPath = folder + base + ".ZeSims";
        oldList = true;
    }
    std::vector<std::string> lines;
    {
        CLocaleScope guard;
        if (!ReadTextLines(listPath, lines))
            return false;
    }
    bool header = true;
    for (const std::string& line : lines) {
        if (line.rfind("//", 0) == 0)
            continue;
        if (header) {
            header = false;
            if (!line.empty() && line[0] == ',')
                continue; // no counter, no version check
            long version = leadingInteger(line, 0);
            size_t comma = line.find(',');
            manager.listCounter =
                static_cast<int>(leadingInteger(line, comma == std::string::npos ? 0 : comma + 1));
            if (version > kCaseListVersion)
                ui::AfxMessageBox(".ZSims " + LoadAddinString(4037), ui::MB_OK);
            continue;
        }
        if (line.rfind("f:", 0) == 0)
            names.push_back(line.substr(2));
        else if (line.rfind("x:", 0) == 0)
            names.push_back(base + line.substr(2));
    }
    if (oldList) {
        ConvertOldCaseFiles(folder, names);
        if (!names.empty())
            fs::remove(listPath, error);
    }
    return !names.empty();
}

void ConvertOldCaseFiles(const std::string& folder, std::vector<std::string>& names) {
    std::error_code error;
    for (std::string& name : names) {
        std::string old = name.rfind('/', 0) == 0 ? name : folder + name;
        std::string converted = ReplaceExtension(old, "ZData");
        fs::rename(old, converted, error);
        fs::rename(ReplaceExtension(old, "ZeSync"), ReplaceExtension(old, "ZSync"), error);
        std::string b, e;
        std::string dir = SplitPath(converted, b, e);
        name = dir == folder ? b + e : converted;
    }
}

namespace {
std::string formatAddinString(int id, va_list args) {
    std::string format = LoadAddinString(id);
    va_list copy;
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format.c_str(), args);
    return text;
}
} // namespace

std::string FormatAddinString(int id, ...) {
    va_list args;
    va_start(args, id);
    std::string text = formatAddinString(id, args);
    va_end(args);
    return text;
}

int AddinMessageBoxF(int id, unsigned style, ...) {
    va_list args;
    va_start(args, style);
    std::string text = formatAddinString(id, args);
    va_end(args);
    return ui::AfxMessageBox(text, style);
}

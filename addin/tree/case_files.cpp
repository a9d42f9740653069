// Case files, the case list and formatted messages (see case_files.h).
#include "addin/tree/case_files.h"

#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/settings_file.h"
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

int RenameCaseFiles(const std::string& oldJunkPath, const std::string& newJunkPath) {
    std::error_code error;
    int kept = 0;
    for (const char* ext : kCaseFileExtensions) {
        std::string from = ReplaceExtension(oldJunkPath, ext);
        std::string to = ReplaceExtension(newJunkPath, ext);
        if (from == to || !fs::exists(from, error))
            continue;
        if (fs::exists(to, error) || fs::is_symlink(to, error)) {
            kept++; // another file has that name: it is never deleted or overwritten
            continue;
        }
        fs::rename(from, to, error);
    }
    return kept;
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
            bytes += EncodeUtf16Le(line + "\r\n");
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
        text = DecodeUtf16Le(bytes, 2);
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

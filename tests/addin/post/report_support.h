// Helpers of the analysis report tests: a folder per test with a model of tests/models solved
// by Quarnex64 as a user would, the report's text, its table cells and a strict check of the
// page's markup (the page must stay well-formed for any name).
#pragma once

#include "addin/viewer/case_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace report_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder named after the running test.
inline fs::path TestFolder(const std::string& prefix) {
    const fs::path folder = fs::temp_directory_path() /
                            (prefix + std::to_string(::getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Copies tests/models/<name> into `folder` as `as` (.vmd, .fe, .geo), replacing `from` by `to`
// in the data file and appending `extra` to it.
inline void CopyModel(const fs::path& folder, const std::string& name, const std::string& as,
                      const std::string& from = "", const std::string& to = "",
                      const std::string& extra = "") {
    const fs::path source = fs::path(QX_MODELS_DIR) / name;
    fs::copy_file(source / (name + ".fe"), folder / (as + ".fe"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(source / (name + ".geo"), folder / (as + ".geo"),
                  fs::copy_options::overwrite_existing);
    std::string vmd = ReadText(source / (name + ".vmd"));
    if (!from.empty()) {
        const size_t at = vmd.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            vmd.replace(at, from.size(), to);
    }
    std::ofstream(folder / (as + ".vmd"), std::ios::binary | std::ios::trunc) << vmd << extra;
}

// Replaces `from` by `to` in the text file at `path`.
inline void EditFile(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = ReadText(path);
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs Quarnex64 on folder/<as>.vmd; true after a clean run.
inline bool RunSolver(const fs::path& folder, const std::string& as) {
    return viewer_test::SolveModel(folder, folder / (as + ".vmd"));
}

// One statistics row of the report: the cells after the item's title cell.
struct StatRow {
    bool found = false;
    double maximum = 0, minimum = 0, mean = 0;
    int maxNode = -1, minNode = -1;
};

// The row of `item` in `html`, starting the search at `from`.
inline StatRow FindRow(const std::string& html, const std::string& item, size_t from = 0) {
    StatRow row;
    const std::string head = "<tr><td class=Title>" + item + "</td><td>";
    const size_t at = html.find(head, from);
    if (at == std::string::npos)
        return row;
    const char* p = html.c_str() + at + head.size();
    char tail[8] = "";
    if (std::sscanf(p, "%lf at node %d</td><td>%lf at node %d</td><td>%lf</td></tr%1[>]",
                    &row.maximum, &row.maxNode, &row.minimum, &row.minNode, &row.mean,
                    tail) == 6)
        row.found = true;
    return row;
}

// Whether the text is well-formed UTF-8.
inline bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The markup check: every "<" starts a well-formed tag or end tag whose attribute values are
// quoted; every "&" starts one of the entities the report uses; no ">" stands in text. Image
// sources (entities and percent-escapes decoded) are collected. Returns the first fault, ""
// when the page is well-formed.
inline std::string CheckMarkup(const std::string& html, std::vector<std::string>* sources) {
    const auto isName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    };
    const auto entity = [&](size_t at) -> size_t { // length of the entity at `at`, 0 if none
        for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;"})
            if (html.compare(at, std::strlen(e), e) == 0)
                return std::strlen(e);
        return 0;
    };
    const auto decode = [&](const std::string& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '&') {
                const size_t n = v.find(';', i);
                const std::string e = v.substr(i, n - i + 1);
                s += e == "&amp;" ? '&' : e == "&lt;" ? '<' : e == "&gt;" ? '>' : '"';
                i = n;
            } else if (v[i] == '%' && i + 2 < v.size()) {
                s += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                s += v[i];
            }
        }
        return s;
    };
    if (!ValidUtf8(html))
        return "not UTF-8";
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '&') {
            const size_t n = entity(i);
            if (n == 0)
                return "bare & at " + std::to_string(i);
            i += n;
        } else if (c == '>') {
            return "> in text at " + std::to_string(i);
        } else if (c == '<') {
            size_t j = i + 1;
            if (j < html.size() && html[j] == '/')
                ++j;
            const size_t nameStart = j;
            while (j < html.size() && isName(html[j]))
                ++j;
            if (j == nameStart)
                return "< without a tag at " + std::to_string(i);
            const std::string tag = html.substr(nameStart, j - nameStart);
            for (;;) {
                while (j < html.size() && html[j] == ' ')
                    ++j;
                if (j >= html.size())
                    return "unterminated tag at " + std::to_string(i);
                if (html[j] == '>')
                    break;
                const size_t a = j;
                while (j < html.size() && isName(html[j]))
                    ++j;
                if (j == a)
                    return "bad attribute at " + std::to_string(j);
                const std::string attribute = html.substr(a, j - a);
                if (j < html.size() && html[j] == '=') {
                    ++j;
                    std::string value;
                    if (j < html.size() && html[j] == '"') {
                        const size_t end = html.find('"', j + 1);
                        if (end == std::string::npos)
                            return "unclosed quote at " + std::to_string(j);
                        value = html.substr(j + 1, end - j - 1);
                        j = end + 1;
                    } else {
                        const size_t a2 = j;
                        while (j < html.size() && isName(html[j]))
                            ++j;
                        value = html.substr(a2, j - a2);
                    }
                    for (size_t k = 0; k < value.size(); ++k) {
                        if (value[k] == '<')
                            return "< in attribute at " + std::to_string(j);
                        if (value[k] == '&' && entity(j - value.size() - 1 + k) == 0)
                            return "bare & in attribute at " + std::to_string(j);
                    }
                    if (sources && (tag == "img" || tag == "IMG") && attribute == "src")
                        sources->push_back(decode(value));
                }
            }
            i = j + 1;
        } else {
            ++i;
        }
    }
    return "";
}

} // namespace report_test

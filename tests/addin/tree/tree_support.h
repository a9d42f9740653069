// Small helpers shared by the tree's tests: file bytes and UTF-16 text.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace treetest {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16LE with a byte-order mark of an ASCII text.
inline std::string Utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace treetest

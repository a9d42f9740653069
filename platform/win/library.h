// Loading a shared library by absolute path: the stand-in for LoadLibrary, GetProcAddress
// and FreeLibrary.
//
// Only absolute paths are loaded, so no search path (LD_LIBRARY_PATH, the system folders)
// can put another file in its place. A failed load leaves nothing loaded and tells why with
// an error number as the desktop platform gives it: the file's own error (errno, e.g. 2 for
// a missing file) when it cannot be read, kErrorBadExeFormat when it exists but is no
// loadable library, kErrorInvalidName for a relative path; and the loader's text.
#pragma once

#include <string>

namespace win {

constexpr int kErrorInvalidName = 123;  // ERROR_INVALID_NAME: not an absolute path
constexpr int kErrorBadExeFormat = 193; // ERROR_BAD_EXE_FORMAT: no loadable library

class Library {
public:
    Library() = default;
    ~Library(); // frees the library
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at `path` (freeing one loaded before). True when loaded; false with
    // Error() and ErrorText() set, and nothing loaded.
    bool Load(const std::string& path);
    // Unloads the library; every address taken from it is invalid afterwards.
    void Free();
    bool IsLoaded() const { return handle_ != nullptr; }
    // The address of an exported function or data object, null when absent or not loaded.
    void* Symbol(const char* name) const;
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    int error_ = 0;
    std::string errorText_;
};

} // namespace win

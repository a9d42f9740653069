// File dialogs: the question for a file name to open or save, answered by the driver.
#pragma once

#include <string>

namespace ui {

class Window;

constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
constexpr unsigned OFN_EXPLORER = 0x00080000;

// What a file dialog asks (the driver reads it).
struct FileRequest {
    bool open = true;
    std::string title;
    std::string defaultExtension; // "csv", ".csv" or "*.csv" all mean "csv"
    std::string fileName;         // the initial name
    std::string filter;           // "Text (*.txt)|*.txt||"
    unsigned flags = 0;
};

class FileDialog {
public:
    FileDialog(bool open, const std::string& defaultExtension = "", const std::string& fileName = "",
               unsigned flags = 0, const std::string& filter = "", Window* parent = nullptr);
    // IDOK when a file was given, IDCANCEL otherwise. The answer is made absolute; a name
    // without an extension gets the default extension. With OFN_FILEMUSTEXIST a missing
    // file, and with OFN_PATHMUSTEXIST a missing folder, are refused (IDCANCEL).
    int DoModal();
    std::string GetPathName() const { return path_; }
    std::string GetFileName() const;  // name with extension
    std::string GetFileExt() const;   // without the dot
    std::string GetFileTitle() const; // name without extension
    std::string GetFolderPath() const;
    FileRequest& Request() { return request_; }

private:
    FileRequest request_;
    std::string path_;
};

// The default extension of a request without "*." or ".": "csv".
std::string PlainExtension(const std::string& extension);

} // namespace ui

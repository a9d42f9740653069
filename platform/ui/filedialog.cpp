// File dialogs: the request goes to the driver; the answer is checked as the dialog would.
#include "ui/filedialog.h"

#include "ui/driver.h"
#include "ui/messages.h"

#include <filesystem>

namespace ui {

std::string PlainExtension(const std::string& extension) {
    std::string e = extension;
    if (e.rfind("*.", 0) == 0)
        e = e.substr(2);
    else if (!e.empty() && e[0] == '.')
        e = e.substr(1);
    return e;
}

FileDialog::FileDialog(bool open, const std::string& defaultExtension, const std::string& fileName,
                       unsigned flags, const std::string& filter, Window*) {
    request_.open = open;
    request_.defaultExtension = defaultExtension;
    request_.fileName = fileName;
    request_.flags = flags;
    request_.filter = filter;
}

int FileDialog::DoModal() {
    path_.clear();
    std::optional<std::string> answer = Driver::Instance().AskFile(request_);
    if (!answer || answer->empty())
        return IDCANCEL;
    std::filesystem::path p(*answer);
    std::error_code ec;
    if (p.is_relative())
        p = std::filesystem::absolute(p, ec);
    std::string ext = PlainExtension(request_.defaultExtension);
    if (!p.has_extension() && !ext.empty() && ext.find('*') == std::string::npos)
        p += "." + ext;
    if ((request_.flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(p, ec)) {
        Driver::Instance().Note("file dialog: " + p.string() + " does not exist; cancelled");
        return IDCANCEL;
    }
    if ((request_.flags & OFN_PATHMUSTEXIST) && !std::filesystem::is_directory(p.parent_path(), ec)) {
        Driver::Instance().Note("file dialog: the folder of " + p.string() + " does not exist; cancelled");
        return IDCANCEL;
    }
    path_ = p.string();
    return IDOK;
}

std::string FileDialog::GetFileName() const { return std::filesystem::path(path_).filename().string(); }

std::string FileDialog::GetFileExt() const {
    return PlainExtension(std::filesystem::path(path_).extension().string());
}

std::string FileDialog::GetFileTitle() const { return std::filesystem::path(path_).stem().string(); }

std::string FileDialog::GetFolderPath() const {
    return std::filesystem::path(path_).parent_path().string();
}

} // namespace ui

// Module paths from /proc/self/exe and the dynamic loader.
#include "win/module.h"

#include <dlfcn.h>
#include <filesystem>

namespace win {

namespace {
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
} // namespace

std::string ExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string ExecutableFolder() { return folderOf(ExecutablePath()); }

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    std::error_code ec;
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}

std::string ModuleFolderOf(const void* address) { return folderOf(ModulePathOf(address)); }

} // namespace win

// Libraries through the dynamic loader. The file is checked before the loader sees it, so
// "cannot read the file" and "not a library" get their own error numbers.
#include "win/library.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace win {

Library::~Library() { Free(); }

bool Library::Load(const std::string& path) {
    Free();
    error_ = 0;
    errorText_.clear();
    if (path.empty() || path[0] != '/') {
        error_ = kErrorInvalidName;
        errorText_ = "not an absolute path: " + path;
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        errorText_ = path + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error_ = kErrorBadExeFormat;
        errorText_ = text ? text : (path + ": not a loadable library");
        return false;
    }
    handle_ = handle;
    path_ = path;
    return true;
}

void Library::Free() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* Library::Symbol(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    return dlsym(handle_, name);
}

} // namespace win

// The application object of a library.
#include "ui/libapp.h"

#include "win/module.h"

namespace ui {

LibraryApp::LibraryApp(std::string name, const void* moduleAddress)
    : name_(std::move(name)), modulePath_(win::ModulePathOf(moduleAddress)) {
    helpPath_ = win::ModuleFolderOf(moduleAddress) + name_ + ".HLP";
}

void LibraryApp::SetRegistryKey(const std::string& key) {
    key_ = key;
    profile_.reset();
}

win::Profile& LibraryApp::GetProfile() {
    if (!profile_) {
        if (key_.empty())
            profile_ = std::make_unique<win::Profile>(name_);
        else
            profile_ = std::make_unique<win::Profile>(
                win::Profile::AtPath(win::ConfigHome() + "/" + key_ + "/" + name_ + ".ini"));
    }
    return *profile_;
}

} // namespace ui

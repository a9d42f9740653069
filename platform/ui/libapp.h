// The application object of a library loaded into a program (an add-in): its start and end,
// its profile and its help file. The program keeps its own application object (AfxGetApp);
// a library application never replaces it.
#pragma once

#include "win/profile.h"

#include <memory>
#include <string>

namespace ui {

class LibraryApp {
public:
    // `name`: the application's name; `moduleAddress`: any address inside the library, which
    // locates its file (the help file defaults to "<folder of the library><name>.HLP").
    LibraryApp(std::string name, const void* moduleAddress);
    virtual ~LibraryApp() = default;
    LibraryApp(const LibraryApp&) = delete;
    LibraryApp& operator=(const LibraryApp&) = delete;

    // When the library is loaded and before it is unloaded.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }

    // The profile then lives in "$XDG_CONFIG_HOME/<key>/<name>.ini" (without a key:
    // "$XDG_CONFIG_HOME/<name>/<name>.ini"). Set it before the profile is first used.
    void SetRegistryKey(const std::string& key);
    const std::string& RegistryKey() const { return key_; }
    win::Profile& GetProfile();

    const std::string& Name() const { return name_; }
    const std::string& ModulePath() const { return modulePath_; }
    const std::string& HelpFilePath() const { return helpPath_; }
    void SetHelpFilePath(const std::string& path) { helpPath_ = path; }

private:
    std::string name_;
    std::string modulePath_;
    std::string helpPath_;
    std::string key_;
    std::unique_ptr<win::Profile> profile_;
};

} // namespace ui

// What the installer's tests share: a scratch folder of their own, files written into it
// (stand-in programs among them), the built programs and platform libraries copied into it,
// and programs run there as a user runs them.
#pragma once

#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "fennick-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return path_; }
    // A sub-folder, made when missing.
    fs::path Sub(const std::string& name) const {
        fs::create_directories(path_ / name);
        return path_ / name;
    }

  private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                        fs::perm_options::replace);
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies files into `folder` under their own names (executable bits kept).
inline void CopyInto(const fs::path& folder, const std::vector<std::string>& files) {
    for (const std::string& f : files)
        fs::copy_file(f, folder / fs::path(f).filename(), fs::copy_options::overwrite_existing);
}

// The platform libraries that the installer's program loads.
inline std::vector<std::string> PlatformLibraries() {
    std::vector<std::string> paths;
    std::stringstream list(QX_PLATFORM_LIBRARIES);
    for (std::string p; std::getline(list, p, '|');)
        paths.push_back(p);
    return paths;
}

// A stand-in program that writes a marker file when it runs.
inline void PlantMarker(const fs::path& folder, const std::string& name, const fs::path& marker) {
    WriteFile(folder / name, "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 0\n", true);
}

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs `argv` in `workingFolder` with standard input from /dev/null and the environment
// changes, capturing both outputs.
inline ProgramRun RunProgram(const std::vector<std::string>& argv, const fs::path& workingFolder,
                             const fs::path& scratch,
                             std::map<std::string, std::optional<std::string>> environment = {}) {
    win::ProcessOptions options;
    options.workingFolder = workingFolder.string();
    options.stdinPath = "/dev/null";
    options.stdoutPath = (scratch / "run.out").string();
    options.stderrPath = (scratch / "run.err").string();
    options.environment = std::move(environment);
    ProgramRun run;
    win::Process process;
    std::string error;
    EXPECT_TRUE(process.Start(argv, options, &error)) << error;
    process.Wait();
    run.exitCode = process.ExitCode();
    run.out = ReadFile(options.stdoutPath);
    run.err = ReadFile(options.stderrPath);
    return run;
}

// A stand-in for the run-time package in `folder`: it writes how it was called (its argv[0],
// then each argument in brackets, one a line) to `record`, then exits with `code`.
inline void PlaceRuntimeStandIn(const fs::path& folder, int code, const fs::path& record) {
    WriteFile(folder / "fennick-runtime",
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
                  record.string() + "'\nexit " + std::to_string(code) + "\n",
              true);
}

// What the stand-in in `folder` records for the installer's call.
inline std::string InstallerCallRecord(const fs::path& folder) {
    return (folder / "fennick-runtime").string() + "\n[/Q]\n";
}

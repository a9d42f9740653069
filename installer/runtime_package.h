// Running the run-time package: the program `fennick-runtime` in the installer's own folder,
// started by its absolute path with the quiet switch, never through a command interpreter and
// never looked up in the current folder or the search path.
#pragma once

#include <string>

// The file name of the run-time package.
constexpr const char* kRuntimePackageName = "fennick-runtime";

struct RuntimePackageRun {
    std::string path; // the package's absolute path ("" when the folder is unknown)
    bool started = false;
    int exitCode = -1; // its exit status (128 + signal when a signal ended it); -1 when not started
    std::string error; // why it could not be started
};

// Runs `<folder>fennick-runtime /Q` (`folder` absolute, with a trailing "/") with standard
// input from /dev/null, and waits for it to end. Not started, with `error` set, when the
// folder is empty or not absolute, or the package is missing, not a regular file or not
// executable.
RuntimePackageRun RunRuntimePackage(const std::string& folder);

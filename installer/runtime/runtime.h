// fennick-runtime, the run-time package: installs the Debian packages of the shared libraries
// that the programs of its folder load, then checks with the dynamic loader that every
// program and library of the folder finds all its shared libraries.
//
// It loads none of the folder's libraries into itself (it is linked with nothing of the
// project), so it runs, and judges the folder, even when a library there is missing or broken.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// ---- The package list (built in from tools/runtime-packages.txt, the list that
// tools/install-deps.sh reads as well).
extern const char* const kRuntimePackages[];
extern const int kRuntimePackageCount;

// ---- Running other programs (by argv, absolute paths only).

struct CommandResult {
    bool started = false;
    int exitCode = -1;  // 128 + signal when a signal ended it; -1 when not started
    std::string output; // standard output, when captured
    std::string errors; // standard error, when captured; the start failure otherwise
};

struct CommandOptions {
    bool captureOutput = false; // else inherited, or /dev/null with `discardOutput`
    bool discardOutput = false;
    bool captureErrors = false;                                    // else inherited
    bool noInput = false;                                          // standard input from /dev/null
    std::map<std::string, std::optional<std::string>> environment; // changes to ours
};

// Runs `argv` (argv[0] an absolute path) and waits for it.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options);

// ---- Packages.

// The package tools, by absolute path (never looked up in the search path).
constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
constexpr const char* kAptGet = "/usr/bin/apt-get";

// Installs those of the run-time packages that dpkg does not list as installed, with
// `apt-get install` (the package lists refreshed first). `quiet`: no questions, no progress
// (the package manager's output discarded, its errors kept). Returns 0 when every package is
// installed afterwards (also when all were already, without running apt-get at all);
// otherwise, after a line on standard error, apt-get's non-zero exit status, or 1 when the
// package tools are not there.
int InstallRuntimePackages(bool quiet);

// ---- The loader check.

struct LoadProblem {
    std::string file;   // file name in the folder
    std::string reason; // the loader's own message where it gave one
};

struct FolderCheck {
    int programs = 0;  // programs checked
    int libraries = 0; // shared libraries checked
    std::vector<LoadProblem> problems;
};

// The dynamic loader that runs this program ("" when it cannot be read).
std::string OwnLoader();

// Checks every ELF file of `folder` (files of other kinds are skipped): a program (it names a
// loader) with `loader --list` (the program's libraries are loaded and the program is not
// run; a program that names another loader is a problem), a shared library with dlopen and
// immediate binding (RTLD_NOW) in a child process, so every symbol must resolve too. A
// folder that cannot be read is one problem.
FolderCheck CheckFolder(const std::string& folder, const std::string& loader);

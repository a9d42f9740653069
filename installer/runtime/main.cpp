// fennick-runtime: the run-time package that the installer runs.
//
//   fennick-runtime [/Q] [/CHECK]
//
//   /Q      quiet: asks nothing and prints no progress (the installer's call); errors still
//           go to standard error
//   /CHECK  installs nothing; only checks the folder
//
// It installs the missing run-time packages with apt-get (as root), then checks that every
// program and library of its own folder (the folder of its real path) finds all its shared
// libraries, naming each one that does not on standard error.
//
// Exit status: 0 when the packages are installed and everything in the folder loads; 1 when
// something in the folder does not load, or the package tools are missing; 2 for a wrong
// argument; otherwise apt-get's own exit status when it fails (100 for a refusal: not root,
// a package not found).
#include "runtime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {
const char* const kUsage = "usage: fennick-runtime [/Q] [/CHECK]\n";

bool sameSwitch(const char* arg, const char* name) {
    return ::strcasecmp(arg, name) == 0;
}

std::string ownFolder() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}
} // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    bool checkOnly = false;
    for (int i = 1; i < argc; i++) {
        if (sameSwitch(argv[i], "/Q")) {
            quiet = true;
        } else if (sameSwitch(argv[i], "/CHECK")) {
            checkOnly = true;
        } else {
            std::fprintf(stderr, "fennick-runtime: unknown argument \"%s\"\n%s", argv[i], kUsage);
            return 2;
        }
    }

    if (!checkOnly) {
        int status = InstallRuntimePackages(quiet);
        if (status != 0)
            return status;
    }

    std::string folder = ownFolder();
    std::string loader = OwnLoader();
    if (folder.empty() || loader.empty()) {
        std::fprintf(stderr, "fennick-runtime: cannot tell its own folder and loader.\n");
        return 1;
    }
    FolderCheck check = CheckFolder(folder, loader);
    for (const LoadProblem& p : check.problems)
        std::fprintf(stderr, "fennick-runtime: %s does not load: %s\n", p.file.c_str(),
                     p.reason.c_str());
    if (!check.problems.empty())
        return 1;
    if (!quiet)
        std::printf("%d programs and %d libraries in %s find all their shared libraries.\n",
                    check.programs, check.libraries, folder.c_str());
    return 0;
}

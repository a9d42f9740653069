// The run-time packages: which are missing (dpkg's own word for each), and installing those
// with apt-get. Nothing runs apt-get when everything is installed already, so a repeated
// installation is quick and needs no rights.
#include "runtime.h"

#include <cstdio>
#include <unistd.h>

namespace {
// Whether dpkg lists `package` as installed (not merely known, removed or half-configured).
bool isInstalled(const std::string& package) {
    CommandOptions options;
    options.captureOutput = true;
    options.captureErrors = true; // "no packages found matching" is an answer, not an error
    options.noInput = true;
    CommandResult r =
        RunCommand({kDpkgQuery, "--show", "--showformat=${db:Status-Status}", package}, options);
    return r.started && r.exitCode == 0 && r.output == "installed";
}

bool executable(const char* path) {
    return ::access(path, X_OK) == 0;
}

CommandOptions aptOptions(bool quiet) {
    CommandOptions options;
    if (quiet) {
        options.discardOutput = true;
        options.noInput = true;
        options.environment["DEBIAN_FRONTEND"] = "noninteractive";
    }
    return options;
}
} // namespace

int InstallRuntimePackages(bool quiet) {
    if (!executable(kDpkgQuery) || !executable(kAptGet)) {
        std::fprintf(stderr, "fennick-runtime: the package manager (%s, %s) is not available.\n",
                     kAptGet, kDpkgQuery);
        return 1;
    }
    std::vector<std::string> missing;
    for (int i = 0; i < kRuntimePackageCount; i++)
        if (!isInstalled(kRuntimePackages[i]))
            missing.push_back(kRuntimePackages[i]);
    if (missing.empty()) {
        if (!quiet)
            std::printf("All %d run-time packages are installed.\n", kRuntimePackageCount);
        return 0;
    }
    if (!quiet) {
        std::printf("Installing:");
        for (const std::string& p : missing)
            std::printf(" %s", p.c_str());
        std::printf("\n");
    }
    std::fflush(stdout);

    // Another package tool may hold the lock for a while: wait for it rather than fail.
    const std::string lockWait = "DPkg::Lock::Timeout=300";
    CommandResult update = RunCommand({kAptGet, "-q", "-o", lockWait, "update"}, aptOptions(quiet));
    if (!update.started || update.exitCode != 0)
        std::fprintf(stderr,
                     "fennick-runtime: apt-get update failed (exit code %d); installing from the "
                     "package lists at hand.\n",
                     update.exitCode);

    std::vector<std::string> install = {kAptGet, "install", "-q", "--no-install-recommends",
                                        "-o",    lockWait};
    if (quiet)
        install.push_back("-y");
    install.insert(install.end(), missing.begin(), missing.end());
    CommandResult r = RunCommand(install, aptOptions(quiet));
    if (!r.started) {
        std::fprintf(stderr, "fennick-runtime: %s\n", r.errors.c_str());
        return 1;
    }
    if (r.exitCode != 0) {
        std::fprintf(stderr, "fennick-runtime: apt-get install failed (exit code %d).\n",
                     r.exitCode);
        return r.exitCode;
    }
    return 0;
}

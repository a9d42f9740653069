// Starting the run-time package by argv from the installer's folder.
#include "runtime_package.h"

#include "win/process.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

RuntimePackageRun RunRuntimePackage(const std::string& folder) {
    RuntimePackageRun run;
    if (folder.empty() || folder.front() != '/') {
        run.error = "the installer's own folder is unknown";
        return run;
    }
    run.path = folder + kRuntimePackageName;
    struct stat st {};
    if (::stat(run.path.c_str(), &st) != 0) {
        run.error = std::strerror(errno);
        return run;
    }
    if (!S_ISREG(st.st_mode)) {
        run.error = "not a regular file";
        return run;
    }
    if (::access(run.path.c_str(), X_OK) != 0) {
        run.error = std::strerror(errno);
        return run;
    }
    // A quiet installation asks nothing: the package reads no input from the installer's.
    win::ProcessOptions options;
    options.stdinPath = "/dev/null";
    win::Process process;
    if (!process.Start({run.path, "/Q"}, options, &run.error)) {
        // The reason alone: the caller names the path.
        size_t colon = run.error.rfind(": ");
        if (colon != std::string::npos)
            run.error.erase(0, colon + 2);
        return run;
    }
    run.started = true;
    process.Wait();
    run.exitCode = process.ExitCode();
    return run;
}

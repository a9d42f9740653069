// Running the package tools and the loader: by argv through win::Process, with captured
// output going through files in a private temporary folder (no pipes to drain while waiting).
#include "runtime.h"

#include "win/process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private temporary folder, removed with its files when the object ends.
class TempFolder {
  public:
    TempFolder() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "fennick-XXXXXX").string();
        if (ec)
            pattern = "/tmp/fennick-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool Valid() const { return !path_.empty(); }
    std::string File(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
    CommandResult result;
    TempFolder temp;
    bool capturing = options.captureOutput || options.captureErrors;
    if (capturing && !temp.Valid()) {
        result.errors = "no temporary folder for the output of " + argv.front();
        return result;
    }
    win::ProcessOptions process;
    process.environment = options.environment;
    if (options.noInput)
        process.stdinPath = "/dev/null";
    if (options.captureOutput)
        process.stdoutPath = temp.File("out");
    else if (options.discardOutput)
        process.stdoutPath = "/dev/null";
    if (options.captureErrors)
        process.stderrPath = temp.File("err");

    win::Process child;
    if (!child.Start(argv, process, &result.errors))
        return result;
    result.started = true;
    child.Wait();
    result.exitCode = child.ExitCode();
    if (options.captureOutput)
        result.output = readFile(process.stdoutPath);
    if (options.captureErrors)
        result.errors = readFile(process.stderrPath);
    return result;
}

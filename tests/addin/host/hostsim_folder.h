// A program folder of its own for hostsim runs, as a user installs it: hostsim with its
// platform libraries, the add-in and its resource library beside it, and for runs that mesh and
// solve also meshgen, the solver and its equation library. Scripts run with the folder as the
// working folder; the caller writes the scene and its CAD files into it.
#pragma once

#include "platform/host/gmsh_fixtures.h"

#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hostsim_fixture {

// The whole text of a file ("" when it cannot be read).
inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How a script run ended: hostsim's exit code (-1 when it did not start) and its output.
struct ScriptRun {
    int exitCode = -1;
    std::string out, err;
};

// A text as one quoted word of a script (line ends written as \n, quotes and backslashes
// escaped).
inline std::string ScriptWord(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// Script lines that fill the fixed-position constraint pane (2024) for its picked face: each of
// x, y and z is either a value (its box filled) or empty (its direction unticked).
inline std::string FixedPositionValues(const std::string& x, const std::string& y,
                                       const std::string& z) {
    std::string s;
    const std::pair<std::string, std::pair<int, int>> parts[] = {
        {x, {2088, 2089}}, {y, {2090, 2092}}, {z, {2091, 2093}}};
    for (const auto& [value, ids] : parts) {
        if (value.empty())
            s += "ui check pane 2024 / " + std::to_string(ids.first) + " off\n";
        else
            s += "ui set pane 2024 / " + std::to_string(ids.second) + " \"" + value + "\"\n";
    }
    return s;
}

// Which programs the folder holds besides hostsim and the add-in.
enum class Programs { AddInOnly, MeshAndSolve };

struct ProgramFolder {
    fixtures::TempFolder folder;

    explicit ProgramFolder(const std::string& name, Programs programs = Programs::AddInOnly)
        : folder(name) {
        namespace fs = std::filesystem;
        std::vector<std::string> files;
        std::stringstream libraries(QX_HOSTSIM_LIBRARIES);
        for (std::string file; std::getline(libraries, file, '|');)
            files.push_back(file);
        files.push_back(QX_HOSTSIM);
        files.push_back(QX_TOLLEN_LIBRARY);
        if (programs == Programs::MeshAndSolve) {
#if defined(QX_MESHGEN) && defined(QX_QUARNEX64_PATH) && defined(QX_VIVIRI_LIBRARY)
            files.insert(files.end(), {QX_MESHGEN, QX_QUARNEX64_PATH, QX_VIVIRI_LIBRARY});
#else
            ADD_FAILURE() << "this test program is not given meshgen and the solver";
#endif
        }
        for (const std::string& file : files)
            fs::copy_file(file, folder.path / fs::path(file).filename());
        fs::copy_file(QX_RESOURCE_LIBRARY_PATH, folder / "libTollenResx64.so");
    }

    std::filesystem::path Path(const std::string& file) const { return folder.path / file; }

    // Writes `script` to `file` in the folder and runs hostsim on it, waiting at most
    // `waitMs` milliseconds.
    ScriptRun Run(const std::string& script, const std::string& file = "script.hsim",
                  int waitMs = 600000) const {
        fixtures::WriteText(folder / file, script);
        win::ProcessOptions options;
        options.stdoutPath = folder / "out.txt";
        options.stderrPath = folder / "err.txt";
        options.workingFolder = folder.path.string();
        win::Process process;
        ScriptRun run;
        if (!process.Start({folder / "hostsim", folder / file}, options))
            return run;
        process.Wait(waitMs);
        run.exitCode = process.ExitCode();
        run.out = ReadWhole(options.stdoutPath);
        run.err = ReadWhole(options.stderrPath);
        return run;
    }
};

} // namespace hostsim_fixture

// The run-time package fennick-runtime: its loader check on folders with a broken program or
// library, on the build's own program folder, and the real installation where the package
// manager may be used.
#include "installer_support.h"

#include <unistd.h>

namespace {

const fs::path kRuntime = QX_FENNICK_RUNTIME_PATH;

fs::path libraryNamed(const std::string& name) {
    for (const std::string& p : PlatformLibraries())
        if (fs::path(p).filename() == name)
            return p;
    ADD_FAILURE() << "no platform library " << name;
    return {};
}

// Runs the copy of fennick-runtime in `folder` with `args`.
ProgramRun runCopy(const fs::path& folder, const fs::path& scratch,
                   const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(folder / "fennick-runtime").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, scratch, scratch);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(FennickRuntime, TheCheckNamesEveryProgramAndLibraryThatDoesNotLoad) {
    const std::string fennick = QX_FENNICK_PATH;
    struct Case {
        const char* what;
        std::vector<std::string> files; // copied beside fennick-runtime
        // Files named as not loading, each with a part of the reason.
        std::vector<std::pair<std::string, std::string>> problems;
    } cases[] = {
        {"complete",
         {fennick, libraryNamed("libplatform_win.so"), libraryNamed("libplatform_resources.so"),
          libraryNamed("libplatform_ui.so")},
         {}},
        {"a program lacks a library",
         {fennick, libraryNamed("libplatform_win.so"), libraryNamed("libplatform_resources.so")},
         {{"Fennick", "libplatform_ui.so"}}},
        {"libraries lack theirs",
         {libraryNamed("libplatform_resources.so"), libraryNamed("libplatform_ui.so")},
         {{"libplatform_resources.so", "libplatform_win.so"},
          {"libplatform_ui.so", "libplatform_win.so"}}},
        {"a library with an unbound symbol",
         {QX_UNBOUND_FIXTURE_PATH},
         {{fs::path(QX_UNBOUND_FIXTURE_PATH).filename().string(), "fennick_fixture_nowhere"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        fs::path folder = scratch.Sub("program");
        CopyInto(folder, {kRuntime.string()});
        CopyInto(folder, c.files);
        // Files of other kinds are not programs: skipped.
        WriteFile(folder / "notes.txt", "not a program\n");
        WriteFile(folder / "script", "#!/bin/sh\nexit 1\n", true);

        ProgramRun run = runCopy(folder, scratch.Path(), {"/CHECK"});
        EXPECT_EQ(run.exitCode, c.problems.empty() ? 0 : 1) << run.err;
        std::vector<std::string> lines;
        std::stringstream err(run.err);
        for (std::string line; std::getline(err, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.problems.size()) << run.err;
        for (size_t i = 0; i < lines.size(); i++) {
            const auto& [file, reason] = c.problems[i];
            EXPECT_EQ(lines[i].rfind("fennick-runtime: " + file + " does not load: ", 0), 0u)
                << lines[i];
            EXPECT_TRUE(contains(lines[i], reason)) << lines[i];
        }
    }
}

TEST(FennickRuntime, AQuietCheckPrintsNothingAndAWrongArgumentIsRefused) {
    ScratchFolder scratch;
    fs::path folder = scratch.Sub("program");
    CopyInto(folder, {kRuntime.string()});
    ProgramRun quiet = runCopy(folder, scratch.Path(), {"/q", "/CHECK"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out + quiet.err, "");

    ProgramRun wrong = runCopy(folder, scratch.Path(), {"/Q ", "/CHECK"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(contains(wrong.err, "unknown argument \"/Q \"")) << wrong.err;
}

TEST(FennickRuntime, EveryProgramAndLibraryOfTheBuildsProgramFolderLoads) {
    ScratchFolder scratch;
    ProgramRun run = RunProgram({kRuntime.string(), "/CHECK"}, scratch.Path(), scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The programs of this build at least: Fennick, fennick-runtime, the solver.
    EXPECT_TRUE(contains(run.out, " find all their shared libraries.")) << run.out;
}

TEST(FennickRuntime, TheRealInstallationSucceedsWhereThePackageManagerMayBeUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the real installation needs root (the package manager refuses others)";
    if (::access("/usr/bin/apt-get", X_OK) != 0 || ::access("/usr/bin/dpkg-query", X_OK) != 0)
        GTEST_SKIP() << "no package manager (/usr/bin/apt-get, /usr/bin/dpkg-query) here";
    ScratchFolder scratch;
    ProgramRun run = RunProgram({kRuntime.string(), "/Q"}, scratch.Path(), scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "") << "quiet";
}

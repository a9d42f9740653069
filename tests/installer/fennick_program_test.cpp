// The program Fennick run as a user runs it: copied with its platform libraries into a
// folder of its own, beside a stand-in run-time package, started from another folder with
// programs of the same name planted in the current folder and first in the search path.
#include "installer_support.h"

#include <cstdlib>

namespace {

// An installation: Fennick and its libraries in "program", planted programs named
// fennick-runtime in "cwd" and "path" (and in "link", beside a link to the installer).
struct Installation {
    ScratchFolder scratch;
    fs::path program = scratch.Sub("program");
    fs::path cwd = scratch.Sub("cwd");
    fs::path path = scratch.Sub("path");
    fs::path link = scratch.Sub("link");
    fs::path record = scratch.Path() / "argv";

    Installation() {
        CopyInto(program, {QX_FENNICK_PATH});
        CopyInto(program, PlatformLibraries());
        fs::create_symlink(program / "Fennick", link / "Fennick");
        for (const fs::path& planted : {cwd, path, link})
            PlantMarker(planted, "fennick-runtime", Marker(planted));
    }
    fs::path Marker(const fs::path& planted) const {
        return scratch.Path() / ("ran-" + planted.filename().string());
    }
    // Runs the installer (through the link with `viaLink`) from "cwd" with "path" first in
    // the search path.
    ProgramRun Run(bool viaLink = false) const {
        const char* inherited = std::getenv("PATH");
        std::string searchPath = path.string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
        fs::path installer = (viaLink ? link : program) / "Fennick";
        return RunProgram({installer.string()}, cwd, scratch.Path(), {{"PATH", searchPath}});
    }
    // True when no planted program ran.
    bool NothingPlantedRan() const {
        return !fs::exists(Marker(cwd)) && !fs::exists(Marker(path)) && !fs::exists(Marker(link));
    }
};

} // namespace

TEST(FennickProgram, RunsOnlyThePackageBesideItsRealPathAndExitsZeroAfterTheBox) {
    for (bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "started through a link" : "started by its path");
        Installation in;
        PlaceRuntimeStandIn(in.program, 0, in.record);
        ProgramRun run = in.Run(viaLink);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(in.record), InstallerCallRecord(in.program));
        EXPECT_TRUE(in.NothingPlantedRan());
        // Without a terminal the box is written out and taken as OK.
        EXPECT_EQ(run.err, "Required patch/DLL installed!\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(FennickProgram, AFailingOrMissingPackageGivesOneLineOnStandardErrorAndAFailureStatus) {
    struct Case {
        const char* what;
        int code; // the stand-in's exit status; -1: none placed
        std::string expected;
    } cases[] = {
        {"exit 3", 3, "Installation of the run-time package failed (exit code 3).\n"},
        {"missing", -1, "Cannot run the run-time package %s: No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation in;
        if (c.code >= 0)
            PlaceRuntimeStandIn(in.program, c.code, in.record);
        ProgramRun run = in.Run();
        EXPECT_NE(run.exitCode, 0);
        std::string expected = c.expected;
        if (size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, (in.program / "fennick-runtime").string());
        EXPECT_EQ(run.err, expected) << "one line, and no box";
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(in.NothingPlantedRan());
    }
}

// hostsim run as a user would: a part, a new analysis, the save command, closing and opening
// the part again; the case comes back with the same tree (its item count, selection and the
// bodies of its material) and saves the same settings bytes.
#include "addin/host/addin_support.h"
#include "addin/host/hostsim_folder.h"

#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so callers have to check for that
// themselves. Binary mode keeps UTF-16 bytes intact.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tree line of the n-th "ui dump pane 2005" (item count and selection).
std::string dumpBlock(const std::string& out, int n) {
    // n counts from 0. Each further search starts one character past the last match, and too few
    // dumps give an empty string. If the tree line has no line end, the oversized length is cut at
    // the end of the text.
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        at = out.find("dialog 2005", i == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return "";
    }
    size_t tree = out.find("tree #2000", at);
    return tree == std::string::npos ? "" : out.substr(tree, out.find('\n', tree) - tree);
}

} // namespace

TEST(CaseHostsim, ASavedCaseComesBackAfterClosingAndSavesTheSameBytes) {
    const hostsim_fixture::ProgramFolder program("case_hostsim");
    const fixtures::TempFolder& folder = program.folder;
    fs::copy_file(QX_MATERIAL_LIBRARY, folder / "VFEMaterials.csv");
    fs::copy_file(support::BlockBrep(), folder / "block.brep");
    fs::copy_file(support::CubeBrep(), folder / "cube.brep");
    fixtures::WriteText(folder / "two.scene", "unit m\npart 1 file block.brep name A\n"
                                              "part 2 file cube.brep name B move 0 0 0.01\n");
    // The dump comes before the selection in both scripts, so the two tree lines show the state
    // before the script clicks anything. The tree label "2_B " ends in a blank, while the list
    // 2002 shows "2_B" without it.
    fixtures::WriteText(folder / "first.hsim", "open two.scene\n"
                                               "addin\n"
                                               "command Tollen.Cmd3\n"
                                               "ui answer dialog 2207 IDOK\n"
                                               "ui answer box IDOK\n"
                                               "command Tollen.Cmd4\n"
                                               "ui dump pane 2005\n"
                                               "ui select pane 2005 / 2000 \"Model - MKS\" "
                                               "\"(2)  s-Structural Steel\" \"2_B \"\n"
                                               "ui expect pane 2005 / 2002 text \"2_B\"\n"
                                               "close\n");
    // No new analysis is started here, so the tree can only come from the files the first run
    // left. The dump also precedes the save, and so shows the case as it was loaded.
    fixtures::WriteText(folder / "second.hsim", "addin\n"
                                                "open two.scene\n"
                                                "expect pane \"Redavidudizi FEA\" visible\n"
                                                "ui dump pane 2005\n"
                                                "ui select pane 2005 / 2000 \"Model - MKS\" "
                                                "\"(2)  s-Structural Steel\" \"2_B \"\n"
                                                "ui expect pane 2005 / 2002 text \"2_B\"\n"
                                                "ui answer box IDOK\n"
                                                "command Tollen.Cmd4\n"
                                                "close\n");
    std::string dumps[2], zdata[2];
    const char* scripts[2] = {"first.hsim", "second.hsim"};
    // The order is fixed: both runs share one folder, and the second depends on what the first
    // saved there.
    for (int run = 0; run < 2; run++) {
        win::ProcessOptions options;
        options.stdoutPath = folder / "out.txt";
        options.stderrPath = folder / "err.txt";
        // The scripts name two.scene without a folder, so the program has to start in this one.
        options.workingFolder = folder.path.string();
        win::Process process;
        ASSERT_TRUE(process.Start({folder / "hostsim", folder / scripts[run]}, options));
        process.Wait(120000);
        std::string out = readFile(options.stdoutPath), err = readFile(options.stderrPath);
        EXPECT_EQ(process.ExitCode(), 0) << err << out;
        // A zero exit code is not enough; a message of the program itself on the error stream
        // fails the run too.
        EXPECT_EQ(err.find("hostsim:"), std::string::npos) << err;
        dumps[run] = dumpBlock(out, 0);
        // The bytes are taken inside the loop because the second run saves to the same file name.
        zdata[run] = readFile(folder / "two.1S.ZData");
    }
    // dumpBlock gives an empty string when it finds nothing, and two empty strings would pass the
    // comparison below.
    EXPECT_NE(dumps[0].find("items="), std::string::npos) << dumps[0];
    EXPECT_EQ(dumps[1], dumps[0]);
    ASSERT_FALSE(zdata[0].empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files of UTF-16 bytes.
    EXPECT_TRUE(zdata[1] == zdata[0]);
    // These two bytes are the UTF-16 little-endian byte order mark.
    EXPECT_EQ(zdata[0].substr(0, 2), "\xFF\xFE");
}

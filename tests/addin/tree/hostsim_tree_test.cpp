// hostsim run as a user would, from a folder of its own holding the program, its libraries and
// the add-in: a three-part scene, a new analysis through its dialog, the tree, a second scene
// and back, and closing; the tree, tabs and pane follow and no unexpected question comes.
#include "addin/host/addin_support.h"
#include "addin/host/hostsim_folder.h"

#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(TreeHostsim, ANewAnalysisFollowsItsDocumentAcrossSwitches) {
    const hostsim_fixture::ProgramFolder program("tree_hostsim");
    const fixtures::TempFolder& folder = program.folder;
    fs::copy_file(QX_MATERIAL_LIBRARY, folder / "VFEMaterials.csv");
    fs::copy_file(support::BlockBrep(), folder / "block.brep");
    fs::copy_file(support::CubeBrep(), folder / "cube.brep");
    fixtures::WriteText(folder / "three.scene",
                        "unit mm\npart 1 file block.brep name A\npart 2 file cube.brep name B "
                        "move 0 0 0.01\npart 3 file cube.brep name C move 0 0 0.02\n");
    fixtures::WriteText(folder / "other.scene", "unit mm\npart 1 file cube.brep name Z\n");
    fixtures::WriteText(folder / "script.hsim",
                        "open three.scene\n"
                        "addin\n"
                        "command Tollen.Cmd3\n"
                        "ui answer dialog 2207 IDOK\n"
                        "expect pane \"Redavidudizi FEA\" visible\n"
                        "ui expect pane 221 / 1234 count 1\n"
                        "ui expect pane 2005 / 2002 text \"Analysis: Static\"\n"
                        "ui select pane 2005 / 2000 \"Model - mMKS\" \"(3)  s-Structural Steel\" \"1_A \"\n"
                        "ui select pane 2005 / 2000 \"Model - mMKS\" \"(3)  s-Structural Steel\" \"3_C \"\n"
                        "ui select pane 2005 / 2000 \"?? Load-Source\"\n"
                        "ui expect pane 2005 / 2002 text \" Load-Source\"\n"
                        "ui select pane 2005 / 2000 \"Model - mMKS\" \"(3)  s-Structural Steel\" \"2_B \"\n"
                        "ui expect pane 2005 / 2002 text \"2_B\"\n"
                        "ui dump pane 2005\n"
                        "open other.scene\n"
                        "expect pane \"Redavidudizi FEA\" hidden\n"
                        "activate 1\n"
                        "expect pane \"Redavidudizi FEA\" visible\n"
                        "ui expect pane 2005 / 2002 text \"2_B\"\n"
                        "close\n"
                        "expect pane \"Redavidudizi FEA\" hidden\n"
                        "ui expect pane 221 / 1234 count 0\n");
    win::ProcessOptions options;
    options.stdoutPath = folder / "out.txt";
    options.stderrPath = folder / "err.txt";
    options.workingFolder = folder.path.string();
    win::Process process;
    ASSERT_TRUE(process.Start({folder / "hostsim", folder / "script.hsim"}, options));
    process.Wait(120000);
    std::string out = readFile(options.stdoutPath), err = readFile(options.stderrPath);
    EXPECT_EQ(process.ExitCode(), 0) << err << out;
    EXPECT_EQ(err.find("hostsim:"), std::string::npos) << err;
    EXPECT_NE(out.find("tree #2000 \"\" items=10 selection=\"2_B \""), std::string::npos) << out;
    EXPECT_EQ(readFile(folder / "three.ZSims").substr(0, 4), std::string("\xFF\xFE" "1\0", 4));
}

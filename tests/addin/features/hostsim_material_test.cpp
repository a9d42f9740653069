// hostsim run as a user would, from a folder of its own holding the program, its libraries,
// the add-in, a millimetre scene of two STEP blocks and (or not) a material library: the
// material leaf takes a library row, an already listed block is picked and accepted, and the
// leaf with both bodies under it shows the row after OK.
#include "features_support.h"
#include "addin/host/hostsim_folder.h"

#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// hostsim with its libraries, the add-in and a two-part scene in a folder of its own, running
// `script`.
using HostsimRun = hostsim_fixture::ScriptRun;

HostsimRun runHostsim(const std::string& name, const std::string& library,
                      const std::string& script) {
    hostsim_fixture::ProgramFolder folder(name);
    fs::copy_file(support::BlockStep(), folder.Path("block.step"));
    fixtures::WriteText(folder.folder / "two.scene", "unit mm\npart 1 file block.step name A\n"
                                                     "part 2 file block.step name B move 20 0 0\n");
    if (!library.empty())
        fixtures::WriteText(folder.folder / "VFEMaterials.csv", library);
    // "{FOLDER}" in the script stands for the folder (as the program finds itself).
    std::string text = script;
    const std::string own = fs::canonical(folder.folder.path).string();
    for (size_t at; (at = text.find("{FOLDER}")) != std::string::npos;)
        text.replace(at, 8, own);
    return folder.Run(text, "script.hsim", 120000);
}

} // namespace

TEST(MaterialHostsim, ALibraryRowAndAPickedBodyMakeTheMaterial) {
    const std::string library = "// test library\n"
                                "Plain,Plain Steel,2.0E11,0.3,1.1E-5,7800,2.5E8,1E9,0,50,460,0,0,"
                                "5E6,1,0,0\n"
                                "Special,Alloy X,1.5E11,0.25,1.7E-5,8100,3E8,2E9,0.5,20,500,0.01,"
                                "0,1E6,2,0.02,0.9\n";
    HostsimRun run =
        runHostsim("material_hostsim", library,
                   "open two.scene\n"
                   "addin\n"
                   "command Tollen.Cmd3\n"
                   "ui answer dialog 2207 IDOK\n"
                   "ui select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Plain Steel\"\n"
                   "ui choose pane 2219 / 2075 \"Special\"\n"
                   "ui expect pane 2219 / 2076 text \"Alloy X\"\n"
                   "ui click pane 2219 / 2105\n"
                   "expect status \"Select Bodies to add to this material\"\n"
                   "pick part 1\n"
                   "ui click pane 2219 / 2105\n"
                   "ui expect pane 2219 / 2387 text \"Count: 2\"\n"
                   "ui click pane 2005 / 2004\n"
                   "ui select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Alloy X\" \"1_A \"\n"
                   "ui select pane 2005 / 2000 \"Model - mMKS\" \"(2)  s-Alloy X\" \"2_B \"\n"
                   "ui dump pane 2005\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("selection=\"2_B \""), std::string::npos) << run.out;
}

TEST(MaterialHostsim, WithoutALibraryTheMaterialIsBuiltInSteel) {
    HostsimRun run = runHostsim("material_hostsim_none", "",
                                "open two.scene\n"
                                "addin\n"
                                "command Tollen.Cmd3\n"
                                "ui answer dialog 2207 IDOK\n"
                                "ui answer box OK\n"
                                "ui select pane 2005 / 2000 \"Model - mMKS\" "
                                "\"(2)  s-Steel (No VFEMaterials.csv)\"\n"
                                "ui expect-box \"Cannot open Material Library File:\\n{FOLDER}/"
                                "VFEMaterials.csv\\nCheck that it is installed correctly.\"\n"
                                "ui select pane 2005 / 2000 \"Model - mMKS\"\n"
                                "ui select pane 2005 / 2000 \"Model - mMKS\" "
                                "\"(2)  s-Steel (No VFEMaterials.csv)\"\n");
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err.find("hostsim:"), std::string::npos) << run.err;
}

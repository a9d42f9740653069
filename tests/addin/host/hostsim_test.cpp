// The add-in as a user runs it: hostsim, copied with its libraries and libTollen.so into a
// folder of its own (the host program's folder), opens a saved scene holding a STEP block
// written by Gmsh, loads the add-in from that folder and shows its pane, bars, states and sinks;
// the host's document commands reach the add-in in the host's order; nothing of the add-in stays
// in the host afterwards. With the resource library beside the program, without it, and with an
// unloadable file of its name (one "Error = 193" box), the same commands show.
#include "addin_support.h"

#include "win/process.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// Standard error holds no failure of a line and no sanitizer report (a sanitizer build lists
// the leak suppressions it used there, which is fine).
bool clean(const std::string& err) {
    return err.find("hostsim:") == std::string::npos && err.find("ERROR") == std::string::npos &&
           err.find("Tollen:") == std::string::npos;
}

enum class ResourceLibrary { Present, Absent, Unloadable };

// The program folder: hostsim, the platform libraries, the add-in and (or not) the resource
// library; with the scenes beside it.
struct ProgramFolder {
    fixtures::TempFolder folder;
    explicit ProgramFolder(const std::string& name, ResourceLibrary library) : folder(name) {
        std::vector<std::string> files = split(QX_HOSTSIM_LIBRARIES, '|');
        files.push_back(QX_HOSTSIM);
        files.push_back(QX_TOLLEN_LIBRARY);
        for (const auto& file : files)
            fs::copy_file(file, folder.path / fs::path(file).filename());
        std::string resources = folder / "libTollenResx64.so";
        if (library == ResourceLibrary::Present)
            fs::copy_file(QX_RESOURCE_LIBRARY_PATH, resources);
        else if (library == ResourceLibrary::Unloadable)
            fixtures::WriteText(resources, "not a library\n");
        fs::copy_file(support::BlockStep(), folder / "block.step");
        fixtures::WriteText(folder / "first.scene", "unit mm\npart 1 file block.step name Block\n");
        fixtures::WriteText(folder / "second.scene",
                            "unit mm\npart 1 file block.step name Other move 0 0 50\n");
    }
    RunResult Run(const std::string& script) {
        std::string path = folder / "script.hsim";
        fixtures::WriteText(path, script);
        win::ProcessOptions options;
        options.stdoutPath = folder / "out.txt";
        options.stderrPath = folder / "err.txt";
        options.workingFolder = folder.path.string();
        win::Process process;
        RunResult run;
        if (!process.Start({folder / "hostsim", path}, options))
            return run;
        process.Wait(120000);
        run.status = process.ExitCode();
        run.out = readFile(options.stdoutPath);
        run.err = readFile(options.stderrPath);
        // Paths of the folder read as "DIR".
        std::string dir = folder.path.string();
        for (size_t at; (at = run.out.find(dir)) != std::string::npos;)
            run.out.replace(at, dir.size(), "DIR");
        return run;
    }
};

// The commands with their states when nothing is shown: 1 to 4 enabled, the others not.
std::string barsWithStates() {
    auto line = [](int code, const std::string& caption) {
        return "  Tollen.Cmd" + std::to_string(code) + " \"" + caption + "\" state " +
               (code <= 4 ? "-1" : "0") + "\n";
    };
    std::string main =
        line(2, "Hide FEA") + line(1, "Show FEA") + line(3, "Add FEA") + line(4, "Save FEA");
    return "bar \"Redavidudizi FEA Main\"\n" + main + "bar \"Redavidudizi FEA Display\"\n" +
           line(15, "Toggle Mesh Faces") + line(16, "Toggle Mesh Edges") +
           line(17, "Toggle Mesh Nodes") + line(18, "Toggle Mesh Transparency") +
           line(22, "Toggle Cutting Plane (SHIFT to edit)") + line(23, "Toggle BC Symbols") +
           "bar \"Redavidudizi FEA Selection\"\n" + line(5, "Clear Mesh Selection") +
           line(6, "Select Body Mesh") + line(7, "Select Face Mesh") + line(8, "Select Edge Mesh") +
           line(9, "Select Vertex Mesh") + line(10, "Select Element Solid") +
           line(11, "Select Element Face") + line(12, "Select Element Edge") +
           line(13, "Select Element Node") + "container\n" + main;
}

std::string commandSinks() {
    std::string text;
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 22, 23})
        text += "command Tollen.Cmd" + std::to_string(code) + " 1\n";
    return text;
}

const char* const kScript = "open first.scene\n"
                            "addin\n"
                            "%ANSWER%"
                            "update\n"
                            "dump panes\n"
                            "dump bars\n"
                            "dump sinks\n"
                            "open second.scene order=12,10\n"
                            "saveas third.scene\n"
                            "save\n"
                            "close\n"
                            "dump sinks\n"
                            "ui dump pane 221\n"
                            "addin off\n"
                            "expect no-faults\n"
                            "dump bars\n"
                            "dump panes\n"
                            "dump sinks\n";

std::string script(bool answerErrorBox) {
    std::string text = kScript;
    std::string answer = answerErrorBox ? "ui answer box OK\nui expect-box \"Error = 193\"\n" : "";
    text.replace(text.find("%ANSWER%"), 8, answer);
    return text;
}

// What the script shows, whatever resources the add-in took.
std::string expectedOutput() {
    return "pane \"Redavidudizi FEA\" kind 1 id 59421 hidden window\n" + barsWithStates() +
           "application 1\n" + commandSinks() + "document DIR/first.scene 1 draw 0\n" +
           // after the second scene came, was saved under a new name and closed
           "application 1\n" + commandSinks() + "document DIR/first.scene 1 draw 0\n" +
           // the pane window lists what reached the tree, in the host's order
           "dialog 221 \"\" hidden\n"
           "  tab #1234 \"\" hidden tabs=[] active=-1\n"
           "  list #9001 \"\" hidden items=[\"LoadUnitTableNames\", \"DetectDecimalComma .\", "
           "\"MarkTreeRedrawPending DIR/second.scene\", "
           "\"FlushPendingTreeRedraw DIR/second.scene\", \"ActivateDocument DIR/second.scene\", "
           "\"RenameCurrentDocument DIR/third.scene\", "
           "\"CurrentDocumentUpdate (no analysis)\", \"CloseCurrentDocument DIR/third.scene\", "
           "\"ActivateDocument DIR/first.scene\"] selection=-1\n"
           // nothing of the add-in stays in the host
           "container\n"
           "application 0\n"
           "document DIR/first.scene 0 draw 0\n";
}

} // namespace

TEST(AddinHostsim, TheAddinsPaneBarsStatesAndSinksWithItsResourceLibrary) {
    ProgramFolder program("hostsim_with_library", ResourceLibrary::Present);
    RunResult run = program.Run(script(false));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedOutput());
    EXPECT_TRUE(clean(run.err)) << run.err;
}

TEST(AddinHostsim, WithoutTheResourceLibraryTheSameCommandsShow) {
    ProgramFolder program("hostsim_without_library", ResourceLibrary::Absent);
    RunResult run = program.Run(script(false));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedOutput());
    EXPECT_TRUE(clean(run.err)) << run.err;
}

TEST(AddinHostsim, AnUnloadableResourceLibraryShowsOneErrorBoxThenTheSameCommands) {
    ProgramFolder program("hostsim_bad_library", ResourceLibrary::Unloadable);
    RunResult run = program.Run(script(true));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expectedOutput());
    EXPECT_NE(run.err.find("the resource library cannot be loaded"), std::string::npos) << run.err;
    // One box per connection.
    RunResult twice = program.Run("addin\nui answer box OK\naddin off\naddin\nui answer box OK\n"
                                  "ui expect-box \"Error = 193\"\nui expect-box \"Error = 193\"\n"
                                  "addin off\nexpect no-faults\n");
    EXPECT_EQ(twice.status, 0) << twice.err;
    // Nobody answering the box fails the script with its text.
    RunResult unanswered = program.Run("addin\n");
    EXPECT_EQ(unanswered.status, 2);
    EXPECT_NE(unanswered.err.find("Error = 193"), std::string::npos) << unanswered.err;
}

TEST(AddinHostsim, TheHostExitsWithTheAddinLoadedLeavingNothingBehind) {
    ProgramFolder program("hostsim_exit", ResourceLibrary::Present);
    RunResult run = program.Run("open first.scene\naddin\ncommand Tollen.Cmd3\n"
                                "ui answer dialog 2207 IDOK\n"
                                "expect pane \"Redavidudizi FEA\" visible\n"
                                "update\nexpect command Tollen.Cmd23 enabled\n"
                                "expect command Tollen.Cmd5 disabled\n"
                                "edit view window 640 480\n"
                                "expect dump sinks \"draw 1\"\n"
                                "ui dump pane 221\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(clean(run.err)) << run.err;
    // The new analysis and the host view's new size reached the tree.
    EXPECT_NE(run.out.find("\"NewAnalysis DIR/first.scene\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"case message 1032 0 0\""), std::string::npos) << run.out;
}

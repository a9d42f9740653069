// End to end: ui_probe copied with the platform libraries into a folder of its own and run
// as a user would, with, without and with a garbage resource library beside it, and with
// scripts.
#include "win/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Runs the real ui_probe program in a temporary folder and judges it by its exit status and its
// two output streams. The fixture builds a fresh folder with the program and its libraries for
// each test; run() writes the script, starts the process, waits and loads the output into out and
// err. Those two fields hold the latest run, so checks must come before the next call to run().
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

struct Probe : ::testing::Test {
    fs::path dir;
    std::string out, err;

    Probe() {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() /
              ("qx_probe_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "program");
        fs::copy_file(QX_UI_PROBE_PATH, dir / "program" / "ui_probe");
        std::string libraries = QX_PLATFORM_LIBRARIES;
        // Splits the list at the bars. For "a.so|b.so" the first pass copies "a.so" and sets start
        // to 5; the second finds no bar, takes the rest and ends the loop.
        for (size_t start = 0; start < libraries.size();) {
            size_t bar = libraries.find('|', start);
            std::string lib = libraries.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            fs::copy_file(lib, dir / "program" / fs::path(lib).filename());
            start = bar == std::string::npos ? libraries.size() : bar + 1;
        }
        // Libraries of the same names on the search path must not be taken.
        fs::create_directories(dir / "decoys");
        for (const char* name : {"libplatform_ui.so", "libplatform_win.so", "libplatform_resources.so"})
            std::ofstream(dir / "decoys" / name) << "not a library";
        fs::create_directories(dir / "config");
    }
    ~Probe() override { fs::remove_all(dir); }

    // Runs the probe from another folder; returns its exit status.
    int run(const std::string& script = "") {
        std::vector<std::string> argv = {(dir / "program" / "ui_probe").string()};
        // Without a script the probe gets no arguments: it prints string 2015 and ends, and
        // message boxes are not held to a script.
        if (!script.empty()) {
            std::ofstream(dir / "script.txt") << script;
            argv.push_back("--script");
            argv.push_back((dir / "script.txt").string());
        }
        win::ProcessOptions options;
        // The working folder is the parent of the program's folder, so a file looked up relative
        // to the current folder would not be the one beside the program.
        options.workingFolder = dir.string();
        options.stdoutPath = (dir / "out.txt").string();
        options.stderrPath = (dir / "err.txt").string();
        options.stdinPath = "/dev/null";
        // Points the loader's search path at the decoys; had they been picked, the probe could not
        // start.
        options.environment["LD_LIBRARY_PATH"] = (dir / "decoys").string();
        options.environment["XDG_CONFIG_HOME"] = (dir / "config").string();
        win::Process p;
        std::string error;
        EXPECT_TRUE(p.Start(argv, options, &error)) << error;
        EXPECT_TRUE(p.Wait(60000));
        out = readFile(dir / "out.txt");
        err = readFile(dir / "err.txt");
        return p.ExitCode();
    }
};
} // namespace

TEST_F(Probe, WithoutTheResourceLibraryItsOwnTexts) {
    EXPECT_EQ(run(), 0) << err;
    EXPECT_EQ(out, "string 2015: Tollen: built-in resources\n");
}

TEST_F(Probe, WithTheResourceLibraryBesideItTheLibrarysTexts) {
    fs::copy_file(QX_RESOURCE_LIBRARY_PATH, dir / "program" / "libTollenResx64.so");
    EXPECT_EQ(run(), 0) << err;
    EXPECT_EQ(out, "string 2015: Tollen: resource library TollenResx64\n");
}

TEST_F(Probe, AResourceLibraryThatDoesNotLoadGivesOneErrorBoxThenItsOwnTexts) {
    std::ofstream(dir / "program" / "libTollenResx64.so") << "garbage, not a library";
    // The status stays 0 although a box appears, because this run has no script and the box takes
    // its default answer.
    EXPECT_EQ(run(), 0) << err;
    EXPECT_EQ(countOf(out, "box [OK] \"Error = "), 1) << out;
    EXPECT_NE(out.find("box [OK] \"Error = 193\""), std::string::npos) << out;
    EXPECT_NE(out.find("string 2015: Tollen: built-in resources"), std::string::npos) << out;
    EXPECT_NE(err.find("libTollenResx64.so"), std::string::npos) << err; // the loader's text
    // In a library beside the add-in, not beside the program, nothing is looked at.
    fs::remove(dir / "program" / "libTollenResx64.so");
    // This folder is also the probe's working folder, so the run shows that the current folder is
    // not searched either.
    std::ofstream(dir / "libTollenResx64.so") << "garbage";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(countOf(out, "Error = "), 0) << out;
}

TEST_F(Probe, AScriptFillingTheDialogAndPressingOkExitsZeroWithItsTranscript) {
    // The first line opens a modal dialog, and the lines after it are run from inside that dialog
    // while it waits. The OK click ends it, and then the probe prints the result and the values.
    // The field keeps the blanks of " 2.5 " as text, yet the value read from it is 2.5.
    int status = run("open 900\n"
                     "set dialog 900 / 1001 \"Anna\"\n"
                     "set dialog 900 / 1002 \" 2.5 \"\n"
                     "expect dialog 900 / 1002 text \" 2.5 \"\n"
                     "click dialog 900 / IDOK\n");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "string 2015: Tollen: built-in resources\n"
                   "> open 900\n"
                   "dialog 900 \"Probe\" opened\n"
                   "> set dialog 900 / 1001 \"Anna\"\n"
                   "> set dialog 900 / 1002 \" 2.5 \"\n"
                   "> expect dialog 900 / 1002 text \" 2.5 \"\n"
                   "> click dialog 900 / IDOK\n"
                   "dialog 900 ended 1 (OK)\n"
                   "result 1\n"
                   "values: name=\"Anna\" value=2.5\n");
}

TEST_F(Probe, AScriptMissingABoxThatAppearsExitsTwoWithTheBoxText) {
    // 12 lies outside the range 0 to 10, so OK brings up a box instead of closing the dialog. The
    // next line neither expects nor answers it, which gives status 2, yet the Cancel click still
    // ends the dialog.
    int status = run("open 900\n"
                     "set dialog 900 / 1002 \"12\"\n"
                     "click dialog 900 / IDOK\n"
                     "click dialog 900 / IDCANCEL\n");
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(err.find("\"Please enter a number between 0 and 10.\""), std::string::npos) << err;
    EXPECT_NE(out.find("box [OK] \"Please enter a number between 0 and 10.\""), std::string::npos) << out;
    EXPECT_NE(out.find("dialog 900 ended 2 (Cancel)"), std::string::npos) << out;
    // The same script with the box expected and answered runs through.
    status = run("open 900\n"
                 "set dialog 900 / 1002 \"12\"\n"
                 "click dialog 900 / IDOK\n"
                 "expect-box \"Please enter a number between 0 and 10.\"\n"
                 "answer OK\n"
                 "click dialog 900 / IDCANCEL\n");
    // Answering the box leaves the dialog open, so the script needs its final Cancel click to end
    // it.
    EXPECT_EQ(status, 0) << err;
    // A script that ends while the box waits, and one that expects a box that never comes.
    EXPECT_EQ(run("open 900\nset dialog 900 / 1002 \"x\"\nclick dialog 900 / IDOK\n"), 2);
    EXPECT_NE(err.find("unexpected message box: \"Please enter a number.\""), std::string::npos) << err;
    EXPECT_EQ(run("expect-box \"Saved.\"\n"), 2);
    EXPECT_NE(err.find("no message box was shown; expected \"Saved.\""), std::string::npos) << err;
    // A line that cannot be carried out gives 1, unlike the unmet expectations above, which give
    // 2.
    EXPECT_EQ(run("click dialog 900 / IDOK\n"), 1);
    EXPECT_NE(err.find("no dialog 900 is open"), std::string::npos) << err;
}

// Profile storage in an INI file under $XDG_CONFIG_HOME, and the recent-file list.
#include "win/module.h"
#include "win/profile.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
struct ConfigHome {
    std::filesystem::path path;
    ConfigHome() {
        path = std::filesystem::temp_directory_path() /
               ("qx_profile_" + std::to_string(getpid()));
        std::filesystem::remove_all(path);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigHome() {
        std::filesystem::remove_all(path);
        unsetenv("XDG_CONFIG_HOME");
    }
};
} // namespace

TEST(WinProfile, ValuesSurviveInTheProgramsIniFile) {
    ConfigHome home;
    {
        win::Profile profile("Prog");
        EXPECT_EQ(profile.Path(), (home.path / "Prog" / "Prog.ini").string());
        EXPECT_EQ(profile.GetInt("MainFrame Placement", "Top", -1), -1);
        EXPECT_TRUE(profile.WriteInt("MainFrame Placement", "Top", 12));
        EXPECT_TRUE(profile.WriteInt("MainFrame Placement", "Left", -3));
        EXPECT_TRUE(profile.WriteString("Other", "Name", "a b=c"));
        EXPECT_TRUE(profile.WriteInt("MainFrame Placement", "Top", 14)); // replaces
    }
    win::Profile again("Prog");
    EXPECT_EQ(again.GetInt("MainFrame Placement", "Top", -1), 14);
    EXPECT_EQ(again.GetInt("MainFrame Placement", "Left", -1), -3);
    EXPECT_EQ(again.GetString("Other", "Name", ""), "a b=c");
    EXPECT_EQ(again.GetInt("Other", "Name", 5), 5); // not a number: the fallback
    EXPECT_EQ(again.GetInt("Missing", "Top", 7), 7);
}

// Writing the value an entry holds already, or removing a missing entry, leaves the file
// alone (the user's file is not rewritten by every run).
TEST(WinProfile, UnchangedSettingsDoNotRewriteTheFile) {
    ConfigHome home;
    win::Profile profile("Prog");
    ASSERT_TRUE(profile.WriteInt("Settings", "Top", 12));
    ASSERT_TRUE(profile.WriteString("Settings", "Name", "x"));
    const auto written = std::filesystem::last_write_time(profile.Path());
    std::filesystem::last_write_time(profile.Path(), written - std::chrono::hours(1));
    const auto before = std::filesystem::last_write_time(profile.Path());
    EXPECT_TRUE(profile.WriteInt("Settings", "Top", 12));
    EXPECT_TRUE(profile.WriteString("Settings", "Name", "x"));
    EXPECT_TRUE(profile.Remove("Settings", "Missing"));
    EXPECT_EQ(std::filesystem::last_write_time(profile.Path()), before);
    EXPECT_TRUE(profile.WriteInt("Settings", "Top", 13));
    EXPECT_NE(std::filesystem::last_write_time(profile.Path()), before);
}

TEST(WinProfile, HandWrittenFileIsRead) {
    ConfigHome home;
    std::filesystem::create_directories(home.path / "Prog");
    std::ofstream(home.path / "Prog" / "Prog.ini")
        << "; comment\n[MainFrame Placement]\n Status = 3 \nTop=1\n\n[Recent File List]\n"
           "File1=/m/a.vmd\nFile2=/m/b.vmd\n";
    win::Profile profile("Prog");
    EXPECT_EQ(profile.GetInt("MainFrame Placement", "Status", -1), 3);
    win::RecentFileList recent(profile, 8);
    EXPECT_EQ(recent.Files(), std::vector<std::string>({"/m/a.vmd", "/m/b.vmd"}));
}

TEST(WinProfile, RecentFileListKeepsEightNewestFirst) {
    ConfigHome home;
    win::Profile profile("Prog");
    win::RecentFileList recent(profile, 8);
    for (int i = 1; i <= 9; i++)
        recent.Add("/m/" + std::to_string(i));
    recent.Add("/m/5"); // moves to the front
    std::vector<std::string> expected = {"/m/5", "/m/9", "/m/8", "/m/7",
                                         "/m/6", "/m/4", "/m/3", "/m/2"};
    EXPECT_EQ(recent.Files(), expected);
    win::Profile again("Prog");
    win::RecentFileList reread(again, 8);
    EXPECT_EQ(reread.Files(), expected);
}

TEST(WinModule, ExecutableFolderHoldsTheRunningProgram) {
    std::string folder = win::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(win::ExecutablePath()));
    static int marker = 0;
    EXPECT_EQ(win::ModuleFolderOf(&marker), folder); // statically linked into the test
}

TEST(WinWindow, PostedTextIsACopyBoundedInSize) {
    std::string seen;
    win::Window window([&](unsigned, uintptr_t, intptr_t lParam) -> intptr_t {
        seen = reinterpret_cast<const char*>(lParam);
        return 0;
    });
    std::string text = "phase";
    window.PostText(1, 0, text);
    text = "changed";
    window.PumpOne(false);
    EXPECT_EQ(seen, "phase");
    window.PostText(1, 0, std::string(win::kMaxPostedText + 10, 'x'));
    window.PumpOne(false);
    EXPECT_EQ(seen.size(), win::kMaxPostedText);
}

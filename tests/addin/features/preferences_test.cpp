// The model preferences dialog (the symbol mask, OK and Cancel, "Reset", "Save as Defaults"
// and its messages) and the About box, driven through the case's "Sim" menu commands.
#include "features_support.h"

#include "addin/features/fv_prefs.h"
#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "win/profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using support::AddinSession;

namespace {

// Sends the command message a pressed button gives its dialog; the zero is BN_CLICKED. The
// dialog's own command handling runs before this returns.
void Click(ui::Dialog& d, int id) {
    d.SendMessage(ui::WM_COMMAND, ui::MakeWParam(id, 0), 0);
}

// A case whose add-in profile lives in a folder of the test's own.
class Preferences : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep runs that go on at the same time out of each
        // other's folder. Whatever an earlier process with the same id left there is removed
        // first.
        folder = fs::temp_directory_path() / ("qx_prefs_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()
                                                  ->current_test_info()
                                                  ->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The old value is copied into a string, since setenv may invalidate the pointer from
        // getenv. The flag tells an unset variable from an empty one, so that TearDown can restore
        // either state.
        hadConfig = old != nullptr;
        oldConfig = old ? old : "";
        // Set before the session is built, so that a profile path worked out from now on lies in
        // the test's folder.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        session = std::make_unique<AddinSession>(featuretest::TwoBlocks(), "prefs.scene");
        tree = featuretest::NewCase(*session);
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(GetTollenApp(), nullptr);
        GetTollenApp()->SetRegistryKey("VESK"); // the profile is read from the test's folder
        // The viewer options are global to the process; this copy is what TearDown puts back for
        // the tests that follow.
        saved = GetViewerOptions();
        ui::TheDriver().Reset();
    }
    void TearDown() override {
        GetViewerOptions() = saved;
        // The session goes while the variable still points to the test's folder. Only then is the
        // environment restored, the profile set again from it, and the folder deleted last.
        session.reset();
        hadConfig ? setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1)
                  : unsetenv("XDG_CONFIG_HOME");
        if (GetTollenApp())
            GetTollenApp()->SetRegistryKey("VESK");
        fs::remove_all(folder);
    }
    // Returns only after the modal dialog has closed, so its callback has to be queued beforehand.
    // The underscore is needed because a member with the plain name of the class would be taken
    // for a constructor.
    void Preferences_() { tree->OnLeafCommand(CFeaTreeDlg::kModelPreferences, nullptr); }
    std::string ProfilePath() { return GetTollenApp()->GetProfile().Path(); }

    fs::path folder;
    bool hadConfig = false;
    std::string oldConfig;
    std::unique_ptr<AddinSession> session;
    CFeaTreeDlg* tree = nullptr;
    ViewerOptionsRegistry saved{};
};

} // namespace

TEST(PreferenceMask, FromTheThreeCategoryBoxes) {
    // The boxes count 1, 2 and 4 in the order of the columns, so constraint and load without the
    // first give 2 + 4 = 6.
    struct Row {
        int adv, constraint, load, mask;
    } rows[] = {{0, 1, 1, 6}, {1, 0, 0, 1}, {1, 1, 1, 7}, {0, 0, 0, 0},
                {1, 1, 0, 3}, {0, 1, 0, 2}, {0, 0, 1, 4}};
    for (const Row& row : rows) {
        CModelPrefDlg dialog;
        dialog.advConstraint = row.adv, dialog.constraint = row.constraint, dialog.load = row.load;
        EXPECT_EQ(dialog.Mask(), row.mask);
        CModelPrefDlg back;
        // The way back is checked as well: setting the boxes from a mask and reading them again
        // must give the same mask.
        back.SetMask(row.mask);
        EXPECT_EQ(back.Mask(), row.mask);
    }
}

TEST_F(Preferences, OkAppliesTheMaskAndTheDocumentsSymbolScale) {
    // 6 is 2 + 4, so the dialog opens with box 2483 clear and 2484 and 2485 ticked. The callback
    // then ticks the 1 and clears the 4, which gives the 3 expected after OK.
    GetViewerOptions().scalarBcDisplay = 6;
    GetViewerOptions().testReSolving = 0;
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(2483), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(2484), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(2485), 1);
        EXPECT_EQ(d.GetDlgItemText(2005), "100");
        d.CheckDlgButton(2483, 1);
        d.CheckDlgButton(2485, 0);
        d.CheckDlgButton(2476, 1);
        d.SetDlgItemText(2005, "150");
        d.OnOK();
    });
    Preferences_();
    EXPECT_EQ(GetViewerOptions().scalarBcDisplay, 3);
    EXPECT_EQ(GetViewerOptions().testReSolving, 1);
    // The scale belongs to the document, unlike the switches, which are in the viewer options.
    EXPECT_EQ(tree->document->symbolScalePercent, 150);
    // Nothing was written to the profile.
    EXPECT_FALSE(fs::exists(ProfilePath()));
}

TEST_F(Preferences, CancelAfterResetRestoresEverySwitchAndTheScale) {
    ViewerOptionsRegistry& options = GetViewerOptions();
    options.autoShowFea = 0, options.advancedResults = 0, options.autoHideCatalog = 0;
    options.autoShowContour = 0, options.testReSolving = 1, options.leaveMeshLogOpen = 1;
    // Mask 1 and scale 70 differ from the 6 and 100 that "Reset" brings, so a value that Cancel
    // failed to restore would show.
    options.scalarBcDisplay = 1;
    tree->document->symbolScalePercent = 70;
    // A copy, while options is a reference to the live values; the checks at the end compare the
    // two.
    const ViewerOptionsRegistry before = options;
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        Click(d, CModelPrefDlg::kReset);
        // "Reset" changed the switches at once and shows the defaults.
        EXPECT_EQ(GetViewerOptions().testReSolving, 0);
        EXPECT_EQ(GetViewerOptions().autoShowFea, 1);
        EXPECT_EQ(d.GetDlgItemText(2005), "100");
        EXPECT_EQ(d.IsDlgButtonChecked(2484), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(2485), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(2483), 0);
        // Dropping the contents of the controls would not be enough here: Cancel has to undo what
        // "Reset" already wrote to the live options.
        d.OnCancel();
    });
    Preferences_();
    EXPECT_EQ(options.autoShowFea, before.autoShowFea);
    EXPECT_EQ(options.advancedResults, before.advancedResults);
    EXPECT_EQ(options.autoHideCatalog, before.autoHideCatalog);
    EXPECT_EQ(options.autoShowContour, before.autoShowContour);
    EXPECT_EQ(options.testReSolving, before.testReSolving);
    EXPECT_EQ(options.leaveMeshLogOpen, before.leaveMeshLogOpen);
    EXPECT_EQ(options.scalarBcDisplay, before.scalarBcDisplay);
    EXPECT_EQ(tree->document->symbolScalePercent, 70);
}

TEST_F(Preferences, SaveAsDefaultsNamesAChangeOfAdvancedResults) {
    // Starts from 1, so that clearing box 2398 counts as a change and brings the second sentence
    // of the message.
    GetViewerOptions().advancedResults = 1;
    // Saving with "Advanced Results On" changed.
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        d.CheckDlgButton(2398, 0);
        d.CheckDlgButton(2483, 1);
        Click(d, CModelPrefDlg::kSaveDefaults);
        d.OnOK();
    });
    Preferences_();
    EXPECT_EQ(ui::TheDriver().BoxTexts(),
              std::vector<std::string>{
                  "Defaults updated.\nAdvanced Result changed for next opened model."});
    // Reads the file again by its path, so the checks see what was really written.
    win::Profile written = win::Profile::AtPath(ProfilePath());
    EXPECT_EQ(written.GetInt("VeskGeneral", "AdvancedResults", -1), 0);
    // 7 is the mask 6 of the ticked boxes plus the 1 of box 2483. The fallback of -1 would reveal
    // a key that was not written.
    EXPECT_EQ(written.GetInt("VeskGeneral", "ScalarBcDisplay", -1), 7);
    EXPECT_EQ(written.GetInt("VeskGeneral", "BcScale", -1), 100);
    // Saving without changing it.
    ui::TheDriver().Reset();
    // Box 2398 is left alone this time, so the message must be without the sentence on advanced
    // results.
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        Click(d, CModelPrefDlg::kSaveDefaults);
        d.OnOK();
    });
    Preferences_();
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Defaults updated."});
}

TEST_F(Preferences, ALaterFailedWriteIsReportedToo) {
    // Every value stored once.
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        Click(d, CModelPrefDlg::kSaveDefaults);
        d.OnOK();
    });
    Preferences_();
    ASSERT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Defaults updated."});
    // The profile can no longer be written: the unchanged scale needs no write, the changed
    // switch fails.
    const std::string path = ProfilePath();
    fs::remove(path);
    // A folder in the place of the file makes writing fail even for a user whom file permissions
    // would not stop.
    fs::create_directories(path);
    ui::TheDriver().Reset();
    ui::TheDriver().QueueDialog(CModelPrefDlg::kTemplate, [](ui::Dialog& d) {
        // Flipped from whatever it holds, so that at least one value differs from the stored ones
        // and a write has to be tried.
        d.CheckDlgButton(2417, d.IsDlgButtonChecked(2417) ? 0 : 1);
        Click(d, CModelPrefDlg::kSaveDefaults);
        d.OnOK();
    });
    Preferences_();
    // The failure message stands alone: no "Defaults updated." may come with it.
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Could not save defaults."});
}

TEST_F(Preferences, AboutShowsTheVersions) {
    std::string shown;
    ui::TheDriver().QueueDialog(CSimAboutDlg::kTemplate, [&](ui::Dialog& d) {
        shown = d.GetDlgItemText(2455);
        d.OnOK();
    });
    tree->OnLeafCommand(CFeaTreeDlg::kAbout, nullptr);
    // The text was taken while the dialog was open and is compared after it closed; had the dialog
    // not come up, it would be empty and fail here. The last line is loaded from the add-in's
    // strings, so its wording is not fixed by the test.
    EXPECT_EQ(shown, "Date 12/09/2015\nVersion: 16.01\nBuild: 420\n\nFEA File Version: 28\n"
                     "MDB Version: 6.90\nResource 1.00\n" +
                         LoadAddinString(2015));
}

// The installer's application and dialogs in process: what the modal driver sees while the
// application runs a stand-in run-time package, and the main dialog's system menu.
#include "fennick.h"
#include "installer_support.h"

#include "ui/driver.h"
#include "ui/loop.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "win/timer.h"

namespace {

struct FennickTest : ::testing::Test {
    FennickTest() {
        win::UseVirtualClock(0);
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        ui::TheDriver().SetStrict(true);
    }
    ~FennickTest() override {
        ui::Loop::Instance().PumpPending();
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        win::UseSystemClock();
    }
    static ui::Driver& driver() { return ui::TheDriver(); }
};

// The person at the box: answers OK, and looks at the windows while the box is open.
class Person : public ui::MessageBoxDriver {
  public:
    explicit Person(const CFennickApp& app) : app_(app) {}
    int Show(const std::string&, unsigned) override {
        boxes++;
        ui::Window* main = app_.MainWindow();
        mainIsUncreatedDialog = dynamic_cast<CFennickDlg*>(main) && !main->IsWindow();
        noDialog102 =
            driver().RunScriptLine("expect dialog 102 exists 0") == ui::Driver::Status::Ok;
        return ui::IDOK;
    }
    int boxes = 0;
    bool mainIsUncreatedDialog = false;
    bool noDialog102 = false;

  private:
    static ui::Driver& driver() { return ui::TheDriver(); }
    const CFennickApp& app_;
};

} // namespace

TEST_F(FennickTest,
       TheRuntimePackageBesideTheInstallerRunsWithTheQuietSwitchAndSuccessIsConfirmed) {
    ScratchFolder scratch;
    fs::path folder = scratch.Sub("program");
    fs::path record = scratch.Path() / "argv";
    PlaceRuntimeStandIn(folder, 0, record);

    CFennickApp app(folder.string() + "/");
    Person person(app);
    driver().SetPerson(&person);
    EXPECT_FALSE(app.InitInstance()); // no message loop follows
    EXPECT_EQ(app.ExitInstance(), 0);

    EXPECT_EQ(ReadFile(record), InstallerCallRecord(folder));
    std::vector<ui::Driver::BoxRecord> boxes = driver().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Required patch/DLL installed!");
    EXPECT_EQ(boxes[0].caption, "Fennick");
    EXPECT_EQ(boxes[0].style, ui::MB_OK | ui::MB_TOPMOST);
    EXPECT_EQ(boxes[0].answer, ui::IDOK);
    EXPECT_EQ(person.boxes, 1);
    EXPECT_TRUE(person.mainIsUncreatedDialog) << "the main window is the dialog, never created";
    EXPECT_TRUE(person.noDialog102) << driver().FailureText();
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
}

TEST_F(FennickTest, AFailedOrMissingRuntimePackageShowsNoBoxAndEndsWithAFailureLine) {
    struct Case {
        const char* what;
        int code;             // the stand-in's exit status; -1: no stand-in
        const char* setup;    // "" or "not-executable", "folder"
        bool runs;            // the stand-in runs
        std::string expected; // the line on standard error (the path put in for "%s")
    } cases[] = {
        {"exit 3", 3, "", true, "Installation of the run-time package failed (exit code 3).\n"},
        {"exit 1", 1, "", true, "Installation of the run-time package failed (exit code 1).\n"},
        {"missing", -1, "", false,
         "Cannot run the run-time package %s: No such file or directory.\n"},
        {"not executable", 0, "not-executable", false,
         "Cannot run the run-time package %s: Permission denied.\n"},
        {"a folder", -1, "folder", false,
         "Cannot run the run-time package %s: not a regular file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver().Reset();
        driver().SetStrict(true);
        ScratchFolder scratch;
        fs::path folder = scratch.Sub("program");
        fs::path record = scratch.Path() / "argv";
        fs::path runtime = folder / "fennick-runtime";
        if (c.code >= 0)
            PlaceRuntimeStandIn(folder, c.code, record);
        if (std::string(c.setup) == "not-executable")
            fs::permissions(runtime, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
        if (std::string(c.setup) == "folder")
            fs::create_directory(runtime);

        CFennickApp app(folder.string() + "/");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(app.InitInstance());
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(app.ExitInstance(), 0);
        EXPECT_TRUE(driver().Boxes().empty());
        std::string expected = c.expected;
        if (size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, runtime.string());
        EXPECT_EQ(errors, expected);
        EXPECT_EQ(fs::exists(record), c.runs);
        EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
    }
}

TEST_F(FennickTest, AnInstallerFolderThatIsNotAbsoluteRunsNothing) {
    CFennickApp app("relative/");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot run the run-time package fennick-runtime: the installer's own folder is "
              "unknown.\n");
    EXPECT_EQ(app.ExitInstance(), 1);
    EXPECT_TRUE(driver().Boxes().empty());
}

TEST_F(FennickTest, TheSystemMenuOffersTheAboutBoxAfterASeparator) {
    res::Scope scope(&FennickResources());
    CFennickDlg dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetWindowText(), "Fennick");
    ui::Menu* menu = dlg.GetSystemMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 2);
    EXPECT_TRUE(menu->Items()[0].flags & ui::MF_SEPARATOR);
    EXPECT_EQ(menu->GetMenuItemID(1), 16u);
    EXPECT_EQ(menu->GetMenuString(1), "&About Fennick...");
}

TEST_F(FennickTest, SystemCommandsSixteenToThirtyOneOpenTheAboutBoxAndOthersGoToTheDefault) {
    res::Scope scope(&FennickResources());
    CFennickDlg dlg;
    ASSERT_TRUE(dlg.Create());
    struct Case {
        unsigned id;
        bool about;
    } cases[] = {{16, true}, {17, true}, {31, true}, {15, false}, {32, false}, {0xF060, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        driver().Reset();
        driver().SetStrict(true); // an About box nobody expects fails the driver
        std::string caption, version;
        if (c.about) {
            driver().QueueDialog(IDD_ABOUTBOX, [&](ui::Dialog& about) {
                caption = about.GetWindowText();
                for (ui::Window* child : about.GetChildren())
                    if (child->GetWindowText().find("Version") != std::string::npos)
                        version = child->GetWindowText();
                std::string error;
                EXPECT_TRUE(ui::user::Click(about.GetDlgItem(ui::IDOK), &error)) << error;
            });
        }
        dlg.SendMessage(ui::WM_SYSCOMMAND, c.id, 0);
        EXPECT_EQ(driver().CurrentStatus(), ui::Driver::Status::Ok) << driver().FailureText();
        EXPECT_EQ(caption, c.about ? "About Fennick" : "");
        EXPECT_EQ(version, c.about ? "Fennick, Version 1.0" : "");
        EXPECT_TRUE(dlg.IsWindow());
    }
}

// The application object of a library: its profile under the registry key, its help file.
#include "ui/app.h"
#include "ui/libapp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

TEST(UiLibraryApp, ProfileUnderTheRegistryKeyAndHelpFileBesideTheLibrary) {
    auto dir = std::filesystem::temp_directory_path() / ("qx_libapp_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    {
        static int anchor = 0;
        ui::LibraryApp app("Tollen", &anchor);
        EXPECT_TRUE(app.InitInstance());
        app.SetRegistryKey("VESK");
        EXPECT_EQ(app.GetProfile().Path(), (dir / "VESK" / "Tollen.ini").string());
        EXPECT_TRUE(app.GetProfile().WriteInt("VeskGeneral", "BcScale", 3));
        EXPECT_EQ(ui::LibraryApp("Tollen", &anchor).GetProfile().Path(),
                  (dir / "Tollen" / "Tollen.ini").string());
        // The help file is named after the application, beside the module that holds it.
        std::filesystem::path help(app.HelpFilePath());
        EXPECT_EQ(help.filename(), "Tollen.HLP");
        EXPECT_EQ(help.parent_path(), std::filesystem::path(app.ModulePath()).parent_path());
        // A library application is not the program's application object.
        EXPECT_EQ(ui::AfxGetApp(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "VESK" / "Tollen.ini"));
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

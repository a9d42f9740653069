// Libraries loaded by absolute path: the error numbers of the failures, nothing left loaded.
#include "win/library.h"
#include "win/module.h"
#include "win/timer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <unistd.h>

TEST(WinLibrary, FailuresGiveTheirErrorNumbersAndLeaveNothingLoaded) {
    auto dir = std::filesystem::temp_directory_path() /
               ("qx_library_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string garbage = (dir / "libGarbage.so").string();
    std::ofstream(garbage) << "this is no library\n";
    std::string unreadable = (dir / "libUnreadable.so").string();
    std::ofstream(unreadable) << "x";
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    bool root = geteuid() == 0; // root reads the file anyway

    struct Case {
        std::string path;
        int error;
    };
    std::vector<Case> cases = {
        {(dir / "libMissing.so").string(), ENOENT},
        {"libRelative.so", win::kErrorInvalidName},
        {"", win::kErrorInvalidName},
        {garbage, win::kErrorBadExeFormat},
        {dir.string(), win::kErrorBadExeFormat}, // a folder is no library either
    };
    if (!root)
        cases.push_back({unreadable, EACCES});
    for (const Case& c : cases) {
        win::Library library;
        EXPECT_FALSE(library.Load(c.path)) << c.path;
        EXPECT_EQ(library.Error(), c.error) << c.path;
        EXPECT_FALSE(library.ErrorText().empty()) << c.path;
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Symbol("anything"), nullptr);
    }
    std::filesystem::permissions(unreadable, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
}

TEST(WinLibrary, LoadsAndFreesARealLibrary) {
    // The platform library this test links: its absolute path from the loader.
    std::string path = win::ModulePathOf(reinterpret_cast<const void*>(&win::GetTickCount));
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(path[0], '/');
    win::Library library;
    ASSERT_TRUE(library.Load(path)) << library.ErrorText();
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.Path(), path);
    EXPECT_EQ(library.Symbol("NoSuchSymbolAnywhere"), nullptr);
    library.Free();
    EXPECT_FALSE(library.IsLoaded());
    // A failed load after a good one frees the good one.
    ASSERT_TRUE(library.Load(path));
    EXPECT_FALSE(library.Load("relative.so"));
    EXPECT_FALSE(library.IsLoaded());
}

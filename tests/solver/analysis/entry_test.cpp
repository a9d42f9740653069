// The analysis entry: paths, log file, failure handling and the timing summary.
#include "analysis/entry.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qx_entry_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        saved_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(saved_);
        fs::remove_all(dir_);
        unsetenv("VESK_TEMP");
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs the entry with a window on this thread; returns the result, fills `shown`.
    int run(const std::string& model, std::string& shown) {
        win::Window window([&](unsigned msg, uintptr_t, intptr_t lParam) -> intptr_t {
            if (msg == win::kMsgCopyData) {
                auto* data = reinterpret_cast<const win::CopyData*>(lParam);
                shown.append(static_cast<const char*>(data->data), data->size - 1);
            }
            return 1;
        });
        const char* argv[3] = {"Quarnex64", model.c_str(), nullptr};
        return AnaRunAnalysis(3, argv, nullptr, &window);
    }
    fs::path dir_, saved_;
};
} // namespace

TEST_F(EntryTest, UnreadableModelFailsAndLogsEverything) {
    std::string shown;
    EXPECT_EQ(run("nosuch", shown), 1);
    std::string log = read("nosuch.log");
    EXPECT_EQ(log.rfind("Quarnex64 Version 6.900 release date: 12-9-2015 Build 280.137\n"
                        "Analysis started at ",
                        0),
              0u);
    EXPECT_NE(log.find("Initializing and data checking...\n"), std::string::npos);
    EXPECT_NE(log.find("Error ! can not open data file nosuch.vmd"), std::string::npos);
    EXPECT_NE(log.find("Total execution time: 0 min "), std::string::npos);
    EXPECT_NE(log.find("  Solver: \t0.000 sec 0.00% \n"), std::string::npos);
    // "Process finished." reaches the window only, after the log is closed.
    EXPECT_EQ(log.find("Process finished."), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 18), "Process finished.\n");
    // Nothing else is written beside the model.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(EntryTest, MissingModelArgumentIsAFatalStop) {
    std::string shown;
    win::Window window([&](unsigned msg, uintptr_t, intptr_t lParam) -> intptr_t {
        if (msg == win::kMsgCopyData)
            shown += static_cast<const char*>(reinterpret_cast<const win::CopyData*>(lParam)->data);
        return 1;
    });
    const char* argv[1] = {"Quarnex64"};
    EXPECT_EQ(AnaRunAnalysis(1, argv, nullptr, &window), 1);
    EXPECT_EQ(shown.rfind("Missing input data file specification !\n"
                          "\nError found... Process error encounterred!\n\n",
                          0),
              0u);
}

TEST_F(EntryTest, PathsFromTheModelArgument) {
    struct Case {
        std::string argument;
        std::string modelPath;
        std::string jobBase;
    } cases[] = {
        {"my.dir/name", "my.dir/name.vmd", "my.dir/name"},
        {"my.dir/name.vmd", "my.dir/name.vmd", "my.dir/name"},
        {"plain", "plain.vmd", "plain"},
        {"a b/\"q\" \xc3\xa9.x.vmd", "a b/\"q\" \xc3\xa9.x.vmd", "a b/\"q\" \xc3\xa9.x"},
    };
    for (const Case& c : cases) {
        std::string shown;
        run(c.argument, shown);
        EXPECT_EQ(ModelPath, c.modelPath);
        EXPECT_EQ(JobBasePath, c.jobBase);
    }
}

TEST_F(EntryTest, ScratchFolderFromVeskTemp) {
    setenv("VESK_TEMP", "/scratch/here", 1);
    std::string shown;
    run("sub/job", shown);
    EXPECT_EQ(ScratchBasePath.rfind("/scratch/here/job", 0), 0u) << ScratchBasePath;
    std::string digits = ScratchBasePath.substr(std::string("/scratch/here/job").size());
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

TEST_F(EntryTest, PathWithBlanksQuotesAndNonAsciiWorks) {
    fs::create_directories("a b");
    std::string shown;
    run("a b/\"q\" \xc3\xa9", shown);
    EXPECT_TRUE(fs::exists("a b/\"q\" \xc3\xa9.log"));
}

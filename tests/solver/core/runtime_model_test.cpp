// The runtime options that live in the model database: the effective thread count written
// back into opt_multithread and the memory limit read from opt_max_memory.
#include "core/mdb.h"
#include "core/runtime.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

using RuntimeModel = MdbFixture;

TEST_F(RuntimeModel, ThreadCountIsStoredIntoTheModel) {
    const char* warning =
        "Warning! Requested number of computing thread is more than the amount of system CPU "
        "detected!\n";
    struct Case {
        std::optional<std::string> processors, maxThread;
        int model; // -1: no opt_multithread record
        int stored;
        bool warns;
    } cases[] = {
        {"8", std::nullopt, 16, 16, true},
        {"8", "4", 16, 4, true},
        {"8", "0", 16, 1, true},
        {"8", "0", -1, 1, false},
        {"100", std::nullopt, -1, 64, false},
        {"8", std::nullopt, 2, 2, false},
        {"8", std::nullopt, 0, 1, false},
        {"8", std::nullopt, -3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processors.value_or("-") << " "
                                        << c.maxThread.value_or("-") << " " << c.model);
        MdbReset();
        if (c.model != -1) {
            const int request[] = {c.model, 7};
            MdbSetInts(db_opt_multithread, 0, request, 2);
        }
        ScopedEnv processors("NUMBER_OF_PROCESSORS", c.processors);
        ScopedEnv maxThread("VESK_MAXTHREAD", c.maxThread);
        MessageCapture log;
        EnvReadRuntimeOptions();
        int length = 0;
        const int* stored = MdbGetIntsLen(db_opt_multithread, 0, 0, &length);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(length, 1);
        EXPECT_EQ(stored[0], c.stored);
        EXPECT_EQ(log.Text().find(warning) != std::string::npos, c.warns);
    }
}

TEST_F(RuntimeModel, RuntimeOptionAndIoModeAreRead) {
    ScopedEnv option("VESK_OPTION", "3");
    ScopedEnv mode("VESK_IOMODE", "");
    MessageCapture log;
    EnvReadRuntimeOptions();
    EXPECT_EQ(EnvRuntimeOption, 3);
    EXPECT_EQ(EnvIoMode, 0);
    EXPECT_NE(log.Text().find("User runtime option=3\n"), std::string::npos);
    EXPECT_NE(log.Text().find("Memory/File mode VESK_IOMODE=0\n"), std::string::npos);
}

TEST_F(RuntimeModel, MemoryLimitFromModelAndEnvironment) {
    ScopedEnv unset("VESK_MAXMEMORY", std::nullopt);
    uint64_t physical = 0, total = 0, avail = 0;
    int source = -1;
    const uint64_t installed = EnvGetMemoryLimit(&physical, &total, &avail, &source);
    EXPECT_EQ(source, 0);
    EXPECT_GT(installed, 0u);
    const double megabytes = 2.5;
    MdbSetDoubles(db_opt_max_memory, 0, &megabytes, 1);
    EXPECT_EQ(EnvGetMemoryLimit(&physical, &total, &avail, &source), 2500000u);
    EXPECT_EQ(source, 1);
    ScopedEnv set("VESK_MAXMEMORY", "4000");
    EXPECT_EQ(EnvGetMemoryLimit(&physical, &total, &avail, &source), 4000000000u);
    EXPECT_EQ(source, 2);
}

TEST_F(RuntimeModel, ShutdownReleasesTheModel) {
    const int one = 1;
    MdbSetInts(43, 5, &one, 1);
    ShutdownModel();
    EXPECT_EQ(MdbIsInitialized(), 0);
    EXPECT_EQ(MdbHasRecord(43, 5, 0), 0);
}

} // namespace

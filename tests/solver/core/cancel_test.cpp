// Cooperative cancel: the check is silent without a request and ends the run through the
// fatal-stop path after one, with one notice per request.
#include "core/cancel.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <string>

TEST(AnaCancel, CheckThrowsFailureTextOnlyAfterARequest) {
    AnaClearCancel();
    EXPECT_FALSE(AnaCancelRequested());
    EXPECT_NO_THROW(AnaCheckCancel());
    AnaRequestCancel();
    EXPECT_TRUE(AnaCancelRequested());
    EXPECT_THROW(AnaCheckCancel(), FailureText);
    EXPECT_THROW(AnaCheckCancel(), FailureText); // stays requested until cleared
    AnaClearCancel();
    EXPECT_NO_THROW(AnaCheckCancel());
}

TEST(AnaCancel, NoticeIsPrintedOncePerRequest) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    MsgSetMainWindow(nullptr, nullptr);
    MsgLogFile = log;
    AnaClearCancel();
    AnaRequestCancel();
    for (int i = 0; i < 3; i++) {
        try {
            AnaCheckCancel();
        } catch (const FailureText& failure) {
            EXPECT_STREQ(failure.what(), "Process error encounterred!\n");
        }
    }
    AnaClearCancel();
    MsgLogFile = nullptr;
    std::rewind(log);
    char text[256] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(text, n), "Execution aborted by the user.\n");
}

// Concurrent puts from the tasks of the thread pool: range growth and record allocation
// are serialised by the model-database lock, so no record is lost or mixed up.
#include "core/mdb.h"
#include "core/thr.h"
#include "mdb_test_support.h"

#include <gtest/gtest.h>

namespace {

constexpr int kItems = 20000;

unsigned PutItems(void*) {
    int item = 0;
    for (;;) {
        ThrNextItem(&item);
        if (item >= kItems)
            return 0;
        // Every put may grow the range of the same two tables (headroom growth).
        const int ints[] = {item, -item, item % 7};
        int count = 1 + item % 3;
        MdbAccessRecord(43, item, const_cast<int*>(ints), nullptr, &count, 0, MdbModePut);
        const double value = 0.5 * item;
        MdbSetDoubles(217, item, &value, 1);
    }
}

class MdbParallel : public MdbFixture {
protected:
    void TearDown() override {
        ThrOverrideThreadCount(0);
        ThrReset();
        MdbFixture::TearDown();
    }
};

TEST_F(MdbParallel, ConcurrentPutsKeepEveryRecord) {
    ThrReset();
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(8);
    ThrRunTask(PutItems, 0, 0, 2147483647, 0);
    for (int item = 0; item < kItems; ++item) {
        int length = 0;
        const int* record = MdbGetIntsLen(43, item, 0, &length);
        ASSERT_NE(record, nullptr) << item;
        ASSERT_EQ(length, 1 + item % 3) << item;
        EXPECT_EQ(record[0], item);
        const double* value = MdbGetDoubles(217, item, 0);
        ASSERT_NE(value, nullptr) << item;
        EXPECT_EQ(*value, 0.5 * item);
    }
    EXPECT_EQ(MdbGetRecordSize(43), 3);
}

} // namespace

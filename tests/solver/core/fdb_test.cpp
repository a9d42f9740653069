// Field database: reset properties, record packing in the item stream, places kept and
// moved, page boundaries, slot copies, spilling, concurrent puts and the failure reports.
#include "core/fdb.h"

#include "core/buf.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/runtime.h"
#include "core/thr.h"

#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a freshly reset field database and undoes the settings a test may change: page
// limit, thread settings and scratch folder variable. The variable and the limit are settled
// before FdbReset, the same order the spill test keeps when it changes them.
class FdbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VESK_TEMP");
        BufSetPageLimit(0);
        FdbReset();
    }
    void TearDown() override {
        FdbFreeAll();
        BufSetPageLimit(0);
        ThrReset();
        unsetenv("VESK_TEMP");
    }
};

// Puts `count` values v[k] = base + k at (db, index, slot); returns the put's result.
int PutRecord(int db, int index, int count, double base, int slot = 0) {
    std::vector<double> values(static_cast<size_t>(count));
    for (int k = 0; k < count; k++)
        values[static_cast<size_t>(k)] = base + k;
    // The length is passed by pointer, so the call gets a copy of its own.
    int n = count;
    return FdbAccessRecord(db, index, nullptr, values.data(), &n, slot, MdbModePut);
}

// True when (db, index, slot) holds exactly `count` values base + k.
bool RecordHolds(int db, int index, int count, double base, int slot = 0) {
    // The buffer is sized for the database's longest record, not for `count`, because the stored
    // record may be longer than expected. The length check afterwards then reports the mismatch.
    std::vector<double> values(static_cast<size_t>(FdbGetRecordSize(db)) + 1);
    int n = 0;
    // This mode answers 0 for a missing record, whereas MdbModeGet would stop the run.
    if (FdbAccessRecord(db, index, nullptr, values.data(), &n, slot, MdbModeGetIfPresent) != 1 ||
        n != count)
        return false;
    for (int k = 0; k < count; k++)
        if (values[static_cast<size_t>(k)] != base + k)
            return false;
    return true;
}

bool SamePlace(FdbRecordRef a, FdbRecordRef b) {
    return a.item == b.item && a.offset == b.offset;
}

} // namespace

TEST_F(FdbTest, ResetGivesTheEightDatabasesTheirProperties) {
    EXPECT_EQ(FdbIsInitialized(), 1);
    EXPECT_EQ(FdbHasRecord(1, 0, 0), 0);
    // The index space is the number of the mesh record whose range the table follows: 1 for
    // databases 4 and 5, 25 for database 2. The sign of a database number does not matter here, so
    // -2 gives the same table as 2.
    EXPECT_EQ(FdbGetIndexSpace(4), 1);
    EXPECT_EQ(FdbGetIndexSpace(5), 1);
    EXPECT_EQ(FdbGetIndexSpace(-2), 25);
    EXPECT_EQ(FdbUsesSlot(1, 2), 1);
    EXPECT_EQ(FdbUsesSlot(2, 1), 0);
    EXPECT_EQ(FdbIsVariableLength(4), 0);
    EXPECT_EQ(FdbIsVariableLength(6), 1);
    EXPECT_EQ(FdbGetValueType(3), 4);
    // The name is a single blank, which is why the failure reports below show two blanks after
    // "name is".
    EXPECT_STREQ(FdbGetName(7), " ");
    EXPECT_EQ(BufPoolCapacity(), 2);
}

TEST_F(FdbTest, RecordsArePackedEndToEndAcrossItems) {
    FdbCreateTable(2, 0, 10); // items of 80 bytes, 128,000 per page
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(PutRecord(2, i, 10, 100.0 * i), 1);
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, i, 0), {i, 0})) << i;
    // Four values fill only 32 of the 80 bytes of item 10, so the next record starts at offset 32
    // of the same item and ends at byte 112, which is in item 11.
    PutRecord(2, 10, 4, 1000.0);
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 10, 0), {10, 0}));
    PutRecord(2, 11, 10, 1100.0); // runs over from item 10 into item 11
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 11, 0), {10, 32}));
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(RecordHolds(2, i, 10, 100.0 * i)) << i;
    EXPECT_TRUE(RecordHolds(2, 10, 4, 1000.0));
    EXPECT_TRUE(RecordHolds(2, 11, 10, 1100.0));
    // The pointer accessor sees the same values in place.
    int length = 0;
    // The pointer can be indexed straight through to p[9] although the record spans two items,
    // because items lie side by side within a page.
    const double* p = FdbGetDoublesLen0(2, 11, &length);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(p[9], 1109.0);
    EXPECT_EQ(FdbGetDoubles(2, 12, 0), nullptr);
}

TEST_F(FdbTest, ShorterPutKeepsThePlaceLongerPutMovesToTheEnd) {
    FdbCreateTable(2, 0, 10);
    PutRecord(2, 0, 10, 1.0);
    PutRecord(2, 1, 10, 2.0);
    // Six values fit into the place of ten, so the record stays and only its length drops.
    PutRecord(2, 0, 6, 3.0);
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 0, 0), {0, 0}));
    EXPECT_EQ(FdbRecordLength(2, 0, 0), 6);
    EXPECT_TRUE(RecordHolds(2, 0, 6, 3.0));
    // Eight values would fit the original ten, but the length that counts is now 6, so the record
    // moves to the end of the stream. Records 0 and 1 took items 0 and 1, hence item 2.
    PutRecord(2, 0, 8, 4.0);
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 0, 0), {2, 0})); // after record 1
    EXPECT_TRUE(RecordHolds(2, 0, 8, 4.0));
    EXPECT_TRUE(RecordHolds(2, 1, 10, 2.0));
}

TEST_F(FdbTest, RecordThatWouldCrossAPageStartsAtTheNextItem) {
    FdbCreateTable(2, 0, 10); // exactly 128,000 items of 80 bytes per page
    for (int i = 0; i < 127999; i++)
        PutRecord(2, i, 10, i);
    PutRecord(2, 127999, 4, -1.0);  // item 127,999 offset 0
    // Record 127,999 took 32 of the last item's 80 bytes, leaving 48, and ten values need 80. The
    // 48 bytes stay unused so that a record lies within one page and can be read through a
    // pointer.
    PutRecord(2, 128000, 10, -2.0); // would end 32 bytes beyond the page
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 127999, 0), {127999, 0}));
    EXPECT_TRUE(SamePlace(FdbGetRecordRef(2, 128000, 0), {128000, 0}));
    EXPECT_TRUE(RecordHolds(2, 128000, 10, -2.0));
    EXPECT_TRUE(RecordHolds(2, 127999, 4, -1.0));
    EXPECT_TRUE(RecordHolds(2, 0, 10, 0.0));
}

TEST_F(FdbTest, OverlongRecordsStopTheRunWithTheReport) {
    FdbCreateTable(2, 0, 10);
    FdbCreateTable(4, 0, 3); // fixed length
    // Each count is one above the table's limit, 11 against 10 and 4 against 3. The second case
    // uses a negative number: it reaches the table made as 4, but the report prints the sign as
    // given.
    struct Case {
        int db;
        int count;
        const char* text;
    } cases[] = {
        {2, 11,
         "Variable data nlength record exceeding max record nlength specified, dat= 2\n"
         "Error! Missing or undefined MDB database number  2\nThe database name is  \n"
         "The error is at index  5\n"},
        {-4, 4,
         "Variable data nlength record exceeding max record nlength specified, dat= -4\n"
         "Error! Missing or undefined MDB database number  -4\nThe database name is  \n"
         "The error is at index  5\n"},
    };
    for (const Case& c : cases) {
        MessageCapture log;
        EXPECT_THROW(PutRecord(c.db, 5, c.count, 0.0), FailureText);
        EXPECT_EQ(log.Text(), c.text);
        // The length is refused before the record is registered, so the failed put leaves no
        // entry.
        EXPECT_EQ(FdbHasRecord(c.db, 5, 0), 0);
    }
}

TEST_F(FdbTest, MissingRecordsAndUncreatedTables) {
    FdbCreateTable(3, 0, 4);
    PutRecord(3, 2, 4, 0.0);
    double values[4];
    // The 99 shows that a miss actively sets the length to 0.
    int n = 99;
    EXPECT_EQ(FdbAccessRecord(3, 7, nullptr, values, &n, 0, MdbModeGetIfPresent), 0);
    EXPECT_EQ(n, 0);
    {
        MessageCapture log;
        EXPECT_THROW(FdbAccessRecord(-3, 7, nullptr, values, &n, 0, MdbModeGet), FailureText);
        EXPECT_EQ(log.Text(), "Error! Missing or undefined MDB database number  -3\nThe "
                              "database name is  \nThe error is at index  7\n");
    }
    EXPECT_THROW(PutRecord(6, 0, 2, 0.0), FailureText);  // table never created
    EXPECT_THROW(PutRecord(3, -1, 2, 0.0), FailureText); // negative index
    FdbDeleteRecord(3, 2, 0);
    EXPECT_EQ(FdbHasRecord(3, 2, 0), 0);
    // An empty table has -1 as its last index, so loops from 0 up to the last index do nothing.
    EXPECT_EQ(FdbLastIndex(3, nullptr, 0), -1);
}

TEST_F(FdbTest, RangeGrowsWithHeadroomBeforeTheMeshIsRead) {
    InpMeshRead = 0;
    FdbCreateTable(6, 0, 2);
    int top = 0;
    PutRecord(6, 0, 1, 0.0);
    EXPECT_EQ(FdbAccessCount(6, &top, 0, MdbModeGet), 100);
    // Index 0 gave a range of 100 and index 2000 gives 2200, which fits headroom of a tenth of the
    // index but at least 100. MdbGrowExact below takes 2500 as it is, with no headroom.
    PutRecord(6, 2000, 1, 0.0);
    EXPECT_EQ(FdbAccessCount(6, &top, 0, MdbModeGet), 2200);
    FdbReserveRecord(6, 2500, 0, MdbGrowExact, 0, MdbModePut);
    EXPECT_EQ(FdbAccessCount(6, &top, 0, MdbModeGet), 2500);
}

TEST_F(FdbTest, CopySlotAllCopiesTheHistoryIntoAFreshTable) {
    FdbCreateTable(1, 2, 9);
    // Slot 2 starts with longer records and with an index beyond any in slot 0, so leftovers would
    // show in a length or in the last index.
    PutRecord(1, 0, 9, 0.0, 2);
    PutRecord(1, 60, 9, 0.0, 2); // what slot 2 held before goes
    FdbCreateTable(1, 0, 6);
    // Gaps at every seventh index and lengths from 1 to 6 make the copy reproduce missing records
    // and differing lengths. Index 49 is present, as 49 % 7 = 0.
    for (int i = 0; i < 50; i++)
        if (i % 7 != 3)
            PutRecord(1, i, 1 + i % 6, 10.0 * i);
    FdbCopySlotAll(0, 2);
    EXPECT_EQ(FdbLastIndex(1, nullptr, 2), 49);
    EXPECT_EQ(FdbHasRecord(1, 60, 2), 0);
    for (int i = 0; i < 50; i++) {
        if (i % 7 == 3) {
            EXPECT_EQ(FdbHasRecord(1, i, 2), 0) << i;
        } else {
            EXPECT_TRUE(RecordHolds(1, i, 1 + i % 6, 10.0 * i, 2)) << i;
        }
    }
    // The copy lives in its own handle: changing slot 0 leaves it.
    PutRecord(1, 0, 6, -5.0);
    EXPECT_TRUE(RecordHolds(1, 0, 1, 0.0, 2));
}

TEST_F(FdbTest, TablesLargerThanMemorySpillAndTheScratchFileGoesAtTheEnd) {
    std::string folder = (fs::temp_directory_path() / "fdbXXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    setenv("VESK_TEMP", folder.c_str(), 1);
    // The fixture has already reset the database, so it is freed and reset again for the folder
    // and the limit of two pages to apply.
    BufSetPageLimit(2);
    FdbFreeAll();
    FdbReset();
    // 3 pages of stiffness records (80,000 bytes each, 128 per page) and 1 of history.
    FdbCreateTable(2, 0, 10000);
    FdbCreateTable(1, 0, 10000);
    // 384 records at 128 per page make three pages and the history adds a fourth, twice what the
    // limit allows. The negated bases keep the two tables' values apart.
    for (int i = 0; i < 384; i++) {
        PutRecord(2, i, 10000, i);
        if (i < 128)
            PutRecord(1, i, 10000, -i);
    }
    EXPECT_GT(BufPagesWritten(), 0);
    // Reading backwards ends at the earliest records, whose pages had to make room during the puts
    // and must now be read back.
    for (int i = 383; i >= 0; i--) {
        ASSERT_TRUE(RecordHolds(2, i, 10000, i)) << i;
        if (i < 128) {
            ASSERT_TRUE(RecordHolds(1, i, 10000, -i)) << i;
        }
    }
    FdbFreeAll();
    EXPECT_EQ(FdbIsInitialized(), 0);
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

namespace {
constexpr int kTaskRecords = 3000;
// Takes item numbers until they pass kTaskRecords and puts one record per item, then reads it back
// at once while other threads go on putting. A mismatch becomes a fatal stop, which is caught here
// so that no exception leaves the task function.
unsigned PutAndCheckTask(void*) {
    try {
        for (;;) {
            int item;
            ThrNextItem(&item);
            if (item >= kTaskRecords)
                break;
            int count = 1 + item % 12;
            PutRecord(2, item, count, item * 100.0);
            if (!RecordHolds(2, item, count, item * 100.0))
                FatalStop(0);
        }
    } catch (const FailureText&) {
        ThrRunningCount--;
    }
    return 0;
}
} // namespace

TEST_F(FdbTest, ParallelTasksPutAndGetRecordsSafely) {
    FdbCreateTable(2, 0, 12);
    ThrReset();
    // Without a stagger the eight threads start together, which makes their puts overlap.
    ThrSetStartStagger(0);
    ThrOverrideThreadCount(8);
    // The upper bound is practically endless, so the task itself decides when to stop.
    ThrRunTask(PutAndCheckTask, 0, 0, 2147483647, 0);
    // The second pass catches records that were right when their own thread checked them but were
    // overwritten by a later put.
    for (int i = 0; i < kTaskRecords; i++)
        ASSERT_TRUE(RecordHolds(2, i, 1 + i % 12, i * 100.0)) << i;
}

TEST(FdbGrowth, OnceTheMeshIsReadTheRangeCoversTheWholeMesh) {
    InpMeshRead = 0;
    MdbReset(); // sets the field database up as well
    int element[3] = {1, 1, 2};
    int count = 3;
    MdbAccessRecord(25, 500, element, nullptr, &count, 0, MdbModePut);
    double xyz[3] = {0, 0, 0};
    count = 3;
    MdbAccessRecord(1, 40, nullptr, xyz, &count, 0, MdbModePut);
    // The flag switches the growth rule, so it has to be set after the mesh records are in and
    // before the first field put.
    InpMeshRead = 1;
    int elementsTop = -1, nodesTop = -1, top = -1;
    MdbAccessCount(25, &elementsTop, 0, MdbModeGet);
    MdbAccessCount(1, &nodesTop, 0, MdbModeGet);
    ASSERT_GE(elementsTop, 500);
    FdbCreateTable(2, 0, 4);
    FdbCreateTable(4, 0, 4);
    // Index 3 alone would need little room, yet the first put takes the whole range of mesh record
    // 25 for database 2 and of mesh record 1 for database 4.
    PutRecord(2, 3, 4, 0.0);
    PutRecord(4, 3, 4, 0.0);
    EXPECT_EQ(FdbAccessCount(2, &top, 0, MdbModeGet), elementsTop);
    EXPECT_EQ(FdbAccessCount(4, &top, 0, MdbModeGet), nodesTop);
    // An index beyond the mesh falls back to headroom.
    PutRecord(2, elementsTop + 1, 4, 0.0);
    EXPECT_EQ(FdbAccessCount(2, &top, 0, MdbModeGet), elementsTop + 1 + 100);
    InpMeshRead = 0;
    MdbFreeAll();
    EXPECT_EQ(FdbIsInitialized(), 0);
}

TEST(FdbScratchFile, AFatalStopAfterASpillStillLeavesNoScratchFile) {
    // The run's end after a fatal stop (the analysis entry's ShutdownModel) removes it.
    std::string folder = (fs::temp_directory_path() / "fdbXXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    setenv("VESK_TEMP", folder.c_str(), 1);
    BufSetPageLimit(2);
    MdbReset();
    // Each record takes 800,000 bytes, so 40 of them need 32,000,000, more than the two pages
    // allowed in memory.
    FdbCreateTable(3, 0, 100000);
    try {
        for (int i = 0; i < 40; i++)
            PutRecord(3, i, 100000, i); // 3 pages: spills
        double values[4];
        int n = 0;
        MessageCapture log;
        FdbAccessRecord(3, 99, nullptr, values, &n, 0, MdbModeGet);
        ADD_FAILURE() << "the get of a missing record did not stop";
    } catch (const FailureText&) {
    }
    // The fatal stop alone does not clean up: the scratch file is still there until ShutdownModel
    // runs.
    EXPECT_FALSE(fs::is_empty(folder));
    ShutdownModel();
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
    // This test has no fixture, so it puts the page limit and the variable back itself.
    BufSetPageLimit(0);
    unsetenv("VESK_TEMP");
}

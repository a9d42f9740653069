// Buffer memory system: pool sizes, item addressing, the victim rule, spilling to the
// scratch file and back, and where the scratch file is made.
#include "core/buf.h"

#include "core/runpaths.h"
#include "core/runtime.h"

#include "mdb_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh empty folder under the system's temporary folder, removed at the end.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "bufXXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

  private:
    std::string path_;
};

class BufTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VESK_TEMP");
        BufSetPageLimit(0);
        BufInit(0);
    }
    void TearDown() override {
        BufShutdown();
        BufSetPageLimit(0);
        unsetenv("VESK_TEMP");
    }
};

// The 8-byte word k of item `item` of handle `tag` (item sizes here are multiples of 8).
uint64_t Pattern(int tag, long long item, int k) {
    return (static_cast<uint64_t>(tag) << 56) ^ (static_cast<uint64_t>(item) << 28) ^
           static_cast<uint64_t>(k);
}

void FillItem(BufHandle* h, int tag, long long item) {
    char* p = h->ItemForWrite(item);
    for (int k = 0; k < h->itemSize / 8; k++) {
        uint64_t word = Pattern(tag, item, k);
        std::memcpy(p + 8 * k, &word, 8);
    }
}

bool ItemIntact(BufHandle* h, int tag, long long item) {
    const char* p = h->ItemForRead(item);
    for (int k = 0; k < h->itemSize / 8; k++) {
        uint64_t word;
        std::memcpy(&word, p + 8 * k, 8);
        if (word != Pattern(tag, item, k))
            return false;
    }
    return true;
}

} // namespace

TEST_F(BufTest, PoolSizeFollowsTheRequestUpToTheLimit) {
    struct Case {
        long long bytes;
        int pages;
    } cases[] = {{0, 2}, {15000000, 1}, {30720000, 3}, {2000000000, 96}};
    for (const Case& c : cases) {
        BufInit(c.bytes);
        EXPECT_EQ(BufPoolCapacity(), c.pages) << c.bytes;
        EXPECT_EQ(BufPagesInUse(), c.pages) << c.bytes;
    }
}

TEST_F(BufTest, ItemsArePlacedByPageAndOffset) {
    BufHandle* h = BufCreate(3000000, 1);
    EXPECT_EQ(h->itemsPerPage, 3);
    char* item3 = h->ItemForRead(3);
    char* item4 = h->ItemForRead(4);
    EXPECT_EQ(h->currentPage, 1);
    EXPECT_EQ(item4 - item3, 3000000);
    EXPECT_EQ(item3, h->current);

    BufHandle* bytes = BufCreate(0, 1);
    EXPECT_EQ(bytes->itemSize, 1);
    EXPECT_EQ(bytes->itemsPerPage, 10240000);
}

TEST_F(BufTest, CreateFailuresStopTheRun) {
    {
        MessageCapture log;
        EXPECT_THROW(BufCreate(kBufPageBytes + 1, 1), FailureText);
        EXPECT_EQ(log.Text(), "Internal memory buffer record size too short, need at least  "
                              "10240001\nbuffer memory system error number= 0\nFatal Internal "
                              "Memory Error!\n");
    }
    BufResetPages();
    for (int i = 0; i < kBufHandles; i++)
        BufCreate(8, 1);
    MessageCapture log;
    EXPECT_THROW(BufCreate(8, 1), FailureText);
    EXPECT_EQ(log.Text(), "buffer memory system error number= 2\nUnassigned buffer variable!\n");
}

TEST_F(BufTest, ThreeTimesThePageLimitRoundTripsAndLeavesNoScratchFile) {
    TempFolder folder;
    setenv("VESK_TEMP", folder.Path().c_str(), 1);
    BufSetPageLimit(4);
    BufInit(0);
    // Two handles, written interleaved: 8 pages of one and 4 of the other (3 x 4 pages).
    BufHandle* a = BufCreate(1024000, 1); // 10 items per page
    BufHandle* b = BufCreate(2048000, 1); // 5 items per page
    for (int i = 0; i < 80; i++) {
        FillItem(a, 1, i);
        if (i < 20)
            FillItem(b, 2, i);
    }
    EXPECT_EQ(BufPagesInUse(), 4);
    EXPECT_GT(BufPagesWritten(), 0);
    ASSERT_EQ(folder.Names(), std::vector<std::string>{"VESK0000.TMP"});
    struct stat info {};
    ASSERT_EQ(stat((folder.Path() + "/VESK0000.TMP").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Read back in an order that keeps evicting: backwards, then forwards.
    for (int i = 79; i >= 0; i--) {
        ASSERT_TRUE(ItemIntact(a, 1, i)) << "a " << i;
        if (i < 20) {
            ASSERT_TRUE(ItemIntact(b, 2, i)) << "b " << i;
        }
    }
    for (int i = 0; i < 80; i += 3)
        ASSERT_TRUE(ItemIntact(a, 1, i)) << "a " << i;
    EXPECT_LE(BufPagesInUse(), 4);
    BufShutdown();
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(BufTest, OwnOlderPageWithACopyIsEvictedWithoutWriting) {
    TempFolder folder;
    setenv("VESK_TEMP", folder.Path().c_str(), 1);
    BufSetPageLimit(4);
    BufInit(0);
    BufHandle* h = BufCreate(kBufPageBytes, 1); // one item per page
    for (int page = 0; page < 8; page++)
        FillItem(h, 3, page);
    // Pages 0..3 were spilled. Reading them back evicts the spilled-to-be 4, 5, 6 (the
    // pages loaded longest ago) and then page 0 (own, older, has a copy): resident are
    // 3, 2, 1 and 7, most recent first; 3, 2 and 1 are clean and have copies.
    for (int page = 0; page < 4; page++)
        ASSERT_TRUE(ItemIntact(h, 3, page));
    long long written = BufPagesWritten();
    long long read = BufPagesRead();
    ASSERT_TRUE(ItemIntact(h, 3, 4)); // takes page 1: least recent beyond two, has a copy
    EXPECT_EQ(BufPagesWritten(), written);
    EXPECT_EQ(BufPagesRead(), read + 1);
    ASSERT_TRUE(ItemIntact(h, 3, 2)); // still resident: no read
    EXPECT_EQ(BufPagesRead(), read + 1);
    ASSERT_TRUE(ItemIntact(h, 3, 1)); // was evicted: read again, still nothing written
    EXPECT_EQ(BufPagesRead(), read + 2);
    EXPECT_EQ(BufPagesWritten(), written);
}

TEST_F(BufTest, ScratchFileInTempFolderGetsTheNextFreeName) {
    TempFolder folder;
    std::ofstream(folder.Path() + "/VESK0000.TMP") << "someone else's";
    setenv("VESK_TEMP", folder.Path().c_str(), 1); // no trailing separator
    BufSetPageLimit(1);
    BufInit(0);
    BufHandle* h = BufCreate(kBufPageBytes, 1);
    FillItem(h, 4, 0);
    FillItem(h, 4, 1); // spills page 0
    EXPECT_EQ(BufScratchPath(), folder.Path() + "/VESK0001.TMP");
    ASSERT_TRUE(ItemIntact(h, 4, 0));
    BufShutdown();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"VESK0000.TMP"});
    std::ifstream kept(folder.Path() + "/VESK0000.TMP");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
}

TEST_F(BufTest, ScratchFileBesideTheModelReplacesAStaleOneSafely) {
    TempFolder folder;
    std::string saved = JobBasePath;
    JobBasePath = folder.Path() + "/job";
    // A stale scratch file that is a link to another file must not be written through.
    std::string victim = folder.Path() + "/other.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, folder.Path() + "/job.t1");
    BufSetPageLimit(1);
    BufInit(0);
    BufHandle* h = BufCreate(kBufPageBytes, 1);
    FillItem(h, 5, 0);
    FillItem(h, 5, 1);
    EXPECT_EQ(BufScratchPath(), folder.Path() + "/job.t1");
    EXPECT_FALSE(fs::is_symlink(folder.Path() + "/job.t1"));
    EXPECT_EQ(fs::file_size(victim), 4u);
    ASSERT_TRUE(ItemIntact(h, 5, 0));
    BufShutdown();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"other.txt"});
    JobBasePath = saved;
}

TEST_F(BufTest, ReleaseFreesPagesAndDiscardDropsHigherPages) {
    TempFolder folder;
    setenv("VESK_TEMP", folder.Path().c_str(), 1);
    BufSetPageLimit(3);
    BufInit(0);
    BufHandle* h = BufCreate(kBufPageBytes, 1);
    for (int page = 0; page < 6; page++)
        FillItem(h, 6, page);
    h->DiscardAbove(2);
    for (int page = 0; page < 3; page++)
        ASSERT_TRUE(ItemIntact(h, 6, page));
    // The slots of discarded pages are reused before new ones.
    BufHandle* other = BufCreate(kBufPageBytes, 1);
    for (int page = 0; page < 3; page++)
        FillItem(other, 7, page);
    for (int page = 0; page < 3; page++) {
        ASSERT_TRUE(ItemIntact(h, 6, page));
        ASSERT_TRUE(ItemIntact(other, 7, page));
    }
    h->Release();
    EXPECT_EQ(h->itemSize, 0);
    BufHandle* again = BufCreate(16, 1); // takes the freed handle
    EXPECT_EQ(again, h);
    EXPECT_EQ(again->currentPage, -1);
}

TEST_F(BufTest, ContiguousHandleAndBorrowedPages) {
    BufInit(4 * static_cast<long long>(kBufPageBytes));
    BufHandle* h = nullptr;
    BufCreateContiguous(&h, 2 * static_cast<long long>(kBufPageBytes));
    ASSERT_NE(h, nullptr);
    char* start = h->ItemForWrite(0);
    EXPECT_EQ(h->ItemForRead(kBufPageBytes + 5), start + kBufPageBytes + 5);
    EXPECT_EQ(h->spillable, 0);

    TempFolder folder;
    setenv("VESK_TEMP", folder.Path().c_str(), 1);
    BufHandle* s = BufCreate(kBufPageBytes, 1);
    FillItem(s, 8, 0); // lands in descriptor 2, 3 stays free
    FillItem(s, 8, 1);
    char* area = BufBorrowPages(kBufPageBytes);
    std::memset(area, 0xAB, 100);
    BufReturnPages();
    ASSERT_TRUE(ItemIntact(s, 8, 0));
    ASSERT_TRUE(ItemIntact(s, 8, 1));
}

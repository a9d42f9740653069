// The video writer checked by an independent walk over the RIFF chunks it writes, its size
// limit, its refusals, its read-back and the compression choice dialog.
#include "avi/avi.h"
#include "resources/table.h"
#include "ui/dialog.h"
#include "ui/driver.h"
#include "ui/loop.h"
#include "ui/messages.h"
#include "win/timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

extern "C" const ResTable AviTestTemplates;

namespace {

namespace fs = std::filesystem;

struct AviFiles : ::testing::Test {
    fs::path dir;
    AviFiles() {
        dir = fs::temp_directory_path() /
              ("avi_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~AviFiles() override { fs::remove_all(dir); }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) {
    return uint16_t(d[at] | d[at + 1] << 8);
}
std::string fourcc(const std::vector<uint8_t>& d, size_t at) {
    return std::string(reinterpret_cast<const char*>(d.data() + at), 4);
}

// What a walk over the file's chunks finds, written from the RIFF layout alone.
struct Walk {
    bool wellFormed = true;
    std::map<std::string, size_t> chunkData; // first data offset of each chunk id
    std::vector<std::string> lists;          // list types in file order
    size_t moviType = 0;
    int frameChunks = 0;
};

void walkChunks(const std::vector<uint8_t>& d, size_t begin, size_t end, Walk& w) {
    size_t at = begin;
    while (at + 8 <= end) {
        const std::string id = fourcc(d, at);
        const uint32_t size = le32(d, at + 4);
        if (at + 8 + size > end) {
            w.wellFormed = false;
            return;
        }
        if (id == "LIST") {
            const std::string type = fourcc(d, at + 8);
            w.lists.push_back(type);
            if (type == "movi")
                w.moviType = at + 8;
            walkChunks(d, at + 12, at + 8 + size, w);
        } else {
            w.chunkData.emplace(id, at + 8);
            if (id == "00db")
                ++w.frameChunks;
        }
        at += 8 + size + (size & 1);
    }
    if (at != end)
        w.wellFormed = false;
}

Walk walkFile(const std::vector<uint8_t>& d) {
    Walk w;
    if (d.size() < 12 || fourcc(d, 0) != "RIFF" || fourcc(d, 8) != "AVI " ||
        le32(d, 4) + 8 != d.size()) {
        w.wellFormed = false;
        return w;
    }
    walkChunks(d, 12, d.size(), w);
    return w;
}

// A frame whose bytes tell its number apart.
std::vector<uint8_t> frame(const avi::BitmapInfo& info, int n) {
    std::vector<uint8_t> bytes(info.sizeImage);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(n * 31 + i % 251);
    return bytes;
}

TEST_F(AviFiles, TenFramesMakeAWellFormedUncompressedVideoStream) {
    const avi::BitmapInfo info = avi::BitmapInfo::Rgb(800, 600, 24);
    ASSERT_EQ(info.sizeImage, 800u * 3 * 600);
    avi::Writer writer;
    ASSERT_EQ(writer.Open(file("movie.avi"), 12, info), 0) << writer.Message();
    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(writer.WriteFrame(frame(info, n)), 0) << writer.Message();
    ASSERT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.Message(), "Ok");
    EXPECT_FALSE(fs::exists(file("movie.avi.part")));

    const std::vector<uint8_t> d = slurp(file("movie.avi"));
    const Walk w = walkFile(d);
    ASSERT_TRUE(w.wellFormed);
    EXPECT_EQ(w.lists, (std::vector<std::string>{"hdrl", "strl", "movi"}));
    EXPECT_EQ(w.frameChunks, 10);
    const size_t avih = w.chunkData.at("avih");
    EXPECT_EQ(le32(d, avih + 0), 1000000u / 12); // microseconds per frame
    EXPECT_EQ(le32(d, avih + 12) & 0x10, 0x10u); // has an index
    EXPECT_EQ(le32(d, avih + 16), 10u);          // total frames
    EXPECT_EQ(le32(d, avih + 24), 1u);           // one stream
    EXPECT_EQ(le32(d, avih + 32), 800u);
    EXPECT_EQ(le32(d, avih + 36), 600u);
    const size_t strh = w.chunkData.at("strh");
    EXPECT_EQ(fourcc(d, strh), "vids");
    EXPECT_EQ(le32(d, strh + 20), 1u);  // scale
    EXPECT_EQ(le32(d, strh + 24), 12u); // rate
    EXPECT_EQ(le32(d, strh + 32), 10u); // length
    EXPECT_EQ(le16(d, strh + 52), 800u);
    EXPECT_EQ(le16(d, strh + 54), 600u);
    const size_t strf = w.chunkData.at("strf");
    EXPECT_EQ(le32(d, strf), 40u);
    EXPECT_EQ(int32_t(le32(d, strf + 8)), 600); // positive height: bottom-up rows
    EXPECT_EQ(le16(d, strf + 14), 24u);
    EXPECT_EQ(le32(d, strf + 16), 0u); // BI_RGB
    // Every index entry is a key frame pointing at a frame chunk of the image size.
    const size_t idx = w.chunkData.at("idx1");
    ASSERT_EQ(le32(d, idx - 4), 160u);
    for (int n = 0; n < 10; ++n) {
        const size_t e = idx + 16 * size_t(n);
        EXPECT_EQ(fourcc(d, e), "00db");
        EXPECT_EQ(le32(d, e + 4) & 0x10, 0x10u);
        const size_t chunk = w.moviType + le32(d, e + 8);
        EXPECT_EQ(fourcc(d, chunk), "00db");
        EXPECT_EQ(le32(d, chunk + 4), info.sizeImage);
        EXPECT_EQ(le32(d, e + 12), info.sizeImage);
        EXPECT_EQ(d[chunk + 8], frame(info, n)[0]);
    }
}

TEST_F(AviFiles, ReadGivesBackTheFramesInOrder) {
    // 5 x 3 at 24 bits: rows of 15 bytes padded to 16; the image size 48 is even.
    const avi::BitmapInfo info = avi::BitmapInfo::Rgb(5, 3, 24);
    EXPECT_EQ(info.sizeImage, 48u);
    avi::Writer writer;
    ASSERT_EQ(writer.Open(file("small.avi"), 8, info), 0);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(writer.WriteFrame(frame(info, n)), 0);
    ASSERT_EQ(writer.Close(), 0);
    std::string error;
    auto movie = avi::Read(file("small.avi"), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->streamType, "vids");
    EXPECT_EQ(movie->rate, 8u);
    EXPECT_EQ(movie->scale, 1u);
    EXPECT_EQ(movie->format.width, 5);
    EXPECT_EQ(movie->format.bitCount, 24);
    ASSERT_EQ(movie->frames.size(), 3u);
    EXPECT_EQ(movie->keyFrames, 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(movie->frames[size_t(n)], frame(info, n));
}

TEST_F(AviFiles, OddImageSizesArePaddedToWholeWords) {
    // A 32-bit description whose image size the caller gave odd (a frame with a spare byte).
    avi::BitmapInfo info = avi::BitmapInfo::Rgb(2, 2, 32);
    info.sizeImage = 17;
    avi::Writer writer;
    ASSERT_EQ(writer.Open(file("odd.avi"), 1, info), 0);
    ASSERT_EQ(writer.WriteFrame(frame(info, 1)), 0);
    ASSERT_EQ(writer.WriteFrame(frame(info, 2)), 0);
    ASSERT_EQ(writer.Close(), 0);
    const Walk w = walkFile(slurp(file("odd.avi")));
    EXPECT_TRUE(w.wellFormed);
    EXPECT_EQ(w.frameChunks, 2);
    auto movie = avi::Read(file("odd.avi"));
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->frames.size(), 2u);
    EXPECT_EQ(movie->frames[1], frame(info, 2));
}

TEST_F(AviFiles, TheSizeLimitRefusesAFrameAndKeepsTheFileWhole) {
    const avi::BitmapInfo info = avi::BitmapInfo::Rgb(16, 16, 24); // 768 bytes a frame
    avi::Writer writer;
    // Header 224, each frame 8 + 768 and 16 of index, the index chunk 8: three frames take
    // 224 + 3 * 792 + 8 = 2608 bytes; a fourth would need 3400.
    writer.SetSizeLimit(3000);
    ASSERT_EQ(writer.Open(file("full.avi"), 10, info), 0);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(writer.WriteFrame(frame(info, n)), 0);
    EXPECT_EQ(writer.WriteFrame(frame(info, 3)), avi::kErrorSizeLimit);
    EXPECT_NE(writer.Message().find("size limit"), std::string::npos);
    EXPECT_EQ(writer.FrameCount(), 3);
    ASSERT_EQ(writer.Close(), 0);
    const std::vector<uint8_t> d = slurp(file("full.avi"));
    EXPECT_EQ(d.size(), 2608u);
    EXPECT_TRUE(walkFile(d).wellFormed);
    auto movie = avi::Read(file("full.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 3u);
    EXPECT_EQ(avi::kDefaultSizeLimit, 1073741824u);
    EXPECT_EQ(avi::Writer().SizeLimit(), avi::kDefaultSizeLimit);
}

TEST_F(AviFiles, RefusalsLeaveNoFile) {
    struct Case {
        const char* what;
        avi::BitmapInfo info;
        int expected;
    };
    avi::BitmapInfo compressed = avi::BitmapInfo::Rgb(4, 4);
    compressed.compression = 3;
    avi::BitmapInfo tooSmall = avi::BitmapInfo::Rgb(4, 4);
    tooSmall.sizeImage = 10;
    const Case cases[] = {
        {"16 bits", avi::BitmapInfo::Rgb(4, 4, 16), avi::kErrorBadFormat},
        {"no width", avi::BitmapInfo::Rgb(0, 4), avi::kErrorBadFormat},
        {"negative height", avi::BitmapInfo::Rgb(4, -4), avi::kErrorBadFormat},
        {"compressed", compressed, avi::kErrorBadFormat},
        {"image size below the rows", tooSmall, avi::kErrorBadFormat},
    };
    for (const Case& c : cases) {
        avi::Writer writer;
        EXPECT_EQ(writer.Open(file("bad.avi"), 10, c.info), c.expected) << c.what;
        EXPECT_FALSE(writer.IsOpen()) << c.what;
        EXPECT_NE(writer.Message(), "Ok") << c.what;
    }
    avi::Writer writer;
    EXPECT_EQ(writer.Open(file("no/such/folder/x.avi"), 10, avi::BitmapInfo::Rgb(4, 4)),
              avi::kErrorFileOpen);
    EXPECT_EQ(writer.WriteFrame(std::vector<uint8_t>(48)), avi::kErrorNotOpen);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(AviFiles, AWrongFrameSizeIsRefusedAndTheFileGoesOn) {
    const avi::BitmapInfo info = avi::BitmapInfo::Rgb(4, 4);
    avi::Writer writer;
    ASSERT_EQ(writer.Open(file("m.avi"), 10, info), 0);
    EXPECT_EQ(writer.WriteFrame(std::vector<uint8_t>(info.sizeImage - 1)), avi::kErrorFrameSize);
    EXPECT_EQ(writer.WriteFrame(frame(info, 0)), 0);
    // Until closed, the file is not under its name.
    EXPECT_FALSE(fs::exists(file("m.avi")));
    ASSERT_EQ(writer.Close(), 0);
    auto movie = avi::Read(file("m.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 1u);
}

TEST_F(AviFiles, ADestroyedWriterClosesItsFile) {
    {
        avi::Writer writer;
        ASSERT_EQ(writer.Open(file("d.avi"), 5, avi::BitmapInfo::Rgb(4, 4)), 0);
        ASSERT_EQ(writer.WriteFrame(frame(avi::BitmapInfo::Rgb(4, 4), 0)), 0);
    }
    auto movie = avi::Read(file("d.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 1u);
}

TEST_F(AviFiles, ReadRefusesForeignAndTruncatedFiles) {
    avi::Writer writer;
    ASSERT_EQ(writer.Open(file("t.avi"), 5, avi::BitmapInfo::Rgb(8, 8)), 0);
    ASSERT_EQ(writer.WriteFrame(frame(avi::BitmapInfo::Rgb(8, 8), 0)), 0);
    ASSERT_EQ(writer.Close(), 0);
    std::vector<uint8_t> d = slurp(file("t.avi"));
    {
        std::ofstream out(file("cut.avi"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(d.data()), long(d.size() / 2));
    }
    {
        std::ofstream out(file("text.avi"), std::ios::binary);
        out << "RIFF this is no video";
    }
    std::string error;
    EXPECT_FALSE(avi::Read(file("cut.avi"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(avi::Read(file("text.avi"), &error));
    EXPECT_FALSE(avi::Read(file("missing.avi"), &error));
}

struct SaveOptionsDialog : ::testing::Test {
    res::Table table{&AviTestTemplates};
    res::Scope scope{&table};
    SaveOptionsDialog() {
        win::UseVirtualClock(0);
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        ui::TheDriver().SetStrict(true);
    }
    ~SaveOptionsDialog() override {
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        win::UseSystemClock();
    }
};

TEST_F(SaveOptionsDialog, OkGivesZeroAndCancelOne) {
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate,
                                [](ui::Dialog& d) { d.EndDialog(ui::IDOK); });
    EXPECT_EQ(avi::SaveOptions(), 0);
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate,
                                [](ui::Dialog& d) { d.EndDialog(ui::IDCANCEL); });
    EXPECT_EQ(avi::SaveOptions(), 1);
    EXPECT_EQ(ui::TheDriver().CurrentStatus(), ui::Driver::Status::Ok);
}

} // namespace

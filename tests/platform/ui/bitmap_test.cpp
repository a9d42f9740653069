// Bitmaps and BMP files: layout of what is written, round trips, and refusal of bad files.
#include "ui/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace {
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

ui::Bitmap pattern(int w, int h, int bits) {
    ui::Bitmap b(w, h, bits);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            b.SetPixel(x, y, (uint32_t(x * 37 % 256) << 16) | (uint32_t(y * 11 % 256) << 8) |
                                 uint32_t((x + y) % 256));
    return b;
}
} // namespace

TEST(Bitmap, FileLayoutOfA24BitCapture) {
    // A view of 800 x 600 pixels: rows of 2400 bytes, pixels at byte 54.
    std::vector<uint8_t> bmp = ui::Bitmap(800, 600, 24).ToBmp();
    ASSERT_EQ(bmp.size(), 1440054u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), 1440054u);  // file size
    EXPECT_EQ(le32(bmp, 6), 0u);        // reserved
    EXPECT_EQ(le32(bmp, 10), 54u);      // pixel offset: no colour table
    EXPECT_EQ(le32(bmp, 14), 40u);      // info header size
    EXPECT_EQ(le32(bmp, 18), 800u);
    EXPECT_EQ(le32(bmp, 22), 600u);     // positive height: rows bottom-up
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(le32(bmp, 30), 0u);       // BI_RGB
    EXPECT_EQ(le32(bmp, 34), 1440000u); // image size
}

TEST(Bitmap, RowsArePaddedToFourBytesAndStoredBottomUp) {
    ui::Bitmap b(3, 2, 24); // 9 bytes of pixels per row, padded to 12
    EXPECT_EQ(b.Stride(), 12);
    b.SetPixel(0, 0, 0x112233); // top-left
    b.SetPixel(2, 1, 0xAABBCC); // bottom-right
    std::vector<uint8_t> bmp = b.ToBmp();
    ASSERT_EQ(bmp.size(), 54u + 24u);
    // The first stored row is the bottom one: its last pixel is (2, 1), blue first.
    EXPECT_EQ(bmp[54 + 6], 0xCC);
    EXPECT_EQ(bmp[54 + 7], 0xBB);
    EXPECT_EQ(bmp[54 + 8], 0xAA);
    EXPECT_EQ(bmp[54 + 12], 0x33);
    EXPECT_EQ(bmp[54 + 13], 0x22);
    EXPECT_EQ(bmp[54 + 14], 0x11);
    EXPECT_EQ(ui::Bitmap(5, 1, 32).Stride(), 20);
}

TEST(Bitmap, RoundTripsThroughAFileAtBothDepths) {
    auto dir = std::filesystem::temp_directory_path() /
               ("qx_bitmap_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (int bits : {24, 32}) {
        ui::Bitmap b = pattern(13, 7, bits);
        std::string path = (dir / ("p" + std::to_string(bits) + ".bmp")).string();
        std::string error;
        ASSERT_TRUE(b.WriteBmp(path, &error)) << error;
        std::optional<ui::Bitmap> back = ui::Bitmap::ReadBmp(path, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->BitsPerPixel(), bits);
        EXPECT_TRUE(*back == b);
        EXPECT_EQ(ui::Bitmap::FromRgb(13, 7, b.ToRgb(), bits), b);
    }
    std::filesystem::remove_all(dir);
}

TEST(Bitmap, ReadsTopDownRowsAndStandardMasks) {
    ui::Bitmap b = pattern(4, 3, 32);
    std::vector<uint8_t> bmp = b.ToBmp();
    // Make it top-down: negative height and the rows reversed.
    int32_t negative = -3;
    std::memcpy(&bmp[22], &negative, 4);
    std::vector<uint8_t> flipped(bmp.begin(), bmp.begin() + 54);
    for (int r = 2; r >= 0; r--)
        flipped.insert(flipped.end(), bmp.begin() + 54 + r * 16, bmp.begin() + 54 + (r + 1) * 16);
    std::optional<ui::Bitmap> top = ui::Bitmap::FromBmp(flipped.data(), flipped.size());
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, b);

    // BI_BITFIELDS with the 8-8-8 masks after the 40-byte header.
    bmp = b.ToBmp();
    std::vector<uint8_t> masked(bmp.begin(), bmp.begin() + 54);
    masked[30] = 3;
    masked[10] = 66;
    for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        for (int i = 0; i < 4; i++)
            masked.push_back(static_cast<uint8_t>(m >> (8 * i)));
    masked.insert(masked.end(), bmp.begin() + 54, bmp.end());
    std::optional<ui::Bitmap> m = ui::Bitmap::FromBmp(masked.data(), masked.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, b);
}

TEST(Bitmap, RefusesFilesItCannotRead) {
    std::vector<uint8_t> good = ui::Bitmap(4, 4, 24).ToBmp();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }},
        {"no magic", [](auto& b) { b[0] = 'X'; }},
        {"cut in the header", [](auto& b) { b.resize(30); }},
        {"cut in the rows", [](auto& b) { b.resize(b.size() - 1); }},
        {"8 bits per pixel", [](auto& b) { b[28] = 8; }},
        {"compressed", [&](auto& b) { set32(b, 30, 1); }},
        {"huge width", [&](auto& b) { set32(b, 18, 0x40000000); }},
        {"zero height", [&](auto& b) { set32(b, 22, 0); }},
        {"offset past the end", [&](auto& b) { set32(b, 10, 100000); }},
        {"header size past the end", [&](auto& b) { set32(b, 14, 100000); }},
        {"colour table past the end", [&](auto& b) { set32(b, 46, 0x10000000); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        std::string error;
        EXPECT_FALSE(ui::Bitmap::FromBmp(bytes.data(), bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::string error;
    EXPECT_FALSE(ui::Bitmap::ReadBmp("/nonexistent/x.bmp", &error));
    EXPECT_FALSE(ui::Bitmap().WriteBmp("/tmp/never.bmp", &error));
    EXPECT_FALSE(ui::Bitmap(2, 2).WriteBmp("/nonexistent/dir/x.bmp", &error));
    EXPECT_FALSE(std::filesystem::exists("/nonexistent/dir/x.bmp"));
}

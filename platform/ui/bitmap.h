// Device-independent bitmaps of 24 or 32 bits per pixel and their BMP files.
//
// A `Bitmap` holds its pixels as a DIB does: each row is a run of blue, green, red (and, at
// 32 bits, a fourth byte) padded to a multiple of 4 bytes. Rows are kept top-down in memory;
// the DIB and BMP forms store them bottom-up, as the format wants. A BMP file is the 14-byte
// file header ("BM", file size, two reserved zeros, pixel offset), the 40-byte info header
// (BI_RGB, no colour table) and the rows, so its pixel bits start at byte 54.
//
// Colours are 0x00RRGGBB numbers. Reading accepts uncompressed 24- and 32-bit files (rows
// bottom-up or top-down) and 32-bit files with the standard BI_BITFIELDS masks; anything
// else, and any file whose sizes do not add up, is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Bitmap {
public:
    // An empty bitmap (no pixels).
    Bitmap() = default;
    // A black bitmap; `bitsPerPixel` 24 or 32 (any other value makes 24). A size below 1
    // gives an empty bitmap.
    Bitmap(int width, int height, int bitsPerPixel = 24);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bits_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    // Bytes per row, padded to a multiple of 4.
    int Stride() const { return stride_; }

    // The colour at (x, y), (0, 0) the top-left pixel; 0 outside the bitmap.
    uint32_t GetPixel(int x, int y) const;
    // Sets a pixel (nothing outside the bitmap); at 32 bits the fourth byte becomes 0.
    void SetPixel(int x, int y, uint32_t rgb);
    // Fills the whole bitmap with one colour.
    void Fill(uint32_t rgb);
    // Row y (top-down) as DIB bytes: blue, green, red (, fourth byte) per pixel.
    uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
    const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }

    // A bitmap from red, green, blue bytes per pixel, rows top-down without padding
    // (`rgb` must hold width * height * 3 bytes; empty when it does not).
    static Bitmap FromRgb(int width, int height, const std::vector<uint8_t>& rgb,
                          int bitsPerPixel = 24);
    // The pixels as red, green, blue bytes, rows top-down without padding.
    std::vector<uint8_t> ToRgb() const;

    // The 40-byte info header followed by the rows bottom-up: the DIB block of a BMP file.
    std::vector<uint8_t> ToDib() const;
    // The whole BMP file.
    std::vector<uint8_t> ToBmp() const;
    // Writes the BMP file through a temporary file and a rename, so a failure never leaves a
    // half-written file under `path`. False, with the reason in `error`, when it cannot.
    bool WriteBmp(const std::string& path, std::string* error = nullptr) const;

    // Reads a DIB block or a BMP file; nullopt, with the reason in `error`, when the data
    // are no bitmap this class reads.
    static std::optional<Bitmap> FromDib(const uint8_t* data, size_t size,
                                         std::string* error = nullptr);
    static std::optional<Bitmap> FromBmp(const uint8_t* data, size_t size,
                                         std::string* error = nullptr);
    static std::optional<Bitmap> ReadBmp(const std::string& path, std::string* error = nullptr);

    bool operator==(const Bitmap& other) const;

private:
    int width_ = 0, height_ = 0, bits_ = 24, stride_ = 0;
    std::vector<uint8_t> pixels_; // rows top-down, `stride_` bytes each
};

} // namespace ui

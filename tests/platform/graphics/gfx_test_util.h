// Helpers shared by the graphics tests: a clean database per test, pixel access, PNG reading.
#pragma once

#include "graphics/graphics.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <string>

namespace gfxtest {

// Every test starts from an empty database.
class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override { gfx::ResetDatabase(); }
};

using Pixel = std::array<int, 3>;

inline Pixel PixelOf(const gfx::Image& image, int x, int y) {
    const uint8_t* p = image.PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

inline Pixel Bytes(gfx::Rgb c) {
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

inline gfx::Rgb Named(const std::string& name) {
    gfx::Rgb c;
    EXPECT_TRUE(gfx::ParseColor(name, &c)) << name;
    return c;
}

// The pixel that window point (x, y) falls on, for a window of width x height pixels.
inline std::array<int, 2> PixelAtWindow(double x, double y, int width, int height) {
    return {int(std::lround((x + 1) / 2 * (width - 1))),
            int(std::lround((1 - y) / 2 * (height - 1)))};
}

inline int CountPixels(const gfx::Image& image, Pixel not_this) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (PixelOf(image, x, y) != not_this)
                ++n;
    return n;
}

// Reads a PNG file with libpng as 8-bit RGB; false when it cannot.
inline bool ReadPng(const std::string& path, gfx::Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    bool ok = png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// A square grid of `columns` x `rows` quads over the window rectangle x0..x1, y0..y1 (z = 0):
// points row by row from the bottom, faces row by row from the bottom left.
struct Grid {
    std::vector<float> points;
    std::vector<int> faces;
    Grid(int columns, int rows, double x0, double x1, double y0, double y1, double z = 0) {
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c)
                points.insert(points.end(), {float(x0 + (x1 - x0) * c / columns),
                                             float(y0 + (y1 - y0) * r / rows), float(z)});
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                int p = r * (columns + 1) + c;
                faces.insert(faces.end(), {4, p, p + 1, p + columns + 2, p + columns + 1});
            }
    }
    int PointCount() const { return int(points.size() / 3); }
    int FaceListLength() const { return int(faces.size()); }
};

// A driver segment with a stretched camera over window coordinates and lights off: what
// geometry at (x, y, 0) shows at window point (x, y).
inline gfx::Key FlatDriver(const std::string& path, int width, int height) {
    gfx::Key driver = gfx::OpenSegment(path);
    gfx::SetDriverSize(driver, width, height);
    gfx::Camera camera;
    camera.projection = gfx::Projection::Stretched;
    gfx::SetCamera(camera);
    gfx::SetVisibility("lights = off");
    gfx::SetColor("windows = white");
    gfx::CloseSegment();
    return driver;
}

} // namespace gfxtest

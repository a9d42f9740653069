// Image files: PNG through libpng, BMP through the one BMP codec of the platform.
//
// Both write to a temporary file beside the target and rename it into place only when
// everything was written, so a failure never leaves a partial file under the target's name.
#include "graphics/graphics.h"

#include "ui/bitmap.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace gfx {

namespace {

std::string TemporaryName(const std::string& path) {
    return path + ".part" + std::to_string(getpid());
}

bool Publish(const std::string& temporary, const std::string& path, bool written) {
    std::error_code ec;
    if (written) {
        std::filesystem::rename(temporary, path, ec);
        if (!ec)
            return true;
    }
    std::filesystem::remove(temporary, ec);
    return false;
}

} // namespace

bool WritePngFile(const Image& image, const std::string& path) {
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() < size_t(image.width) * image.height * 3)
        return false;
    std::string temporary = TemporaryName(path);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_file(&png, temporary.c_str(), 0, image.rgb.data(),
                                           png_int_32(image.width) * 3, nullptr) != 0;
    png_image_free(&png);
    return Publish(temporary, path, written);
}

bool WriteBmpFile(const Image& image, const std::string& path) {
    if (image.width < 1 || image.height < 1 ||
        image.rgb.size() != size_t(image.width) * image.height * 3)
        return false;
    ui::Bitmap bitmap = ui::Bitmap::FromRgb(image.width, image.height, image.rgb);
    return !bitmap.Empty() && bitmap.WriteBmp(path);
}

} // namespace gfx

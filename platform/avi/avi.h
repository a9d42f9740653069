// Uncompressed RIFF AVI files: one video stream ("vids", scale 1, the frame rate as the stream
// rate) of 24- or 32-bit bottom-up BI_RGB frames, each a key frame listed in the "idx1" index.
//
// The writer keeps the file under a temporary name beside the target until Close, which
// writes the index, fills in the header counts and renames the file; a writer destroyed
// without Close closes it too. A file never grows beyond the size limit (1 GiB by default,
// the largest plain RIFF file players accept): the frame that would pass it is refused with
// an error, and the frames written before stay a complete, playable file once closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace avi {

// The 40-byte frame description (the platform's BITMAPINFOHEADER).
struct BitmapInfo {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: rows bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0; // BI_RGB
    uint32_t sizeImage = 0;   // bytes of one frame
    int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
    uint32_t clrUsed = 0, clrImportant = 0;

    // A 24- or 32-bit description of width x height with rows padded to 4 bytes.
    static BitmapInfo Rgb(int width, int height, int bitCount = 24);
    // Bytes of one row, padded to a multiple of 4.
    int Stride() const { return ((width * bitCount + 31) / 32) * 4; }
};

constexpr uint64_t kDefaultSizeLimit = uint64_t(1) << 30; // 1 GiB

// Error results (the writer's Message() says more).
constexpr int kErrorFileOpen = -1;  // the file cannot be created or written
constexpr int kErrorBadFormat = -2; // the frame description is not one this writer stores
constexpr int kErrorNotOpen = -3;   // no file is open
constexpr int kErrorFrameSize = -4; // a frame of another size than the description
constexpr int kErrorSizeLimit = -5; // the frame would take the file past the size limit

class Writer {
  public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Starts the file `path` at `rate` frames per second (at least 1) for frames described
    // by `info` (24 or 32 bits, BI_RGB, positive size; a zero image size is computed). An
    // existing file of that name is replaced only when Close succeeds. 0, or an error.
    int Open(const std::string& path, int rate, const BitmapInfo& info);
    // Appends one frame of exactly the image size as a key frame. 0, or an error; a refused
    // frame leaves the file as it was.
    int WriteFrame(const uint8_t* bytes, size_t count);
    int WriteFrame(const std::vector<uint8_t>& bytes) {
        return WriteFrame(bytes.data(), bytes.size());
    }
    // Writes the index and the counts and puts the file in place. 0, or an error (the
    // temporary file is then removed). Nothing when no file is open.
    int Close();
    // Drops the file being written (nothing is left on disk, an existing file of the name
    // stays as it was).
    void Discard();

    bool IsOpen() const { return file_ != nullptr; }
    int FrameCount() const { return frames_; }
    // The text of the last error; "Ok" while there was none.
    const std::string& Message() const { return message_; }
    const std::string& Path() const { return path_; }
    // The size a file may reach (tests use small limits).
    void SetSizeLimit(uint64_t bytes) { limit_ = bytes; }
    uint64_t SizeLimit() const { return limit_; }

  private:
    int fail(int code, const std::string& text);
    void discard();

    std::FILE* file_ = nullptr;
    std::string path_, temporary_;
    std::string message_ = "Ok";
    BitmapInfo info_;
    int rate_ = 1;
    int frames_ = 0;
    uint64_t moviData_ = 0; // bytes of frame chunks after the "movi" list type
    std::vector<uint32_t> offsets_;
    uint64_t limit_ = kDefaultSizeLimit;
};

// An AVI file read back (tests and tools): the first video stream's header values and its
// frames in index order.
struct Movie {
    std::string streamType; // "vids"
    uint32_t scale = 0, rate = 0, length = 0;
    uint32_t totalFrames = 0; // of the main header
    uint32_t microSecondsPerFrame = 0;
    BitmapInfo format;
    std::vector<std::vector<uint8_t>> frames;
    int keyFrames = 0; // index entries flagged as key frames
};

// Reads `path`; nullopt, with the reason in `error`, when it is no file of the kind the writer
// makes.
std::optional<Movie> Read(const std::string& path, std::string* error = nullptr);

// The compression choice (stand-in of the platform's save-options dialog): shows dialog
// kSaveOptionsTemplate from the current resource table, which offers full uncompressed
// frames. 0 on OK; 1 when cancelled (or the template is missing).
constexpr int kSaveOptionsTemplate = 3801;
int SaveOptions();

} // namespace avi

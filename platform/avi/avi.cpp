#include "avi/avi.h"

#include "ui/dialog.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace avi {
namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr size_t kHeaderBytes = 224;    // everything before the first frame chunk
constexpr size_t kMoviTypeOffset = 220; // where "movi" stands; index offsets count from it

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putFourcc(std::vector<uint8_t>& out, const char* code) {
    out.insert(out.end(), code, code + 4);
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void putInfo(std::vector<uint8_t>& out, const BitmapInfo& b) {
    put32(out, b.size);
    put32(out, uint32_t(b.width));
    put32(out, uint32_t(b.height));
    put16(out, b.planes);
    put16(out, b.bitCount);
    put32(out, b.compression);
    put32(out, b.sizeImage);
    put32(out, uint32_t(b.xPelsPerMeter));
    put32(out, uint32_t(b.yPelsPerMeter));
    put32(out, b.clrUsed);
    put32(out, b.clrImportant);
}

BitmapInfo getInfo(const uint8_t* p) {
    BitmapInfo b;
    b.size = get32(p);
    b.width = int32_t(get32(p + 4));
    b.height = int32_t(get32(p + 8));
    b.planes = get16(p + 12);
    b.bitCount = get16(p + 14);
    b.compression = get32(p + 16);
    b.sizeImage = get32(p + 20);
    b.xPelsPerMeter = int32_t(get32(p + 24));
    b.yPelsPerMeter = int32_t(get32(p + 28));
    b.clrUsed = get32(p + 32);
    b.clrImportant = get32(p + 36);
    return b;
}

uint64_t chunkBytes(uint32_t data) {
    return 8 + uint64_t(data) + (data & 1);
}

// The 224 header bytes for a file of `frames` frames whose frame chunks take `moviData` bytes.
std::vector<uint8_t> header(const BitmapInfo& info, int rate, int frames, uint64_t moviData) {
    std::vector<uint8_t> h;
    h.reserve(kHeaderBytes);
    const uint64_t total = kHeaderBytes + moviData + 8 + 16 * uint64_t(frames);
    putFourcc(h, "RIFF");
    put32(h, uint32_t(total - 8));
    putFourcc(h, "AVI ");
    putFourcc(h, "LIST");
    put32(h, 4 + 64 + 12 + 64 + 48);
    putFourcc(h, "hdrl");
    putFourcc(h, "avih");
    put32(h, 56);
    put32(h, uint32_t(1000000 / rate));                            // microseconds per frame
    put32(h, uint32_t(uint64_t(info.sizeImage) * uint64_t(rate))); // bytes per second
    put32(h, 0);                                                   // padding granularity
    put32(h, kAvifHasIndex);
    put32(h, uint32_t(frames));
    put32(h, 0);              // initial frames
    put32(h, 1);              // streams
    put32(h, info.sizeImage); // suggested buffer size
    put32(h, uint32_t(info.width));
    put32(h, uint32_t(info.height));
    for (int i = 0; i < 4; ++i)
        put32(h, 0);
    putFourcc(h, "LIST");
    put32(h, 4 + 64 + 48);
    putFourcc(h, "strl");
    putFourcc(h, "strh");
    put32(h, 56);
    putFourcc(h, "vids");
    put32(h, 0);                // handler: none (uncompressed)
    put32(h, 0);                // flags
    put16(h, 0);                // priority
    put16(h, 0);                // language
    put32(h, 0);                // initial frames
    put32(h, 1);                // scale
    put32(h, uint32_t(rate));   // rate
    put32(h, 0);                // start
    put32(h, uint32_t(frames)); // length
    put32(h, info.sizeImage);   // suggested buffer size
    put32(h, 0);                // quality
    put32(h, 0);                // sample size
    put16(h, 0);                // frame rectangle
    put16(h, 0);
    put16(h, uint16_t(info.width));
    put16(h, uint16_t(info.height));
    putFourcc(h, "strf");
    put32(h, 40);
    putInfo(h, info);
    putFourcc(h, "LIST");
    put32(h, uint32_t(4 + moviData));
    putFourcc(h, "movi");
    return h;
}

} // namespace

BitmapInfo BitmapInfo::Rgb(int width, int height, int bitCount) {
    BitmapInfo b;
    b.width = width;
    b.height = height;
    b.bitCount = uint16_t(bitCount);
    b.sizeImage = uint32_t(b.Stride()) * uint32_t(height > 0 ? height : 0);
    return b;
}

Writer::~Writer() {
    Close();
}

int Writer::fail(int code, const std::string& text) {
    message_ = text;
    return code;
}

void Writer::discard() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        std::remove(temporary_.c_str());
    temporary_.clear();
}

int Writer::Open(const std::string& path, int rate, const BitmapInfo& info) {
    Close();
    message_ = "Ok";
    if (info.width <= 0 || info.height <= 0 || info.width > 0xFFFF || info.height > 0xFFFF ||
        (info.bitCount != 24 && info.bitCount != 32) || info.compression != 0 || info.planes != 1)
        return fail(kErrorBadFormat, "The frame format is not an uncompressed 24- or 32-bit "
                                     "bitmap.");
    info_ = info;
    info_.size = 40;
    const uint32_t minimum = uint32_t(info_.Stride()) * uint32_t(info_.height);
    if (info_.sizeImage == 0)
        info_.sizeImage = minimum;
    if (info_.sizeImage < minimum)
        return fail(kErrorBadFormat, "The frame size is smaller than the frame's rows.");
    rate_ = rate < 1 ? 1 : rate;
    frames_ = 0;
    moviData_ = 0;
    offsets_.clear();
    path_ = path;
    temporary_ = path + ".part";
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        temporary_.clear();
        return fail(kErrorFileOpen, "Cannot create the file " + path + ".");
    }
    const std::vector<uint8_t> h = header(info_, rate_, 0, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        discard();
        return fail(kErrorFileOpen, "Cannot write the file " + path + ".");
    }
    return 0;
}

int Writer::WriteFrame(const uint8_t* bytes, size_t count) {
    if (!file_)
        return fail(kErrorNotOpen, "No AVI file is open.");
    if (count != info_.sizeImage || !bytes)
        return fail(kErrorFrameSize, "The frame does not have the stream's image size.");
    const uint64_t chunk = chunkBytes(info_.sizeImage);
    const uint64_t after = kHeaderBytes + moviData_ + chunk + 8 + 16 * uint64_t(frames_ + 1);
    if (after > limit_)
        return fail(kErrorSizeLimit, "The AVI file reached its size limit of " +
                                         std::to_string(limit_ >> 20) +
                                         " MiB; no more frames are written.");
    std::vector<uint8_t> head;
    putFourcc(head, "00db");
    put32(head, info_.sizeImage);
    const long at = std::ftell(file_);
    bool ok =
        std::fwrite(head.data(), 1, 8, file_) == 8 && std::fwrite(bytes, 1, count, file_) == count;
    if (ok && (info_.sizeImage & 1))
        ok = std::fputc(0, file_) != EOF;
    if (!ok) {
        // Cut the partial chunk off so the frames before stay a whole file.
        std::clearerr(file_);
        std::fseek(file_, at, SEEK_SET);
        return fail(kErrorFileOpen, "Cannot write a frame to " + path_ + ".");
    }
    offsets_.push_back(uint32_t(4 + moviData_));
    moviData_ += chunk;
    ++frames_;
    return 0;
}

void Writer::Discard() {
    discard();
    frames_ = 0;
}

int Writer::Close() {
    if (!file_)
        return 0;
    std::vector<uint8_t> index;
    putFourcc(index, "idx1");
    put32(index, uint32_t(16 * offsets_.size()));
    for (uint32_t offset : offsets_) {
        putFourcc(index, "00db");
        put32(index, kAviifKeyFrame);
        put32(index, offset);
        put32(index, info_.sizeImage);
    }
    const std::vector<uint8_t> h = header(info_, rate_, frames_, moviData_);
    const long end = long(kHeaderBytes + moviData_);
    // A frame cut off by a failed write may lie beyond the last whole frame: the file ends
    // with the index.
    bool ok = std::fflush(file_) == 0 && ftruncate(fileno(file_), end) == 0 &&
              std::fseek(file_, end, SEEK_SET) == 0 &&
              std::fwrite(index.data(), 1, index.size(), file_) == index.size() &&
              std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) {
        ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
    }
    if (!ok) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        return fail(kErrorFileOpen, "Cannot finish the file " + path_ + ".");
    }
    temporary_.clear();
    return 0;
}

std::optional<Movie> Read(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<Movie> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return refuse("cannot open " + path);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "AVI ", 4) != 0)
        return refuse("not a RIFF AVI file");
    const size_t riffEnd = std::min<size_t>(data.size(), 8 + size_t(get32(data.data() + 4)));
    Movie movie;
    bool haveStream = false, haveFormat = false;
    size_t moviType = 0;
    std::vector<std::pair<uint32_t, uint32_t>> index; // offset, flags
    // Walks the chunks in [begin, end), descending into lists.
    auto walk = [&](auto&& self, size_t begin, size_t end) -> bool {
        size_t at = begin;
        while (at + 8 <= end) {
            const uint8_t* c = data.data() + at;
            const uint32_t size = get32(c + 4);
            if (uint64_t(at) + 8 + size > end)
                return false;
            if (std::memcmp(c, "LIST", 4) == 0) {
                if (size < 4)
                    return false;
                if (std::memcmp(c + 8, "movi", 4) == 0)
                    moviType = at + 8;
                else if (!self(self, at + 12, at + 8 + size))
                    return false;
            } else if (std::memcmp(c, "avih", 4) == 0 && size >= 56) {
                movie.microSecondsPerFrame = get32(c + 8);
                movie.totalFrames = get32(c + 8 + 16);
            } else if (std::memcmp(c, "strh", 4) == 0 && size >= 56 && !haveStream) {
                movie.streamType.assign(reinterpret_cast<const char*>(c + 8), 4);
                movie.scale = get32(c + 8 + 20);
                movie.rate = get32(c + 8 + 24);
                movie.length = get32(c + 8 + 32);
                haveStream = true;
            } else if (std::memcmp(c, "strf", 4) == 0 && size >= 40 && !haveFormat) {
                movie.format = getInfo(c + 8);
                haveFormat = true;
            } else if (std::memcmp(c, "idx1", 4) == 0) {
                for (uint32_t i = 0; i + 16 <= size; i += 16)
                    index.emplace_back(get32(c + 8 + i + 8), get32(c + 8 + i + 4));
            }
            at += 8 + size + (size & 1);
        }
        return true;
    };
    if (!walk(walk, 12, riffEnd))
        return refuse("a chunk runs past the end of the file");
    if (!haveStream || !haveFormat || moviType == 0)
        return refuse("no video stream");
    for (const auto& [offset, flags] : index) {
        const size_t at = moviType + offset;
        if (at + 8 > data.size())
            return refuse("an index entry points past the end of the file");
        const uint32_t size = get32(data.data() + at + 4);
        if (at + 8 + size > data.size())
            return refuse("a frame runs past the end of the file");
        movie.frames.emplace_back(data.begin() + long(at + 8), data.begin() + long(at + 8 + size));
        if (flags & kAviifKeyFrame)
            ++movie.keyFrames;
    }
    return movie;
}

int SaveOptions() {
    ui::Dialog dialog(kSaveOptionsTemplate);
    return dialog.DoModal() == ui::IDOK ? 0 : 1;
}

} // namespace avi

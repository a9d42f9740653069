// Text, path and time utilities. No state of their own: every routine works on its
// arguments; the run paths are set by the analysis entry at the start of every run.
#include "core/text.h"

#include "core/runpaths.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

// Small helpers that rewrite text in the caller's buffers, convert between wide text and UTF-8,
// take paths apart and rebuild them, and read clocks. The narrow-text routines allocate nothing
// and mostly trust the caller for buffer size. Finding an unused file name is layered: a path is
// split, its base is counted up like an odometer, and the pieces are joined again until a name is
// free. The only shared state is three global path strings, which must be filled before the
// base-path helpers give useful results.
void TxtToLower(char* text) {
    for (; *text; text++)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

namespace {
// Tests the character set only, not the grammar: "--e" passes as well as "12". Null and empty text
// give 0.
int allOf(const char* text, const char* extra) {
    if (!text || !*text)
        return 0;
    // The cast keeps bytes above 127 from reaching isdigit as negative values, which would be
    // undefined.
    for (; *text; text++)
        if (!std::isdigit(static_cast<unsigned char>(*text)) && !std::strchr(extra, *text))
            return 0;
    return 1;
}
} // namespace

int TxtLooksNumeric(const char* text) { return allOf(text, "-+e"); }
int TxtIsNumericToken(const char* text) { return allOf(text, "+-.e"); }

void TxtReverse(char* text) {
    // The bounded length means that a longer text has only its first 255 characters reversed, with
    // the rest left in place.
    int n = static_cast<int>(strnlen(text, 255));
    for (int i = 0, j = n - 1; i < j; i++, j--)
        std::swap(text[i], text[j]);
}

int TxtTruncate(char* text, int n) {
    if (static_cast<int>(std::strlen(text)) <= n)
        return 0;
    text[n] = '\0';
    return n;
}

char* TxtFromInt(int value, char* buffer) {
    // Twelve bytes is exactly enough for the longest int, "-2147483648", and its terminator, so
    // the caller's buffer must hold that many.
    std::snprintf(buffer, 12, "%d", value);
    return buffer;
}

const char* TxtSkipPast(const char* text, char c) {
    const char* p = std::strchr(text, c);
    if (!p)
        return text + std::strlen(text);
    while (*p == ' ')
        p++;
    return p;
}

const char* TxtSkipSpaces(const char* text) {
    while (*text == ' ')
        text++;
    return text;
}

int TxtCountChar(const char* text, char c) {
    int n = 0;
    for (; *text; text++)
        n += *text == c;
    return n;
}

char* TxtRemoveSpace(char* text) {
    if (!text)
        return nullptr;
    // The write position never passes the read position, so compacting within the same buffer
    // loses nothing.
    char* out = text;
    for (const char* in = text; *in; in++)
        if (!std::isspace(static_cast<unsigned char>(*in)))
            *out++ = *in;
    *out = '\0';
    return text;
}

char* TxtCopyDown(char* destination, const char* source) {
    char* d = destination;
    // Copies the terminator too, then stops. If destination lay inside source's text, the
    // terminator would be overwritten before being read and the loop would not end.
    while ((*d++ = *source++)) {
    }
    return destination;
}

void TxtCopyN(char* destination, const char* source, int n) {
    int i = 0;
    for (; i < n && source[i]; i++)
        destination[i] = source[i];
    // The terminator comes on top of the n characters, so destination needs n + 1 bytes.
    destination[i] = '\0';
}

char* TxtFormatReal(double x, char* buffer, int width) {
    if (width == 0)
        width = 10;
    if (width >= 256)
        width = 256;
    int n = width < 15 ? width : 15;
    char text[64];
    // Fields wider than 10 have room for the six decimals of "%e"; narrower ones get n - 6
    // significant digits, at least one, leaving space for sign, point and exponent.
    if (n > 10)
        std::snprintf(text, sizeof text, "%e", x);
    else
        std::snprintf(text, sizeof text, "%.*g", n - 6 > 1 ? n - 6 : 1, x);
    int len = static_cast<int>(std::strlen(text));
    const char* e = std::strchr(text, 'e');
    if (len > n && e) {
        int elen = static_cast<int>(std::strlen(e));
        // Slides the exponent left over the last mantissa digits so the magnitude survives. With
        // width 8, -1.2e-100 prints as the nine characters "-1.2e-100" and becomes "-1.e-100".
        std::memmove(text + n - elen, e, static_cast<size_t>(elen) + 1);
    }
    text[n] = '\0';
    std::snprintf(buffer, static_cast<size_t>(n) + 1, "%-*s", n, text);
    return buffer;
}

char TxtHexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

int TxtWideToNarrow(const wchar_t* wide, std::string& out) {
    out.clear();
    for (; *wide; wide++) {
        uint32_t c = static_cast<uint32_t>(*wide);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0x10000 && c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += TxtHexDigit(static_cast<int>(c)); // not encodable
        }
    }
    return static_cast<int>(out.size()) + 1;
}

bool TxtNarrowToWide(const char* text, std::wstring& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a character.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0) {
            out.clear();
            return false;
        }
        // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
        // or three following bytes.
        if (more)
            c &= 0x3Fu >> more;
        p++;
        for (int i = 0; i < more; i++, p++) {
            // A text ending inside a character fails here as well, because its terminator is no
            // continuation byte; nothing past the end is read.
            if ((*p & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out += static_cast<wchar_t>(c);
    }
    return true;
}

int TxtLastIndex(const std::string& text, char c) {
    size_t p = text.rfind(c);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

void PathSplit(std::string& folder, std::string& base, std::string& extension,
               const std::string& path, bool splitExtension) {
    // The 1-based position doubles as the folder's length, slash included, and 0 gives an empty
    // folder.
    size_t b = static_cast<size_t>(TxtLastIndex(path, '/'));
    folder = path.substr(0, b);
    std::string rest = path.substr(b);
    // Only the file name part is searched, so points in folder names do not count.
    size_t dot = rest.rfind('.');
    if (splitExtension && dot != std::string::npos) {
        base = rest.substr(0, dot);
        extension = rest.substr(dot + 1);
    } else {
        base = rest;
        extension.clear();
    }
}

void PathSplitExt(std::string& base, std::string& extension, const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        base = name;
        extension.clear();
    } else {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
}

std::string PathJoin(const std::string& folder, const std::string& base,
                     const std::string& extension) {
    return folder + base + "." + extension;
}

int PathIncrementName(std::string& path) {
    std::string folder, base, extension;
    PathSplit(folder, base, extension, path, true);
    if (base.empty())
        base = "vesk01";
    // Works from the last character and carries left while one wraps: in "job09" the 9 becomes 0
    // and the 0 becomes 1. The length never grows, so "99" turns into "00".
    for (size_t i = base.size(); i-- > 0;) {
        char& c = base[i];
        if (c == '9') {
            c = '0';
        } else if (c == 'z') {
            c = 'a';
        } else if (c == 'Z') {
            c = 'A';
        } else {
            c = static_cast<char>(c + 1);
            break;
        }
    }
    path = PathJoin(folder, base, extension);
    return 1;
}

void PathMakeUnique(std::string& path) {
    for (int i = 0; i < 100; i++) {
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f)
            return;
        std::fclose(f);
        PathIncrementName(path);
    }
}

int PathCreateUnique(std::string& path) {
    for (int i = 0; i <= 100; i++) {
        // O_EXCL makes the existence test and the creation one step, so two processes cannot both
        // obtain the same name. The caller owns the descriptor and must close it.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Other errors, such as a missing folder, would not be cured by another name.
        if (errno != EEXIST)
            return -1;
        PathIncrementName(path);
    }
    return -1;
}

std::string ModelPath;
std::string JobBasePath;
std::string ScratchBasePath;

// The suffix is appended as it stands, with no separator added.
std::string PathWithBaseW(const std::string& suffix) { return JobBasePath + suffix; }
std::string PathWithBase(const std::string& suffix) { return ScratchBasePath + suffix; }

bool PathCopyFile(const std::string& existing, const std::string& target) {
    std::error_code ec;
    // Passing an error code makes file system errors come back as false instead of an exception.
    return std::filesystem::copy_file(existing, target,
                                      std::filesystem::copy_options::overwrite_existing, ec);
}

void TimerPrint(FILE* file, double milliseconds, const char* label) {
    if (file)
        std::fprintf(file, "\n%s = %12.3f sec\n", label, milliseconds / 1000.0);
}

const char* TimeStamp(int* date, int* time) {
    // The returned text lasts until the same thread's next call, which overwrites it.
    thread_local char text[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (date)
        *date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    if (time)
        *time = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    asctime_r(&local, text);
    return text;
}

double TimeMilliseconds() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only differences between two calls mean
    // anything.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double TimeCpuSeconds() {
    return (double)std::clock() / CLOCKS_PER_SEC;
}

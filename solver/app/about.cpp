// About box and version information. The machine is asked through sysinfo, statvfs, uname
// and /etc/os-release; what the system does not tell stays "size unknown" or "Unkonwn".
#include "app/about.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <thread>

namespace {
// The three constants feed the About text at different points: the release date goes into the
// build text of AppBuildText, the other two are printed by AboutVersionLine. The build name is a
// fixed string and does not follow the numbers in AppOwnVersion, so each has to be changed on its
// own.
const char* const kReleaseDate = "12-9-2015";
const char* const kBuildName = "Build 280.137";
const float kVersionNumber = 6.9f;

// The processor architecture and level codes of the About table for this machine.
void processorCodes(int& architecture, int& level, int& type) {
    // These defaults stand when uname fails or the machine name matches no branch, for example
    // "aarch64"; AboutProcessorText then finds neither a known architecture nor a known type and
    // answers "Unkonwn".
    architecture = 0xFFFF;
    level = 0;
    type = 0;
    utsname u{};
    if (uname(&u) != 0)
        return;
    std::string machine = u.machine;
    if (machine == "x86_64" || machine == "amd64") {
        architecture = 9;
        type = 8664;
    } else if (machine == "ia64") {
        // The level stays 0 here, as it does for x64, because the text for these architectures
        // does not depend on it.
        architecture = 6;
    } else if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
        architecture = 0;
        // The digit after the "i" is the level: "i686" gives '6' - '0' = 6, which
        // AboutProcessorText turns into the Pentium/Xeon text.
        level = machine[1] - '0';
    }
}

std::string osName() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=", so the value starts right after the equals sign.
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    // Reached when the file cannot be opened or has no PRETTY_NAME line: a stream that failed to
    // open ends the loop at its first getline.
    utsname u{};
    return uname(&u) == 0 ? u.sysname : "Unknown";
}
} // namespace

const AppVersionResource& AppOwnVersion() {
    static const AppVersionResource resource{{6, 8, 1, 276}, {6, 8, 1, 136}};
    return resource;
}

std::string AppBuildText(const AppVersionResource* resource) {
    if (!resource)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%s:%d.%d", kReleaseDate, resource->product[3],
                  resource->file[3]);
    return text;
}

std::string AboutVersionLine(const std::string& buildText) {
    char text[256];
    // With the built-in resource the whole line reads "(x64)6.900 Build 280.137
    // 12-9-2015:276.136". snprintf cuts a longer build text at the buffer's size.
    std::snprintf(text, sizeof text, "(x64)%.3f %s %s", static_cast<double>(kVersionNumber),
                  kBuildName, buildText.c_str());
    return text;
}

std::string AboutKbytes(uint64_t bytes) {
    // Integer division drops the remainder: 1535 bytes show as "1 Kbytes".
    return std::to_string(bytes / 1024) + " Kbytes";
}

std::string AboutProcessorText(int architecture, int level, int type) {
    // The architecture decides first. The level matters for architecture 0 alone, and the type is
    // consulted just for architectures without a case of their own.
    switch (architecture) {
    case 0:
        switch (level) {
        case 3:
            return "Intel 80386 or Compatible";
        case 4:
            return "Intel 80486 or Compatible";
        case 5:
            return "Intel Pentium or Compatible";
        case 6:
            return "Intel Pentium, Xeon, or Compatible";
        default:
            return "Unkonwn";
        }
    case 6:
        return "Intel Itanium 64";
    case 9:
        return "X64/AMD64 64-bit CPU";
    default:
        switch (type) {
        case 386:
            return "Intel 80386 or Compatible";
        case 486:
            return "Intel 80486 or Compatible";
        case 586:
            return "Intel Pentium, Xeon, or Compatible";
        case 8664:
            return "X64/EM64";
        default:
            return "Unkonwn";
        }
    }
}

uint64_t AboutProbeLargestBlock(uint64_t highestAddress,
                                const std::function<bool(uint64_t)>& tryAllocate) {
    // The bisection narrows the range between a size taken as available (lower) and one taken as
    // out of reach (upper). A failed attempt lowers upper, a successful one raises lower.
    uint64_t upper = std::min<uint64_t>(highestAddress, 1024000000ULL);
    uint64_t lower = 65532;
    for (;;) {
        uint64_t mid = (upper + lower) / 2;
        if (!tryAllocate(mid)) {
            upper = mid;
            // When every attempt fails, upper sinks to 65,533 and the result is the starting
            // 65,532.
            if (upper <= lower + 1)
                break; // nothing above the lower end can be had
            continue;
        }
        // Stops once the size just obtained is within 1024 bytes of the upper end. Lower is not
        // raised on this exit, so the returned midpoint is that same size.
        if (upper - mid < 1024)
            break;
        lower = mid;
    }
    return (upper + lower) / 2;
}

CAboutDlg::CAboutDlg() {
    versionLine = AboutVersionLine(AppBuildText(&AppOwnVersion()));
    struct sysinfo info {};
    // totalram counts units of mem_unit bytes, so the product is in bytes; the cast makes the
    // multiplication 64-bit. If sysinfo fails, the total keeps its initial 0 and the line reads "0
    // Kbytes".
    if (sysinfo(&info) == 0)
        totalMemory_ = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    memoryLine = AboutKbytes(totalMemory_);
    // Measures the file system of the current directory. f_bavail is the space open to
    // unprivileged users, counted in blocks of f_frsize bytes.
    struct statvfs disk {};
    if (statvfs(".", &disk) == 0)
        diskLine = AboutKbytes(static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize);
    else
        diskLine = "size unknown";
    int architecture, level, type;
    processorCodes(architecture, level, type);
    processorLine = AboutProcessorText(architecture, level, type);
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is not known; one processor is shown then.
    processorCount = std::to_string(n == 0 ? 1 : n);
    utsname u{};
    osLine = osName() + " " + (uname(&u) == 0 ? std::string(u.release) : std::string());
}

void CAboutDlg::ProbeMemory() {
    // UINT64_MAX leaves the probe's own limit of 1,024,000,000 bytes in force. If every attempt
    // succeeds, the first number shown is 999999. The second one comes from the total the
    // constructor stored.
    uint64_t largest = AboutProbeLargestBlock(UINT64_MAX, [](uint64_t n) {
        void* p = std::malloc(static_cast<size_t>(n));
        if (!p)
            return false;
        std::free(p);
        return true;
    });
    memoryLine = std::to_string(largest / 1024) + "/" + std::to_string(totalMemory_ / 1024) +
                 " Kbytes";
}

std::string CAboutDlg::Text() const {
    return "About Vesk FE Solver\n"
           "Vesk FE Solver\n"
           "Version No: " + versionLine + "\n"
           "Physical Memory: " + memoryLine + "\n"
           "Available Disk Size: " + diskLine + "\n"
           "CPU Type: " + processorLine + "\n"
           "No of CPU: " + processorCount + "\n"
           "OS Info: " + osLine + "\n";
}

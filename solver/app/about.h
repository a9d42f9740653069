// The About information: the program's version and build, and a short report of this
// machine (memory, free disk space, processor, operating system).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The program's version resource: product and file versions as four numbers each.
struct AppVersionResource {
    int product[4];
    int file[4];
};
// The version resource built into the program.
const AppVersionResource& AppOwnVersion();
// The build text "<release date>:<product revision>.<file version low word>"
// ("12-9-2015:276.136"); "" without a resource.
std::string AppBuildText(const AppVersionResource* resource);

// Lines of the About box, each as the box shows it.
std::string AboutVersionLine(const std::string& buildText); // "(x64)6.900 Build 280.137 ..."
std::string AboutKbytes(uint64_t bytes);                      // "<bytes / 1024> Kbytes"
// Processor text by architecture (0 x86, 6 IA-64, 9 x64, other), level and type.
std::string AboutProcessorText(int architecture, int level, int type);
// The largest block the program can allocate, by bisection between 65,532 bytes and
// min(highestAddress, 1,024,000,000); `tryAllocate(n)` allocates and frees n bytes and says
// whether that worked. Returns (upper + lower) / 2 in bytes at the end.
uint64_t AboutProbeLargestBlock(uint64_t highestAddress,
                                const std::function<bool(uint64_t)>& tryAllocate);

// The About box of this machine.
class CAboutDlg {
public:
    // Computes every text from this machine.
    CAboutDlg();
    // Runs the memory probe; the memory line becomes "<largest KB>/<total KB> Kbytes".
    void ProbeMemory();
    // The box as lines of text.
    std::string Text() const;

    std::string versionLine, memoryLine, diskLine, processorLine, processorCount, osLine;

private:
    uint64_t totalMemory_ = 0;
};

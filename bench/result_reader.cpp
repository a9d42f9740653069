// The result document's reader on a generated result file of 1,000,000 nodes (27 values per
// node, three steps, about 340 MB): the step scan, loading one step's node block, 1000 single
// node reads of another step straight from the file, and the peak memory. Run by hand:
//   build/release/bench/result_reader [folder]
#include "addin/viewer/resultfile.h"

#include "core/mdb.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLastNode = 1000000, kItems = 27, kSteps = 3;

// Appends the low n bytes of v, lowest byte first whatever the host's byte order: 0x00EF005C with
// n = 4 gives 5C 00 EF 00. n may be at most 8, the width of v.
void Le(std::vector<unsigned char>& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Copies the bit pattern through memcpy, which avoids the undefined behaviour of reading a float
// through an integer pointer.
void F32(std::vector<unsigned char>& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Le(b, u, 4);
}

// Writes a stepping node result file; item k of node n in step s is n + k + s.
bool WriteFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<unsigned char> b;
    std::string names;
    // Each name keeps its terminating zero, so the 27 names take 10 x 6 + 17 x 7 = 179 bytes.
    for (int k = 0; k < kItems; ++k)
        names += "item" + std::to_string(k) + '\0';
    // One extra float leads each node's row, ahead of the items.
    const int vpn = kItems + 1;
    Le(b, 0x00EF005C, 4);
    b.resize(b.size() + 32, 0);
    // The fixed part is 4 + 32 + 14 x 4 = 92 bytes, so 92 + names.size() = 271 is the offset of
    // the first step. Adding or removing a value here means changing that 92 too.
    for (uint32_t v :
         {690u, 20151101u, 1u, 2u, 56u, 12u, 16u, 16u, static_cast<uint32_t>(92 + names.size()),
          static_cast<uint32_t>(vpn), 0u, 0u, 0u, 0u})
        Le(b, v, 4);
    b.insert(b.end(), names.begin(), names.end());
    int64_t at = static_cast<int64_t>(b.size());
    // Rows run from node 0 to kLastNode inclusive, hence the + 1: 1000001 x 28 x 4 = 112000112
    // bytes per step.
    const int64_t block = int64_t(kLastNode + 1) * vpn * 4;
    std::fwrite(b.data(), 1, b.size(), f);
    for (int s = 0; s < kSteps; ++s) {
        b.clear();
        Le(b, static_cast<uint32_t>(s), 4);
        Le(b, 0xCEFACEFAu, 4);
        double t = s + 1.0;
        uint64_t u;
        std::memcpy(&u, &t, 8);
        Le(b, u, 8);
        Le(b, kLastNode, 4);
        Le(b, 0, 4);
        // The step header is 56 bytes long. This first offset is where the next step starts, or
        // the end of the file for the last step; the second is where this step's node block
        // starts.
        Le(b, static_cast<uint64_t>(at + 56 + block), 8);
        Le(b, static_cast<uint64_t>(at + 56), 8);
        Le(b, 0, 8);
        Le(b, 0, 8);
        std::fwrite(b.data(), 1, b.size(), f);
        b.clear();
        for (int n = 0; n <= kLastNode; ++n) {
            // Row 0 belongs to no node of the mesh and leads with 0; real nodes lead with 1.
            F32(b, n == 0 ? 0.0f : 1.0f);
            for (int k = 0; k < kItems; ++k)
                F32(b, static_cast<float>(n + k + s));
            // Flushing at about 1 MiB keeps the writer's buffer small, so that it hardly raises
            // the peak memory reported later.
            if (b.size() > (1 << 20)) {
                std::fwrite(b.data(), 1, b.size(), f);
                b.clear();
            }
        }
        std::fwrite(b.data(), 1, b.size(), f);
        at += 56 + block;
    }
    return std::fclose(f) == 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The peak is a high-water mark of the whole process and never falls; Linux gives it in kilobytes.
long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("qx_result_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string base = (folder / "big").string();
    auto start = std::chrono::steady_clock::now();
    if (!WriteFile(base + ".oub")) {
        std::fprintf(stderr, "cannot write %s.oub\n", base.c_str());
        return 1;
    }
    std::printf("generated %.0f MB in %.2f s\n", double(fs::file_size(base + ".oub")) / 1e6,
                Seconds(start));
    // The model database knows the mesh's last node.
    MdbReset();
    double xyz[3] = {0, 0, 0};
    int three = 3;
    MdbAccessRecord(1, kLastNode, nullptr, xyz, &three, 0, MdbModePut);
    GetResultTables().modelBasePath = base;
    // Taken after generation, so the writer's own peak is already in this figure.
    const long before = PeakKb();

    ResultFileReader reader(nullptr);
    start = std::chrono::steady_clock::now();
    const bool scanned = reader.ReadHeaderAndSteps();
    std::printf("step scan: %s, %d steps, %.4f s\n", scanned ? "ok" : "FAILED", reader.StepCount(),
                Seconds(start));
    start = std::chrono::steady_clock::now();
    const bool loaded = reader.LoadStep(3);
    std::printf("LoadStep (one node block of %d x %d floats): %s, %.3f s\n", kLastNode + 1,
                kItems + 1, loaded ? "ok" : "FAILED", Seconds(start));
    // The fixed seed repeats the same node sequence on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> node(1, kLastNode);
    double sum = 0, value = 0;
    int good = 0;
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < 1000; ++k)
        if (reader.ReadNodeValue(&value, 1, node(random), k % kItems)) {
            sum += value;
            ++good;
        }
    const double reads = Seconds(start);
    // Seconds for 1000 reads times 1e3 is microseconds per read.
    std::printf("1000 single-node reads of step 1: %d ok, %.4f s (%.1f us each), sum %.0f\n", good,
                reads, reads * 1e3, sum);
    std::printf("peak memory: %.1f MB before reading, %.1f MB after\n", before / 1024.0,
                PeakKb() / 1024.0);
    fs::remove_all(folder);
    return scanned && loaded && good == 1000 ? 0 : 1;
}

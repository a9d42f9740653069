// The file entry of the view-factor routine: bulk data in, result rows, facet summary and
// report out. Every failure is a result below 1 and a line in the report; nothing escapes
// as an exception.
#include "viewfactor/viewfactor.h"
#include "viewfactor/vf_model.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// Atomic because the setter may run on another thread while a computation is under way. Zero, the
// starting value, leaves the choice of the processor count to ComputeMatrix.
std::atomic<int> threadCount{0};

// The report file, written line by line (nothing when it cannot be opened).
class Report {
public:
    // A null path gives the same silent report as a file that cannot be opened: file_ stays null
    // and Line does nothing.
    explicit Report(const char* path) : file_(path ? std::fopen(path, "w") : nullptr) {}
    ~Report() {
        if (file_)
            std::fclose(file_);
    }
    // The object owns the open file, so a copy would close it a second time.
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    void Line(const std::string& text) {
        if (file_)
            std::fprintf(file_, "%s\n", text.c_str());
    }
    // Hands the code back so that a caller can log and leave in one return statement.
    int Fail(int result, const std::string& why) {
        Line("failed: " + why);
        return result;
    }

private:
    FILE* file_;
};

// Row j starts at RowOffset(j, n) and holds n - j floats. For n = 3 the rows start at 0, 3 and 5,
// so the second record is the integer 2 followed by upper[3] and upper[4].
bool writeRows(const char* path, const std::vector<float>& upper, size_t n) {
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    bool ok = true;
    for (size_t j = 0; j < n && ok; ++j) {
        const int32_t number = static_cast<int32_t>(j + 1);
        ok = std::fwrite(&number, sizeof number, 1, out) == 1 &&
             std::fwrite(upper.data() + vf::RowOffset(j, n), sizeof(float), n - j, out) == n - j;
    }
    // fclose stands first so that it runs even after a failed write. Its own result counts too,
    // since buffered data may reach the disk only here.
    return std::fclose(out) == 0 && ok;
}

bool writeSummary(const char* path, const vf::Model& model, const std::vector<float>& upper) {
    FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    const size_t n = model.facets.size();
    // Row sums of the symmetric G from its upper triangle, in one pass.
    std::vector<double> sums(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const float* row = upper.data() + vf::RowOffset(j, n);
        for (size_t k = j; k < n; ++k) {
            sums[j] += row[k - j];
            // An off-diagonal entry stands for both G[j][k] and G[k][j], so it goes into two sums;
            // the diagonal entry belongs to one row and is added once.
            if (k > j)
                sums[k] += row[k - j];
        }
    }
    bool ok = std::fprintf(out, "facet area row_sum_of_F\n") > 0;
    // G is area times F, so dividing a row sum by the facet's area gives the row sum of F.
    // BuildTriangles has to have filled facetArea.
    for (size_t i = 0; i < n && ok; ++i)
        ok = std::fprintf(out, "%d %.9g %.9g\n", model.facets[i].number, model.facetArea[i],
                          sums[i] / model.facetArea[i]) > 0;
    return std::fclose(out) == 0 && ok;
}

int run(const char* bulkPath, const char* secondPath, const char* resultPath, Report& report) {
    // Checked before the paths are opened or joined to message strings, neither of which accepts
    // null. The report path may be null.
    if (!bulkPath || !secondPath || !resultPath)
        return report.Fail(-1, "a file path is missing");
    std::ifstream in(bulkPath);
    if (!in)
        return report.Fail(0, std::string("cannot read the bulk data ") + bulkPath);
    vf::Model model;
    std::string error;
    if (!vf::ParseBulk(in, model, error))
        return report.Fail(0, "bulk data: " + error);
    // Must precede ComputeMatrix, which works on the triangles built here.
    if (!vf::BuildTriangles(model, error))
        return report.Fail(0, error);
    report.Line("facets " + std::to_string(model.facets.size()) + ", triangles " +
                std::to_string(model.triangles.size()) + ", grid points " +
                std::to_string(model.gridPoints.size()));
    for (const vf::ViewSet& v : model.views)
        report.Line("view set " + std::to_string(v.flag) + ": front " + (v.front ? "1" : "0") +
                    ", back " + (v.back ? "1" : "0") + ", integration level " +
                    std::to_string(v.integration) + ", occlusion level " +
                    std::to_string(v.occlusion));
    // The time covers ComputeMatrix alone, without reading or writing files.
    const auto start = std::chrono::steady_clock::now();
    vf::Options options;
    // Read once per run, so a later change of the setting affects only the next call.
    options.threads = threadCount.load();
    const std::vector<float> upper = vf::ComputeMatrix(model, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!writeRows(resultPath, upper, model.facets.size()))
        return report.Fail(-1, std::string("cannot write the result file ") + resultPath);
    if (!writeSummary(secondPath, model, upper))
        return report.Fail(-1, std::string("cannot write the facet summary ") + secondPath);
    char text[64];
    std::snprintf(text, sizeof text, "computed in %.3f s", seconds);
    report.Line(text);
    report.Line("done");
    return 1;
}

} // namespace

extern "C" int viewfactor(const char* bulkPath, const char* secondPath, const char* resultPath,
                          const char* reportPath) {
    // Declared outside the try block so that the handlers can still write to it.
    Report report(reportPath);
    try {
        return run(bulkPath, secondPath, resultPath, report);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must come first or memory
        // exhaustion would return -1 instead of -2.
        return report.Fail(-2, "out of memory");
    } catch (const std::exception& e) {
        return report.Fail(-1, e.what());
    } catch (...) {
        return report.Fail(-1, "unexpected failure");
    }
}

extern "C" void viewfactor_set_threads(int threads) { threadCount = threads; }

// bracket_stages [SIZE_MM ...]: times each stage of the bracket study (examples/bracket) as a
// user runs it through hostsim, at several mesh sizes (default 20, 10 and 6 mm; the hole's face
// gets a tenth of the size, as the study's 10 mm and 1 mm), and prints each stage's wall time and share of the whole run:
//   open    the part opened, the add-in loaded, the case, material, clamp and force made
//   mesh    the local size on the hole and "Mesh Generation" (meshgen)
//   write   "Analyze": the model data file written and the solver started
//   solve   the solver's run, until its process ends
//   read    the result pane's watch reading the results
//   render  the contour, the deformed shape, their pictures and the node inquiry
//   report  the HTML report and its picture
// The study's script is fed to "hostsim -" one stage at a time; after each stage a
// "dump documents" line marks its end in hostsim's output.
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Stage {
    std::string name;
    std::string lines;
    double seconds = 0;
};

// The study's script cut at its "# stage NAME" lines, with the mesh sizes set to `size` (global)
// and a tenth of it (the hole's face).
std::vector<Stage> LoadStages(const std::string& path, double size) {
    std::ifstream in(path);
    std::vector<Stage> stages;
    char global[32], hole[32];
    std::snprintf(global, sizeof global, "\"%g\"", size);
    std::snprintf(hole, sizeof hole, "\"%g\"", size / 10);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# stage ", 0) == 0) {
            stages.push_back({line.substr(8), "", 0});
            continue;
        }
        if (stages.empty() || line.empty() || line[0] == '#')
            continue;
        if (line.rfind("ui set dialog 2227 / 2180 ", 0) == 0)
            line = std::string("ui set dialog 2227 / 2180 ") + global;
        else if (line.rfind("ui set pane 2237 / 2180 ", 0) == 0)
            line = std::string("ui set pane 2237 / 2180 ") + hole;
        stages.back().lines += line + "\n";
    }
    return stages;
}

int CountNodes(const fs::path& mesh) {
    std::ifstream in(mesh);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("node ", 0) == 0)
            n++;
    return n;
}

// Runs one study at `size`; false (with a message) when a step fails.
bool RunAtSize(double size, std::vector<Stage>& stages, int& nodes) {
    const fs::path folder =
        fs::temp_directory_path() / ("qx_bracket_bench_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The part program, started by argv.
    const std::string part = std::string(QX_BIN_DIR) + "/bracket_part";
    const pid_t partPid = fork();
    if (partPid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execl(part.c_str(), part.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int partStatus = 0;
    waitpid(partPid, &partStatus, 0);
    if (!WIFEXITED(partStatus) || WEXITSTATUS(partStatus) != 0) {
        std::cerr << "bracket_stages: bracket_part failed\n";
        return false;
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        const std::string err = (folder / "hostsim.err").string();
        std::FILE* e = std::fopen(err.c_str(), "w");
        if (e)
            dup2(fileno(e), 2);
        close(toChild[1]);
        close(fromChild[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const std::string hostsim = std::string(QX_BIN_DIR) + "/hostsim";
        execl(hostsim.c_str(), hostsim.c_str(), "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    std::FILE* out = fdopen(fromChild[0], "r");
    bool ok = true;
    for (Stage& stage : stages) {
        const std::string text = stage.lines + "dump documents\n";
        const auto start = std::chrono::steady_clock::now();
        if (write(toChild[1], text.data(), text.size()) != ssize_t(text.size())) {
            ok = false;
            break;
        }
        // The stage ends with the marker's line ("* 1 bracket ...").
        char buffer[4096];
        bool marked = false;
        while (std::fgets(buffer, sizeof buffer, out))
            if (std::strncmp(buffer, "* 1 ", 4) == 0) {
                marked = true;
                break;
            }
        stage.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!marked) {
            std::cerr << "bracket_stages: hostsim ended during stage " << stage.name << "\n";
            ok = false;
            break;
        }
    }
    close(toChild[1]);
    std::fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream err(folder / "hostsim.err");
        std::cerr << "bracket_stages: hostsim failed at size " << size << ":\n" << err.rdbuf();
        ok = false;
    }
    nodes = CountNodes(folder / "bracket.1S.fe");
    fs::remove_all(folder);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    for (int i = 1; i < argc; i++)
        sizes.push_back(std::atof(argv[i]));
    if (sizes.empty())
        sizes = {20, 10, 6};
    bool allOk = true;
    for (double size : sizes) {
        if (!(size > 0)) {
            std::cerr << "bracket_stages: a mesh size must be a positive number of mm\n";
            return 1;
        }
        std::vector<Stage> stages = LoadStages(QX_BRACKET_SCRIPT, size);
        if (stages.empty()) {
            std::cerr << "bracket_stages: no stages in " << QX_BRACKET_SCRIPT << "\n";
            return 1;
        }
        int nodes = 0;
        const bool ok = RunAtSize(size, stages, nodes);
        allOk = allOk && ok;
        double total = 0;
        for (const Stage& s : stages)
            total += s.seconds;
        std::printf("mesh size %g mm (hole %g mm): %d nodes, %.2f s in all%s\n", size,
                    size / 10, nodes, total, ok ? "" : " (FAILED)");
        for (const Stage& s : stages)
            std::printf("  %-7s %8.3f s  %5.1f%%\n", s.name.c_str(), s.seconds,
                        total > 0 ? 100 * s.seconds / total : 0.0);
    }
    return allOk ? 0 : 1;
}

// Whole-program benchmark of the Torvi (strain-enriched) formulation: generates a block of
// n x n x 2n cells, six tetra4 per cell (3 unknowns per node), and runs Quarnex64 on it with
// `opt_fem 1` (element loop plus the node-domain pass) and without it (the standard
// formulation of the same mesh), for every thread count; prints the element-loop time per
// iteration (the "Element" line of the program's timing summary over the number of
// iterations in its log), which holds both passes of the loop.
//
//   build/release/bench/program_torvi_block [unknowns ...] [--threads N ...] [--keep DIR]
//     unknowns    target sizes (default: 10000 50000 200000)
//     --threads   thread counts (default: 1, 2, 4 ... and the machine's processors)
//     --keep DIR  generate and run in DIR and keep the files
//
// The block is clamped at z = 0 and pulled at its top corner; it is solved by the solver
// library's direct route so that the solve does not dominate the run. The figures vary with
// the load of a shared machine.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Writes the block model `name` in `folder` (n x n x 2n cells), with the formulation or not.
void WriteBlock(const fs::path& folder, const std::string& name, int n, bool torvi, int threads) {
    const int nz = 2 * n;
    auto node = [&](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
    std::ofstream fe(folder / (name + ".fe")), geo(folder / (name + ".geo")),
        vmd(folder / (name + ".vmd"));
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                fe << "node " << node(i, j, k) << " " << 1.0 * i / n << " " << 1.0 * j / n << " "
                   << 2.0 * k / nz << "\n";
    geo << "bodyelement 0 = Block\nbodyelement 0";
    int e = 0;
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (const auto& p : perms) {
                    int v[4][3] = {};
                    for (int step = 1; step < 4; ++step) {
                        for (int d = 0; d < 3; ++d)
                            v[step][d] = v[step - 1][d];
                        v[step][p[step - 1]] = 1;
                    }
                    auto edge = [&](int a, int d) { return v[a][d] - v[0][d]; };
                    const int det =
                        edge(1, 0) * (edge(2, 1) * edge(3, 2) - edge(2, 2) * edge(3, 1)) -
                        edge(1, 1) * (edge(2, 0) * edge(3, 2) - edge(2, 2) * edge(3, 0)) +
                        edge(1, 2) * (edge(2, 0) * edge(3, 1) - edge(2, 1) * edge(3, 0));
                    if (det < 0)
                        for (int d = 0; d < 3; ++d)
                            std::swap(v[1][d], v[2][d]);
                    fe << "tetra4 " << ++e << " 1";
                    for (const auto& c : v)
                        fe << " " << node(i + c[0], j + c[1], k + c[2]);
                    fe << "\n";
                    geo << " " << e;
                }
    geo << "\n";
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-6 10\n"
           "sys_timestep_solver direct\nopt_multithread "
        << threads << "\n"
        << (torvi ? "opt_fem 1\n" : "")
        << "material_type 1 continuum_field\nprop_young_modulus 1 2e11 0\n"
           "prop_poisson_ratio 1 0.3 0\nbodymaterial 0 1\nbc_condition 0 1\nbc_geometry 0";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            vmd << " 3 " << node(i, j, 0);
    vmd << "\nbc_type 0 bc_nodefixed\nbc_type_variables 0 dispx dispy dispz\n"
           "bc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\nbc_condition 1 1\nbc_geometry 1 3 "
        << node(n, n, nz)
        << "\nbc_type 1 bc_nodeapplied\nbc_type_variables 1 dispx\nbc_type_values 1 1000\n"
           "bc_time 1 1 0 0 1 1 1\n";
}

// Runs Quarnex64 on `name` in `folder`; true when it ended with status 0.
bool RunModel(const fs::path& folder, const std::string& name) {
    std::string program = QX_QUARNEX64_PATH, autoexit = "-o", option = "autoexit", base = name;
    std::vector<char*> argv = {program.data(), base.data(), autoexit.data(), option.data(),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The element-loop seconds and the iteration count of a run's log.
bool ElementTime(const fs::path& log, double* seconds, int* iterations) {
    std::ifstream in(log);
    *seconds = -1.0;
    *iterations = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Iteration ", 0) == 0)
            ++*iterations;
        const size_t at = line.find("Element:");
        if (at != std::string::npos)
            *seconds = std::atof(line.c_str() + at + 8);
    }
    return *seconds >= 0.0 && *iterations > 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes, threads;
    fs::path keep;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--threads") && k + 1 < argc)
            threads.push_back(std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--keep") && k + 1 < argc)
            keep = argv[++k];
        else if (std::atoi(argv[k]) > 0)
            sizes.push_back(std::atoi(argv[k]));
        else {
            std::fprintf(stderr, "usage: program_torvi_block [unknowns ...] [--threads N ...] "
                                 "[--keep DIR]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {10000, 50000, 200000};
    const int processors = std::max(1u, std::thread::hardware_concurrency());
    if (threads.empty()) {
        for (int t = 1; t < processors; t *= 2)
            threads.push_back(t);
        threads.push_back(processors);
    }
    const fs::path root =
        keep.empty() ? fs::temp_directory_path() / ("qx_torvi_bench_" + std::to_string(getpid()))
                     : keep;
    std::printf("%-9s %9s %9s %8s %14s %14s\n", "form", "unknowns", "elements", "threads",
                "loop s/iter", "speed-up");
    for (int target : sizes) {
        // 3 (n + 1)^2 (2n + 1) unknowns, about 6 n^3.
        const int n = std::max(2, static_cast<int>(std::lround(std::cbrt(target / 6.0))));
        const int unknowns = 3 * (n + 1) * (n + 1) * (2 * n + 1);
        for (bool torvi : {true, false}) {
            const char* label = torvi ? "torvi" : "standard";
            double single = 0.0;
            for (int t : threads) {
                const std::string name =
                    std::string(label) + "_" + std::to_string(n) + "_" + std::to_string(t);
                const fs::path folder = root / name;
                fs::create_directories(folder);
                WriteBlock(folder, name, n, torvi, t);
                double seconds = 0.0;
                int iterations = 0;
                if (!RunModel(folder, name) ||
                    !ElementTime(folder / (name + ".log"), &seconds, &iterations)) {
                    std::printf("%-9s run failed (see %s)\n", label, folder.c_str());
                    continue;
                }
                const double perIteration = seconds / iterations;
                if (t == threads.front())
                    single = perIteration;
                std::printf("%-9s %9d %9d %8d %14.4f %14.2f\n", label, unknowns,
                            12 * n * n * n, t, perIteration,
                            perIteration > 0 ? single / perIteration : 0.0);
                std::fflush(stdout);
                if (keep.empty())
                    fs::remove_all(folder);
            }
        }
    }
    if (keep.empty())
        fs::remove_all(root);
    return 0;
}

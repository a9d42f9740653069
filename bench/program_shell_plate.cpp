// Whole-program benchmark of the element loop on shells: generates a square plate of n x n
// section shell4 elements (6 unknowns per node) and, beside it, a plate of n x n x 1 hexa8
// elements (two node layers of 3 unknowns: the same unknown count), runs Quarnex64 on each
// for every thread count and prints the element-loop time per iteration (the "Element" line
// of the program's timing summary over the number of iterations in its log).
//
//   build/release/bench/program_shell_plate [unknowns ...] [--threads N ...] [--keep DIR]
//     unknowns    target sizes (default: 10000 50000 200000)
//     --threads   thread counts (default: 1, 2, 4 ... and the machine's processors)
//     --keep DIR  generate and run in DIR and keep the files
//
// The plates are clamped at their edges and loaded at the centre; they are solved by the
// solver library's direct route so that the solve does not dominate the run. The figures vary
// with the load of a shared machine.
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

// Writes the plate model `name` in `folder`: shells (true) or one layer of bricks.
void WritePlate(const fs::path& folder, const std::string& name, int n, bool shells, int threads) {
    const double a = 10.0, t = 0.05;
    const int layers = shells ? 1 : 2;
    auto node = [&](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
    std::ofstream fe(folder / (name + ".fe")), geo(folder / (name + ".geo")),
        vmd(folder / (name + ".vmd"));
    for (int k = 0; k < layers; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                fe << "node " << node(i, j, k) << " " << a * i / n << " " << a * j / n << " "
                   << t * k << "\n";
    geo << "bodyelement 0 = Plate\nbodyelement 0";
    for (int k = 1; k <= n * n; ++k)
        geo << " " << k;
    geo << "\n";
    int e = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            fe << (shells ? "shell4 " : "hexa8 ") << ++e << " 1";
            for (int k = 0; k < layers; ++k)
                fe << " " << node(i, j, k) << " " << node(i + 1, j, k) << " " << node(i, j + 1, k)
                   << " " << node(i + 1, j + 1, k);
            fe << "\n";
        }
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
           "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-8 10\n"
           "sys_timestep_solver direct\nopt_multithread "
        << threads
        << "\nmaterial_type 1 continuum_field\nprop_young_modulus 1 2e11 0\n"
           "prop_poisson_ratio 1 0.3 0\nprop_plane_stress 1 "
        << t << "\nbodymaterial 0 1\nbc_condition 0 1\nbc_geometry 0";
    for (int k = 0; k < layers; ++k)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                if (i == 0 || j == 0 || i == n || j == n)
                    vmd << " 3 " << node(i, j, k);
    vmd << "\nbc_type 0 bc_nodefixed\nbc_type_variables 0 dispx dispy dispz\n"
           "bc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\nbc_condition 1 1\nbc_geometry 1 3 "
        << node(n / 2, n / 2, 0)
        << "\nbc_type 1 bc_nodeapplied\nbc_type_variables 1 dispz\nbc_type_values 1 -1000\n"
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
            std::fprintf(stderr, "usage: program_shell_plate [unknowns ...] [--threads N ...] "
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
        keep.empty() ? fs::temp_directory_path() / ("qx_shell_bench_" + std::to_string(getpid()))
                     : keep;
    std::printf("%-8s %9s %9s %8s %14s %14s\n", "plate", "unknowns", "elements", "threads",
                "loop s/iter", "speed-up");
    for (int target : sizes) {
        // 6 (n + 1)^2 unknowns for either plate.
        const int n = std::max(2, static_cast<int>(std::lround(std::sqrt(target / 6.0))) - 1);
        for (bool shells : {true, false}) {
            double single = 0.0;
            for (int t : threads) {
                const std::string name = std::string(shells ? "shell4" : "hexa8") + "_" +
                                         std::to_string(n) + "_" + std::to_string(t);
                const fs::path folder = root / name;
                fs::create_directories(folder);
                WritePlate(folder, name, n, shells, t);
                double seconds = 0.0;
                int iterations = 0;
                if (!RunModel(folder, name) ||
                    !ElementTime(folder / (name + ".log"), &seconds, &iterations)) {
                    std::printf("%-8s run failed (see %s)\n", shells ? "shell4" : "hexa8",
                                folder.c_str());
                    continue;
                }
                const double perIteration = seconds / iterations;
                if (t == threads.front())
                    single = perIteration;
                std::printf("%-8s %9d %9d %8d %14.4f %14.2f\n", shells ? "shell4" : "hexa8",
                            6 * (n + 1) * (n + 1), n * n, t, perIteration,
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

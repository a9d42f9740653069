// Whole-program benchmark: generates a 3-D hexa8 cantilever of a chosen size, runs
// Quarnex64 on it and prints the unknowns, the wall time and the peak memory of the run.
//
//   build/release/bench/program_cantilever [nx ny nz]   (default 40 6 6; 80 16 16 gives
//                                                          about 200k unknowns)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunCost {
    bool ok = false;
    double seconds = 0.0;
    long peakKb = 0;
};

// Runs argv in `folder` with output to log files; wall time and the child's peak RSS.
RunCost Run(std::vector<std::string> args, const fs::path& folder) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    std::string out = (folder / "run_stdout.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), 01 | 0100 | 01000, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    RunCost cost;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        cost.peakKb = usage.ru_maxrss;
    }
    cost.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return cost;
}

} // namespace

int main(int argc, char** argv) {
    int nx = argc > 3 ? std::atoi(argv[1]) : 40, ny = argc > 3 ? std::atoi(argv[2]) : 6,
        nz = argc > 3 ? std::atoi(argv[3]) : 6;
    if (nx < 1 || ny < 1 || nz < 1) {
        std::fprintf(stderr, "usage: program_cantilever nx ny nz (each at least 1)\n");
        return 2;
    }
    const double L = 10.0, B = 1.0, H = 1.0;
    fs::path folder = fs::temp_directory_path() / ("qx_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    auto node = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
    {
        std::ofstream fe(folder / "cantilever.fe"), geo(folder / "cantilever.geo");
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    double x = L * i / nx, y = B * j / ny, z = H * k / nz;
                    fe << "node " << node(i, j, k) << " " << x << " " << y << " " << z << "\n";
                }
        geo << "bodyelement 0 = Beam\nbodyelement 0";
        int e = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    ++e;
                    // Element nodes in tensor order (x fastest, then y, then z).
                    int t[8] = {node(i, j, k),         node(i + 1, j, k),
                                node(i, j + 1, k),     node(i + 1, j + 1, k),
                                node(i, j, k + 1),     node(i + 1, j, k + 1),
                                node(i, j + 1, k + 1), node(i + 1, j + 1, k + 1)};
                    fe << "hexa8 " << e << " 1";
                    for (int v : t)
                        fe << " " << v;
                    fe << "\n";
                    geo << " " << e;
                }
        geo << "\n";
        std::ofstream vmd(folder / "cantilever.vmd");
        vmd << "data_version 6.9\ndata_title Benchmark cantilever\nfield_dimension 3\n"
               "sys_analysis_field continuum_field\nsys_analysis_type static\n"
               "sys_timestep 0 1 1 1\nsys_timestep_controls 1e-6 40\n"
               "sys_timestep_solver frontal\nmaterial_type 1 = Steel\n"
               "material_type 1 continuum_field\nprop_young_modulus 1 200000 0\n"
               "prop_poisson_ratio 1 0.3 0\nbodymaterial 0 1\n"
               "bc_condition 0 = Clamped\nbc_condition 0 1\nbc_geometry 0";
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j) {
                vmd << " 3 " << node(0, j, k);
            }
        vmd << "\nbc_type 0 bc_nodefixed\nbc_type_variables 0 dispx dispy dispz\n"
               "bc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
               "bc_condition 1 = Tip\nbc_condition 1 1\nbc_geometry 1";
        const int tip = (ny + 1) * (nz + 1);
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j)
                vmd << " 3 " << node(nx, j, k);
        vmd << "\nbc_type 1 bc_nodeapplied\nbc_type_variables 1 dispz\nbc_type_values 1 "
            << -1.0 / tip << "\nbc_time 1 1 0 0 1 1 1\n";
    }
    const int unknowns = 3 * (nodes - (ny + 1) * (nz + 1));
    RunCost qx = Run({QX_QUARNEX64_PATH, "cantilever.vmd", "-o", "autoexit"}, folder);
    std::printf("mesh %d x %d x %d hexa8, unknowns %d\n", nx, ny, nz, unknowns);
    std::printf("Quarnex64: %s, wall %.3f s, peak memory %.1f MB\n", qx.ok ? "done" : "FAILED",
                qx.seconds, qx.peakKb / 1024.0);
    fs::remove_all(folder);
    return qx.ok ? 0 : 1;
}

// Whole-program benchmark: generates a 3-D hexa8 cantilever (10 x 1 x 1, clamped at x = 0,
// a tip load in -z), runs Quarnex64 on it by route and thread count, and prints per run the
// wall time, the phases of the program's own summary (solver, element loops, the rest) and
// the peak memory. When the independent open solver `ccx` is on the PATH, the same mesh runs
// through it as a C3D8 deck at the same thread counts and the ratio of the wall times is
// printed (Quarnex64 / ccx; below 1 is faster). Without `ccx` the peer columns stay empty.
//
//   build/release/bench/program_cantilever [options]
//     --size S      30k (60 x 12 x 12), 130k (100 x 20 x 20), 500k (160 x 32 x 32) or
//                   NXxNYxNZ; repeatable (default: 30k 130k 500k)
//     --route R     direct, frontal or iterative; repeatable (default: all three)
//     --threads N   repeatable (default: 1, 2 and the machine's processors)
//     --form F      galerkin or lsq (the least-squares form, `opt_fem 2`: velocities and
//                   nodal stresses, the tip load as a traction on the tip faces);
//                   repeatable (default: galerkin). Each run also prints its Newton
//                   iterations and the element-loop and solver seconds per iteration.
//     --no-peer     do not run ccx even when it is installed
//     --keep DIR    generate and run in DIR and keep the files
//
// The whole default set takes long (the SPOOLES route factorises on one thread): pick sizes
// and routes while iterating. Runs are one after the other; on a shared machine the figures
// vary with its load, which is printed with each run (the one-minute load average when the
// run started), beside the processor time the run used (cpu: user + system of all threads).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Mesh {
    std::string label;
    int nx = 0, ny = 0, nz = 0;
    int Node(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + (ny + 1) * k); }
    int Nodes() const { return (nx + 1) * (ny + 1) * (nz + 1); }
    int Unknowns() const { return 3 * (Nodes() - (ny + 1) * (nz + 1)); }
    // The least-squares form adds six nodal stresses at every node (none is held).
    int LsqUnknowns() const { return Unknowns() + 6 * Nodes(); }
};

constexpr double kLength = 10.0, kWidth = 1.0, kHeight = 1.0, kYoung = 200000, kPoisson = 0.3;

struct RunCost {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0; // user + system time of all its threads
    long peakKb = 0;
};

// Runs argv in `folder` with output to `logName` there and the extra environment; wall time
// and the child's peak resident memory.
RunCost Run(std::vector<std::string> args, const fs::path& folder,
            const std::map<std::string, std::string>& extraEnv, const std::string& logName) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!extraEnv.count(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto& [key, value] : extraEnv)
        envText.push_back(key + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
    const std::string out = (folder / logName).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), 01 | 0100 | 01000, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    RunCost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        cost.peakKb = usage.ru_maxrss;
        cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                          1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    cost.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return cost;
}

// The model files of the cantilever (.fe, .geo; the .vmd per route by WriteModel).
void WriteMesh(const Mesh& m, const fs::path& folder) {
    std::ofstream fe(folder / "cantilever.fe"), geo(folder / "cantilever.geo");
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            for (int i = 0; i <= m.nx; ++i)
                fe << "node " << m.Node(i, j, k) << " " << kLength * i / m.nx << " "
                   << kWidth * j / m.ny << " " << kHeight * k / m.nz << "\n";
    geo << "bodyelement 0 = Beam\nbodyelement 0";
    int e = 0;
    for (int k = 0; k < m.nz; ++k)
        for (int j = 0; j < m.ny; ++j)
            for (int i = 0; i < m.nx; ++i) {
                // Element nodes in tensor order (x fastest, then y, then z).
                fe << "hexa8 " << ++e << " 1 " << m.Node(i, j, k) << " " << m.Node(i + 1, j, k)
                   << " " << m.Node(i, j + 1, k) << " " << m.Node(i + 1, j + 1, k) << " "
                   << m.Node(i, j, k + 1) << " " << m.Node(i + 1, j, k + 1) << " "
                   << m.Node(i, j + 1, k + 1) << " " << m.Node(i + 1, j + 1, k + 1) << "\n";
                geo << " " << e;
            }
    geo << "\n";
}

void WriteModel(const Mesh& m, const fs::path& folder, const std::string& route,
                bool leastSquares) {
    std::ofstream vmd(folder / "cantilever.vmd");
    vmd << "data_version 6.9\ndata_title Benchmark cantilever\nfield_dimension 3\n"
           "sys_analysis_field continuum_field\nsys_analysis_type static\n"
           "sys_timestep 0 1 1 1\nsys_timestep_controls 1e-6 40\n"
        << (leastSquares ? "opt_fem 2\n" : "") << "sys_timestep_solver " << route
        << "\nmaterial_type 1 = Steel\nmaterial_type 1 continuum_field\n"
        << "prop_young_modulus 1 " << kYoung << " 0\nprop_poisson_ratio 1 " << kPoisson
        << " 0\nbodymaterial 0 1\nbc_condition 0 = Clamped\nbc_condition 0 1\nbc_geometry 0";
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            vmd << " 3 " << m.Node(0, j, k);
    vmd << "\nbc_type 0 bc_nodefixed\nbc_type_variables 0 dispx dispy dispz\n"
           "bc_type_values 0 0 0 0\nbc_time 0 1 0 0 1 1 1\n"
           "bc_condition 1 = Tip\nbc_condition 1 1\nbc_geometry 1";
    if (leastSquares) {
        // The least-squares form takes its loads as tractions: -1 / (W H) on the tip faces
        // (face 1 of a hexa8 is its x = +1 side), the same total load.
        for (int k = 0; k < m.nz; ++k)
            for (int j = 0; j < m.ny; ++j)
                vmd << " 1 " << 1 + (m.nx - 1) + m.nx * (j + m.ny * k) << " 1";
        vmd << "\nbc_type 1 bc_force\nbc_type_variables 1 dispz\nbc_type_values 1 "
            << -1.0 / (kWidth * kHeight) << "\nbc_time 1 1 0 0 1 1 1\n";
        return;
    }
    const int tip = (m.ny + 1) * (m.nz + 1);
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            vmd << " 3 " << m.Node(m.nx, j, k);
    vmd << "\nbc_type 1 bc_nodeapplied\nbc_type_variables 1 dispz\nbc_type_values 1 "
        << -1.0 / tip << "\nbc_time 1 1 0 0 1 1 1\n";
}

// The same mesh as a C3D8 deck of the peer: its corner order runs round the bottom face,
// then round the top.
void WritePeerDeck(const Mesh& m, const fs::path& folder) {
    std::ofstream inp(folder / "peer.inp");
    inp << "*NODE, NSET=NALL\n";
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            for (int i = 0; i <= m.nx; ++i)
                inp << m.Node(i, j, k) << ", " << kLength * i / m.nx << ", " << kWidth * j / m.ny
                    << ", " << kHeight * k / m.nz << "\n";
    inp << "*ELEMENT, TYPE=C3D8, ELSET=EALL\n";
    int e = 0;
    for (int k = 0; k < m.nz; ++k)
        for (int j = 0; j < m.ny; ++j)
            for (int i = 0; i < m.nx; ++i)
                inp << ++e << ", " << m.Node(i, j, k) << ", " << m.Node(i + 1, j, k) << ", "
                    << m.Node(i + 1, j + 1, k) << ", " << m.Node(i, j + 1, k) << ", "
                    << m.Node(i, j, k + 1) << ", " << m.Node(i + 1, j, k + 1) << ", "
                    << m.Node(i + 1, j + 1, k + 1) << ", " << m.Node(i, j + 1, k + 1) << "\n";
    inp << "*NSET, NSET=CLAMPED\n";
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            inp << m.Node(0, j, k) << "\n";
    inp << "*MATERIAL, NAME=STEEL\n*ELASTIC\n"
        << kYoung << ", " << kPoisson << "\n*SOLID SECTION, ELSET=EALL, MATERIAL=STEEL\n"
        << "*BOUNDARY\nCLAMPED, 1, 3\n*STEP\n*STATIC\n*CLOAD\n";
    const int tip = (m.ny + 1) * (m.nz + 1);
    for (int k = 0; k <= m.nz; ++k)
        for (int j = 0; j <= m.ny; ++j)
            inp << m.Node(m.nx, j, k) << ", 3, " << -1.0 / tip << "\n";
    inp << "*NODE FILE\nU\n*END STEP\n";
}

// The seconds of one line of the summary ("  Solver: \t1.234 sec ..."); -1 when absent.
double SummarySeconds(const std::string& log, const std::string& label) {
    const size_t at = log.rfind("\n  " + label + ":");
    if (at == std::string::npos)
        return -1;
    return std::atof(log.c_str() + at + 4 + label.size());
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream parts(path ? path : "");
    for (std::string dir; std::getline(parts, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

bool ParseSize(const std::string& text, Mesh& m) {
    m.label = text;
    if (text == "30k")
        m.nx = 60, m.ny = 12, m.nz = 12;
    else if (text == "130k")
        m.nx = 100, m.ny = 20, m.nz = 20;
    else if (text == "500k")
        m.nx = 160, m.ny = 32, m.nz = 32;
    else if (std::sscanf(text.c_str(), "%dx%dx%d", &m.nx, &m.ny, &m.nz) != 3)
        return false;
    return m.nx > 0 && m.ny > 0 && m.nz > 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Mesh> meshes;
    std::vector<std::string> routes;
    std::vector<int> threads;
    std::vector<std::string> forms;
    bool peerWanted = true;
    fs::path keep;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        const bool hasValue = a + 1 < argc;
        if (arg == "--size" && hasValue) {
            Mesh m;
            if (!ParseSize(argv[++a], m)) {
                std::fprintf(stderr, "unknown size %s\n", argv[a]);
                return 2;
            }
            meshes.push_back(m);
        } else if (arg == "--route" && hasValue) {
            routes.push_back(argv[++a]);
        } else if (arg == "--threads" && hasValue) {
            threads.push_back(std::max(1, std::atoi(argv[++a])));
        } else if (arg == "--form" && hasValue &&
                   (std::strcmp(argv[a + 1], "galerkin") == 0 ||
                    std::strcmp(argv[a + 1], "lsq") == 0)) {
            forms.push_back(argv[++a]);
        } else if (arg == "--no-peer") {
            peerWanted = false;
        } else if (arg == "--keep" && hasValue) {
            keep = argv[++a];
        } else {
            std::fprintf(stderr, "usage: program_cantilever [--size 30k|130k|500k|NXxNYxNZ]... "
                                 "[--route direct|frontal|iterative]... [--threads N]... "
                                 "[--form galerkin|lsq]... [--no-peer] [--keep DIR]\n");
            return 2;
        }
    }
    if (meshes.empty())
        for (const char* s : {"30k", "130k", "500k"}) {
            Mesh m;
            ParseSize(s, m);
            meshes.push_back(m);
        }
    if (routes.empty())
        routes = {"direct", "frontal", "iterative"};
    if (forms.empty())
        forms = {"galerkin"};
    const int processors = std::max(1, (int)std::thread::hardware_concurrency());
    if (threads.empty()) {
        threads = {1, 2};
        if (processors > 2)
            threads.push_back(processors);
    }
    const bool peer = peerWanted && OnPath("ccx");
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("qx_bench_" + std::to_string(getpid()))
                     : keep;
    fs::create_directories(folder);
    std::printf("hexa8 cantilever 10 x 1 x 1; times in seconds, memory in MB; ratio = wall / "
                "peer wall at the same threads%s\n",
                peer ? "" : " (ccx not installed: no peer runs)");
    std::printf("%-6s %-8s %9s %-9s %3s %8s %8s %8s %8s %8s %8s %3s %8s %8s %8s %8s %6s "
                "%5s\n",
                "size", "form", "unknowns", "route", "thr", "wall", "cpu", "solver", "element",
                "other", "peak", "it", "solve/it", "elem/it", "peer", "peerMB", "ratio", "load");
    bool allOk = true;
    for (const Mesh& m : meshes) {
        WriteMesh(m, folder);
        std::map<int, RunCost> peerCost;
        if (peer) {
            WritePeerDeck(m, folder);
            for (int t : threads) {
                const std::string n = std::to_string(t);
                peerCost[t] = Run({"ccx", "-i", "peer"}, folder,
                                  {{"OMP_NUM_THREADS", n},
                                   {"CCX_NPROC_EQUATION_SOLVER", n},
                                   {"CCX_NPROC_STIFFNESS", n},
                                   {"CCX_NPROC_RESULTS", n},
                                   {"NUMBER_OF_CPUS", n}},
                                  "peer_stdout.txt");
            }
        }
        for (const std::string& form : forms)
            for (const std::string& route : routes) {
                const bool lsq = form == "lsq";
                WriteModel(m, folder, route, lsq);
                for (int t : threads) {
                    const double load = LoadAverage();
                    const RunCost qx =
                        Run({QX_QUARNEX64_PATH, "cantilever.vmd", "-o", "autoexit"}, folder,
                            {{"VESK_MAXTHREAD", std::to_string(t)}}, "run_stdout.txt");
                    const std::string log = ReadText(folder / "cantilever.log");
                    const double solver = SummarySeconds(log, "Solver"),
                                 element = SummarySeconds(log, "Element");
                    const double other =
                        solver >= 0 && element >= 0 && qx.ok ? qx.seconds - solver - element : -1;
                    int iterations = 0;
                    for (size_t at = log.find("\nIteration "); at != std::string::npos;
                         at = log.find("\nIteration ", at + 1))
                        ++iterations;
                    const int it = std::max(iterations, 1);
                    allOk = allOk && qx.ok;
                    std::printf("%-6s %-8s %9d %-9s %3d %8.2f %8.2f %8.2f %8.2f %8.2f %8.0f %3d "
                                "%8.3f %8.3f",
                                m.label.c_str(), form.c_str(), lsq ? m.LsqUnknowns() : m.Unknowns(),
                                route.c_str(), t, qx.seconds, qx.cpuSeconds, solver, element, other,
                                qx.peakKb / 1024.0, iterations, solver / it, element / it);
                    if (!lsq && peerCost.count(t) && peerCost[t].ok)
                        std::printf(" %8.2f %8.0f %6.2f", peerCost[t].seconds,
                                    peerCost[t].peakKb / 1024.0, qx.seconds / peerCost[t].seconds);
                    else
                        std::printf(" %8s %8s %6s", "-", "-", "-");
                    std::printf(" %5.1f%s\n", load, qx.ok ? "" : "  FAILED (see the log)");
                    std::fflush(stdout);
                }
            }
    }
    if (keep.empty())
        fs::remove_all(folder);
    return allOk ? 0 : 1;
}

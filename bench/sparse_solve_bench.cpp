// Times the sparse route phase by phase on generated 3-D blocks of 8-node hexahedral
// elasticity elements (unit cubes, E = 1, nu = 0.3, bottom face fixed, a load on the top):
// the frontal pre-pass, the assembly with row hand-over, ordering, symbolic set-up,
// factorisation and solve, with the fill (factor entries / input entries) and the peak
// resident memory each phase added (MB).
//
//   sparse_solve_bench [max unknowns] [threads...]
// Defaults: blocks of about 10k, 30k, 100k and 300k unknowns; 1 thread and all processors
// (the driver now factorises on one thread whatever is asked, so the thread counts show the
// cost of the assembly side only).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/entry.h"
#include "equations/front.h"
#include "equations/sol.h"
#include "equations/sps.h"

namespace {

// The block: n x n x n elements, nodes numbered from 1, 3 DOFs per node.
int n = 0;
int threadsWanted = 1;
std::vector<double> hexStiffness(24 * 24);
std::vector<std::vector<double>> nodeValues; // per node: 6 values (3 DOFs + spare)
std::vector<int> elementNodes;               // 8 per element

int NodeId(int i, int j, int k) {
    return 1 + (k * (n + 1) + j) * (n + 1) + i;
}

// Stiffness of a trilinear hexahedron: the unit cube sheared by F (x = F X), so that no
// coupling vanishes by symmetry (as in a real mesh), 2 x 2 x 2 Gauss points.
void BuildHexStiffness() {
    const double E = 1, nu = 0.3;
    const double l = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    double D[6][6] = {};
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b)
            D[a][b] = l;
        D[a][a] = l + 2 * mu;
        D[a + 3][a + 3] = mu;
    }
    // F = [[1, 0.1, 0.05], [0, 1, 0.07], [0, 0, 1]]; dN/dx = F^-T dN/dX; det F = 1.
    const double f01 = 0.1, f02 = 0.05, f12 = 0.07;
    const double inv[3][3] = {{1, -f01, f01 * f12 - f02}, {0, 1, -f12}, {0, 0, 1}}; // F^-1
    const int corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const double g = 1 / std::sqrt(3.0);
    std::fill(hexStiffness.begin(), hexStiffness.end(), 0.0);
    for (int p = 0; p < 8; ++p) {
        double xi[3] = {corner[p][0] * g, corner[p][1] * g, corner[p][2] * g};
        double B[6][24] = {};
        for (int a = 0; a < 8; ++a) {
            double dX[3], d[3];
            for (int c = 0; c < 3; ++c) {
                dX[c] = corner[a][c] / 8.0 * 2.0; // dN/dxi x dxi/dX (= 2 for a unit cube)
                for (int o = 0; o < 3; ++o)
                    if (o != c)
                        dX[c] *= 1 + corner[a][o] * xi[o];
            }
            for (int c = 0; c < 3; ++c)
                d[c] = inv[0][c] * dX[0] + inv[1][c] * dX[1] + inv[2][c] * dX[2];
            B[0][3 * a] = d[0];
            B[1][3 * a + 1] = d[1];
            B[2][3 * a + 2] = d[2];
            B[3][3 * a] = d[1];
            B[3][3 * a + 1] = d[0];
            B[4][3 * a + 1] = d[2];
            B[4][3 * a + 2] = d[1];
            B[5][3 * a] = d[2];
            B[5][3 * a + 2] = d[0];
        }
        const double weight = 1.0 / 8.0; // det J = 1/8, Gauss weights 1
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 24; ++c) {
                double sum = 0;
                for (int s = 0; s < 6; ++s)
                    for (int t = 0; t < 6; ++t)
                        sum += B[s][r] * D[s][t] * B[t][c];
                hexStiffness[r * 24 + c] += sum * weight;
            }
    }
}

int One() {
    return 1;
}
int Zero() {
    return 0;
}
int NoEigen(int*, int* modes) {
    *modes = 1;
    return 0;
}
int Code() {
    return kSolCodeFrontal;
}
int Threads() {
    return threadsWanted;
}
int LastNode() {
    return (n + 1) * (n + 1) * (n + 1);
}
int HasNode(int node) {
    return node >= 1 && node <= LastNode();
}
int LastElement() {
    return n * n * n - 1;
}
int Nodes(int e, const int** nodes) {
    *nodes = &elementNodes[(size_t)e * 8];
    return 8;
}
int Fixed(int node, int) {
    return (node - 1) < (n + 1) * (n + 1) ? 1 : 0;
}
double* Record(SolNodeTable, int node) {
    return nodeValues[node].data();
}
int Load(int, int, int, double* out) {
    std::copy(hexStiffness.begin(), hexStiffness.end(), out);
    return 24;
}
int NoDamping(int, double*, double*) {
    return 0;
}
double NoFrequency() {
    return 0;
}
const double* NoTransform(int, int* length) {
    *length = 0;
    return nullptr;
}
int NoCode(int) {
    return 0;
}

void BuildBlock(int elementsPerSide) {
    n = elementsPerSide;
    elementNodes.clear();
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (int c : {NodeId(i, j, k), NodeId(i + 1, j, k), NodeId(i + 1, j + 1, k),
                              NodeId(i, j + 1, k), NodeId(i, j, k + 1), NodeId(i + 1, j, k + 1),
                              NodeId(i + 1, j + 1, k + 1), NodeId(i, j + 1, k + 1)})
                    elementNodes.push_back(c);
    nodeValues.assign(LastNode() + 1, std::vector<double>(6, 0.0));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            nodeValues[NodeId(i, j, n)][2] = 1.0; // top load, z
}

// A line of /proc/self/status in MB ("VmHWM:" peak, "VmRSS:" current).
double StatusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}
double phaseBase = 0; // resident MB when the phase started
// Starts a phase: the peak is reset to the current resident size.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    phaseBase = StatusMegabytes("VmRSS:");
}
// Peak resident MB the phase added to what was resident at its start.
double PeakMegabytes() {
    return StatusMegabytes("VmHWM:") - phaseBase;
}
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RunOne(int elementsPerSide, int threads) {
    threadsWanted = threads;
    BuildBlock(elementsPerSide);
    SolResetWorkspace();
    SolverWorkspaceRecord& W = SolverWorkspace;
    W.dofsPerNode = 3;
    for (int i = 0; i < 3; ++i)
        W.dofMap[i] = i;
    W.maxNodesPerElement = 8;
    W.arcLengthOffset = 3;
    W.lastFrontWidth = 1; // no size lines

    // Pre-pass (layout as the dispatcher builds it).
    ResetPeak();
    double t0 = Now();
    W.route = SolRouteSparse;
    W.firstNode = 1;
    W.nodeEnd = LastNode() + 1;
    W.elementCount = LastElement() + 1;
    W.cachedMaxNodes = 8;
    W.equationCount = 3 * W.nodeEnd;
    W.maxElementDofs = 24;
    W.elementNodeCounts = (int*)std::malloc(sizeof(int) * W.elementCount);
    W.elementNodeTable = (int*)std::malloc(sizeof(int) * 8 * (size_t)W.elementCount);
    W.dofFlags = (int*)std::malloc(sizeof(int) * W.equationCount);
    W.rhs = (double*)std::malloc(sizeof(double) * W.equationCount);
    SolMarkFixedDofs();
    SolBuildElementTable();
    FrontPrefront();
    double prepass = Now() - t0, prepassPeak = PeakMegabytes();

    // Assembly with row hand-over.
    ResetPeak();
    t0 = Now();
    SpsInit(W.activeEquationCount, nullptr, W.route);
    SolAssemble(0);
    double assembly = Now() - t0, assemblyPeak = PeakMegabytes();
    int entries = SpsEntryCount();

    // Ordering, factorisation and solve.
    SolGatherRhs();
    ResetPeak();
    SparseSolve(1, 0);
    double solvePeak = PeakMegabytes();

    int free = W.activeEquationCount - (n + 1) * (n + 1) * 3;
    std::printf("%8d %3d %9d %10.2f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %8.0f %8.0f %8.0f\n", free,
                threads, entries, (double)SpsStats.factorEntries / entries, prepass, assembly,
                SpsStats.orderSeconds, SpsStats.symbolicSeconds, SpsStats.factorSeconds,
                SpsStats.solveSeconds, prepassPeak, assemblyPeak, solvePeak);
    std::fflush(stdout);
    SolCleanup();
    SolResetWorkspace();
}

double NoTolerance() {
    return 0.0;
}
void NoOrthotropic(const double*, const double*, const double*, const double*, double*) {}

} // namespace

int main(int argc, char** argv) {
    int maxUnknowns = argc > 1 ? std::atoi(argv[1]) : 320000;
    std::vector<int> threadCounts;
    for (int a = 2; a < argc; ++a)
        threadCounts.push_back(std::atoi(argv[a]));
    if (threadCounts.empty())
        threadCounts = {1, (int)std::max(1u, std::thread::hardware_concurrency())};

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qx_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ScratchBasePath = (folder / "bench").string();
    SolModel = SolModelRecord{One,       Zero,        NoEigen,     Code,   Threads, LastNode,
                              HasNode,   LastElement, Nodes,       Fixed,  Record,  Load,
                              NoDamping, NoFrequency, NoTransform, NoCode, nullptr,
                              Zero,      Zero,        NoTolerance, Zero,   Zero,    Zero,
                              NoOrthotropic};
    BuildHexStiffness();

    std::printf("Sparse route on 3-D hexa8 elasticity blocks (times in s, memory = peak RSS MB "
                "per phase)\n");
    std::printf("%8s %3s %9s %10s %9s %9s %9s %9s %9s %9s %8s %8s %8s\n", "unknowns", "thr",
                "inputs", "fill", "prepass", "assembly", "ordering", "symbolic", "factor", "solve",
                "mem pre", "mem asm", "mem sol");
    for (int side : {14, 21, 32, 46}) {
        if (3 * side * (side + 1) * (side + 1) > maxUnknowns)
            break;
        for (int threads : threadCounts)
            RunOne(side, threads);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

// The sparse direct and iterative solver routes (the run-time loaded solver library) on
// complete models: closed-form answers, agreement with the SPOOLES route, and a program
// installed without its solver library.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

// Largest |difference| of the displacements of two results, and the largest displacement
// of the first.
void CompareDisplacements(const ResultFile& a, const ResultFile& b, double* difference,
                          double* largest) {
    *difference = *largest = 0;
    const Step &sa = a.steps.back(), &sb = b.steps.back();
    ASSERT_EQ(sa.values.size(), sb.values.size());
    for (const char* item : {"dispx", "dispy", "dispz"}) {
        const int ia = a.Item(item), ib = b.Item(item);
        ASSERT_GE(ia, 0);
        ASSERT_GE(ib, 0);
        for (size_t n = 0; n < sa.values.size(); ++n) {
            ASSERT_EQ(sa.present[n], sb.present[n]) << n;
            if (!sa.present[n])
                continue;
            const double va = sa.values[n][static_cast<size_t>(ia)],
                         vb = sb.values[n][static_cast<size_t>(ib)];
            *largest = std::max(*largest, std::fabs(va));
            *difference = std::max(*difference, std::fabs(va - vb));
        }
    }
}

} // namespace

// The bar under axial load (exact for any mesh: u = 0.005 x, v = -0.0015 y, w = -0.0015 z)
// and the conduction bar (T = 25 x) on the direct and iterative routes. Tolerances as the
// SPOOLES route's tests: 1e-5 relative (4-byte result values).
TEST(ViviriVerification, DirectAndIterativeRoutesGiveTheExactBarAnswers) {
    for (const char* solver : {"direct", "iterative"}) {
        {
            ModelRun run("bar_axial", {}, std::string("sys_timestep_solver ") + solver + "\n");
            QX_RUN_OK(run);
            EXPECT_NE(run.log.find(solver == std::string("direct") ? "Sparse Direct Solve"
                                                                     : "Sparse Iterative Solve"),
                      std::string::npos)
                << run.log;
            ResultFile r = run.Results();
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_FALSE(r.steps.empty());
            const Step& s = r.steps.back();
            const int ux = r.Item("dispx"), uy = r.Item("dispy"), uz = r.Item("dispz");
            for (const auto& [node, x] : MeshNodes("bar_axial")) {
                ASSERT_TRUE(s.present[node]) << node;
                EXPECT_NEAR(s.values[node][ux], 0.005 * x[0], 1e-7 + 1e-5 * 0.02) << node;
                EXPECT_NEAR(s.values[node][uy], -0.0015 * x[1], 1e-7 + 1e-5 * 0.02) << node;
                EXPECT_NEAR(s.values[node][uz], -0.0015 * x[2], 1e-7 + 1e-5 * 0.02) << node;
            }
        }
        {
            ModelRun run("conduction_bar", {},
                         std::string("sys_timestep_solver ") + solver + "\n");
            ResultFile r;
            ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
            const Step& s = r.steps.back();
            const int temp = r.Item("temp");
            ASSERT_GE(temp, 0);
            for (const auto& [node, x] : MeshNodes("conduction_bar"))
                EXPECT_NEAR(s.values[node][temp], 25.0 * x[0], 1e-4) << solver << " " << node;
        }
    }
}

// A hexa8 cantilever solved by SPOOLES (frontal), the direct route (also under modified
// Newton, which keeps and reuses the factor) and the iterative route with the default
// tolerance (1e-6) and with a user tolerance of 1e-10 for preconditioned CG. The direct
// route agrees with SPOOLES to 1e-6 of the largest displacement; so does CG, whose
// inexact solves the Newton iterations correct to the step tolerance (1e-8).
TEST(ViviriVerification, CantileverRoutesAgreeWithTheSpoolesRoute) {
    const fs::path root = fs::temp_directory_path() / ("qx_viviri_" + std::to_string(getpid()));
    struct Case {
        const char* name;
        const char* solver;
        const char* logLine;
    } cases[] = {
        {"spooles", "frontal", "Sparse assembly"},
        {"direct", "direct", "Sparse Direct Solve: No of equations="},
        {"modified", "direct direct 0 0 0 0", "Modified Newton method activated!"},
        {"iterative", "iterative", ", with fast mult-mode.\n"},
        {"pcg", "iterative iterative pcg 1e-10", "ErrorNorm=1e-10 (primal)"},
    };
    std::vector<ResultFile> results;
    for (const Case& c : cases) {
        const std::string name = std::string("cantilever_") + c.name;
        WriteHexaCantilever(root, name, 10, 2, 2, "", c.solver);
        ModelRun run(name, {}, "", root);
        QX_RUN_OK(run);
        EXPECT_NE(run.log.find(c.logLine), std::string::npos) << c.name << "\n" << run.log;
        results.push_back(run.Results());
        ASSERT_TRUE(results.back().ok) << results.back().error;
        ASSERT_FALSE(results.back().steps.empty());
    }
    fs::remove_all(root);
    for (size_t i = 1; i < results.size(); ++i) {
        double difference = 0, largest = 0;
        CompareDisplacements(results[0], results[i], &difference, &largest);
        ASSERT_GT(largest, 0.01); // the tip deflection, near 0.02
        EXPECT_LE(difference, 1e-6 * largest) << cases[i].name;
    }
}

// A free body (the cantilever without its clamp, loaded at the tip) on the direct route:
// the library finds the matrix singular, the run prints the route's message and fails.
TEST(ViviriVerification, FreeBodyIsRefusedOnTheDirectRoute) {
    const fs::path root =
        fs::temp_directory_path() / ("qx_viviri_free_" + std::to_string(getpid()));
    WriteHexaCantilever(root, "free", 8, 2, 2, "", "direct");
    // Drop the clamp: its condition, geometry and type lines name definition 0.
    std::ifstream in(root / "free" / "free.vmd");
    std::stringstream kept;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, index;
        words >> keyword >> index;
        if (keyword.rfind("bc_", 0) != 0 || index != "0")
            kept << line << "\n";
    }
    in.close();
    std::ofstream(root / "free" / "free.vmd") << kept.str();
    ModelRun run("free", {}, "", root);
    fs::remove_all(root);
    ASSERT_FALSE(run.NotAvailable()) << run.Why();
    EXPECT_NE(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Error! Solver Matrix singular or indefinite!!"), std::string::npos)
        << run.log;
}

// The program installed without its solver library: the direct route stops the run with
// the installation message, and the run fails (no crash, no result reported as success).
TEST(ViviriVerification, MissingSolverLibraryFailsTheRun) {
    const fs::path folder =
        fs::temp_directory_path() / ("qx_viviri_missing_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    const fs::path program = folder / "bin" / "Quarnex64";
    fs::copy_file(QX_QUARNEX64_PATH, program);
    // The program's shared platform libraries go with it; the solver library stays behind.
    for (const auto& entry : fs::directory_iterator(fs::path(QX_QUARNEX64_PATH).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libplatform_", 0) == 0 && entry.path().extension() == ".so")
            fs::copy_file(entry.path(), folder / "bin" / name);
    }
    for (const char* ext : {".vmd", ".fe", ".geo"})
        fs::copy_file(fs::path(QX_MODELS_DIR) / "bar_axial" / (std::string("bar_axial") + ext),
                      folder / (std::string("bar_axial") + ext));
    std::ofstream(folder / "bar_axial.vmd", std::ios::app) << "sys_timestep_solver direct\n";

    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key != "VESK_AUTOEXIT" && key != "XDG_CONFIG_HOME")
            envText.push_back(entry);
    }
    envText.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string(), model = "bar_axial", option = "-o", autoexit = "autoexit";
    std::vector<char*> argv = {path.data(), model.data(), option.data(), autoexit.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    int status = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WIFEXITED(waitStatus)) << "the program did not exit normally";
    status = WEXITSTATUS(waitStatus);
    const std::string log = ReadText(folder / "bar_axial.log");
    fs::remove_all(folder);
    EXPECT_NE(status, 0);
    EXPECT_NE(log.find("Error! Cannot load solver DLL file. Please check your installation!"),
              std::string::npos)
        << log;
}

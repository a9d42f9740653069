// Complete models run through Quarnex64 and checked against closed-form answers, read back
// through the independent result reader.
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A model of tests/models copied into a fresh folder and run there as a user would.
struct ModelRun {
    fs::path folder;
    std::string base, log;
    int status = -1;

    // `extra` is appended to the copied model data file (an option of this run).
    ModelRun(const std::string& model, const std::map<std::string, std::string>& env = {},
             const std::string& extra = "")
        : base(model) {
        folder = fs::temp_directory_path() /
                 ("qx_verify_" + std::to_string(getpid()) + "_" + model + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* ext : {".vmd", ".fe", ".geo"}) {
            fs::path source = fs::path(QX_MODELS_DIR) / model / (model + ext);
            if (fs::exists(source))
                fs::copy_file(source, folder / (model + ext));
        }
        if (!extra.empty())
            std::ofstream(folder / (model + ".vmd"), std::ios::app) << extra;
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string key = entry.substr(0, entry.find('='));
            if (key != "VESK_AUTOEXIT" && !env.count(key) && key != "XDG_CONFIG_HOME")
                envText.push_back(entry);
        }
        envText.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
        for (const auto& [key, value] : env)
            envText.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = QX_QUARNEX64_PATH, autoexit = "-o", option = "autoexit";
        std::vector<char*> argv = {program.data(), base.data(), autoexit.data(), option.data(),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The program resolves the model name against its working folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int waitStatus = 0;
            waitpid(pid, &waitStatus, 0);
            status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        log = ReadText(folder / (base + ".log"));
    }
    ~ModelRun() { fs::remove_all(folder); }

    // While a service of the main road is still missing, the run says so in its log.
    bool NotAvailable() const { return log.find("not available in this build") != std::string::npos; }
    std::string Why() const {
        size_t at = log.find("not available in this build");
        size_t start = log.rfind('\n', at);
        return log.substr(start == std::string::npos ? 0 : start + 1,
                          log.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
    }
    verify::ResultFile Results() const {
        return verify::ReadResultFile((folder / (base + ".oub")).string());
    }
};

#define QX_RUN_OR_SKIP(run)                                                                  \
    do {                                                                                    \
        if ((run).NotAvailable())                                                           \
            GTEST_SKIP() << (run).Why();                                                    \
        ASSERT_EQ((run).status, 0) << (run).log;                                            \
    } while (0)

// Node coordinates of a mesh file ("node <index> x y z").
std::map<int, std::vector<double>> MeshNodes(const std::string& model) {
    std::map<int, std::vector<double>> nodes;
    std::ifstream in(fs::path(QX_MODELS_DIR) / model / (model + ".fe"));
    std::string word;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        int index;
        double x, y, z;
        if (s >> word && word == "node" && s >> index >> x >> y >> z)
            nodes[index] = {x, y, z};
    }
    return nodes;
}

} // namespace

// Bar under axial load: sigma_xx = F / A = 1000 and u = 0.005 x, v = -0.0015 y,
// w = -0.0015 z exactly for any hexa8 mesh (a constant-stress state). Tolerance 1e-5
// relative: the values are stored as 4-byte floats.
TEST(Verification, BarUnderAxialLoadIsExact) {
    ModelRun run("bar_axial");
    QX_RUN_OR_SKIP(run);
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.steps.empty());
    const verify::Step& s = r.steps.back();
    const int ux = r.Item("dispx"), uy = r.Item("dispy"), uz = r.Item("dispz"),
              sxx = r.Item("sig_xx"), syy = r.Item("sig_yy");
    ASSERT_GE(ux, 0);
    ASSERT_GE(sxx, 0);
    for (const auto& [node, x] : MeshNodes("bar_axial")) {
        ASSERT_LE(node, s.lastNode);
        ASSERT_TRUE(s.present[node]) << node;
        const std::vector<float>& v = s.values[node];
        EXPECT_NEAR(v[ux], 0.005 * x[0], 1e-7 + 1e-5 * 0.02) << node;
        EXPECT_NEAR(v[uy], -0.0015 * x[1], 1e-7 + 1e-5 * 0.02) << node;
        EXPECT_NEAR(v[uz], -0.0015 * x[2], 1e-7 + 1e-5 * 0.02) << node;
        EXPECT_NEAR(v[sxx], 1000.0, 1e-2) << node;
        EXPECT_NEAR(v[syy], 0.0, 1e-2) << node;
    }
}

// MacNeal-Harder patch test of seven distorted hexa8: corner displacements of a linear
// field give the uniform state sigma_ii = 2000, sigma_ij = 400 (E = 1e6, nu = 0.25) and the
// inner nodes follow the field. Tolerance 1e-4 relative (float storage, distorted elements).
TEST(Verification, MacNealHarderHexa8PatchIsExact) {
    ModelRun run("patch_hexa8");
    QX_RUN_OR_SKIP(run);
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.steps.empty());
    const verify::Step& s = r.steps.back();
    const char* stressNames[] = {"sig_xx", "sig_xy", "sig_xz", "sig_yy", "sig_yz", "sig_zz"};
    const double stress[] = {2000, 400, 400, 2000, 400, 2000};
    for (const auto& [node, x] : MeshNodes("patch_hexa8")) {
        ASSERT_TRUE(s.present[node]) << node;
        const std::vector<float>& v = s.values[node];
        const double u[3] = {1e-3 * (2 * x[0] + x[1] + x[2]) / 2,
                             1e-3 * (x[0] + 2 * x[1] + x[2]) / 2,
                             1e-3 * (x[0] + x[1] + 2 * x[2]) / 2};
        const char* dispNames[] = {"dispx", "dispy", "dispz"};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[r.Item(dispNames[k])], u[k], 1e-8) << node << " " << dispNames[k];
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(v[r.Item(stressNames[k])], stress[k], 0.2) << node << " " << stressNames[k];
    }
}

// Steady conduction along a bar with fixed end temperatures: T = 25 x and the heat flux
// -k dT/dx = -1250 exactly for any hexa8 mesh; the end reactions carry flux x area = 1250.
TEST(Verification, ConductionBarWithFixedEndTemperaturesIsExact) {
    ModelRun run("conduction_bar");
    QX_RUN_OR_SKIP(run);
    verify::ResultFile r = run.Results();
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(r.steps.empty());
    const verify::Step& s = r.steps.back();
    const int temp = r.Item("temp"), flux = r.Item("tflux_x"), sum = r.Item("sum_t");
    ASSERT_GE(temp, 0);
    ASSERT_GE(flux, 0);
    double coldReaction = 0.0;
    for (const auto& [node, x] : MeshNodes("conduction_bar")) {
        ASSERT_TRUE(s.present[node]) << node;
        EXPECT_NEAR(s.values[node][temp], 25.0 * x[0], 1e-4) << node;
        EXPECT_NEAR(s.values[node][flux], -1250.0, 1e-2) << node;
        if (x[0] == 0.0 && sum >= 0) // the sums are checked below
            coldReaction += s.values[node][sum];
    }
    ASSERT_GE(sum, 0);
    EXPECT_NEAR(std::fabs(coldReaction), 1250.0, 1e-2);
}


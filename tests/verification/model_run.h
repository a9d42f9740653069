// Running a complete model through Quarnex64 as a user would, for the verification tests:
// the model is copied into a fresh folder, run there, and its log and result file read back.
#pragma once

#include "result_reader.h"

#include <gtest/gtest.h>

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

namespace verify {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts Quarnex64 on the model `base` in `folder` (its working folder) as a user would, with
// the test's environment plus `env`; standard output and error go to files in the folder.
// Returns the process id, -1 when it could not be started.
inline pid_t StartQuarnex(const fs::path& folder, std::string base,
                          const std::map<std::string, std::string>& env = {}) {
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
    std::string out = (folder / (base + ".stdout.txt")).string(),
                err = (folder / (base + ".stderr.txt")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The program resolves the model name against its working folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a process of StartQuarnex: its exit status, -1 when it did not exit normally.
inline int WaitQuarnex(pid_t pid) {
    int waitStatus = 0;
    if (pid < 0 || waitpid(pid, &waitStatus, 0) != pid)
        return -1;
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// A model of tests/models copied into a fresh folder and run there as a user would.
struct ModelRun {
    fs::path folder;
    std::string base, log;
    int status = -1;

    // `extra` is appended to the copied model data file (an option of this run).
    // `source` is the folder holding the model's own folder (the stored test models unless a
    // test generated the model elsewhere).
    ModelRun(const std::string& model, const std::map<std::string, std::string>& env = {},
             const std::string& extra = "", const fs::path& source = QX_MODELS_DIR)
        : base(model) {
        folder = fs::temp_directory_path() /
                 ("qx_verify_" + std::to_string(getpid()) + "_" + model + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* ext : {".vmd", ".fe", ".geo", ".rvf"}) {
            fs::path file = source / model / (model + ext);
            if (fs::exists(file))
                fs::copy_file(file, folder / (model + ext));
        }
        if (!extra.empty())
            std::ofstream(folder / (model + ".vmd"), std::ios::app) << extra;
        status = WaitQuarnex(StartQuarnex(folder, base, env));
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
inline std::map<int, std::vector<double>> MeshNodes(const std::string& model) {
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

} // namespace verify

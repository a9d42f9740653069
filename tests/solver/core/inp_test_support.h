// Test support for the model-file reader and writer: model files in a temporary folder,
// the reader's globals reset, and a capture of the messages (through the log file).
#pragma once

#include "core/runpaths.h"
#include "support/log_capture.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace inptest {

using LogCapture = ::LogCapture;

// A temporary folder for model files; each test starts with the reader and the model
// database reset and frees the model at its end.
class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("qx_inp_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(dir_);
        InpResetState();
        InpCloseInputStream();
    }
    void TearDown() override {
        InpCloseInputStream();
        MdbFreeAll();
        InpResetState();
        std::filesystem::remove_all(dir_);
    }
    // Writes `text` as the file `name` in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Writes base.vmd (and base.fe / base.geo when not null) and points the reader at them.
    void Model(const std::string& vmd, const char* fe, const char* geo = nullptr,
               const std::string& base = "model") {
        Write(base + ".vmd", vmd);
        if (fe)
            Write(base + ".fe", fe);
        if (geo)
            Write(base + ".geo", geo);
        Use(base);
    }
    void Use(const std::string& base) {
        JobBasePath = (dir_ / base).string();
        ModelPath = JobBasePath + ".vmd";
    }
    // InpReadModel, with a fatal stop turned into -99 and its text kept in `failure`.
    int Read() {
        try {
            return InpReadModel();
        } catch (const FailureText& stop) {
            failure = stop.what();
            return -99;
        }
    }
    std::filesystem::path dir_;
    std::string failure;
};

// The header of a current 3-D model.
inline const char* kHeader3d = "data_version 6.9\ndata_title test\nfield_dimension 3\n";
inline const char* kHeader2d = "data_version 6.9\ndata_title test\nfield_dimension 2\n";

} // namespace inptest

// Test support for the model database: a fresh store per test and a capture of the
// message sink (through the log file).
#pragma once

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Routes every message to a temporary log file for the life of the object.
class MessageCapture {
public:
    MessageCapture() : saved_(MsgLogFile), file_(std::tmpfile()) { MsgLogFile = file_; }
    ~MessageCapture() {
        MsgLogFile = saved_;
        std::fclose(file_);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    // Everything printed so far.
    std::string Text() const {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text.append(buffer, n);
        return text;
    }

private:
    FILE* saved_;
    FILE* file_;
};

// A model database set up for a 3-D model before the mesh is read; freed afterwards.
class MdbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ModelDimension = 3;
        InpMeshRead = 0;
        MdbSetRecordSizes(0, 0); // no node layout yet
        MdbReset();
    }
    void TearDown() override {
        MdbFreeAll();
        InpMeshRead = 0;
    }
};

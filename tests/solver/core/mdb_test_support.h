// Test support for the model database: a fresh store per test and a capture of the
// message sink (through the log file).
#pragma once

#include "core/inp.h"
#include "support/log_capture.h"
#include "core/mdb.h"
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using MessageCapture = LogCapture;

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

// Small models built in code for the boundary-condition tests: nodes, elements, a node
// layout of displacements and velocities, definitions and a log capture.
#pragma once

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "elements/topo_face.h"
#include "physics/bc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bctest {

// While an instance is in scope, messages written through MsgLogFile land in a temporary file that
// Text reads back. Nested captures must end in reverse order, since each one puts back the pointer
// it found.
class LogCapture {
public:
    LogCapture() : saved_(MsgLogFile), file_(std::tmpfile()) { MsgLogFile = file_; }
    // The global pointer is put back before the file is closed, so it never refers to a closed
    // stream.
    ~LogCapture() {
        MsgLogFile = saved_;
        std::fclose(file_);
    }
    std::string Text() {
        // Pending output is flushed before reading from the start. Reading stops at end of file,
        // so later messages are appended and another call returns the whole text again.
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            s.append(buf, n);
        return s;
    }

private:
    FILE* saved_;
    FILE* file_;
};

// The helpers write to the global database, and Node depends on ModelDimension, NV and NVT, so
// SetUpModel must run before any of them.
class BcModel : public ::testing::Test {
public:
    // A model of `dimension` with displacements and velocities (and temperature when asked)
    // as the node values: [disp..., vel..., (temp)].
    void SetUpModel(int dimension, bool thermal = false) {
        InpResetSwitches();
        ModelDimension = dimension;
        // Offsets are global, so all are first set to -1; otherwise a thermal model's temperature
        // offset would survive into a later model without temperature.
        for (int& o : LayoutOffsets)
            o = -1;
        LayoutOffsets[BlkDisplacement] = 0;
        LayoutOffsets[BlkVelocity] = dimension;
        LayoutWidth = 1;
        // In 3-D displacements take slots 0 to 2, velocities 3 to 5 and temperature 6, giving NV =
        // 7; in 2-D without temperature NV = 4.
        NV = NVT = 2 * dimension + (thermal ? 1 : 0);
        if (thermal)
            LayoutOffsets[BlkTemperature] = 2 * dimension;
        FieldContinuum = 1;
        MdbReset();
        MdbSetRecordSizes(NV, NVT);
        // The two lists run in parallel, one entry per node value in layout order, so their length
        // must equal NVT, the count given when they are stored.
        std::vector<int> codes, kinds;
        for (int k = 0; k < dimension; ++k) {
            codes.push_back(kw_dispx + k);
            kinds.push_back(-0x40000120);
        }
        for (int k = 0; k < dimension; ++k) {
            codes.push_back(kw_velx + k);
            kinds.push_back(-0x40000133);
        }
        if (thermal) {
            codes.push_back(kw_temp);
            kinds.push_back(-0x4000012D);
        }
        int n = NVT;
        MdbSetRecordSize(221, n);
        MdbSetRecordSize(223, n);
        MdbAccessRecord(221, 0, codes.data(), nullptr, &n, 0, MdbModePut);
        MdbAccessRecord(223, 0, kinds.data(), nullptr, &n, 0, MdbModePut);
        Time(0.0, 0.5);
        BcResetState();
    }
    // Tests also call this between cases of a loop, so it must leave the globals ready for another
    // SetUpModel.
    void TearDown() override {
        TopoFaceTableFree();
        MdbFreeAll();
        MdbSetRecordSizes(0, 0);
        InpResetSwitches();
        ModelDimension = -1;
        BcResetState();
    }
    static void Time(double t, double dt) {
        int one = 1;
        MdbAccessRecord(241, 0, nullptr, &t, &one, 0, MdbModePut);
        MdbAccessRecord(244, 0, nullptr, &dt, &one, 1, MdbModePut);
    }
    // A node with coordinates and zeroed solution, flags, diagonal and right-hand side.
    static void Node(int n, double x, double y, double z = 0.0) {
        // Only the first ModelDimension entries are stored, so z is dropped in 2-D.
        const double v[3] = {x, y, z};
        MdbSetDoubles(db_node, n, v, ModelDimension);
        std::vector<double> zeros(NVT, 0.0);
        std::vector<int> flags(NV, 0);
        int c = NVT;
        MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 0, MdbModePut);
        // The count is passed by address, so it is set again before the second call.
        c = NVT;
        MdbAccessRecord(250, n, nullptr, zeros.data(), &c, 1, MdbModePut);
        MdbSetDoubles(252, n, zeros.data(), NVT);
        MdbSetDoubles(253, n, zeros.data(), NVT);
        MdbSetInts(249, n, flags.data(), NV);
    }
    static void Element(int e, int type, const std::vector<int>& nodes) {
        std::vector<int> rec{type};
        rec.insert(rec.end(), nodes.begin(), nodes.end());
        MdbSetInts(25, e, rec.data(), static_cast<int>(rec.size()));
    }
    // Hexa8 element e over the box [x0,x1] x [y0,y1] x [z0,z1] with nodes first..first+7 in
    // lattice order (node = i + 2 j + 4 k).
    static void Hexa(int e, int first, double x0, double x1, double y0, double y1, double z0,
                     double z1) {
        std::vector<int> nodes;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    // With first = 1, the corner i = 1, j = 0, k = 1 is node 6. Overlapping number
                    // ranges would overwrite the earlier element's nodes.
                    const int n = first + i + 2 * j + 4 * k;
                    Node(n, i ? x1 : x0, j ? y1 : y0, k ? z1 : z0);
                    nodes.push_back(n);
                }
        Element(e, 15, nodes);
    }
    // Definition i: kind, geometry, variables, values and a time function.
    static void Definition(int i, int kind, const std::vector<int>& geometry,
                           const std::vector<int>& variables, const std::vector<double>& values,
                           const std::vector<double>& time = {1, 0, 0, 1, 1, 1},
                           const std::vector<int>& options = {}) {
        const int on = 1;
        MdbSetInts(db_bc_condition, i, &on, 1);
        MdbSetInts(db_bc_geometry, i, geometry.data(), static_cast<int>(geometry.size()));
        // The kind comes first and options follow; without options the record is a single integer.
        std::vector<int> type{kind};
        type.insert(type.end(), options.begin(), options.end());
        MdbSetInts(db_bc_type, i, type.data(), static_cast<int>(type.size()));
        // Empty variables or values write nothing, so no record is made for them here.
        if (!variables.empty())
            MdbSetInts(db_bc_type_variables, i, variables.data(),
                       static_cast<int>(variables.size()));
        if (!values.empty())
            MdbSetDoubles(db_bc_type_values, i, values.data(), static_cast<int>(values.size()));
        MdbSetDoubles(db_bc_time, i, time.data(), static_cast<int>(time.size()));
    }
    // Returns a copy, so a test can compare it with the record after further preprocessing. A null
    // record gives an empty vector, just as a zero-length one does.
    static std::vector<int> Ints(int db, int index, int slot = 0) {
        int len = 0;
        int* r = MdbGetIntsLen(db, index, slot, &len);
        return r ? std::vector<int>(r, r + len) : std::vector<int>{};
    }
    static std::vector<double> Doubles(int db, int index, int slot = 0) {
        int len = 0;
        double* r = MdbGetDoublesLen(db, index, slot, &len);
        return r ? std::vector<double>(r, r + len) : std::vector<double>{};
    }
};

} // namespace bctest

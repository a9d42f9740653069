// Material type check and node degree-of-freedom flags on a small 2-D model built in code.
#include "physics/mat.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each test starts from a fresh database holding two three-node elements that share node 3,
// changes some records, runs the code under test and reads the outcome back. The slot records 222
// and 223 and the material type records are the input, and the flags come back per node from
// record 249. The last test instead loads the point layout and reads the global MatLayout.
// Database, layout and degree-of-freedom tables are globals, so the set-up and tear-down of the
// fixture keep one test from affecting the next.
constexpr int kKindDisplacement = 0x40000120;
constexpr int kKindVelocity = 0x40000133;
constexpr int kKindTemperature = 0x4000012D;
constexpr int kKindResidual = 0x40000144;
// Solved slots hold an index from 0 upwards in record 222, so a negative keyword cannot be
// mistaken for one.
constexpr int kNotSolved = -kw_off;
constexpr int kTri3 = 9;

// Node slots: dispx, dispy, velx, vely, temp, residual; velocities and temperature solved.
constexpr int kSlots = 6;

// The vector is taken by value because the database call needs a writable pointer to the values
// and to their count.
void putInts(int db, int index, std::vector<int> v, int slot = 0) {
    int n = (int)v.size();
    MdbAccessRecord(db, index, v.data(), nullptr, &n, slot, MdbModePut);
}

// A missing record gives an empty vector, so a comparison fails with a readable message instead of
// reading through null.
std::vector<int> flagsOf(int node) {
    int n = 0;
    const int* f = MdbGetIntsLen(249, node, 0, &n);
    return f ? std::vector<int>(f, f + n) : std::vector<int>();
}

// Diverts the global log to a temporary file for the lifetime of the object. The old stream is put
// back before the file is closed, so the global never points to a closed file, even when an
// assertion leaves the scope early.
class LogToFile {
  public:
    LogToFile() : saved_(MsgLogFile), file_(std::tmpfile()) { MsgLogFile = file_; }
    ~LogToFile() {
        MsgLogFile = saved_;
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string t;
        char b[512];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, file_)) > 0)
            t.append(b, n);
        return t;
    }

  private:
    FILE* saved_;
    FILE* file_;
};

class MatCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ModelDimension = 2;
        InpMeshRead = 0;
        MdbSetRecordSizes(kSlots, kSlots);
        MdbReset();
        MatResetDofs();
        putInts(222, 0, {kNotSolved, kNotSolved, 0, 1, 2, kNotSolved});
        // Kinds are stored negated and line up slot by slot with record 222; the two components of
        // a vector share one kind.
        putInts(223, 0,
                {-kKindDisplacement, -kKindDisplacement, -kKindVelocity, -kKindVelocity,
                 -kKindTemperature, -kKindResidual});
        // All nodes lie on the x axis, so the triangles have no area and the expected flags rest
        // on connectivity alone.
        for (int node = 1; node <= 6; node++) {
            double xy[2] = {double(node), 0};
            int n = 2;
            MdbAccessRecord(db_node, node, nullptr, xy, &n, 0, MdbModePut);
        }
        putInts(db_material_type, 1, {kw_thermal_field});
        putInts(db_material_type, 2, {kw_continuum_field});
        putInts(db_material_type, 3, {kw_continuum_field, kw_thermal_field, 0x40000102});
        // Node 3 belongs to both elements and node 6 to neither, which gives the shared and the
        // unattached case.
        element(1, 1, {1, 2, 3});
        element(2, 2, {3, 4, 5});
    }
    void TearDown() override {
        MdbFreeAll();
        MdbSetRecordSizes(0, 0);
        MatResetDofs();
    }
    // The record starts with the element type, followed by the node numbers, hence the insertion
    // at the front.
    void element(int index, int material, std::vector<int> nodes) {
        nodes.insert(nodes.begin(), kTri3);
        putInts(25, index, nodes);
        putInts(db_element_materialtype, index, {material});
    }
};

} // namespace

TEST_F(MatCheck, FlagsFollowTheFieldsOfTheElementsMaterials) {
    MatCheckElements();
    // A flag of 0 means active and 1 inactive; the 2 appears on the unsolved displacement slots of
    // a node that has only a thermal element.
    struct Case {
        int node;
        std::vector<int> flags;
        const char* what;
    } cases[] = {
        {1, {2, 2, 1, 1, 0, 1}, "thermal only: temperature active, displacements unreached"},
        {3, {0, 0, 0, 0, 0, 1}, "thermal and continuum: both active"},
        {4, {0, 0, 0, 0, 1, 1}, "continuum only"},
        {6, {1, 1, 1, 1, 1, 1}, "no element: all inactive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flagsOf(c.node), c.flags) << c.what;
    // Record 222 has three solved entries, 0, 1 and 2.
    EXPECT_EQ(MatDofs.solvedCount, 3);
}

TEST_F(MatCheck, IgnoredCodeAndBothFields) {
    // Node 6 had no element before, so its flags now come from material 3 alone, whose third code
    // must not disturb the other two.
    element(3, 3, {5, 6, 1});
    MatCheckElements();
    EXPECT_EQ(flagsOf(6), (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

TEST_F(MatCheck, MissingOrUnknownMaterialTypeStops) {
    {
        element(3, 9, {1, 2, 6});
        LogToFile log;
        EXPECT_THROW(MatCheckElements(), FailureText);
        std::string text = log.text();
        EXPECT_NE(text.find("Error in element 3"), std::string::npos) << text;
        EXPECT_NE(text.find("Material type does not exist-> 9"), std::string::npos) << text;
        EXPECT_NE(text.find("Error! Missing or undefined MDB database number"), std::string::npos);
    }
    {
        // Element 3 is still in the model and its material now has a type record, but the check
        // must stop on this field as well.
        putInts(db_material_type, 9, {kw_user_field});
        LogToFile log;
        EXPECT_THROW(MatCheckElements(), FailureText);
        EXPECT_NE(log.text().find("Error! Missing or undefined MDB database number"),
                  std::string::npos);
    }
}

TEST_F(MatCheck, FlowInterfaceWithThermalRegionLosesVelocities) {
    // Slots: velx, vely, pressure, vort1, temp, residual; all but the residual solved.
    putInts(222, 0, {0, 1, 2, 3, 4, kNotSolved});
    putInts(223, 0,
            {-kKindVelocity, -kKindVelocity, -0x4000012E, -0x4000012F, -kKindTemperature,
             -kKindResidual});
    putInts(db_material_type, 1, {kw_flow_field});
    putInts(db_material_type, 2, {kw_thermal_field});
    MatCheckElements();
    EXPECT_EQ(flagsOf(1), (std::vector<int>{0, 0, 0, 0, 1, 1})) << "flow only";
    // Node 3 touches both elements: the velocities become inactive although the flow element uses
    // them, while pressure, vorticity and temperature stay active.
    EXPECT_EQ(flagsOf(3), (std::vector<int>{1, 1, 0, 0, 0, 1})) << "interface";
    EXPECT_EQ(flagsOf(4), (std::vector<int>{1, 1, 1, 1, 0, 1})) << "thermal only";
}

TEST_F(MatCheck, PointLayoutFromTheNodeLayout) {
    putInts(221, 0,
            {kw_dispx, kw_velx, kw_temp, kw_eps_plastic, kw_yield_func, kw_user_variable,
             kw_user_variable, kw_rho_xx, kw_eps_xx, kw_damage});
    // Slots match record 221 by position, so temperature in slot 2 has solved index 1 and counts
    // as solved.
    putInts(222, 0, {kNotSolved, 0, 1, kNotSolved});
    MatLoadLayout();
    EXPECT_EQ(MatLayout.dimension, 2);
    EXPECT_EQ(MatLayout.temperature, 2);
    EXPECT_EQ(MatLayout.solvesTemperature, 1);
    EXPECT_EQ(MatLayout.epsPlastic, 3);
    EXPECT_EQ(MatLayout.yieldFunc, 4);
    // A quantity absent from record 221 is reported as -1, since 0 is a valid position.
    EXPECT_EQ(MatLayout.yieldExtra, -1);
    EXPECT_EQ(MatLayout.userVariableCount, 2);
    EXPECT_EQ(MatLayout.hasBackStress, 1);
    EXPECT_EQ(MatLayout.hasTotalStrain, 1);
    EXPECT_EQ(MatLayout.damage, 9);
    // The fixture's tear-down does not reset the layout, so it is done here.
    MatResetLayout();
}

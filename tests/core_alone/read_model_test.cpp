// The model-database library on its own: this binary links the solver core and nothing of
// the analysis, the element library, the equation solvers or the physics, as the add-in's
// build of the core does. Linking it at all proves the core calls nothing above itself; the
// test proves that such a core reads a complete model.
#include "core/inp.h"
#include "core/mdb.h"
#include "core/runpaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads tests/models/unit_cube through the reader alone: one hexa8 element on 8 nodes and
// the two boundary-condition definitions of the model file.
TEST(CoreAlone, ReadsAModelWithoutTheAnalysis) {
    const std::filesystem::path base =
        std::filesystem::path(QX_MODELS_DIR) / "unit_cube" / "unit_cube";
    InpResetState();
    ASSERT_EQ(InpModelFilesHook, nullptr); // nothing installed: no bolt files are merged
    JobBasePath = base.string();
    ModelPath = JobBasePath + ".vmd";
    ASSERT_EQ(InpReadModel(), 1);

    EXPECT_EQ(ModelDimension, 3);
    // Records keep the model file's numbers: element 1, nodes 1 to 8.
    EXPECT_EQ(InpLastElement, 1);
    EXPECT_EQ(InpLastNode, 8);
    int type = 0, count = 0;
    int* nodes = nullptr;
    ASSERT_EQ(MdbGetElement(1, type, count, nodes), 8);
    EXPECT_EQ(type, db_hexa8);
    EXPECT_EQ(std::vector<int>(nodes, nodes + count), (std::vector<int>{1, 2, 4, 3, 5, 6, 8, 7}));
    for (int node = 1; node <= 8; ++node) {
        const double* x = MdbGetDoubles(db_node, node, 0);
        ASSERT_NE(x, nullptr) << "node " << node;
        EXPECT_EQ(x[2], node <= 4 ? 0.0 : 1.0) << "node " << node; // z of the two layers
    }
    EXPECT_GE(MdbLastIndex(db_bc_geometry, nullptr, 0), 1); // definitions 0 and 1

    MdbFreeAll();
    InpResetState();
}

} // namespace

// The association record edits on records built in code: removing values, groups and items,
// deleting an element or a node with every association naming it, shifting, deleting ranges,
// moving records to slot 2 and editing value and group sets.
#include "analysis/assoc.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ints = std::vector<int>;

class AssocRecords : public ::testing::Test {
  protected:
    int savedDimension = 0;
    void SetUp() override {
        savedDimension = ModelDimension;
        ModelDimension = 3;
        MdbReset();
    }
    void TearDown() override {
        MdbFreeAll();
        ModelDimension = savedDimension;
    }
    void Put(int db, int index, Ints values, int slot = 0) {
        int count = static_cast<int>(values.size());
        MdbAccessRecord(db, index, values.data(), nullptr, &count, slot, MdbModePut);
    }
    Ints Get(int db, int index, int slot = 0) {
        int n = 0;
        const int* v = MdbGetIntsLen(db, index, slot, &n);
        return v ? Ints(v, v + n) : Ints{};
    }
};

} // namespace

// The value and group removals over a table of records: the remaining values keep their
// order, a record that loses everything is deleted, untouched records stay as they are.
TEST_F(AssocRecords, RemovalsKeepTheOrderAndDeleteEmptiedRecords) {
    const struct {
        const char* name;
        Ints before;
        void (*edit)(int db);
        Ints after; // empty: the record is deleted
    } cases[] = {
        {"value", {4, 9, 4, 2}, [](int db) { AssocRemoveValue(db, 1, 4); }, {9, 2}},
        {"last value", {4, 4}, [](int db) { AssocRemoveValue(db, 1, 4); }, {}},
        {"groups at offset 0",
         {5, 1, 6, 2, 5, 3},
         [](int db) { AssocRemoveGroups(db, 1, 2, 0, 5); },
         {6, 2}},
        {"groups at offset 1",
         {5, 1, 6, 2, 7, 1},
         [](int db) { AssocRemoveGroups(db, 1, 2, 1, 1); },
         {6, 2}},
        // A group whose node sits at offset + 1 goes as well as one with it at offset.
        {"groups by node at offset + 1",
         {2, 5, 6, 1, 3, 6, 7, 2, 4, 8, 9, 3},
         [](int db) { AssocRemoveGroupsByNode(db, 1, 4, 1, 6); },
         {4, 8, 9, 3}},
        {"groups by node at offset",
         {2, 5, 6, 1, 3, 7, 8, 2},
         [](int db) { AssocRemoveGroupsByNode(db, 1, 4, 1, 7); },
         {2, 5, 6, 1}},
        {"shift", {3, -1, 0, 8}, [](int db) { AssocShiftValues(db, 0, 1, 10); }, {13, -1, 10, 18}},
        {"shift strided",
         {2, 5, 6, 1, 3, 7, -1, 2},
         [](int db) { AssocShiftStrided(db, 0, 1, 4, 2, 100); },
         {2, 5, 106, 1, 3, 7, -1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MdbFreeAll();
        MdbReset();
        Put(db_edgeelside, 0, c.before);
        Put(db_edgeelside, 1, {99, 98, 97, 96});
        c.edit(db_edgeelside);
        EXPECT_EQ(Get(db_edgeelside, 0), c.after);
        EXPECT_EQ(MdbHasRecord(db_edgeelside, 0, 0) != 0, !c.after.empty());
        EXPECT_EQ(Get(db_edgeelside, 1), (Ints{99, 98, 97, 96}));
    }
}

// Deleting element 2: its connectivity, material type and elementmaterial records go, and
// no association record names it any more; other elements and the non-element items stay.
TEST_F(AssocRecords, DeletingAnElementLeavesNoReferenceToIt) {
    Put(25, 2, {15, 1, 2, 3, 4, 5, 6, 7, 8});
    Put(25, 3, {15, 1, 2, 3, 4, 5, 6, 7, 8});
    Put(db_element_materialtype, 2, {1});
    Put(db_elementmaterial, 2, {4});
    Put(db_bodyelement, 0, {1, 2, 3});
    Put(db_faceelement, 1, {2});
    Put(db_lineelement, 0, {2, 4, 2});
    Put(db_faceelface, 0, {2, 1, 3, 4, 2, 5});
    Put(db_edgeelside, 0, {2, 5, 6, 1, 3, 5, 6, 2});
    Put(db_bc_geometry, 0, {0, 2, 1, 2, 3, 2, 2, 5, 6, 1, 3, 7, 5, 11, 1, 3, 2});
    Put(db_node_local_coord, 1, {0, 2});
    AssocDeleteElement(2);
    for (int db : {25, int(db_element_materialtype), int(db_elementmaterial)})
        EXPECT_FALSE(MdbHasRecord(db, 2, 0)) << db;
    EXPECT_TRUE(MdbHasRecord(25, 3, 0));
    EXPECT_EQ(Get(db_bodyelement, 0), (Ints{1, 3}));
    EXPECT_FALSE(MdbHasRecord(db_faceelement, 1, 0));
    EXPECT_EQ(Get(db_lineelement, 0), (Ints{4}));
    EXPECT_EQ(Get(db_faceelface, 0), (Ints{3, 4}));
    EXPECT_EQ(Get(db_edgeelside, 0), (Ints{3, 5, 6, 2}));
    EXPECT_EQ(Get(db_bc_geometry, 0), (Ints{3, 7, 5, 11, 1, 3, 2}));
    EXPECT_FALSE(MdbHasRecord(db_node_local_coord, 1, 0));
}

// Deleting node 5: its coordinates go, and so do its entries in facenode, edgenode, linenode
// and vertexnode, the edgeelside fours with it at either end and its items (node items and
// edge items at either end); element items stay.
TEST_F(AssocRecords, DeletingANodeLeavesNoReferenceToIt) {
    double x[3] = {1, 2, 3};
    int three = 3;
    MdbAccessRecord(db_node, 5, nullptr, x, &three, 0, MdbModePut);
    Put(db_facenode, 0, {5, 6});
    Put(db_edgenode, 2, {5});
    Put(db_linenode, 0, {7, 5});
    Put(db_vertexnode, 1, {5});
    Put(db_edgeelside, 0, {2, 5, 6, 1, 3, 6, 7, 2, 4, 8, 5, 3});
    Put(db_bc_geometry, 0, {3, 5, 2, 1, 6, 5, 3, 3, 6, 0, 5, 2, 1, 5, 6, 7});
    AssocDeleteNode(5);
    EXPECT_FALSE(MdbHasRecord(db_node, 5, 0));
    EXPECT_EQ(Get(db_facenode, 0), (Ints{6}));
    EXPECT_FALSE(MdbHasRecord(db_edgenode, 2, 0));
    EXPECT_EQ(Get(db_linenode, 0), (Ints{7}));
    EXPECT_FALSE(MdbHasRecord(db_vertexnode, 1, 0));
    EXPECT_EQ(Get(db_edgeelside, 0), (Ints{3, 6, 7, 2}));
    // The element item (0, 5) names element 5, not node 5, and stays; (2, 1, 5, 6, 7) has
    // the node at its end and goes.
    EXPECT_EQ(Get(db_bc_geometry, 0), (Ints{3, 6, 0, 5}));
}

// An unknown item kind ends the walk: the items before it are edited, the rest is kept as
// it stands (nothing behind it is lost or read as items).
TEST_F(AssocRecords, AnUnknownItemKindEndsTheWalk) {
    Put(db_bc_geometry, 0, {0, 2, 13, 2, 0, 2});
    Put(db_bc_geometry, 1, {3, 4, 17, 4, 3, 4});
    AssocRemoveElementItems(2);
    AssocRemoveNodeItems(4);
    EXPECT_EQ(Get(db_bc_geometry, 0), (Ints{13, 2, 0, 2}));
    EXPECT_EQ(Get(db_bc_geometry, 1), (Ints{17, 4, 3, 4}));
}

// Value and group sets: adding appends each missing value once (values added in the same
// call count), removing drops every listed value; a call that changes nothing writes
// nothing (an absent record stays absent).
TEST_F(AssocRecords, EditingValueAndGroupSets) {
    Put(db_facenode, 0, {1, 4});
    const int add[] = {4, 5, 4, 6};
    AssocEditValueSet(db_facenode, 0, add, 4, 0);
    EXPECT_EQ(Get(db_facenode, 0), (Ints{1, 4, 5, 6}));
    const int drop[] = {1, 9, 6};
    AssocEditValueSet(db_facenode, 0, drop, 3, 1);
    EXPECT_EQ(Get(db_facenode, 0), (Ints{4, 5}));
    AssocEditValueSet(db_facenode, 3, drop, 3, 1);
    EXPECT_FALSE(MdbHasRecord(db_facenode, 3, 0));
    const int all[] = {4, 5};
    AssocEditValueSet(db_facenode, 0, all, 2, 1);
    EXPECT_FALSE(MdbHasRecord(db_facenode, 0, 0));

    Put(db_faceelface, 0, {2, 1, 3, 4});
    const int pairs[] = {3, 4, 5, 0, 5, 0};
    AssocEditGroupSet(db_faceelface, 0, pairs, 6, 2, 0);
    EXPECT_EQ(Get(db_faceelface, 0), (Ints{2, 1, 3, 4, 5, 0}));
    // A pair is matched whole and on the pair boundaries: (1, 3) is no pair of the record.
    const int gone[] = {1, 3, 2, 1};
    AssocEditGroupSet(db_faceelface, 0, gone, 4, 2, 1);
    EXPECT_EQ(Get(db_faceelface, 0), (Ints{3, 4, 5, 0}));
}

// Deleting a range and moving records to slot 2 through a map.
TEST_F(AssocRecords, DeleteRangeAndMoveRecords) {
    for (int i = 0; i < 5; i++)
        Put(db_elementmaterial, i, {10 + i});
    AssocDeleteRange(db_elementmaterial, 1, 3);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(MdbHasRecord(db_elementmaterial, i, 0) != 0, i == 0 || i >= 3) << i;
    const int map[] = {4, 0, -1, 1, -1};
    AssocMoveRecords(db_elementmaterial, 5, map);
    EXPECT_EQ(Get(db_elementmaterial, 4, 2), (Ints{10}));
    EXPECT_EQ(Get(db_elementmaterial, 1, 2), (Ints{13}));
    EXPECT_FALSE(MdbHasRecord(db_elementmaterial, 0, 2));
    EXPECT_FALSE(MdbHasRecord(db_elementmaterial, 3, 2));
}

// Renumbering the items of both item databases: element numbers of element, face and edge
// items and node numbers of edge and node items go through the maps (an open -1 stays),
// other kinds pass unchanged, and the walk stops at an unknown kind or an item cut short,
// keeping the rest of the record as it stands.
TEST_F(AssocRecords, RemappingItemsRenumbersElementsAndNodes) {
    const int elementMap[] = {0, 10, 20, 30, 40};
    const int nodeMap[] = {100, 101, 102, 103, 104, 105, 106, 107};
    Put(db_bc_geometry, 0,
        {0, 2, 1, 3, 4, 2, 1, 5, -1, 0, 2, -1, 6, 7, 1, 3, 5, 7, 9, 13, 2, 0});
    Put(db_node_local_coord, 1, {3, 2, 0, 4, 1, 2});
    AssocRemapItems(elementMap, nodeMap);
    EXPECT_EQ(Get(db_bc_geometry, 0), (Ints{0, 20, 1, 30, 4, 2, 10, 105, -1, 0, 2, -1, 106, 107,
                                            1, 3, 105, 7, 9, 13, 2, 0}));
    EXPECT_EQ(Get(db_node_local_coord, 1), (Ints{3, 102, 0, 40, 1, 2}));
}

// Carrying items over to a refined mesh (slot 2): an element item becomes one item per child
// of the element's parent-map record, an element without a record drops out, a set item
// passes unchanged, and what follows an unknown kind is dropped; a record left with no item
// writes nothing.
TEST_F(AssocRecords, MappingItemsFollowsTheParentMap) {
    Put(db_adaptive_parent_map, 4, {7, 8, 0, 0, 0});
    Put(db_bc_geometry, 0, {0, 4, 0, 5, 7, 9, 99, 0, 4});
    Put(db_bc_geometry, 1, {0, 5});
    Put(db_node_local_coord, 0, {10, 3, 0, 4});
    AssocMapItems(0);
    EXPECT_EQ(Get(db_bc_geometry, 0, 2), (Ints{0, 7, 0, 8, 7, 9}));
    EXPECT_FALSE(MdbHasRecord(db_bc_geometry, 1, 2));
    EXPECT_EQ(Get(db_node_local_coord, 0, 2), (Ints{10, 3, 0, 7, 0, 8}));
}

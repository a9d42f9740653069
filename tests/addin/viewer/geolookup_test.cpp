// Geometry association lookups on association records built in code.
#include "addin/viewer/geolookup.h"

#include "core/mdb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The record index given here is the number a lookup returns, so a record at index 3 is entity 3.
void Put(int db, int index, const std::vector<int>& values) {
    MdbSetInts(db, index, values.data(), static_cast<int>(values.size()));
}

TEST(GeometryLookup, FirstRecordHoldingTheMeshEntityWins) {
    MdbReset();
    Put(27, 0, {1, 2, 3});
    // The gap checks that a search goes on past a missing record: element 5 must still give body
    // 2.
    Put(27, 2, {4, 5}); // record 1 missing: skipped
    Put(33, 1, {7, 8});
    Put(35, 0, {9});
    Put(38, 0, {10, 11, 12}); // node 11 on faces 0 and 3
    Put(38, 3, {11, 13});
    // Read without regard to pairs, this list also holds 2, 6 in the middle; the (2, 6) case
    // expects -1, so a match has to start at an even position.
    Put(37, 0, {5, 2, 6, 1}); // (element 5, side 2), (element 6, side 1)
    Put(40, 0, {20, 21, 22});
    // Separates the two edge lookups: one entry of node 21 satisfies FindEdgeOfNodes(21, 21),
    // while FindEdgeOfNodePair(21, 21) needs two entries, as node 23 has here.
    Put(40, 1, {23, 23, 24}); // node 23 twice
    Put(41, 4, {30});
    struct Case {
        const char* what;
        int got, expected;
    } cases[] = {
        {"body of element 2", FindBodyOfElement(2), 0},
        {"body of element 5", FindBodyOfElement(5), 2},
        {"body of element 6", FindBodyOfElement(6), -1},
        {"face of surface element 8", FindFaceOfElement(8), 1},
        {"line of element 9", FindLineOfElement(9), 0},
        {"face of shared node 11", FindFaceOfNode(11), 0},
        {"face of node 13", FindFaceOfNode(13), 3},
        {"side 2 of element 5", FindFaceOfElementSide(5, 2), 0},
        {"side 1 of element 6", FindFaceOfElementSide(6, 1), 0},
        {"pairs compared whole", FindFaceOfElementSide(2, 6), -1},
        {"side on no face", FindFaceOfElementSide(5, 1), -1},
        {"edge of nodes 22, 20", FindEdgeOfNodes(22, 20), 0},
        {"edge of node 21 alone", FindEdgeOfNodes(21, 21), 0},
        {"edge pair 21, 21 needs it twice", FindEdgeOfNodePair(21, 21), -1},
        {"edge pair 23, 23", FindEdgeOfNodePair(23, 23), 1},
        {"edge pair 24, 20", FindEdgeOfNodePair(24, 20), -1},
        {"vertex of node 30", FindVertexOfNode(30), 4},
        {"vertex of node 31", FindVertexOfNode(31), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The lookups in the table ran when it was initialised, so freeing the records here affects
    // only the check below.
    MdbFreeAll();
    EXPECT_EQ(FindBodyOfElement(2), -1); // no model loaded
}

} // namespace

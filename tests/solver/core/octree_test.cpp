// Octree of opaque items: splitting, duplicates, split planes, box registration, coincident
// points.
#include "core/octree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A test item: its point and its box.
struct Item {
    double point[3];
    double lo[3], hi[3];
};

void boxOf(void* item, double* lo, double* hi) {
    const Item* it = static_cast<Item*>(item);
    for (int i = 0; i < 3; ++i)
        lo[i] = it->lo[i], hi[i] = it->hi[i];
}
void pointOf(void* item, double* p) {
    const Item* it = static_cast<Item*>(item);
    for (int i = 0; i < 3; ++i)
        p[i] = it->point[i];
}
int noFlag(void*, const double*) { return 0; }

Item at(double x, double y, double z = 0) {
    return Item{{x, y, z}, {x, y, z}, {x, y, z}};
}

int pointCount(const OctBucket* b) {
    int n = 0;
    for (const OctEntry* e = b->points; e; e = e->next)
        ++n;
    return n;
}

// Entries in every leaf below b.
int entriesBelow(const OctBucket* b) {
    if (!b->children)
        return pointCount(b);
    int n = 0;
    for (int k = 0; k < b->childCount; ++k)
        n += entriesBelow(&b->children[k]);
    return n;
}

bool inBoxes(const OctBucket* b, const void* item) {
    for (int k = 0; k < b->boxCount; ++k)
        if (b->boxes[k] == item)
            return true;
    return false;
}

struct Tree2D {
    OctTree* tree;
    Tree2D() {
        const double origin[3] = {0, 0, 0}, size[3] = {1, 1, 0};
        tree = OctTreeNew(2, 16, origin, size, boxOf, pointOf, noFlag);
    }
    ~Tree2D() { OctTree::Free(tree); }
};

} // namespace

TEST(Octree, SeventeenthItemSplitsTheLeafIntoFour) {
    Tree2D t;
    std::vector<Item> items;
    for (int k = 0; k < 17; ++k)
        items.push_back(at(0.1 + 0.01 * k, 0.1 + 0.015 * (k % 5)));
    const double p[3] = {0.15, 0.12, 0};
    OctBucket* leaf = OctBucket::FindLeaf(t.tree->root, p);
    for (int k = 0; k < 16; ++k)
        ASSERT_EQ(OctTreeInsert(&items[k], t.tree), 1);
    EXPECT_EQ(leaf->children, nullptr);
    EXPECT_EQ(pointCount(leaf), 16);
    ASSERT_EQ(OctTreeInsert(&items[16], t.tree), 1);
    ASSERT_NE(leaf->children, nullptr);
    EXPECT_EQ(leaf->childCount, 4);
    EXPECT_EQ(leaf->points, nullptr);
    EXPECT_EQ(entriesBelow(leaf), 17);
    EXPECT_EQ(t.tree->bucketCount, 8);
    EXPECT_EQ(t.tree->depth, 2);
    EXPECT_EQ(t.tree->itemCount, 17);
    for (Item& it : items)
        EXPECT_EQ(OctTreeInsert(&it, t.tree), -1) << "already in its leaf";
}

TEST(Octree, SplitPlanePointsGoToTheUpperChildAndOutsidePointsToTheOutermostLeaf) {
    Tree2D t;
    // The root's children split at origin + 0.5 (size + 2 pad) = 0.51.
    const OctBucket* children = t.tree->root->children;
    const double onPlane[3] = {0.51, 0.2, 0};
    EXPECT_EQ(OctBucket::FindLeaf(t.tree->root, onPlane), &children[1]);
    const double outside[3] = {-5, 7, 0};
    EXPECT_EQ(OctBucket::FindLeaf(t.tree->root, outside), &children[2]);
    EXPECT_EQ(OctBucket::FindLeaf(&t.tree->root->children[3], outside), &children[3])
        << "a leaf answers with itself";
}

TEST(Octree, BoxesAreListedInTheOtherLeavesTheyOverlap) {
    Tree2D t;
    Item spanning{{0.3, 0.3, 0}, {0.3, 0.3, 0}, {0.7, 0.4, 0}};
    Item small = at(0.8, 0.8);
    ASSERT_EQ(OctTreeInsert(&spanning, t.tree), 1);
    ASSERT_EQ(OctTreeInsert(&small, t.tree), 1);
    OctTree::AddBoxes(t.tree);
    const OctBucket* children = t.tree->root->children;
    EXPECT_FALSE(inBoxes(&children[0], &spanning)) << "its own leaf holds its point";
    EXPECT_TRUE(inBoxes(&children[1], &spanning));
    EXPECT_FALSE(inBoxes(&children[2], &spanning));
    EXPECT_FALSE(inBoxes(&children[3], &small));
    EXPECT_EQ(children[3].boxCount, 0);
}

TEST(Octree, CoincidentItemsStayTogetherAtTheDepthLimit) {
    const double origin[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    OctTree* tree = OctTreeNew(3, 32, origin, size, boxOf, pointOf, noFlag);
    std::vector<Item> items(1000, at(0.3, 0.6, 0.2));
    for (Item& it : items)
        ASSERT_EQ(OctTreeInsert(&it, tree), 1);
    const double p[3] = {0.3, 0.6, 0.2};
    const OctBucket* leaf = OctBucket::FindLeaf(tree->root, p);
    EXPECT_EQ(pointCount(leaf), 1000);
    EXPECT_EQ(leaf->level, kOctMaxLevel);
    EXPECT_LE(tree->depth, kOctMaxLevel + 1);
    EXPECT_EQ(entriesBelow(tree->root), 1000);
    OctTree::Free(tree);
}

// Octree (quadtree in 2-D) of opaque items: each item has a representative point and a
// bounding box, given by callbacks. A leaf splits into 4 or 8 equal children when its point
// list holds more items than the bucket capacity; after the last insertion every item is
// also registered, by its box, in every other leaf its box overlaps. A search takes the leaf
// of the query point (OctBucket::FindLeaf) and scans its two lists.
//
// A tree is built and freed on one thread; searches read it from several task threads
// without locks (nothing is written during searches). Memory goes through the guarded
// allocation wrappers: an allocation failure stops the run with its message in the log.
#pragma once

// Callbacks: the item's box (lo, hi: three doubles each), its point (three doubles), and a
// containment test kept with the tree for its users (not called here).
using OctBoxOf = void (*)(void* item, double* lo, double* hi);
using OctPointOf = void (*)(void* item, double* point);
using OctContains = int (*)(void* item, const double* point);

// Levels below the root at which a bucket no longer splits: more than `capacity` items with
// (nearly) the same point stay together in one leaf instead of splitting without end.
constexpr int kOctMaxLevel = 20;

// One entry of a point list.
struct OctEntry {
    void* item;
    double point[3];
    OctEntry* next;
};

struct OctBucket {
    double lo[3], hi[3]; // its box (the first `dimension` values used)
    int count;           // entries of its point list (left as it was when it splits)
    int level;           // 0 for the root, parent's level + 1
    int childCount;      // 4 (2-D) or 8 (3-D)
    OctEntry* points;    // point list, newest first
    void** boxes;        // items whose box overlaps this leaf but whose point lies elsewhere
    int boxCount, boxCapacity;
    OctBucket* children; // null for a leaf, else childCount buckets; child k holds the
                         // octant given by the bits of k (bit i set: upper half of axis i)
    OctBucket* parent;   // null for the root

    // The leaf below `bucket` whose octants contain `point` (the bucket itself when it is a
    // leaf). No bounds test: a point outside the tree goes to the outermost leaf on its side;
    // a point on a split plane to the upper child.
    static OctBucket* FindLeaf(OctBucket* bucket, const double* point);
};

// A block of point-list entries: the tree hands entries out of blocks instead of allocating
// each on its own, and frees the blocks with the tree.
struct OctEntryBlock;

struct OctTree {
    int dimension;   // 2 or 3
    int bucketCount; // buckets below the root
    int capacity;    // a leaf splits when its point list holds more than this many items
    int depth;       // 1 at creation, raised when a bucket of the deepest level splits
    void* cached;    // unused cache of the last item found (null)
    void** items;    // every inserted item in insertion order
    int itemCount, itemCapacity;
    OctBucket* root;
    OctEntryBlock* blocks; // entry blocks, newest first
    int blockLeft;         // entries still free in the newest block
    OctBoxOf boxOf;
    OctPointOf pointOf;
    OctContains contains;

    // Registers every inserted item's box in each leaf it overlaps, except the leaf that
    // holds its point. Call once, after the last insertion (a second call registers again).
    static void AddBoxes(OctTree* tree);
    // Frees the buckets, entries, lists and the tree itself (null is allowed).
    static void Free(OctTree* tree);
};

// A tree over origin .. origin + size (padded by 1% of the size on every side), its root
// split once. dim 3 gives an octree, any other value a quadtree.
OctTree* OctTreeNew(int dim, int capacity, const double* origin, const double* size,
                    OctBoxOf boxOf, OctPointOf pointOf, OctContains contains);
// Inserts one item at its point: returns 1, or -1 when the item is already in that leaf.
// A leaf over capacity splits (repeatedly while all its entries fall into one child), down
// to kOctMaxLevel.
int OctTreeInsert(void* item, OctTree* tree);

// Octree of opaque items.
//
// Owns its buckets, point-list entries and lists; the tree is freed as a whole. Invariants:
//  1. Every bucket has no children or exactly childCount; the root always has children.
//  2. An inserted item appears in exactly one leaf's point list (the leaf of its point);
//     after AddBoxes also in the box list of every other leaf its box overlaps.
//  3. A leaf holds at most `capacity` entries unless it lies at kOctMaxLevel: items whose
//     points coincide stay together there instead of splitting without end.
// The child count lives in every bucket, so trees of both dimensions can exist at once.
// Point-list entries come out of blocks of kOctEntriesPerBlock owned by the tree.
#include "core/octree.h"

#include "core/runtime.h"

#include <cstring>

constexpr int kOctEntriesPerBlock = 1024;

struct OctEntryBlock {
    OctEntryBlock* next;
    OctEntry entries[kOctEntriesPerBlock];
};

namespace {

template <typename T> T* allocate(int count) {
    return reinterpret_cast<T*>(MemAllocChars(static_cast<int>(sizeof(T)) * count));
}

void initBucket(OctBucket* b, OctBucket* parent, int level, int childCount) {
    std::memset(b, 0, sizeof(OctBucket));
    b->parent = parent;
    b->level = level;
    b->childCount = childCount;
}

int dimensionOf(const OctBucket* b) { return b->childCount == 8 ? 3 : 2; }

// Gives the bucket its children (the halves of its box on every axis).
void subdivide(OctTree* tree, OctBucket* bucket) {
    const int n = bucket->childCount, dim = dimensionOf(bucket);
    OctBucket* children = allocate<OctBucket>(n);
    tree->bucketCount += n;
    if (bucket->level == tree->depth)
        tree->depth++;
    double h[3] = {0, 0, 0};
    for (int i = 0; i < dim; ++i)
        h[i] = 0.5 * (bucket->hi[i] - bucket->lo[i]);
    for (int k = 0; k < n; ++k) {
        OctBucket* c = &children[k];
        initBucket(c, bucket, bucket->level + 1, n);
        for (int i = 0; i < dim; ++i) {
            c->lo[i] = bucket->lo[i] + ((k >> i) & 1) * h[i];
            c->hi[i] = c->lo[i] + h[i];
        }
    }
    bucket->children = children;
}

bool inPointList(const OctBucket* b, const void* item) {
    for (const OctEntry* e = b->points; e; e = e->next)
        if (e->item == item)
            return true;
    return false;
}

void appendPointer(void*** list, int* count, int* capacity, void* item) {
    if (*count == *capacity) {
        const int grown = *capacity < 4 ? 4 : 2 * *capacity;
        void** bigger = allocate<void*>(grown);
        if (*count > 0)
            std::memcpy(bigger, *list, sizeof(void*) * static_cast<size_t>(*count));
        MemFreeBuffer(*list);
        *list = bigger;
        *capacity = grown;
    }
    (*list)[(*count)++] = item;
}

void addBox(OctBucket* b, void* item, const double* lo, const double* hi) {
    const int dim = dimensionOf(b);
    for (int i = 0; i < dim; ++i)
        if (b->lo[i] > hi[i] || lo[i] > b->hi[i])
            return;
    if (b->children) {
        for (int k = 0; k < b->childCount; ++k)
            addBox(&b->children[k], item, lo, hi);
        return;
    }
    if (!inPointList(b, item))
        appendPointer(&b->boxes, &b->boxCount, &b->boxCapacity, item);
}

OctEntry* newEntry(OctTree* tree) {
    if (tree->blockLeft == 0) {
        OctEntryBlock* block = allocate<OctEntryBlock>(1);
        block->next = tree->blocks;
        tree->blocks = block;
        tree->blockLeft = kOctEntriesPerBlock;
    }
    return &tree->blocks->entries[--tree->blockLeft];
}

void freeBucket(OctBucket* b) {
    MemFreeBuffer(b->boxes);
    if (b->children) {
        for (int k = 0; k < b->childCount; ++k)
            freeBucket(&b->children[k]);
        MemFreeBuffer(b->children);
    }
}

} // namespace

OctBucket* OctBucket::FindLeaf(OctBucket* bucket, const double* point) {
    if (!bucket || !bucket->children)
        return bucket;
    OctBucket* s = bucket->children;
    for (;;) {
        const OctBucket& upper = s[s[0].childCount - 1]; // its lower corner is the split point
        const int dim = dimensionOf(&s[0]);
        int k = 0;
        for (int i = 0; i < dim; ++i)
            if (point[i] >= upper.lo[i])
                k |= 1 << i;
        if (!s[k].children)
            return &s[k];
        s = s[k].children;
    }
}

OctTree* OctTreeNew(int dim, int capacity, const double* origin, const double* size,
                    OctBoxOf boxOf, OctPointOf pointOf, OctContains contains) {
    const int d = dim == 3 ? 3 : 2;
    const int childCount = d == 3 ? 8 : 4;
    OctTree* tree = allocate<OctTree>(1);
    std::memset(tree, 0, sizeof(OctTree));
    tree->dimension = d;
    tree->bucketCount = childCount;
    tree->capacity = capacity;
    tree->depth = 1;
    tree->boxOf = boxOf;
    tree->pointOf = pointOf;
    tree->contains = contains;
    OctBucket* root = allocate<OctBucket>(1);
    initBucket(root, nullptr, 0, childCount);
    double pad[3] = {0, 0, 0}, h[3] = {0, 0, 0};
    for (int i = 0; i < d; ++i) {
        pad[i] = 0.01 * size[i];
        root->lo[i] = origin[i] - pad[i];
        root->hi[i] = origin[i] + size[i] + pad[i];
        h[i] = 0.5 * (size[i] + 2.0 * pad[i]);
    }
    tree->root = root;
    // The root's children start at the origin, not at the root's padded lower corner.
    OctBucket* children = allocate<OctBucket>(childCount);
    for (int k = 0; k < childCount; ++k) {
        OctBucket* c = &children[k];
        initBucket(c, root, 1, childCount);
        for (int i = 0; i < d; ++i) {
            c->lo[i] = origin[i] + ((k >> i) & 1) * h[i];
            c->hi[i] = c->lo[i] + h[i];
        }
    }
    root->children = children;
    return tree;
}

int OctTreeInsert(void* item, OctTree* tree) {
    double p[3] = {0, 0, 0};
    tree->pointOf(item, p);
    OctBucket* leaf = OctBucket::FindLeaf(tree->root, p);
    if (inPointList(leaf, item))
        return -1;
    appendPointer(&tree->items, &tree->itemCount, &tree->itemCapacity, item);
    OctEntry* entry = newEntry(tree);
    entry->item = item;
    std::memcpy(entry->point, p, sizeof(p));
    entry->next = leaf->points;
    leaf->points = entry;
    leaf->count++;
    while (leaf->count > tree->capacity && leaf->level < kOctMaxLevel) {
        subdivide(tree, leaf);
        OctEntry* moving = leaf->points;
        leaf->points = nullptr;
        OctBucket* crowded = nullptr;
        while (moving) {
            OctEntry* next = moving->next;
            OctBucket* child = OctBucket::FindLeaf(leaf, moving->point);
            moving->next = child->points;
            child->points = moving;
            child->count++;
            if (child->count > tree->capacity)
                crowded = child;
            moving = next;
        }
        if (!crowded)
            break;
        leaf = crowded;
    }
    return 1;
}

void OctTree::AddBoxes(OctTree* tree) {
    for (int k = 0; k < tree->itemCount; ++k) {
        void* item = tree->items[k];
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        tree->boxOf(item, lo, hi);
        addBox(tree->root, item, lo, hi);
    }
}

void OctTree::Free(OctTree* tree) {
    if (!tree)
        return;
    MemFreeBuffer(tree->items);
    if (tree->root) {
        freeBucket(tree->root);
        MemFreeBuffer(tree->root);
    }
    for (OctEntryBlock* block = tree->blocks; block;) {
        OctEntryBlock* next = block->next;
        MemFreeBuffer(block);
        block = next;
    }
    MemFreeBuffer(tree);
}

// Node search for mesh refinement, and the element order that follows a node renumbering.
//
// The refinement creates the nodes of a new mesh one at a time; several parents may ask for
// a node at the same place. The search keeps the nodes created so far sorted by their
// squared distance from the centroid of the current mesh (work databases 294: the sorted
// entry numbers, 295: the keys), so a new position is compared with a few candidates only.
// Entries are numbered 1, 2, ... in the order they are entered; the caller creates node e
// of the new mesh (slot 2 of the node database) for entry e, and the search reads the
// coordinates of entry e from there. One search at a time, analysis thread only.
#pragma once

// The mode of NodeSearch that enters a point no node was found at; any other mode only
// looks (the geometry associations pass kNodeSearchLookOnly).
constexpr int kNodeSearchEnter = 0x400000F8;
constexpr int kNodeSearchLookOnly = 0x400000FC;

// Finds the entry at `point` (ModelDimension coordinates) among the first `count` entries:
// *found receives its entry number, or -1. With count 0 or less a new search starts: the
// bounds are computed again and the point becomes entry 1 (found -1, whatever the mode).
// With mode kNodeSearchEnter a point not found becomes entry count + 1. `ignored` is not
// used: the search uses its own tolerance, 1e-9 x the sum of the mesh's extents (0 for a
// mesh of fewer than two nodes, so then nothing is ever found). Returns 0.
int NodeSearch(int count, const double* point, double ignored, int* found, int mode);
// Prepares the two work databases and computes the bounds.
void NodeSearchSetUp();
// Centroid, extents and tolerance over the nodes of slot 0 of the node database.
void NodeSearchBounds();
// Frees the work databases (slot 0 of 294 and 295).
void NodeSearchFree();
// The tolerance and the centroid coordinate d of the current search (for tests).
double NodeSearchTolerance();
double NodeSearchCentroid(int d);

// Element order from a new node numbering: elementOrder[0 .. *elementCount - 1] start at -1;
// going through the new numbers v = 0, 1, ... below *nodeCount, every element of the element
// table (database 25) not yet ordered that holds a node whose new number is v gets the next
// order number from 1. Index 0 of the element table is not an element, so the operation ends
// as soon as *elementCount - 1 numbers are given; an index without a record keeps -1.
void ReorderInitLists(const int* newNodeNumber, int* elementOrder, const int* elementCount,
                      const int* nodeCount);

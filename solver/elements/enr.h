// Element node sets, Torvi neighbourhoods and nodal smoothing weights.
//
// Database 224 holds every element's node set ([type, nodes...]) followed, with the Torvi
// formulation, by one node-centred set per node at index (highest element index + 1 + node):
// [24, node, neighbours...]. Database 257 is the node adjacency, 258 the neighbourhoods
// [24, k, neighbours..., elements..., n, m]; 259 and 260 the smoothing neighbours and
// weights. EnrState.largestSet (S) sizes the element matrix storage.
#pragma once

struct EnrStateRecord {
    int largestSet = 0;   // S: largest node-set size
    int torviOff = 0;     // 1 once the Torvi sets were dropped at the size limit (whole run)
};
extern EnrStateRecord EnrState;
void EnrResetState();

// min(600 / v - 1, 199), v the equation variables per node (integer division).
int TorviElementSizeLimit();

// Builds databases 224, 257 and 258 and S. A node listed by an element but missing stops the
// run ("Error in Element " / "The specified node does not exist, node no="). A node that no
// element uses is deleted from every node table unless a boundary-condition geometry, a
// nodal spring, mass or damper (databases 209-211) refers to it: such a node is kept and
// named in a message. Under ties the element sets are first extended by the masters of their
// tied nodes (database 266 in `tieSlot`, EnrExtendTiedNodeSets) and the adjacency follows the
// extended sets.
void EnrBuildNeighbourhoods(int slot, int tieSlot);
// For records first .. last (last 0: the highest) of a [type, nodes...] node-set database
// (25 or 224) in `slot`: every set with a node that has a constraint record (database 263,
// `tieSlot`) gets record [m, nodes (its own first, then the masters of its tied nodes, no
// node twice), per tied node and master the master's position] in database 266 `tieSlot`;
// S is raised to m. first 0 empties database 266 `tieSlot` first. Nothing when the model has
// neither static dependents nor MLS nodes.
void EnrExtendTiedNodeSets(int db, int slot, int tieSlot, int first, int last);
// Copies the element table into database 224 (record size of database 25) and adds the
// Torvi sets when that formulation is on.
void EnrCopyElementSets();
// Writes record L + 1 + k of database 224 from every node's database-258 record (node 0
// included) and sets the Torvi domain base to L + 1.
void EnrAddTorviSets();
// For records first .. last (0: highest) of a [type, nodes...] database: appends the
// duplicate of every node that carries the duplicate mark (bit 8 in database 247) and writes
// a changed set back as [24, nodes...], raising S. Nothing when database 247 is empty.
void EnrExtendNodeSets(int db, int slot, int linkSlot, int first, int last);
// Builds the smoothing neighbours (259) and weights (260) when nodal smoothing is on. A set
// of more than 124 nodes stops the run with a message naming the node and the radius.
void EnrSetupSmoothingWeights();

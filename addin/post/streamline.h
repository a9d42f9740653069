// The streamline tracer of the result view: lines that follow a per-node vector field through
// the mesh, cell by cell, seeded at picked nodes or automatically at all nodes in order of
// falling magnitude and kept apart by a bucket search over the points already stored.
//
// Planar models (field dimension 2) are cut into triangles (StreamlineTracer2D), all others
// into tetrahedra (StreamlineTracer3D); one tracer lives for one trace run. The tracer works
// on plain arrays (StreamlineInput) so that it can be run without a document;
// StreamlineTrace(document) gathers them from a result document and draws the lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSVDoc;

// The streamline settings the result view keeps (and the vector options set).
struct StreamlineSettings {
    int seedMode = 0;          // 0 spacing conditions, 1 selected nodes, 2 automatic
    int colourMode = 0;        // 0 "Point", 1 "Max", 2 "Min"
    int fullRange = 0;         // colour range from all node magnitudes
    double vmaxDivisor = 40.0; // seeds below the largest magnitude / this are not used
    double spacingFactor = 1.0; // reciprocal of the density the dialogs show
    int includeNonFluid = 0;   // cells also from elements whose material has no flow field
};

// One element as the cell builder sees it: its type number (model database element types),
// its node numbers and whether its material carries a flow field.
struct TracerElement {
    int type = 0;
    std::vector<int> nodes;
    bool fluid = true;
};

// What one trace run reads. Arrays are lent and indexed by node number (0 .. nodeCount - 1).
struct StreamlineInput {
    int dimension = 3;                 // field dimension: 2 planar, else spatial
    int nodeCount = 0;                 // highest node number + 1
    const float* positions = nullptr;  // 3 per node (displayed positions)
    const float* vectors = nullptr;    // 4 per node: components and magnitude
    float modelSize = 1;               // largest bounding-box extent
    std::vector<TracerElement> elements; // by element number; type 0 = no record
    std::vector<int> pickedNodes;        // the picked-node set in its order
    bool picksCollected = false;         // the picked set was asked for (seed modes 1, 2)
    StreamlineSettings settings;
};

// One traced line: its stored points and its colour value.
struct StreamlineLine {
    std::vector<std::array<float, 3>> points;
    float colourValue = 0;
};

// Cuts a hexahedron (eight global node numbers in grid order, vertex = x + 2y + 4z) into
// tetrahedra whose face diagonals depend on the node numbers alone, so that two hexahedra
// sharing a face cut it the same way. Appends five or six tetrahedra (global node numbers).
void SplitHexahedron(const int nodes[8], std::vector<std::array<int, 4>>* tetrahedra);

class StreamlineTracer {
  public:
    // The input is lent and must outlive the tracer; `dimension` 2 cuts triangles, any other
    // value tetrahedra.
    StreamlineTracer(const StreamlineInput& input, int dimension);
    virtual ~StreamlineTracer() = default;
    StreamlineTracer(const StreamlineTracer&) = delete;
    StreamlineTracer& operator=(const StreamlineTracer&) = delete;

    // Builds the cell table and the node-to-cell lists. False when no cell results: then
    // AbortMessage() names the failure ("Aborted: no 2d fluid elements" or "... 3d ...").
    bool BuildCells();
    // Seeds, colour range, buckets and distances.
    void Prepare();
    // Traces every seed in order and stores the lines.
    void TraceAll();
    // The stored lines with their colour values, in tracing order.
    std::vector<StreamlineLine> Lines() const;
    // The colour range for drawing: the stored lines' range unless the full-range flag is set
    // (then the range Prepare found); a maximum equal to the minimum lowers the minimum by 1.
    void ColourRange(float* minimum, float* maximum) const;
    // The band (0 .. 11) of a colour value in the range [minimum, maximum].
    static int Band(float value, float minimum, float maximum);

    const char* AbortMessage() const;
    int CellCount() const { return int(cells_.size()) - 1; }
    // The cells (node numbers; three used in 2-D), numbered from 1.
    const std::array<int, 4>& Cell(int number) const { return cells_[size_t(number)]; }
    int SeedsTraced() const { return seedCounter_; }
    float SeparationDistance() const { return separation_; }
    float ThinningSpacing() const { return spacing_; }
    int Dimension() const { return dim_; }

  protected:
    // A cell boundary the next crossing may leave through: an edge (2-D: nodes a, b, third
    // node opposite) or a face (3-D: nodes 1, 2, 3, opposite node) with its plane geometry
    // computed on first use.
    struct Candidate {
        int cell = 0;
        int n[3] = {0, 0, 0}; // 2-D: a, b, (unused); 3-D: face nodes 1, 2, 3
        int opposite = 0;
        int axis = 0; // 0 geometry not yet computed, 1 x, 2 y, 3 z
        float p0[3] = {0, 0, 0}, e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    };
    // Where a trace stands after a step.
    struct Crossing {
        int cell = 0;
        int n[3] = {0, 0, 0};
        int opposite = 0;
        double w[3] = {0, 0, 0}; // 2-D: w[0] = t along a -> b; 3-D: barycentric weights
        double magnitude = 0;
        float point[3] = {0, 0, 0};
    };

    void addCandidate(int cell, int a, int b, int c, int opposite);
    // Steps through a node: candidates are the boundaries opposite it in every cell around it.
    bool stepThroughNode(int node, const float* from, const double* direction, bool forward);
    // Moves on from the current crossing into the next cell.
    bool stepOn(bool forward);
    bool stepAcrossEdge(bool forward);
    bool stepAcrossFace(bool forward);
    bool stepThroughEdge(int k, int m, const float* from, const double* direction, bool forward);
    // One cell crossing from P along d (the 20-degree subdivision recurses to depth 2).
    bool crossCell(const float* p, const double* d, bool forward, int depth);
    // The first candidate, searching cyclically from `start`, that the ray leaves through;
    // -1 when none. Fills the exit's parameters and point.
    int findExit(const float* p, const double* d, bool forward, int start, double w[3],
                 float x[3]);
    void interpolate(const Candidate& c, const double w[3], double vector[3],
                     double* magnitude) const;
    void crossingVector(double vector[3]) const;
    bool isNearStreamline(int node) const;
    void storePoint(const float* p);
    int bucketOf(float key) const;
    float keyOf(const float* p) const;
    // Traces one line from a seed; false when it yields no stored line.
    void traceSeed(int node, float magnitude);
    // Runs steps from the seed node in one direction, appending points; true when the line
    // closed on itself.
    bool followLine(int seed, bool forward, std::vector<std::array<float, 3>>* line,
                    float* colour);
    const float* pos(int node) const { return in_.positions + 3 * size_t(node); }
    const float* vec(int node) const { return in_.vectors + 4 * size_t(node); }

    const StreamlineInput& in_;
    int dim_;
    std::vector<std::array<int, 4>> cells_;
    std::vector<std::vector<int>> nodeCells_;
    std::vector<int> visit_;
    struct Seed {
        float magnitude;
        int node;
    };
    std::vector<Seed> seeds_;
    bool pickedSeeds_ = false;
    float colourMax_ = 0, colourMin_ = 0;
    float keyMin_ = 0, keyMax_ = 0, bucketScale_ = 1;
    float separation_ = 1, separation2_ = 1, spacing_ = 0, spacing2_ = 0, radius_ = 1;
    bool reversal_ = false;
    double seedVector_[2] = {0, 0};
    std::vector<Candidate> candidates_;
    Crossing cross_;
    struct StoredPoint {
        float x[3];
        int link;
    };
    std::vector<StoredPoint> store_;
    std::vector<int> buckets_;
    struct StoredLine {
        int start;
        float colour;
    };
    std::vector<StoredLine> lines_;
    int seedCounter_ = 0;
    size_t stepLimit_ = 0;
};

// The planar tracer (triangles) and the spatial tracer (tetrahedra).
class StreamlineTracer2D : public StreamlineTracer {
  public:
    explicit StreamlineTracer2D(const StreamlineInput& input);
};
class StreamlineTracer3D : public StreamlineTracer {
  public:
    explicit StreamlineTracer3D(const StreamlineInput& input);
};

// The tracer for the input's field dimension.
std::unique_ptr<StreamlineTracer> MakeStreamlineTracer(const StreamlineInput& input);

// Draws a tracer's lines in a new segment "veskStreamlineDisplay" under `parent`: twelve
// colour bands "0" to "11", each line one ink polyline in its band (planar lines just above
// the model plane, at z = the thinning spacing). Returns the segment's key; -1 when `parent`
// is not a segment.
int64_t DrawStreamlineSegment(int64_t parent, const StreamlineTracer& tracer);

// Traces the streamlines of a document's current vector result and draws them in the
// document's "veskStreamlineDisplay" segment (replacing the view's previous one). Shows the
// abort message in an OK box when no cell results; the old lines then stay. Nothing without a
// view or a loaded model.
void StreamlineTrace(CSVDoc* document);

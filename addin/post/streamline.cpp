// The streamline tracer (see streamline.h).
//
// Tables of one run and their invariants:
//  1. cells_[0] is empty; cells 1 .. CellCount() hold three (2-D) or four (3-D) node numbers,
//     all below the node count. No tetrahedron names a node twice; triangles may.
//  2. nodeCells_[n] lists the cells that hold node n in increasing cell number.
//  3. store_[0] is a terminator (link -1). A stored line is a run of real points (link >= 0,
//     the next point of the same bucket, 0 ending the chain) closed by a terminator, so every
//     real point has a neighbour entry on both sides.
//  4. buckets_[b] is the newest stored point whose key falls in bucket b (0 none).
//  5. visit_[c] is the number of the seed whose line last entered cell c (0 none).
//
// A line is traced cell by cell: from a crossing on a cell boundary the candidates are the
// boundaries of the next cell(s); the exit is the candidate that the ray along the average of
// the vector at the start and at a first estimate of the exit leaves through. Every loop is
// bounded: a line stops when it re-enters a cell it marked (in 2-D once it has turned against
// its seed vector), when it stays in one cell twice, or, as a last guard against degenerate
// meshes, after a number of steps proportional to the cell count.
#include "addin/post/streamline.h"

#include "core/mdb_keywords.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kNo2dCells = "Aborted: no 2d fluid elements";
const char* const kNo3dCells = "Aborted: no 3d fluid elements";
// Slack on the edge parameter and the triangle weights in findExit, which run from 0 to 1, so it
// does not depend on the model's size. It lets a ray that meets a corner or an edge shared by two
// candidates count as a hit despite rounding, instead of slipping between both.
constexpr double kTolerance = 1e-6;
// Compared with the cosine between the start vector and the sum of the start and exit vectors. For
// vectors of equal length the sum bisects their angle, so 20 degrees here stands for a turn of
// about 40 degrees across the cell.
constexpr double kTurnCosine = 0.9397; // about 20 degrees
constexpr int kBucketCount = 1000;

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Squared distance from p to the segment a-b (a zero-length segment counts as its end).
double SegmentDistance2(const float* p, const float* a, const float* b, int dim) {
    double ab[3] = {0, 0, 0}, ap[3] = {0, 0, 0};
    for (int k = 0; k < dim; ++k) {
        ab[k] = double(b[k]) - a[k];
        ap[k] = double(p[k]) - a[k];
    }
    const double len2 = Dot3(ab, ab);
    // The projection of p on the segment, as a fraction of its length, cut to the ends. With a =
    // (0,0), b = (4,0) and p = (6,3), s is 24/16 = 1.5, cut to 1, and the squared distance is 4 +
    // 9 = 13.
    double s = len2 > 0 ? Dot3(ap, ab) / len2 : 1.0;
    s = std::clamp(s, 0.0, 1.0);
    double d2 = 0;
    for (int k = 0; k < dim; ++k) {
        const double r = ap[k] - s * ab[k];
        d2 += r * r;
    }
    return d2;
}

// Planar cuts: triangles as places in the element's node list.
struct PlanarCut {
    int type;
    // The smallest node list the cut may be used on; BuildCells checks it before the places below
    // are used as indexes.
    int needed;
    std::vector<std::array<int, 3>> triangles;
};
// The places run row by row, so in a four-node quad place 2 lies above place 0 and the cut follows
// the diagonal 0-3. The 16-node quad and the 10-node triangle are cut by their corners alone,
// while the 9-node quad and the 6-node triangle use every node.
const std::vector<PlanarCut>& PlanarCuts() {
    static const std::vector<PlanarCut> cuts = {
        {db_quad4, 4, {{0, 1, 3}, {3, 2, 0}}},
        {db_quad9,
         9,
         {{0, 1, 3}, {3, 1, 4}, {1, 2, 4}, {4, 2, 5}, {3, 4, 6}, {6, 4, 7}, {4, 5, 7}, {7, 5, 8}}},
        {db_quad16, 16, {{0, 3, 15}, {15, 12, 0}}},
        {db_tri3, 3, {{0, 1, 2}}},
        {db_tri6, 6, {{0, 1, 3}, {1, 2, 4}, {1, 4, 3}, {3, 4, 5}}},
        {db_tri10, 10, {{0, 3, 9}}},
    };
    return cuts;
}

// The first four pieces are the corner tetrahedra at places 0, 2, 5 and 9. They leave an
// octahedron, which the last four share out around its inner diagonal 1-8.
const int kTetra10Cut[8][4] = {{0, 1, 3, 6}, {1, 2, 4, 7}, {4, 5, 3, 8}, {8, 6, 7, 9},
                               {1, 8, 6, 3}, {1, 8, 3, 4}, {1, 8, 4, 7}, {1, 8, 7, 6}};
// Corner places in a lattice numbered along the first direction fastest: a place is i + 3j + 9k
// here and i + 4j + 16k in the next table, so the last corner is 2 + 6 + 18 = 26 and 3 + 12 + 48 =
// 63. The order matches the eight-node element that SplitHexahedron expects.
const int kHexa27Corners[8] = {0, 2, 6, 8, 18, 20, 24, 26};
const int kHexa64Corners[8] = {0, 3, 12, 15, 48, 51, 60, 63};

// A hexahedron with collapsed corners splits into some tetrahedra without volume. BuildCells drops
// those, and the 3-D steps rely on it when they look for the nodes of a cell that are not on a
// given face or edge.
bool HasRepeatedNode(const std::array<int, 4>& t) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (t[size_t(i)] == t[size_t(j)])
                return true;
    return false;
}

// The count must be 3 for triangles: their fourth word is a filler 0 that would otherwise pass for
// node 0.
bool Holds(const std::array<int, 4>& cell, int count, int node) {
    for (int i = 0; i < count; ++i)
        if (cell[size_t(i)] == node)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hexahedron split

void SplitHexahedron(const int nodes[8], std::vector<std::array<int, 4>>* tetrahedra) {
    // A half turn that swaps the layers 0-3 and 4-7. It is its own inverse, so the same table both
    // moves the nodes and tells where the smallest one went: from place 5 it goes to place 3.
    static const int kFlip[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    // Quarter turns within a layer. Row p begins with p, so applying it brings the node at place p
    // to place 0.
    static const int kTurn[4][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                    {1, 3, 0, 2, 5, 7, 4, 6},
                                    {2, 0, 3, 1, 6, 4, 7, 5},
                                    {3, 2, 1, 0, 7, 6, 5, 4}};
    // One row for each choice of the three diagonals, indexed by the bits computed below. When all
    // three bits are set, the hexahedron splits into five tetrahedra around a central one, and the
    // row is closed by -1.
    static const int kCases[8][6][4] = {
        {{0, 1, 7, 5}, {0, 5, 7, 4}, {0, 4, 7, 6}, {0, 2, 6, 7}, {0, 3, 2, 7}, {0, 1, 3, 7}},
        {{0, 6, 4, 7}, {0, 4, 5, 7}, {0, 3, 5, 1}, {0, 3, 2, 7}, {0, 2, 6, 7}, {3, 5, 7, 0}},
        {{0, 4, 5, 7}, {4, 6, 7, 0}, {0, 6, 3, 2}, {1, 7, 3, 0}, {0, 5, 1, 7}, {3, 7, 6, 0}},
        {{0, 4, 5, 7}, {4, 6, 7, 0}, {0, 6, 3, 2}, {0, 3, 5, 1}, {0, 3, 6, 7}, {0, 3, 7, 5}},
        {{0, 1, 7, 5}, {0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 5, 6, 4}, {6, 7, 5, 0}},
        {{0, 5, 6, 4}, {0, 3, 5, 1}, {2, 5, 7, 6}, {2, 5, 3, 7}, {0, 3, 2, 5}, {0, 2, 6, 5}},
        {{5, 4, 6, 0}, {1, 5, 7, 0}, {1, 7, 3, 0}, {0, 6, 3, 2}, {3, 7, 6, 0}, {5, 6, 7, 0}},
        {{0, 6, 5, 4}, {0, 3, 5, 1}, {0, 6, 3, 2}, {3, 6, 5, 7}, {3, 5, 6, 0}, {-1, -1, -1, -1}}};
    // 1. Bring the smallest node number to vertex 0.
    int n[8];
    std::copy(nodes, nodes + 8, n);
    int p = int(std::min_element(n, n + 8) - n);
    if (p > 3) {
        int m[8];
        for (int i = 0; i < 8; ++i)
            m[i] = n[kFlip[i]];
        std::copy(m, m + 8, n);
        p = kFlip[p];
    }
    if (p > 0) {
        int m[8];
        for (int i = 0; i < 8; ++i)
            m[i] = n[kTurn[p][i]];
        std::copy(m, m + 8, n);
    }
    // 2. The diagonals of the three faces away from vertex 0.
    int bits = 0;
    // Each face is cut along the diagonal through its smallest node number. That depends on the
    // numbers only, so the hexahedron on the other side of the face chooses the same diagonal and
    // the tetrahedra fit together. With n[5] = 12, n[6] = 40, n[4] = 20 and n[7] = 15, 12 < 15
    // selects diagonal 5-6. The three faces at vertex 0 need no test, since vertex 0 holds the
    // smallest number.
    if (std::min(n[5], n[6]) < std::min(n[4], n[7]))
        bits |= 4;
    if (std::min(n[3], n[6]) < std::min(n[2], n[7]))
        bits |= 2;
    if (std::min(n[3], n[5]) < std::min(n[1], n[7]))
        bits |= 1;
    // 3. The tetrahedra of the case.
    for (const auto& t : kCases[bits]) {
        if (t[0] < 0)
            break;
        tetrahedra->push_back({n[t[0]], n[t[1]], n[t[2]], n[t[3]]});
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and cells

StreamlineTracer::StreamlineTracer(const StreamlineInput& input, int dimension)
    : in_(input), dim_(dimension == 2 ? 2 : 3) {
    // Only saves reallocations; a node with more cells around it makes the list grow.
    candidates_.reserve(30);
}

StreamlineTracer2D::StreamlineTracer2D(const StreamlineInput& input)
    : StreamlineTracer(input, 2) {}
StreamlineTracer3D::StreamlineTracer3D(const StreamlineInput& input)
    : StreamlineTracer(input, 3) {}

// Any dimension other than 2 gives the 3-D tracer, in line with the base constructor.
std::unique_ptr<StreamlineTracer> MakeStreamlineTracer(const StreamlineInput& input) {
    if (input.dimension == 2)
        return std::make_unique<StreamlineTracer2D>(input);
    return std::make_unique<StreamlineTracer3D>(input);
}

const char* StreamlineTracer::AbortMessage() const { return dim_ == 2 ? kNo2dCells : kNo3dCells; }

// Cuts the elements into cells and lists the cells around each node, which every later step uses
// to find neighbours. It must succeed before tracing: on false only the empty cell 0 exists, and
// TraceAll then returns at once.
bool StreamlineTracer::BuildCells() {
    cells_.assign(1, {0, 0, 0, 0});
    const int nodeCount = std::max(in_.nodeCount, 0);
    std::vector<std::array<int, 4>> pieces;
    for (const TracerElement& e : in_.elements) {
        if (e.type == 0 || (!in_.settings.includeNonFluid && !e.fluid))
            continue;
        const int count = int(e.nodes.size());
        bool valid = true;
        // One number out of range drops the whole element, even when the cut would not use that
        // node.
        for (int v : e.nodes)
            valid = valid && v >= 0 && v < nodeCount;
        if (!valid)
            continue; // a node number outside the node table gives no cell
        const int* nd = e.nodes.data();
        // Only planar types match in 2-D and only solid types below, so elements of the other kind
        // are passed over without a message.
        if (dim_ == 2) {
            for (const PlanarCut& cut : PlanarCuts())
                if (cut.type == e.type && count >= cut.needed)
                    for (const auto& t : cut.triangles)
                        cells_.push_back({nd[t[0]], nd[t[1]], nd[t[2]], 0});
            continue;
        }
        pieces.clear();
        if (e.type == db_tetra4 && count >= 4) {
            pieces.push_back({nd[0], nd[1], nd[2], nd[3]});
        } else if (e.type == db_tetra10 && count >= 10) {
            for (const auto& t : kTetra10Cut)
                pieces.push_back({nd[t[0]], nd[t[1]], nd[t[2]], nd[t[3]]});
        } else if (e.type == db_hexa8 && count >= 8) {
            SplitHexahedron(nd, &pieces);
        } else if ((e.type == db_hexa27 && count >= 27) || (e.type == db_hexa64 && count >= 64)) {
            const int* corners = e.type == db_hexa27 ? kHexa27Corners : kHexa64Corners;
            int c[8];
            for (int i = 0; i < 8; ++i)
                c[i] = nd[corners[i]];
            SplitHexahedron(c, &pieces);
        }
        for (const auto& t : pieces)
            if (!HasRepeatedNode(t))
                cells_.push_back(t);
    }
    if (cells_.size() == 1)
        return false;
    const int corners = dim_ == 2 ? 3 : 4;
    nodeCells_.assign(size_t(nodeCount), {});
    for (int c = 1; c < int(cells_.size()); ++c)
        for (int i = 0; i < corners; ++i) {
            std::vector<int>& list = nodeCells_[size_t(cells_[size_t(c)][size_t(i)])];
            // Comparing with the last entry is enough, because the cells are visited in increasing
            // order.
            if (list.empty() || list.back() != c) // a degenerate triangle lists its cell once
                list.push_back(c);
        }
    visit_.assign(cells_.size(), 0);
    // Grows with the mesh so that long lines are not cut short: 500 cells and the empty one allow
    // 8 * 501 + 1000 = 5008 steps in each direction.
    stepLimit_ = 8 * cells_.size() + 1000;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Preparation

float StreamlineTracer::keyOf(const float* p) const {
    // Reduces a position to one number for the buckets. Near points have near keys, but not the
    // reverse: in 2-D (0.9, 0) and (0, 1) both give 0.9. isNearStreamline therefore compares the
    // coordinates as well.
    return dim_ == 2 ? p[0] + 0.9f * p[1] : p[0] + 0.9f * p[1] + 1.1f * p[2];
}

int StreamlineTracer::bucketOf(float key) const {
    // With a lowest key of 10 and a range of 20 the scale is 50, so key 10.03 gives 1.5 and falls
    // in bucket 1. Key 30 gives 1000 and is held at 999. The limits are applied before the
    // conversion to int, which is undefined for values that do not fit.
    const double b = std::floor((double(key) - keyMin_) * bucketScale_);
    if (!(b >= 0))
        return 0; // below the range, or not a number
    return b > kBucketCount - 1 ? kBucketCount - 1 : int(b);
}

// Sets up the seeds, the empty point store, the key range and the distances for one run. It must
// come before TraceAll, because storing and searching points depend on the key scale and the
// distances set here.
void StreamlineTracer::Prepare() {
    const int nodeCount = std::max(in_.nodeCount, 0);
    auto magnitude = [&](int node) {
        const float m = vec(node)[3];
        // Besides keeping such nodes from being traced, the zero keeps the sort below valid, since
        // a value that is not a number has no consistent order.
        return std::isfinite(m) ? m : 0.0f;
    };
    // 1. Seeds.
    seeds_.clear();
    pickedSeeds_ = false;
    const int mode = in_.settings.seedMode;
    // Mode 1 uses the picks even when there are none, which gives no lines. Mode 2 falls back to
    // all nodes when picks were not collected or the list is empty.
    if (mode == 1 || (mode == 2 && in_.picksCollected && !in_.pickedNodes.empty())) {
        pickedSeeds_ = true;
        // Picks keep their order and their duplicates; only numbers outside the node table are
        // dropped.
        for (int node : in_.pickedNodes)
            if (node >= 0 && node < nodeCount)
                seeds_.push_back({magnitude(node), node});
    } else {
        for (int node = 0; node < nodeCount; ++node)
            seeds_.push_back({magnitude(node), node});
        // Strongest first, so that the strong flow gets its lines before weaker seeds are tested
        // for nearness, and so that TraceAll can stop at the first seed that is too weak. Equal
        // magnitudes stay in node order.
        std::stable_sort(seeds_.begin(), seeds_.end(),
                         [](const Seed& a, const Seed& b) { return a.magnitude > b.magnitude; });
    }
    if (!seeds_.empty()) {
        colourMax_ = seeds_.front().magnitude;
        colourMin_ = seeds_.size() > 2 ? seeds_[seeds_.size() - 2].magnitude : colourMax_;
    }
    // 2. Buckets.
    buckets_.assign(kBucketCount, 0);
    // The terminator takes place 0, so no point has index 0 and a link of 0 can end a bucket
    // chain.
    store_.assign(1, StoredPoint{{0, 0, 0}, -1});
    lines_.clear();
    // 3. Full range over all nodes for picked seeds.
    if (in_.settings.fullRange && pickedSeeds_ && nodeCount > 1) {
        colourMax_ = colourMin_ = magnitude(1);
        for (int node = 1; node < nodeCount; ++node) {
            colourMax_ = std::max(colourMax_, magnitude(node));
            colourMin_ = std::min(colourMin_, magnitude(node));
        }
    }
    // 4. Key range over the nodes' displayed positions.
    bool any = false;
    for (int node = 1; node < nodeCount; ++node) {
        const float k = keyOf(pos(node));
        if (!std::isfinite(k))
            continue;
        keyMin_ = any ? std::min(keyMin_, k) : k;
        keyMax_ = any ? std::max(keyMax_, k) : k;
        any = true;
    }
    const float range = keyMax_ - keyMin_;
    // When all keys are equal the range counts as 1, which avoids a division by zero and puts
    // those keys in bucket 0.
    bucketScale_ = float(kBucketCount) / (range == 0 ? 1.0f : range);
    // 5. Distances. A spacing factor that is not a positive number counts as 1.
    double factor = in_.settings.spacingFactor;
    if (!(factor > 0) || !std::isfinite(factor))
        factor = 1.0;
    const double size = std::isfinite(in_.modelSize) ? in_.modelSize : 0.0;
    // Separation is how far a seed must lie from the stored lines; the smaller spacing thins the
    // points of a line. A model size of 300 with factor 1 gives 6 and 2, kept squared as 36 and 4
    // to spare square roots in the comparisons.
    separation_ = float(size * factor / 50);
    if (separation_ == 0)
        separation_ = 1;
    spacing_ = float(size * factor / 150);
    separation2_ = separation_ * separation_;
    spacing2_ = spacing_ * spacing_;
    // The search window starts at the separation and is widened by traceSeed as longer segments
    // are stored.
    radius_ = separation_;
}

// ---------------------------------------------------------------------------------------------
// Tracing loop

void StreamlineTracer::TraceAll() {
    if (cells_.size() <= 1)
        return;
    const float largest = seeds_.empty() ? 0.0f : seeds_.front().magnitude;
    const double divisor = in_.settings.vmaxDivisor;
    for (const Seed& s : seeds_) {
        if (!pickedSeeds_) {
            // The seeds are sorted, so the first one that is too weak ends the loop: with a
            // largest magnitude of 50 and a divisor of 10, tracing stops below 5. The test for
            // zero covers a field that is zero everywhere.
            if (s.magnitude < largest / divisor || s.magnitude == 0)
                break;
            if (isNearStreamline(s.node))
                continue;
        } else if (s.magnitude == 0) {
            // Picked seeds are not sorted, so a zero skips just this one. They are also spared the
            // threshold and the nearness test: a picked node gets its line even beside another.
            continue;
        }
        traceSeed(s.node, s.magnitude);
    }
}

// Traces one seed both ways, joins the halves into one line and stores it thinned. The new seed
// number makes the cell marks of earlier lines void without clearing visit_.
void StreamlineTracer::traceSeed(int node, float magnitude) {
    // 2. Count the seed; the line starts at the seed node.
    ++seedCounter_;
    float colour = magnitude;
    std::vector<std::array<float, 3>> line;
    const float* p = pos(node);
    line.push_back({p[0], p[1], dim_ == 2 ? 0.0f : p[2]});
    // 3. Forward.
    const bool closed = followLine(node, true, &line, &colour);
    bool backward = true;
    if (closed) {
        backward = false;
        // A forward half that came back to a marked cell may be a closed loop or just a spiral. It
        // counts as closed when its ends are at most two first segments apart: with a first
        // segment of 1, a gap of 1.5 ends the tracing, while a gap of 5 still asks for the
        // backward half.
        if (line.size() >= 3) {
            auto dist = [&](const std::array<float, 3>& a, const std::array<float, 3>& b) {
                double d2 = 0;
                for (int k = 0; k < 3; ++k)
                    d2 += (double(a[size_t(k)]) - b[size_t(k)]) * (double(a[size_t(k)]) - b[size_t(k)]);
                return std::sqrt(d2);
            };
            backward = dist(line.front(), line.back()) > 2 * dist(line[0], line[1]);
        }
    }
    // 4. Forward end first, the seed last.
    std::reverse(line.begin(), line.end());
    const size_t seedPlace = line.size() - 1;
    // 5. Backward.
    if (backward)
        followLine(node, false, &line, &colour);
    // 6. Store the line, thinned.
    if (line.size() < 2)
        return;
    // The start index must be taken before the first point is stored.
    lines_.push_back({int(store_.size()), colour});
    storePoint(line.front().data());
    const float* last = line.front().data();
    double longest = 0;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
        const float* q = line[i].data();
        double d2 = 0;
        for (int k = 0; k < 3; ++k)
            d2 += (double(q[k]) - last[k]) * (double(q[k]) - last[k]);
        // The distance is taken from the last stored point, not from the previous one. With a
        // spacing of 2 and points at 0, 1, 2.5, 3 and 5, the points 1 and 3 are dropped. The seed
        // stays however close it is, and both ends are stored outside the loop.
        if (d2 > double(spacing2_) || i == seedPlace) {
            storePoint(q);
            longest = std::max(longest, std::sqrt(d2));
            last = q;
        }
    }
    storePoint(line.back().data());
    // Closes the line, so that neither the nearness test nor Lines runs on into the line stored
    // next.
    store_.push_back(StoredPoint{{0, 0, 0}, -1});
    // 7. Widen the search window to the longest stored segment.
    if (longest > radius_)
        radius_ = float(longest);
}

// Appends the crossings of one direction to the line. True means that the line came back to a
// marked cell; false means that it ended in any other way, such as at a boundary or at the step
// limit. The colour carries over from one direction to the other.
bool StreamlineTracer::followLine(int seed, bool forward, std::vector<std::array<float, 3>>* line,
                                  float* colour) {
    reversal_ = false;
    const float* v = vec(seed);
    seedVector_[0] = v[0];
    seedVector_[1] = v[1];
    const double d[3] = {v[0], v[1], dim_ == 2 ? 0.0 : double(v[2])};
    // A seed that belongs to no cell leaves no candidates, so the step fails and the line gets no
    // point in this direction.
    if (!stepThroughNode(seed, pos(seed), d, forward))
        return false;
    // The cells around the seed are marked only after the first step has worked, so that a line
    // returning to its seed is noticed.
    for (int c : nodeCells_[size_t(seed)])
        visit_[size_t(c)] = seedCounter_;
    const int mode = in_.settings.colourMode;
    int count = 0, previousCell = -1, lastSameCell = -1;
    bool first = true;
    size_t steps = 0;
    while (true) {
        // Mode 1 keeps the largest magnitude along the line and mode 2 the smallest; in other
        // modes the line keeps that of its seed.
        const float m = float(cross_.magnitude);
        if ((mode == 1 && m > *colour) || (mode == 2 && m < *colour))
            *colour = m;
        line->push_back({cross_.point[0], cross_.point[1], cross_.point[2]});
        // A count of 1 excuses a crossing from the test for marked cells: the first one, whose
        // cell was marked above, and the first repeat within a cell just entered. Cells 7, 8, 8, 9
        // give counts 1, 0, 1, 0, so the second 8 does not end the line.
        count = first ? 1 : (cross_.cell == previousCell ? count + 1 : 0);
        first = false;
        previousCell = cross_.cell;
        if (visit_[size_t(cross_.cell)] == seedCounter_ && count != 1 && (dim_ == 3 || reversal_))
            return true;
        visit_[size_t(cross_.cell)] = seedCounter_;
        if (++steps > stepLimit_)
            return false;
        const int startCell = cross_.cell;
        if (!stepOn(forward))
            return false;
        if (cross_.cell == startCell) {
            // A planar line that has not turned is not stopped by marked cells, so this test keeps
            // it from circling within one cell until the step limit.
            if (lastSameCell == startCell)
                return false;
            lastSameCell = startCell;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Nearness and the point store

void StreamlineTracer::storePoint(const float* p) {
    const int index = int(store_.size());
    const int b = bucketOf(keyOf(p));
    // The point becomes the new head of its bucket and links to the former head, or to 0 in an
    // empty bucket.
    store_.push_back(StoredPoint{{p[0], p[1], dim_ == 2 ? 0.0f : p[2]}, buckets_[size_t(b)]});
    buckets_[size_t(b)] = index;
}

// Tests a node against the stored segments. The buckets narrow the search by key, the box test by
// coordinates, and only then is the distance to the segments on both sides of a point computed.
bool StreamlineTracer::isNearStreamline(int node) const {
    float p[3] = {pos(node)[0], pos(node)[1], dim_ == 2 ? 0.0f : pos(node)[2]};
    const float key = keyOf(p);
    if (!std::isfinite(key))
        return false;
    const int first = bucketOf(key - radius_), last = bucketOf(key + radius_);
    for (int b = first; b <= last; ++b)
        for (int i = buckets_[size_t(b)]; i > 0; i = store_[size_t(i)].link) {
            const float* q = store_[size_t(i)].x;
            bool inside = true;
            for (int k = 0; k < dim_; ++k)
                inside = inside && std::fabs(q[k] - p[k]) <= radius_;
            if (!inside)
                continue;
            // Both indexes are valid: place 0 is a terminator, and traceSeed closes a line with
            // another before the next seed is tested.
            for (int j : {i - 1, i + 1}) {
                if (store_[size_t(j)].link == -1)
                    continue;
                if (SegmentDistance2(p, q, store_[size_t(j)].x, dim_) < double(separation2_))
                    return true;
            }
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cell crossing

void StreamlineTracer::addCandidate(int cell, int a, int b, int c, int opposite) {
    Candidate k;
    k.cell = cell;
    k.n[0] = a;
    k.n[1] = b;
    k.n[2] = c;
    k.opposite = opposite;
    candidates_.push_back(k);
}

// In 2-D the single weight is the position along the edge from the first node to the second, so
// 0.25 with nodal magnitudes 4 and 8 gives 5. The magnitude is interpolated from the nodal values,
// not computed from the interpolated vector.
void StreamlineTracer::interpolate(const Candidate& c, const double w[3], double vector[3],
                                   double* magnitude) const {
    vector[0] = vector[1] = vector[2] = 0;
    *magnitude = 0;
    const int count = dim_ == 2 ? 2 : 3;
    double weights[3] = {w[0], w[1], w[2]};
    if (dim_ == 2) {
        weights[0] = 1 - w[0];
        weights[1] = w[0];
    }
    for (int i = 0; i < count; ++i) {
        const float* v = vec(c.n[i]);
        for (int k = 0; k < dim_; ++k)
            vector[k] += weights[i] * v[k];
        *magnitude += weights[i] * v[3];
    }
}

// Must be called before the next crossCell, which overwrites the crossing.
void StreamlineTracer::crossingVector(double vector[3]) const {
    Candidate c;
    std::copy(cross_.n, cross_.n + 3, c.n);
    double m = 0;
    interpolate(c, cross_.w, vector, &m);
}

// Returns the first candidate that the line through p along d leaves through, or -1. The search
// wraps round from `start`, so a repeated search tries the earlier exit first. For backward
// tracing d stays as it is and hits on its negative side are taken.
int StreamlineTracer::findExit(const float* p, const double* d, bool forward, int start,
                               double w[3], float x[3]) {
    const int count = int(candidates_.size());
    for (int i = 0; i < count; ++i) {
        const int k = (start + i) % count;
        Candidate& c = candidates_[size_t(k)];
        if (dim_ == 2) {
            const float* a = pos(c.n[0]);
            const float* b = pos(c.n[1]);
            const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
            // Solves a + t * e = p + s * d by cross products. With a = (0,0), b = (4,0), p =
            // (1,-2) and d = (0,1), den is 4 and t is 1/4, so the exit is (1,0), 2 ahead of p.
            const double den = ex * d[1] - ey * d[0];
            if (den == 0)
                continue; // parallel to the edge
            const double t = ((double(p[0]) - a[0]) * d[1] - (double(p[1]) - a[1]) * d[0]) / den;
            // Written as a negated range so that a value that is not a number is rejected too; the
            // tests below follow the same form.
            if (!(t >= -kTolerance && t <= 1 + kTolerance))
                continue;
            const double X[2] = {a[0] + t * ex, a[1] + t * ey};
            const double ahead = (X[0] - p[0]) * d[0] + (X[1] - p[1]) * d[1];
            // In the plane a hit at the start itself does not count as an exit; in space, below, a
            // distance of zero does.
            if (!(forward ? ahead > 0 : ahead < 0))
                continue;
            w[0] = t;
            w[1] = w[2] = 0;
            x[0] = float(X[0]);
            x[1] = float(X[1]);
            x[2] = 0;
            return k;
        }
        // The plane of a face is computed on first use and kept in the candidate, because one
        // crossing searches the same candidates several times.
        if (c.axis == 0) {
            const float* A = pos(c.n[0]);
            const float* B = pos(c.n[1]);
            const float* C = pos(c.n[2]);
            for (int j = 0; j < 3; ++j) {
                c.p0[j] = A[j];
                c.e1[j] = B[j] - A[j];
                c.e2[j] = C[j] - A[j];
            }
            c.normal[0] = c.e1[1] * c.e2[2] - c.e1[2] * c.e2[1];
            c.normal[1] = c.e1[2] * c.e2[0] - c.e1[0] * c.e2[2];
            c.normal[2] = c.e1[0] * c.e2[1] - c.e1[1] * c.e2[0];
            const float nx = std::fabs(c.normal[0]), ny = std::fabs(c.normal[1]),
                        nz = std::fabs(c.normal[2]);
            // Picks the largest component of the normal: 1 for x, 2 for y, 3 for z. Dropping that
            // coordinate gives the projection with the largest area, so the division by det below
            // is as stable as it can be. A normal of (1, -5, 2) gives 2, and x and z are used.
            if (nx > ny)
                c.axis = nx < nz ? 3 : 1;
            else
                c.axis = ny < nz ? 3 : 2;
        }
        const double n[3] = {c.normal[0], c.normal[1], c.normal[2]};
        const double dn = Dot3(d, n);
        if (dn == 0)
            continue;
        const double r0[3] = {double(c.p0[0]) - p[0], double(c.p0[1]) - p[1],
                              double(c.p0[2]) - p[2]};
        // The normal need not have unit length, since its length cancels in this quotient.
        const double s = Dot3(r0, n) / dn;
        if (!(forward ? s >= 0 : s <= 0))
            continue;
        double X[3], r[3];
        for (int j = 0; j < 3; ++j) {
            X[j] = p[j] + s * d[j];
            r[j] = X[j] - c.p0[j];
        }
        const int i0 = c.axis == 1 ? 1 : 0, i1 = c.axis == 3 ? 1 : 2;
        const double det = double(c.e1[i0]) * c.e2[i1] - double(c.e1[i1]) * c.e2[i0];
        if (det == 0)
            continue;
        // Solves r = wB * e1 + wC * e2 in the two kept coordinates. With e1 = (4,0), e2 = (0,2)
        // and r = (1,1), det is 8, wB is 2/8, wC is 4/8 and the first corner gets the remaining
        // 0.25.
        const double wB = (r[i0] * c.e2[i1] - r[i1] * c.e2[i0]) / det;
        const double wC = (c.e1[i0] * r[i1] - c.e1[i1] * r[i0]) / det;
        const double wA = 1 - wB - wC;
        auto inside = [](double v) { return v >= -kTolerance && v <= 1 + kTolerance; };
        if (!(inside(wA) && inside(wB) && inside(wC)))
            continue;
        w[0] = wA;
        w[1] = wB;
        w[2] = wC;
        for (int j = 0; j < 3; ++j)
            x[j] = float(X[j]);
        return k;
    }
    return -1;
}

// Finds the exit among the candidates that the calling step has just listed and makes it the
// current crossing. On failure the crossing is left as it was, because it is written only after
// the last search has succeeded.
bool StreamlineTracer::crossCell(const float* from, const double* direction, bool forward,
                                 int depth) {
    // The start may be the current crossing point, which this crossing overwrites.
    const float p[3] = {from[0], from[1], dim_ == 2 ? 0.0f : from[2]};
    const double d[3] = {direction[0], direction[1], dim_ == 2 ? 0.0 : direction[2]};
    // 1. Note a turn against the seed vector (planar only).
    if (dim_ == 2 && !reversal_ && d[0] * seedVector_[0] + d[1] * seedVector_[1] < 0)
        reversal_ = true;
    // 2. First exit.
    double w1[3];
    float x1[3];
    const int first = findExit(p, d, forward, 0, w1, x1);
    if (first < 0)
        return false;
    // 3. The vector there and the average direction.
    double e1[3], m1 = 0;
    interpolate(candidates_[size_t(first)], w1, e1, &m1);
    // The sum serves as the average, since only the direction matters to findExit.
    const double D[3] = {d[0] + e1[0], d[1] + e1[1], d[2] + e1[2]};
    // 4. A sharp turn: cross again from the midpoint towards the second exit.
    const double ld = std::sqrt(Dot3(d, d)), lD = std::sqrt(Dot3(D, D));
    // The depth limit allows two restarts from a midpoint; after that the average direction is
    // taken however sharp the turn. The length tests avoid a division by zero.
    if (depth <= 1 && ld > 0 && lD > 0 && Dot3(d, D) / (ld * lD) < kTurnCosine) {
        // Three parts start vector and one part exit vector: the direction a quarter of the way
        // along, if the vector changes evenly. Its exit gives a midpoint nearer to the curved
        // path. The midpoint is only a new starting place and is not added to the line.
        const double d2[3] = {3 * d[0] + e1[0], 3 * d[1] + e1[1], 3 * d[2] + e1[2]};
        double w2[3];
        float x2[3];
        const int second = findExit(p, d2, forward, first, w2, x2);
        if (second < 0)
            return false;
        double e2[3], m2 = 0;
        interpolate(candidates_[size_t(second)], w2, e2, &m2);
        const float mid[3] = {(p[0] + x2[0]) / 2, (p[1] + x2[1]) / 2, (p[2] + x2[2]) / 2};
        const double dm[3] = {(e1[0] + e2[0]) / 2, (e1[1] + e2[1]) / 2, (e1[2] + e2[2]) / 2};
        return crossCell(mid, dm, forward, depth + 1);
    }
    // 5. The exit along the average direction.
    double w3[3];
    float x3[3];
    const int exit = findExit(p, D, forward, first, w3, x3);
    if (exit < 0)
        return false;
    const Candidate& c = candidates_[size_t(exit)];
    double e3[3];
    cross_.cell = c.cell;
    std::copy(c.n, c.n + 3, cross_.n);
    cross_.opposite = c.opposite;
    std::copy(w3, w3 + 3, cross_.w);
    interpolate(c, w3, e3, &cross_.magnitude);
    std::copy(x3, x3 + 3, cross_.point);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Moving on

bool StreamlineTracer::stepOn(bool forward) {
    return dim_ == 2 ? stepAcrossEdge(forward) : stepAcrossFace(forward);
}

// Lists, for every cell around the node, the boundary opposite to it, since a line at a node may
// go on into any of them. It serves both the start at a seed and crossings that fall very near a
// node.
bool StreamlineTracer::stepThroughNode(int node, const float* from, const double* direction,
                                       bool forward) {
    const float p[3] = {from[0], from[1], from[2]};
    candidates_.clear();
    const int corners = dim_ == 2 ? 3 : 4;
    for (int cell : nodeCells_[size_t(node)]) {
        const std::array<int, 4>& c = cells_[size_t(cell)];
        int i = 0;
        while (i < corners && c[size_t(i)] != node)
            ++i;
        if (dim_ == 2)
            addCandidate(cell, c[size_t((i + 1) % 3)], c[size_t((i + 2) % 3)], 0, node);
        else
            addCandidate(cell, c[size_t((i + 1) % 4)], c[size_t((i + 2) % 4)],
                         c[size_t((i + 3) % 4)], node);
    }
    return crossCell(p, direction, forward, 0);
}

bool StreamlineTracer::stepAcrossEdge(bool forward) {
    const int a = cross_.n[0], b = cross_.n[1], c = cross_.opposite, cell = cross_.cell;
    const double t = cross_.w[0];
    double v[3];
    crossingVector(v);
    const float p[3] = {cross_.point[0], cross_.point[1], 0};
    // Within a hundredth of the edge's length from an end, the line is treated as passing through
    // that node. The cell it goes on into may then touch only the node, which a search across the
    // edge would miss.
    if (t < 0.01)
        return stepThroughNode(a, p, v, forward);
    if (t > 0.99)
        return stepThroughNode(b, p, v, forward);
    int neighbour = 0, e = -1;
    // Takes the first other cell that holds both ends and has a third node; a degenerate triangle
    // without one is passed over.
    for (int other : nodeCells_[size_t(a)]) {
        const std::array<int, 4>& o = cells_[size_t(other)];
        if (other == cell || !Holds(o, 3, b))
            continue;
        for (int i = 0; i < 3 && e < 0; ++i)
            if (o[size_t(i)] != a && o[size_t(i)] != b)
                e = o[size_t(i)];
        if (e >= 0) {
            neighbour = other;
            break;
        }
    }
    if (neighbour == 0)
        return false; // a boundary edge
    candidates_.clear();
    // The neighbour's other two edges come first and this cell's own two last, for a vector that
    // points back. The crossed edge is left out because the line starts on it.
    addCandidate(neighbour, b, e, 0, a);
    addCandidate(neighbour, e, a, 0, b);
    addCandidate(cell, b, c, 0, a);
    addCandidate(cell, c, a, 0, b);
    return crossCell(p, v, forward, 0);
}

bool StreamlineTracer::stepThroughEdge(int k, int m, const float* from, const double* direction,
                                       bool forward) {
    const float p[3] = {from[0], from[1], from[2]};
    candidates_.clear();
    for (int cell : nodeCells_[size_t(k)]) {
        const std::array<int, 4>& c = cells_[size_t(cell)];
        if (!Holds(c, 4, m))
            continue;
        int other[2] = {0, 0}, found = 0;
        for (int i = 0; i < 4; ++i)
            if (c[size_t(i)] != k && c[size_t(i)] != m && found < 2)
                other[found++] = c[size_t(i)];
        if (found < 2)
            continue;
        // Of the cell's four faces, these are the two that do not contain the whole edge k-m. Each
        // takes the other end of the edge as its opposite node.
        addCandidate(cell, other[0], other[1], k, m);
        addCandidate(cell, other[0], other[1], m, k);
    }
    return crossCell(p, direction, forward, 0);
}

// A weight near 1 means the crossing is at that node, a weight near 0 that it is on the edge
// facing that node. A node goes before an edge, and of several edges the last test wins: weights
// 0.987, 0.005, 0.008 give no node and edge A-B, which still contains the close node A.
bool StreamlineTracer::stepAcrossFace(bool forward) {
    const int A = cross_.n[0], B = cross_.n[1], C = cross_.n[2], o = cross_.opposite;
    const int cell = cross_.cell;
    const double wA = cross_.w[0], wB = cross_.w[1], wC = cross_.w[2];
    int node = -1, edge[2] = {-1, -1};
    if (wA > 0.99)
        node = A;
    if (wA < 0.01)
        edge[0] = B, edge[1] = C;
    if (wB > 0.99)
        node = B;
    if (wB < 0.01)
        edge[0] = C, edge[1] = A;
    if (wC > 0.99)
        node = C;
    if (wC < 0.01)
        edge[0] = A, edge[1] = B;
    double v[3];
    crossingVector(v);
    const float p[3] = {cross_.point[0], cross_.point[1], cross_.point[2]};
    if (node >= 0)
        return stepThroughNode(node, p, v, forward);
    if (edge[0] >= 0)
        return stepThroughEdge(edge[0], edge[1], p, v, forward);
    int neighbour = 0, u = -1;
    for (int other : nodeCells_[size_t(A)]) {
        const std::array<int, 4>& t = cells_[size_t(other)];
        if (other == cell || !Holds(t, 4, B) || !Holds(t, 4, C))
            continue;
        for (int i = 0; i < 4; ++i)
            if (t[size_t(i)] != A && t[size_t(i)] != B && t[size_t(i)] != C)
                u = t[size_t(i)];
        neighbour = other;
        break;
    }
    if (neighbour == 0 || u < 0)
        return false; // a boundary face
    candidates_.clear();
    // Each face comes from A, B, C by putting the neighbour's fourth node in the place of one of
    // them, and the replaced node becomes the opposite one. The last three do the same with this
    // cell's own fourth node.
    addCandidate(neighbour, u, B, C, A);
    addCandidate(neighbour, A, u, C, B);
    addCandidate(neighbour, A, B, u, C);
    addCandidate(cell, o, B, C, A);
    addCandidate(cell, A, o, C, B);
    addCandidate(cell, A, B, o, C);
    return crossCell(p, v, forward, 0);
}

// ---------------------------------------------------------------------------------------------
// Results

std::vector<StreamlineLine> StreamlineTracer::Lines() const {
    // Copies each line from its start up to its terminator, so the points run from the forward end
    // to the backward end.
    std::vector<StreamlineLine> out;
    for (const StoredLine& l : lines_) {
        StreamlineLine line;
        line.colourValue = l.colour;
        for (size_t i = size_t(l.start); i < store_.size() && store_[i].link != -1; ++i)
            line.points.push_back({store_[i].x[0], store_[i].x[1], store_[i].x[2]});
        out.push_back(std::move(line));
    }
    return out;
}

void StreamlineTracer::ColourRange(float* minimum, float* maximum) const {
    float lo = colourMin_, hi = colourMax_;
    // Without the full range the colours span only the lines that were traced; with no lines the
    // range set by Prepare remains.
    if (!in_.settings.fullRange && !lines_.empty()) {
        lo = hi = lines_.front().colour;
        for (const StoredLine& l : lines_) {
            lo = std::min(lo, l.colour);
            hi = std::max(hi, l.colour);
        }
    }
    // Keeps the range from being empty, which would make the band width in Band zero: a single
    // value of 5 gives 4 to 5.
    if (hi == lo)
        lo = hi - 1;
    *minimum = lo;
    *maximum = hi;
}

// Eleven equal steps give bands 0 to 11, the last taking the maximum and anything above it. From 0
// to 22 the width is 2, so 5 falls in band 2 and 22 in band 11. Values below the minimum, or not a
// number, give band 0.
int StreamlineTracer::Band(float value, float minimum, float maximum) {
    const double width = (double(maximum) - minimum) / 11;
    const double b = std::floor((double(value) - minimum) / width);
    if (!(b >= 0))
        return 0;
    return b > 11 ? 11 : int(b);
}

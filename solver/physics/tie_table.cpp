// The constraint table's record access and the node layout lookups of the DOF masks, shared by
// the tie set-up, the constraint equations, the overset update and the per-iteration services.
#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mdb.h"
#include "physics/bcstep.h"
#include "physics/tie_internal.h"

namespace tie {

// Stores and reads tie constraint records as three parallel database arrays (integers, weights,
// mask) under the same node and slot, and answers lookups on the node layout. PutRecord packs the
// trailing fields that ReadRecord peels off again, so the two must change together. ReadRecord
// fills the view only after all three arrays pass their length checks; on false the view is
// untouched. The view keeps the pointers the database returned, without copying the data. The mask
// scans build on Values() and, for equations, on HasEquation.
bool ReadRecord(int node, int slot, RecordView& view) {
    int n = 0, w = 0, m = 0;
    int* masters = MdbGetIntsLen(db_tie_masters, node, slot, &n);
    double* weights = MdbGetDoublesLen(db_tie_weights, node, slot, &w);
    int* mask = MdbGetIntsLen(db_tie_masks, node, slot, &m);
    if (!masters || n < 2 || !weights || w < n - 1 || !mask || m < Values() + 1)
        return false;
    view.masters = masters;
    // The last two integers are a and kind, not masters: stored {7, 9, 3, 1} gives n = 2, a = 3,
    // kind = 1, and needs at least 3 weights.
    view.n = n - 2;
    view.a = masters[n - 2];
    view.kind = masters[n - 1];
    view.weights = weights;
    view.weightCount = w;
    view.mask = mask;
    view.maskLength = m;
    return true;
}

void PutRecord(int node, int slot, const std::vector<int>& masters, int a, int kind,
               const std::vector<double>& weights, const std::vector<double>& extra, double factor,
               const std::vector<int>& mask) {
    std::vector<int> m = masters;
    m.push_back(a);
    m.push_back(kind);
    int count = static_cast<int>(m.size());
    MdbAccessRecord(db_tie_masters, node, m.data(), nullptr, &count, slot, MdbModePut);
    std::vector<double> w = weights;
    w.insert(w.end(), extra.begin(), extra.end());
    // The factor goes in last, after the extra values, so a reader finds it at weightCount - 1
    // however many extras there are.
    w.push_back(factor);
    count = static_cast<int>(w.size());
    MdbAccessRecord(db_tie_weights, node, nullptr, w.data(), &count, slot, MdbModePut);
    std::vector<int> k = mask;
    count = static_cast<int>(k.size());
    MdbAccessRecord(db_tie_masks, node, k.data(), nullptr, &count, slot, MdbModePut);
}

int Values() {
    return NV;
}

// A negative number marks a position without an equation; 0 is a valid equation number.
bool HasEquation(int position) {
    int length = 0;
    const int* numbers = MdbGetIntsLen(db_layout_unknowns, 0, 0, &length);
    return numbers && position >= 0 && position < length && numbers[position] >= 0;
}

int KindOf(int position) {
    int length = 0;
    const int* kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &length);
    return kinds && position >= 0 && position < length ? AbsInt(kinds[position]) : 0;
}

// Signs are ignored on both sides and the first match wins; -1 means not found.
int PositionOfVariable(int code) {
    int length = 0;
    const int* codes = MdbGetIntsLen(db_layout_codes, 0, 0, &length);
    for (int s = 0; codes && s < length; ++s)
        if (AbsInt(codes[s]) == AbsInt(code))
            return s;
    return -1;
}

int ItemLength(int code) {
    // Codes 1 and 2 also fall in the 0 to 12 range below, so they must be tested first.
    if (code == 1)
        return 3;
    if (code == 2)
        return 5;
    if ((code >= 0 && code <= 12) || code == 15 || code == 16 || code == 22 || code == 24)
        return 2;
    return 1;
}

int ElementListOf(int code) {
    switch (code) {
    case 4:
        return db_bodyelement;
    case 5:
        return db_faceelement;
    case 11:
        return db_lineelement;
    default:
        return 0;
    }
}

int NodeListOf(int code) {
    switch (code) {
    case 6:
        return db_facenode;
    case 8:
        return db_edgenode;
    case 10:
        return db_vertexnode;
    case 12:
        return db_linenode;
    default:
        return 0;
    }
}

int ValuesPerVariable() {
    return TieFrequencyDomain() ? 2 : 1;
}

// The block shifts only the mask index, while the equation test uses the plain position. The mask
// must hold (block + 1) * Values() entries; ReadRecord guarantees just Values() + 1, enough for
// block 0 only.
std::vector<int> TiedEquationPositions(const int* mask, int block) {
    std::vector<int> out;
    const int values = Values();
    for (int x = 0; x < values; ++x)
        if (mask[block * values + x] == kTied && HasEquation(x))
            out.push_back(x);
    return out;
}

// Unlike TiedEquationPositions, this keeps tied positions that have no equation.
std::vector<int> TiedPositions(const int* mask) {
    std::vector<int> out;
    for (int x = 0; x < Values(); ++x)
        if (mask[x] == kTied)
            out.push_back(x);
    return out;
}

} // namespace tie

namespace {
bool frequencyDomainStep = false; // kept across TieResetState: it belongs to the step
} // namespace

void TieSetFrequencyDomain(bool on) {
    frequencyDomainStep = on;
}

bool TieFrequencyDomain() {
    return frequencyDomainStep;
}

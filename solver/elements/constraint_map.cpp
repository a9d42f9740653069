// Constraint maps of element sets under ties: reads the extended node list (database 266) and
// the constraint records of the set's nodes (databases 263 masters, 264 weights and factor, 265
// tied codes; all slot 1) and expresses element matrices through them.
#include "elements/constraint_map.h"

#include "core/inp_layout.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTied = -0x400000E8; // -on

int positionIn(const ElemConstraintMap& map, int node) {
    const int* at = std::find(map.list, map.list + map.m, node);
    return at == map.list + map.m ? -1 : static_cast<int>(at - map.list);
}

int unknownIndex(int place) {
    for (int u = 0; u < UnknownCount; ++u)
        if (UnknownList[u] == place)
            return u;
    return -1;
}

// The first equation position marked tied in block b of a mask of `values` codes per block.
int firstTiedEquation(const int* mask, int length, int values, int b) {
    int n = 0;
    const int* numbers = MdbGetIntsLen(db_layout_unknowns, 0, 0, &n);
    for (int x = 0; x < values && (b + 1) * values <= length - 1; ++x)
        if (mask[b * values + x] == kTied && numbers && x < n && numbers[x] >= 0)
            return x;
    return -1;
}

} // namespace

bool ElemBuildConstraintMap(int set, int n, const int* nodes, ElemConstraintMap& map) {
    int length = 0;
    const int* record = MdbGetIntsLen(db_tied_node_sets, set, 1, &length);
    if (!record || length < 1 || record[0] < 1 || record[0] >= length)
        return false;
    map.m = record[0];
    map.list = record + 1;
    map.start.assign(1, 0);
    map.column.clear();
    map.weight.clear();
    map.keepsResidual = false;
    const int U = UnknownCount;
    const int values = NV;
    for (int a = 0; a < n; ++a) {
        const int own = positionIn(map, nodes[a]);
        if (own < 0) {
            MsgPrintf("Error! Node %d of element %d is missing from the element's tied node "
                      "list.\n",
                      nodes[a], set);
            FatalStop(StopInput);
        }
        int mastersLength = 0, weightLength = 0, maskLength = 0;
        const int* masters = MdbGetIntsLen(db_tie_masters, nodes[a], 1, &mastersLength);
        const double* weights = MdbGetDoublesLen(db_tie_weights, nodes[a], 1, &weightLength);
        const int* mask = MdbGetIntsLen(db_tie_masks, nodes[a], 1, &maskLength);
        const bool constrained = masters && mastersLength >= 2 && weights &&
                                 weightLength >= mastersLength - 1 && mask &&
                                 maskLength >= values + 1;
        const int count = constrained ? mastersLength - 2 : 0;
        const int kind = constrained ? masters[mastersLength - 1] : 0;
        const double factor = constrained ? weights[weightLength - 1] : 0.0;
        for (int u = 0; u < U; ++u) {
            const int place = UnknownList[u];
            if (!constrained || place >= values || mask[place] != kTied) {
                map.column.push_back(own * U + u);
                map.weight.push_back(1.0);
                map.keepsResidual = true;
            } else {
                if (std::fabs(factor) >= 1e-10)
                    map.keepsResidual = true;
                for (int j = 0; j < count; ++j) {
                    const int target = positionIn(map, masters[j]);
                    int v = u;
                    if (kind >= 1)
                        v = unknownIndex(firstTiedEquation(mask, maskLength, values, j + 1));
                    if (target < 0 || v < 0)
                        continue;
                    map.column.push_back(target * U + v);
                    map.weight.push_back(factor * weights[j]);
                }
            }
            map.start.push_back(static_cast<int>(map.column.size()));
        }
    }
    return true;
}

void ElemMapMatrix(const ElemConstraintMap& map, int n, const double* A, double* out) {
    const int U = UnknownCount;
    const int rows = n * U, columns = map.m * U, order = n * NV;
    // B = A T (rows x columns), then out = T^T B.
    std::vector<double> B(static_cast<size_t>(rows) * columns, 0.0);
    for (int r1 = 0; r1 < rows; ++r1) {
        const int i = (r1 / U) * NV + UnknownList[r1 % U];
        double* b = &B[static_cast<size_t>(r1) * columns];
        for (int r2 = 0; r2 < rows; ++r2) {
            const double value =
                A[static_cast<size_t>(i) * order + (r2 / U) * NV + UnknownList[r2 % U]];
            if (value == 0.0)
                continue;
            for (int k = map.start[r2]; k < map.start[r2 + 1]; ++k)
                b[map.column[k]] += value * map.weight[k];
        }
    }
    std::fill_n(out, static_cast<size_t>(columns) * columns, 0.0);
    for (int r1 = 0; r1 < rows; ++r1) {
        const double* b = &B[static_cast<size_t>(r1) * columns];
        for (int k = map.start[r1]; k < map.start[r1 + 1]; ++k) {
            double* o = out + static_cast<size_t>(map.column[k]) * columns;
            const double w = map.weight[k];
            for (int c = 0; c < columns; ++c)
                o[c] += w * b[c];
        }
    }
}

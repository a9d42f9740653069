// MINIMAL model set-up until the model set-up work lands (that work replaces this file):
// zero-fills the solution increments (database 251) of every node with coordinates.
#include "core/setup.h"

#include "core/inp_layout.h"
#include "core/mdb.h"

#include <cstddef>
#include <vector>

void SetupModel(int) {
    std::vector<double> zeros(static_cast<size_t>(NVT > 0 ? NVT : 1), 0.0);
    int last = MdbLastIndex(1, nullptr, 0);
    for (int n = 0; n <= last; n++) {
        if (!MdbHasRecord(1, n, 0))
            continue;
        int count = static_cast<int>(zeros.size());
        MdbAccessRecord(251, n, nullptr, zeros.data(), &count, 0, MdbModePut);
    }
}

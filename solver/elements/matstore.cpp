// Element matrix stores: packing and unpacking of the element matrices.
//
// Record layout: the lower triangle of a symmetric n x n matrix, row by row: K(0,0);
// K(1,0), K(1,1); K(2,0), ..., n(n+1)/2 doubles. The order n is recovered from the record
// length by an exact integer square root (a single-precision root loses n once n(n+1)/2
// grows past about 2^21, and a wrong n would scramble the matrix).
// Packing and unpacking work in place in the caller's array: packing moves every entry to
// a lower address (forward copy), unpacking to a higher one (backward copy).
#include "elements/matstore.h"

#include "core/fdb.h"
#include <cmath>

namespace {

// The largest n with n * n <= count (0 for count <= 0).
int integerSquareRoot(long long count) {
    if (count <= 0)
        return 0;
    long long n = static_cast<long long>(std::sqrt(static_cast<double>(count)));
    while (n * n > count)
        n--;
    while ((n + 1) * (n + 1) <= count)
        n++;
    return static_cast<int>(n);
}

// The largest n with n(n+1)/2 <= count.
int triangleOrder(long long count) {
    if (count <= 0)
        return 0;
    long long n = static_cast<long long>((std::sqrt(8.0 * count + 1.0) - 1.0) / 2.0);
    while (n > 0 && n * (n + 1) / 2 > count)
        n--;
    while ((n + 1) * (n + 2) / 2 <= count)
        n++;
    return static_cast<int>(n);
}

constexpr int kPut = 0x40000109;
constexpr int kGet = 0x4000010A;

} // namespace

void ElemStoreMatrix(int fdb, int index, int slot, int entryCount, double* matrix) {
    const int n = integerSquareRoot(entryCount);
    if (n < 1)
        return;
    // Row 0 stays in place; rows 1.. move forward to the next free packed position.
    long long next = 1;
    for (int i = 1; i < n; i++) {
        const double* row = matrix + static_cast<long long>(i) * n;
        for (int j = 0; j <= i; j++)
            matrix[next++] = row[j];
    }
    int count = static_cast<int>(next);
    FdbAccessRecord(fdb, index, nullptr, matrix, &count, slot, kPut);
}

void ElemLoadMatrix(int fdb, int index, int slot, int* entryCount, double* matrix) {
    // A get copies the stored values (under the field database's lock); a missing record
    // stops the run.
    int length = 0;
    FdbAccessRecord(fdb, index, nullptr, matrix, &length, slot, kGet);
    const int n = triangleOrder(length);
    *entryCount = n * n;
    // Rows to their full places, last row first and each row from its last entry down.
    for (int i = n - 1; i >= 1; i--) {
        const long long from = static_cast<long long>(i) * (i + 1) / 2;
        const long long to = static_cast<long long>(i) * n;
        for (int j = i; j >= 0; j--)
            matrix[to + j] = matrix[from + j];
    }
    // The upper triangle from the lower one.
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            matrix[static_cast<long long>(i) * n + j] = matrix[static_cast<long long>(j) * n + i];
}

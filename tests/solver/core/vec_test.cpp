// Vector kernels: in-place use, count edge cases, searches, sorts and scalar helpers.
#include "core/runtime.h"
#include "core/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Checks the vector kernels and scalar helpers on small arrays whose results can be worked out by
// hand. Apart from normalised components, reals are compared exactly, so a change in the order of
// operations can fail a test even when the result is only slightly different. Zero and negative
// counts, ties and untouched neighbouring entries are covered along with the normal results. Each
// test builds its own data.
TEST(VecArithmetic, InPlaceMatchesSeparateOutput) {
    // Seven entries exercise both the unrolled loop and the remainder.
    const double x[7] = {1, -2, 3.5, 4, -5, 6.25, 7};
    const double y[7] = {0.5, 1, -1, 2, 3, -4, 8};
    // The lambdas capture nothing, so they convert to one plain function pointer type; the scale
    // factors are fixed inside them.
    struct Case {
        const char* name;
        void (*run)(const double* x, const double* y, double* z, int n);
    } cases[] = {
        {"add", [](const double* a, const double* b, double* z, int n) { VecAdd(a, b, z, n); }},
        {"sub", [](const double* a, const double* b, double* z, int n) { VecSub(a, b, z, n); }},
        {"axpy",
         [](const double* a, const double* b, double* z, int n) { VecAxpy(a, b, z, 1.5, n); }},
        {"lincomb",
         [](const double* a, const double* b, double* z, int n) {
             VecLinComb(a, b, z, 2.0, -3.0, n);
         }},
        {"mean",
         [](const double* a, const double* b, double* z, int n) {
             VecMeanScaled(a, b, z, 0.5, n);
         }},
    };
    for (const Case& c : cases) {
        double separate[7];
        c.run(x, y, separate, 7);
        // z starts as a copy of x and is then both first input and output. A kernel that read an
        // entry after overwriting it would differ from the separate run.
        std::vector<double> z(x, x + 7);
        c.run(z.data(), y, z.data(), 7); // z = f(z, y)
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(z[i], separate[i]) << c.name << " " << i;
    }
    double expect[7];
    // The factor belongs to the second operand: the first entry is 1 + 1.5 * 0.5 = 1.75.
    VecAxpy(x, y, expect, 1.5, 7);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(expect[i], x[i] + 1.5 * y[i]);

    double s[7];
    VecCopyDoubles(x, s, 7);
    VecScale(s, s, -2.0, 7);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(s[i], -2.0 * x[i]);
    // Adding x to the -2x already in s leaves -x, which shows that the sum goes into the second
    // argument.
    VecAddTo(x, s, 7);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(s[i], -x[i]);
}

TEST(VecReductions, AccumulateLeftToRight) {
    // 1e16 + 1 + 1 + ... loses every 1 when summed in order; a pairwise or reordered sum
    // would keep some of them.
    double x[9] = {1e16, 1, 1, 1, 1, 1, 1, 1, 1};
    double ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    double plain = 0.0;
    for (double v : x)
        plain += v;
    // Doubles near 1e16 are 2 apart, so each added 1 is a tie that rounds back to 1e16.
    // Multiplying by ones is exact and leaves the order of the additions as the only influence.
    EXPECT_EQ(VecDot(x, ones, 9), plain);
    EXPECT_EQ(VecSum(x, 9), 1e16);
    EXPECT_EQ(VecDot(x, ones, 0), 0.0);
    EXPECT_EQ(VecNorm(x, -3), 0.0);
    const double v[3] = {3, 4, 12};
    EXPECT_EQ(VecNorm(v, 3), 13.0);
    // VecSum reads the first entry whatever the count.
    EXPECT_EQ(VecSum(v, 0), 3.0);
    EXPECT_EQ(VecSum(v, 1), 3.0);
}

TEST(VecCross, ThreeAndTwoDimensional) {
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    double c[3];
    VecCross(a, b, c);
    EXPECT_EQ(c[0], -3.0);
    EXPECT_EQ(c[1], 6.0);
    EXPECT_EQ(c[2], -3.0);
    VecCross2(a, b, c);
    // The planar product is the single value 5 - 8 = -3, stored in the first output entry.
    EXPECT_EQ(c[0], 1 * 5 - 2 * 4);
}

TEST(VecIsZero, SignedZeroAndNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negative zero compares equal to zero, while NaN compares unequal to everything and so makes
    // a vector nonzero. There is no tolerance: 1e-300 counts as nonzero, and an empty vector
    // counts as zero.
    const double zeros[2] = {0.0, -0.0};
    const double withNan[2] = {0.0, nan};
    const double small[2] = {0.0, 1e-300};
    EXPECT_EQ(VecIsZero(zeros, 2), 1);
    EXPECT_EQ(VecIsZero(withNan, 2), 0);
    EXPECT_EQ(VecIsZero(small, 2), 0);
    EXPECT_EQ(VecIsZero(small, 0), 1);
}

TEST(VecFillCopy, CountsAndRanges) {
    int x[5] = {9, 9, 9, 9, 9};
    VecFillInts(x, 3, 3);
    VecFillInts2(x, 7, 0);
    EXPECT_EQ(x[2], 3);
    EXPECT_EQ(x[3], 9);
    int y[5] = {};
    VecCopyInts(x, y, 4);
    EXPECT_EQ(y[3], 9);
    EXPECT_EQ(y[4], 0);
    float f[2] = {1.5f, -2.5f}, g[2] = {};
    VecCopyInts(f, g, 2); // 4-byte reals go through the same copy
    EXPECT_EQ(g[1], -2.5f);
    char s[4] = "abc", t[4] = "xyz";
    // Exactly two bytes are copied and no terminator is added, so the old z remains.
    VecCopyBytes(s, t, 2);
    EXPECT_STREQ(t, "abz");

    int a = 1, b = 2, c = 3;
    int* src[3] = {&a, &b, &c};
    int* dst[3] = {nullptr, nullptr, nullptr};
    // The end index is exclusive: 1 to 1 and 2 to 2 are empty ranges, and 0 to 2 below copies
    // entries 0 and 1.
    VecCopyPtrRange(src, dst, 1, 1);
    VecFillPtrRange(dst, &a, 2, 2);
    EXPECT_EQ(dst[1], nullptr);
    EXPECT_EQ(dst[2], nullptr);
    VecCopyPtrRange(src, dst, 0, 2);
    VecFillPtrRange<int>(dst, nullptr, 1, 3);
    EXPECT_EQ(dst[0], &a);
    EXPECT_EQ(dst[1], nullptr);
    SwapPtrs(&src[0], &src[2]);
    EXPECT_EQ(src[0], &c);
    SwapInts(&a, &b);
    EXPECT_EQ(a, 2);
}

TEST(VecSearch, FirstPositionAndGroups) {
    const int x[6] = {4, 7, 1, 7, 2, 3};
    // Starts at a value no search returns, so that a position left unwritten would show.
    int pos = 99;
    EXPECT_EQ(VecFindInt(x, 7, 6, &pos), 1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(VecFindInt(x, 5, 6, &pos), 0);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(VecFindInt(x, 4, 0, &pos), 0);
    EXPECT_EQ(pos, -1);

    const int same[3] = {5, 5, 5};
    EXPECT_EQ(VecAllIntsEqual(same, 5, 3, &pos), 1);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(VecAllIntsEqual(x, 4, 6, &pos), 0);
    // The position is that of the first entry that differs: x[0] is 4, x[1] is 7. It is -1 when
    // all entries match, which includes an empty range.
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(VecAllIntsEqual(x, 0, 0, &pos), 1);
    EXPECT_EQ(pos, -1);

    const int second[3] = {7, 2, 3};
    const int straddle[3] = {1, 7, 2}; // matches at offset 2, which is no group start
    EXPECT_EQ(VecFindIntGroup(x, second, 6, 3, &pos), 1);
    // The position counts entries, not groups: the second group of three starts at entry 3.
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(VecFindIntGroup(x, straddle, 6, 3, &pos), 0);
    EXPECT_EQ(pos, -1);
    // A group size of zero is reported as not found.
    EXPECT_EQ(VecFindIntGroup(x, second, 6, 0, &pos), 0);
    EXPECT_EQ(pos, -1);
}

TEST(VecGrow, KeepsTheOldEntries) {
    int* x = MemAllocInts(5);
    for (int i = 0; i < 5; i++)
        x[i] = 10 + i;
    // The last argument is the number of entries to add, not the new total: 5 + 10 gives 15, so 14
    // is the last valid index. The pointer is passed by address because growing may move the
    // block.
    MemGrowInts(&x, 5, 10);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(x[i], 10 + i);
    x[14] = 1; // the new tail is writable
    MemFreeInts(x);

    double* d = MemAllocDoubles(2);
    d[0] = 1.5, d[1] = 2.5;
    MemGrowDoubles(&d, 2, 1);
    EXPECT_EQ(d[1], 2.5);
    d[2] = 0;
    MemFreeDoubles(d);
}

TEST(VecDistance, WritesDifference) {
    const double x[3] = {4, 6, 3}, y[3] = {1, 2, 3};
    double d[3];
    EXPECT_EQ(VecDistance(x, y, d, 3), 5.0);
    EXPECT_EQ(d[1], 4.0);
    // The difference is first minus second, so swapping the arguments turns 3 into -3 while the
    // squared distance stays 25.
    EXPECT_EQ(VecDistanceSq(y, x, d, 3), 25.0);
    EXPECT_EQ(d[0], -3.0);
}

TEST(VecNormalize, TinyVectorsStayUnchanged) {
    double x[2] = {1e-60, 0.0};
    double len = 0;
    EXPECT_EQ(VecNormalize(x, 2), 0);
    EXPECT_EQ(x[0], 1e-60);
    // The length is reported even when the vector is too short to be normalised.
    EXPECT_EQ(VecNormalizeLen(x, &len, 2), 0);
    EXPECT_EQ(len, 1e-60);
    double y[3] = {0, 3, -4};
    EXPECT_EQ(VecNormalizeLen(y, &len, 3), 1);
    EXPECT_EQ(len, 5.0);
    EXPECT_DOUBLE_EQ(y[1], 0.6);
    EXPECT_DOUBLE_EQ(y[2], -0.8);
}

TEST(VecSort, CompanionsFollowExchanges) {
    double x[3] = {3, 1, 2};
    double row[3] = {10, 20, 30}; // a, b, c
    double* rows[1] = {row};
    // The smallest key is swapped to the front on each pass: keys 3,1,2 become 1,3,2 and then
    // 1,2,3, while the row goes 20,10,30 and then 20,30,10.
    VecSortDoublesWithPointers(x, rows, 3, 1);
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[2], 3);
    EXPECT_EQ(row[0], 20); // (b, c, a)
    EXPECT_EQ(row[1], 30);
    EXPECT_EQ(row[2], 10);

    // Ties: the first of equal minima is taken, and a selection sort is not stable; the
    // exchanges (and so the companions) follow that fixed rule.
    float keys[4] = {2, 1, 2, 1}, tags[4] = {0, 1, 2, 3};
    VecSortFloatPairs(keys, tags, 4);
    // The first pass swaps entries 0 and 1, giving tags 1,0,2,3; the second swaps entries 1 and 3,
    // giving 1,3,2,0. A stable sort would end with 0,2.
    const float sortedTags[4] = {1, 3, 2, 0};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tags[i], sortedTags[i]) << i;
    EXPECT_EQ(keys[3], 2.0f);

    double d[5] = {1, 5, 3, 5, -1};
    VecSortDescending(d, 5);
    const double desc[5] = {5, 5, 3, 1, -1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(d[i], desc[i]);
}

TEST(VecScalars, Table) {
    double a = -2.5, b = 4.0;
    int i = -7, j = 3;
    EXPECT_EQ(AbsReal(&a), 2.5);
    EXPECT_EQ(AbsIntPtr(&i), 7);
    EXPECT_EQ(MaxReal(&a, &b), 4.0);
    EXPECT_EQ(MinReal(&a, &b), -2.5);
    EXPECT_EQ(MaxInt(&i, &j), 3);
    // Zero counts as negative here; there is no zero result for it.
    EXPECT_EQ(SignReal(0.0), -1.0);
    EXPECT_EQ(SignReal(1e-300), 1.0);
    EXPECT_EQ(Square(-3.0), 9.0);

    // Zero to a negative power gives 0 instead of infinity. An exponent as small as 1e-13 is
    // treated as zero: the true power would differ from 1 by about 7e-14, which a double can
    // represent.
    struct PowCase {
        double x, p, expect;
    } pows[] = {{0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}, {2.0, 1e-13, 1.0}, {2.0, 3.0, 8.0},
                {4.0, 0.5, 2.0}};
    for (const PowCase& c : pows)
        EXPECT_EQ(PowSafe(&c.x, &c.p), c.expect) << c.x << "^" << c.p;

    // A negative exponent gives the reciprocal, 1 / (2 * 2) = 0.25, and exponent zero gives 1 even
    // for base zero.
    struct IntCase {
        double x;
        int k;
        double expect;
    } ints[] = {{2.0, -2, 0.25}, {2.0, 0, 1.0}, {0.0, 0, 1.0}, {3.0, 3, 27.0}, {-2.0, 1, -2.0}};
    for (const IntCase& c : ints)
        EXPECT_EQ(PowInt(&c.x, &c.k), c.expect) << c.x << "^" << c.k;
}

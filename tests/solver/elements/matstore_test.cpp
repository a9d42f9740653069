// Element matrix stores: packed lower triangles put into and read back from the field
// database.
#include "core/fdb.h"
#include "core/inp_layout.h"
#include "core/runtime.h"
#include "elements/geometry.h"
#include "elements/matstore.h"
#include "../core/mdb_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class MatrixStore : public MdbFixture {
protected:
    void SetUp() override {
        MdbFixture::SetUp();
        FdbCreateTable(2, 0, 24 * 25 / 2);
    }
};

} // namespace

TEST_F(MatrixStore, RoundTripOfSymmetricMatrices) {
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {1, 2, 3, 7, 24}) {
        std::vector<double> K(n * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                K[i * n + j] = K[j * n + i] = u(rng);
        std::vector<double> work = K;
        ElemStoreMatrix(2, n, 0, n * n, work.data());
        EXPECT_EQ(FdbRecordLength(2, n, 0), n * (n + 1) / 2);
        // The packed triangle sits at the front of the caller's array.
        EXPECT_EQ(work[n * (n + 1) / 2 - 1], K[n * n - 1]);
        std::vector<double> back(n * n, -7.0);
        int entries = 0;
        ElemLoadMatrix(2, n, 0, &entries, back.data());
        EXPECT_EQ(entries, n * n);
        EXPECT_EQ(back, K) << "n=" << n;
    }
}

TEST_F(MatrixStore, LoadedMatrixIsSymmetric) {
    double A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ElemStoreMatrix(2, 0, 0, 9, A);
    double B[9];
    int entries;
    ElemLoadMatrix(2, 0, 0, &entries, B);
    const double expect[9] = {1, 4, 7, 4, 5, 8, 7, 8, 9};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(B[i], expect[i]) << i;
}

TEST_F(MatrixStore, OrderZeroStoresNothingAndMissingRecordsStop) {
    double none[1] = {5};
    ElemStoreMatrix(2, 3, 0, 0, none);
    EXPECT_EQ(FdbHasRecord(2, 3, 0), 0);
    MessageCapture log;
    double out[4];
    int entries = -1;
    EXPECT_THROW(ElemLoadMatrix(2, 3, 0, &entries, out), FailureText);
    // A matrix beyond the record size of the store.
    std::vector<double> big(25 * 25, 1.0);
    EXPECT_THROW(ElemStoreMatrix(2, 4, 0, 25 * 25, big.data()), FailureText);
    EXPECT_NE(log.Text().find("record exceeding"), std::string::npos);
}

namespace {

class MatrixStoreIteration : public MdbFixture {
protected:
    void SetUp() override {
        MdbFixture::SetUp();
        savedDof = NDOF;
        NDOF = 3;
        const int hex[9] = {11, 0, 1, 2, 3, 4, 5, 6, 7};
        const int tet[5] = {12, 0, 1, 2, 3};
        MdbSetInts(25, 0, hex, 9);
        MdbSetInts(25, 4, tet, 5);
        const int domain[11] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; // ten nodes
        MdbSetInts(224, 6, domain, 11);
    }
    void TearDown() override {
        NDOF = savedDof;
        MdbFixture::TearDown();
    }
    int top(int fdb) {
        int count = 0;
        return FdbAccessCount(fdb, &count, 0, 0x4000010A);
    }
    int savedDof = 0;
};

} // namespace

TEST_F(MatrixStoreIteration, OpensTheWantedStoresWithTheFixedSize) {
    const int N = 3 * (10 + 1);
    EXPECT_EQ(ElemMatrixRecordSize(), N * (N + 1) / 2);

    ElemLoopSettings settings;
    settings.tangentUpdate = 1;
    settings.needsMassMatrix = 1;
    settings.geometricStiffness = 0;
    ElemOpenMatrixStores(settings);
    EXPECT_EQ(FdbGetRecordSize(2), N * (N + 1) / 2);
    EXPECT_EQ(FdbGetRecordSize(3), N * (N + 1) / 2);
    EXPECT_EQ(top(2), 6); // the larger of the last element and the last element-list index
    EXPECT_EQ(top(3), 6);
    EXPECT_EQ(FdbHasRecord(2, 0, 0), 0); // reserved, not allocated
    // The largest element matrix fits; the loop puts and the solvers load.
    std::vector<double> K(N * N, 2.0), back(N * N);
    ElemStoreMatrix(2, 6, 0, N * N, K.data());
    int entries = 0;
    ElemLoadMatrix(2, 6, 0, &entries, back.data());
    EXPECT_EQ(entries, N * N);
    EXPECT_EQ(back[N * N - 1], 2.0);
    // A change of wishes before the free does not change what is freed.
    settings.needsMassMatrix = 0;
    ElemFreeMatrixStores();
    EXPECT_EQ(top(2), -1);
    EXPECT_EQ(top(3), -1);
}

TEST_F(MatrixStoreIteration, NoNewSystemMatrixLeavesTheStiffnessStoreAlone) {
    ElemLoopSettings settings;
    settings.tangentUpdate = 0;
    settings.needsMassMatrix = 0;
    settings.geometricStiffness = 1; // buckling: the stress stiffness is wanted
    ElemOpenMatrixStores(settings);
    EXPECT_EQ(top(2), -1);
    EXPECT_EQ(top(3), 6);
    ElemFreeMatrixStores();
    EXPECT_EQ(top(3), -1);
}

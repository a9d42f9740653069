// The supernodal sparse Cholesky factorisation of the direct route: nested-dissection
// ordering of the node graph and the supernodal structure come from CHOLMOD (METIS); the
// numeric factorisation is the library's own, on its worker team.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viviri/viviri_numeric.h"
#include "viviri/viviri_team.h"

// Factor returns this (not a library status) for a matrix that is not positive definite
// but whose failing pivot is clearly away from zero: an indefinite, regular matrix that an
// LDL^T factorisation can still solve.
constexpr int kVivNotPositiveDefinite = -1;

class VivSupernodal {
public:
    VivSupernodal();
    ~VivSupernodal();

    // Orders and analyses the pattern of `a` (square, symmetric, both triangles stored).
    // groups[i] names the node of unknown i: the unknowns of one node stay together, the
    // ordering works on the graph of the nodes. Returns VivOk, VivNoMemory, or
    // VivFactorFailed when the analysis fails.
    int Analyze(const VivMatrix& a, const std::vector<int>& groups);
    // True when `a` has the pattern of the last analysis (its values may differ).
    bool SamePattern(const VivMatrix& a) const;
    // Factorises `a` (the analysed pattern) on the team. Returns VivOk; VivSingular when a
    // pivot is zero relative to its diagonal (at most kVivSingularPivot of it);
    // kVivNotPositiveDefinite when a pivot is negative beyond that; the factor is not
    // usable after a failure.
    int Factor(const VivMatrix& a, VivTeam& team);
    // x = a^-1 b with the factor of the last successful Factor.
    void Solve(const VivVector& b, VivVector& x) const;
    // Frees the factor's values; the analysis stays for the next Factor.
    void ReleaseValues() { values_.reset(); }

    // Sizes of the analysis: factor entries and the floating-point operations of one
    // factorisation.
    double FactorEntries() const;
    double Flops() const;

private:
    struct Symbolic;
    std::unique_ptr<Symbolic> sym_;
    std::unique_ptr<double[]> values_; // the factor, supernode by supernode
};

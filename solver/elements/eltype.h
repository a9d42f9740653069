// Element type numbers: the model-database number of each element keyword. The element
// record (database 25) starts with this number.
#pragma once

enum ElemTypeNumber : int {
    kElemRod = 2,
    kElemBeam = 3,
    kElemBeam3 = 4,
    kElemBeam4 = 5,
    kElemQuad4 = 6,
    kElemQuad9 = 7,
    kElemQuad16 = 8,
    kElemTri3 = 9,
    kElemTri6 = 10,
    kElemTri10 = 11,
    kElemTetra4 = 12,
    kElemTetra10 = 13,
    kElemTetra20 = 14,
    kElemHexa8 = 15,
    kElemHexa27 = 16,
    kElemHexa64 = 17,
    kElemShell3 = 18,
    kElemShell6 = 19,
    kElemShell10 = 20,
    kElemShell4 = 21,
    kElemShell9 = 22,
    kElemShell16 = 23,
};

// Integration kinds of `prop_integration_type` (keyword codes; the element kernels carry the
// chosen kind negated, and a material without the record means minus kKwDefault).
constexpr int kKwIntGauss = 0x40000029;
constexpr int kKwIntLobatto = 0x4000002A;
constexpr int kKwIntReduced = 0x4000002B;
constexpr int kKwIntBbar = 0x4000002C;
constexpr int kKwDefault = 0x400000EC;

// Geometry formulation codes (carried negated).
constexpr int kKwLinear = 0x40000024;

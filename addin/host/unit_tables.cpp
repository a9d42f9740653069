// The add-in's fixed tables (see unit_tables.h).
#include "addin/host/unit_tables.h"

#include "resources/table.h"

#include <strings.h>

// General unit table: id, name, kind, scale, offset. A value v in the row's unit is
// v * scale + offset in the base unit of the kind. The Fahrenheit offset 255.3722222222222 is
// 273.15 - 32 * 5 / 9 rounded so that 68 F gives 293.15 K exactly.
const UnitTableRow g_UnitTable[kUnitTableSize] = {
    {0, "Undefined", 0, 1.0, 0.0},
    {1, "nm", 1, 1e-9, 0.0},
    {2, "μm", 1, 1e-6, 0.0},
    {3, "mm", 1, 0.001, 0.0},
    {4, "cm", 1, 0.01, 0.0},
    {5, "meter", 1, 1.0, 0.0},
    {6, "km", 1, 1000.0, 0.0},
    {7, "mils", 1, 0.0254 / 1000.0, 0.0},
    {8, "inch", 1, 0.0254, 0.0},
    {9, "feet", 1, 12.0 * 0.0254, 0.0},
    {10, "yard", 1, 0.9144, 0.0},
    {11, "N", 2, 1.0, 0.0},
    {12, "kgf", 2, 9.80665, 0.0},
    {13, "dyne", 2, 1e-5, 0.0},
    {14, "lbf", 2, 4.4482216152605, 0.0},
    {15, "kg", 3, 1.0, 0.0},
    {16, "gm", 3, 0.001, 0.0},
    {17, "lbm", 3, 0.45359237, 0.0},
    {18, "oz", 3, 0.028349523125, 0.0},
    {19, "Pa(N/m^2)", 4, 1.0, 0.0},
    {20, "N/cm^2", 4, 10000.0, 0.0},
    {21, "MPa(N/mm^2)", 4, 1e6, 0.0},
    {22, "kgf/m^2", 4, 9.80665, 0.0},
    {23, "at(kgf/cm^2)", 4, 98066.5, 0.0},
    {24, "psi", 4, 6894.757293178, 0.0},
    {25, "bar", 4, 1e5, 0.0},
    {26, "dyne/cm^2", 4, 0.1, 0.0},
    {27, "atm", 4, 101325.0, 0.0},
    {28, "torr(mmHg)", 4, 133.322368421, 0.0},
    {29, "joule", 5, 1.0, 0.0},
    {30, "erg", 5, 1e-7, 0.0},
    {31, "ftLbf", 5, 1.355817948, 0.0},
    {32, "cal", 6, 4.1868, 0.0},
    {33, "kcal", 6, 4186.8, 0.0},
    {34, "BTU", 6, 1055.056, 0.0},
    {35, "watts", 7, 1.0, 0.0},
    {36, "hp(i)", 7, 745.699872, 0.0},
    {37, "C", 8, 1.0, 273.15},
    {38, "K", 8, 1.0, 0.0},
    {39, "F", 8, 0.5555555555555556, 255.3722222222222},
    {40, "R", 8, 0.5555555555555556, 0.0},
    {41, "volt", 9, 1.0, 0.0},
    {42, "amp", 10, 1.0, 0.0},
    {43, "gravity", 11, 9.80665, 0.0},
    {44, "N-meter", 12, 1.0, 0.0},
    {45, "dyne-cm", 12, 1e-7, 0.0},
    {46, "ft-lb", 12, 1.355818, 0.0},
    {47, "inch-lb", 12, 0.112984833, 0.0},
    {48, "watts/m^3", 13, 1.0, 0.0},
    {49, "BTU/s/in^3", 13, 1055.056 / (0.0254 * 0.0254 * 0.0254), 0.0},
    {50, "watts/(m^2 K)", 14, 1.0, 0.0},
    {51, "cal/(s cm^2 C)", 14, 4.1868 / (0.01 * 0.01), 0.0},
    {52, "BTU/(s in^2 F)", 14, 1055.056 / (0.0254 * 0.0254) / (5.0 / 9.0), 0.0},
    {53, "", 17, 1.0, 0.0},
    {54, "watts/m^2", 18, 1.0, 0.0},
    {55, "BTU/s/in^2", 18, 1055.056 / (0.0254 * 0.0254), 0.0},
    {56, "amps", 22, 1.0, 0.0},
    {57, "amps", 23, 1.0, 0.0},
    {58, "coulomb", 28, 1.0, 0.0},
    {59, "BTU/s", 7, 1055.056, 0.0},
    {60, "Sec", 29, 1.0, 0.0},
    {61, "rad/s", 30, 1.0, 0.0},
    {62, "Hz", 30, 6.283185307179586, 0.0},
    {63, "radians", 25, 1.0, 0.0},
    {64, "deg", 25, 0.017453292519943295, 0.0},
    {65, "joule/s", 7, 1.0, 0.0},
    {66, "erg/s", 7, 1e-7, 0.0},
    {67, "ftLbf/s", 7, 1.355817948, 0.0},
    {68, "cal/s", 7, 4.1868, 0.0},
    {69, "kcal/s", 7, 4186.8, 0.0},
    {70, "deg", 26, 1.0, 0.0},
    {71, "radian", 26, 57.29577951308232, 0.0},
    {72, "/s", 16, 1.0, 0.0},
    {73, "μN", 2, 1e-6, 0.0},
};

// The result quantities: code, keyword, built-in short and long names, SI unit, US unit, kind,
// class. The names shown start as the built-in ones (set when the library loads).
// clang-format off
ResultQuantity g_ResultQuantityTable[kResultQuantityCount] = {
    {kKeywordCodeBase + 0x42, "dispx", "Disp X", "Displacement X", 5, 8, 1, 3, {}, {}}, // 0
    {kKeywordCodeBase + 0x43, "dispy", "Disp Y", "Displacement Y", 5, 8, 1, 3, {}, {}}, // 1
    {kKeywordCodeBase + 0x44, "dispz", "Disp Z", "Displacement Z", 5, 8, 1, 3, {}, {}}, // 2
    {kKeywordCodeBase + 0x45, "disp_magnitude", "Disp Mag", "Displacement Magnitude", 5, 8, 1, 3, {}, {}}, // 3
    {kKeywordCodeBase + 0x4e, "velx", "Vel X", "Velocity X", 5, 8, 19, 4, {}, {}}, // 4
    {kKeywordCodeBase + 0x4f, "vely", "Vel Y", "Velocity Y", 5, 8, 19, 4, {}, {}}, // 5
    {kKeywordCodeBase + 0x50, "velz", "Vel Z", "Velocity Z", 5, 8, 19, 4, {}, {}}, // 6
    {kKeywordCodeBase + 0x54, "accelx", "Accel X", "Acceleration X", 5, 8, 20, 5, {}, {}}, // 7
    {kKeywordCodeBase + 0x55, "accely", "Accel Y", "Acceleration Y", 5, 8, 20, 5, {}, {}}, // 8
    {kKeywordCodeBase + 0x56, "accelz", "Accel Z", "Acceleration Z", 5, 8, 20, 5, {}, {}}, // 9
    {kKeywordCodeBase + 0x68, "pressure", "F Pres", "Fluid Pressure", 19, 24, 4, 7, {}, {}}, // 10
    {kKeywordCodeBase + 0x71, "temp", "Temperature", "Temperature", 38, 39, 8, 9, {}, {}}, // 11
    {kKeywordCodeBase + 0x72, "tflux_x", "T Flux X", "Thermal Flux X", 54, 55, 18, 10, {}, {}}, // 12
    {kKeywordCodeBase + 0x73, "tflux_y", "T Flux Y", "Thermal Flux Y", 54, 55, 18, 10, {}, {}}, // 13
    {kKeywordCodeBase + 0x74, "tflux_z", "T Flux Z", "Thermal Flux Z", 54, 55, 18, 10, {}, {}}, // 14
    {kKeywordCodeBase + 0xab, "voltage", "Voltage", "Voltage", 41, 41, 9, 18, {}, {}}, // 15
    {kKeywordCodeBase + 0x75, "sig_xx", "Sig XX", "Stress(Sig) XX", 19, 24, 4, 6, {}, {}}, // 16
    {kKeywordCodeBase + 0x76, "sig_xy", "Sig XY", "Stress(Sig) XY", 19, 24, 4, 6, {}, {}}, // 17
    {kKeywordCodeBase + 0x77, "sig_xz", "Sig XZ", "Stress(Sig) XZ", 19, 24, 4, 6, {}, {}}, // 18
    {kKeywordCodeBase + 0x78, "sig_yy", "Sig YY", "Stress(Sig) YY", 19, 24, 4, 6, {}, {}}, // 19
    {kKeywordCodeBase + 0x79, "sig_yz", "Sig YZ", "Stress(Sig) YZ", 19, 24, 4, 6, {}, {}}, // 20
    {kKeywordCodeBase + 0x7a, "sig_zz", "Sig ZZ", "Stress(Sig) ZZ", 19, 24, 4, 6, {}, {}}, // 21
    {kKeywordCodeBase + 0x7e, "sig_equiv", "Sig Equiv", "Equivalent Stress(Sig)", 19, 24, 4, 6, {}, {}}, // 22
    {kKeywordCodeBase + 0x70, "sig_tresca", "Sig Tresca", "Sig Tresca(Sig)", 19, 24, 4, 6, {}, {}}, // 23
    {kKeywordCodeBase + 0x7b, "sig_max", "Sig Max", "Maximum Stress(Sig)", 19, 24, 4, 6, {}, {}}, // 24
    {kKeywordCodeBase + 0x7c, "sig_int", "Sig Int", "Intermediate Stress(Sig)", 19, 24, 4, 6, {}, {}}, // 25
    {kKeywordCodeBase + 0x7d, "sig_min", "Sig Min", "Minimum Stress(Sig)", 19, 24, 4, 6, {}, {}}, // 26
    {kKeywordCodeBase + 0xa3, "eps_xx", "Eps XX", "Strain(Eps) XX", 53, 53, 17, 0, {}, {}}, // 27
    {kKeywordCodeBase + 0xa4, "eps_xy", "Eps XY", "Strain(Eps) XY", 53, 53, 17, 0, {}, {}}, // 28
    {kKeywordCodeBase + 0xa5, "eps_xz", "Eps XZ", "Strain(Eps) XZ", 53, 53, 17, 0, {}, {}}, // 29
    {kKeywordCodeBase + 0xa6, "eps_yy", "Eps YY", "Strain(Eps) YY", 53, 53, 17, 0, {}, {}}, // 30
    {kKeywordCodeBase + 0xa7, "eps_yz", "Eps YZ", "Strain(Eps) YZ", 53, 53, 17, 0, {}, {}}, // 31
    {kKeywordCodeBase + 0xa8, "eps_zz", "Eps ZZ", "Strain(Eps) ZZ", 53, 53, 17, 0, {}, {}}, // 32
    {kKeywordCodeBase + 0xa9, "eps_equiv", "Eps Equiv", "Equivalent Strain(Eps)", 53, 53, 17, 0, {}, {}}, // 33
    {kKeywordCodeBase + 0xaa, "error_norm", "Error Norm", "Error Norm", 53, 53, 17, 0, {}, {}}, // 34
    {kKeywordCodeBase + 0x85, "sum_x", "N Sum Fx", "Nodal Sum of Force X", 11, 14, 2, 11, {}, {}}, // 35
    {kKeywordCodeBase + 0x86, "sum_y", "N Sum Fy", "Nodal Sum of Force Y", 11, 14, 2, 11, {}, {}}, // 36
    {kKeywordCodeBase + 0x87, "sum_z", "N Sum Fz", "Nodal Sum of Force Z", 11, 14, 2, 11, {}, {}}, // 37
    {kKeywordCodeBase + 0x8b, "sum_t", "N Sum Heat", "Nodal Sum of Heat", 35, 59, 7, 12, {}, {}}, // 38
    {kKeywordCodeBase + 0x8c, "sum_e", "N Sum E Current", "Nodal Sum of Elec Current", 56, 56, 22, 17, {}, {}}, // 39
    {-1, "sum_x/z", "N Sum Fx/z", "Nodal Sum of Force X/z", 11, 14, 2, 20, {}, {}}, // 40
    {-1, "sum_y/z", "N Sum Fy/z", "Nodal Sum of Force Y/z", 11, 14, 2, 20, {}, {}}, // 41
    {-1, "sum_t/z", "N Sum Heat/z", "Nodal Sum of Heat/z", 35, 59, 7, 21, {}, {}}, // 42
    {-1, "sum_e/z", "N Sum E Current/z", "Nodal Sum of Elec Current/z", 56, 56, 22, 22, {}, {}}, // 43
    {kKeywordCodeBase + 0x8e, "yield_func", "Yield Fn", "Yield Function", 19, 24, 4, 6, {}, {}}, // 44
    {kKeywordCodeBase + 0x90, "eps_plastic", "Eq Plastic Strain", "Plastic Strain(Eps)", 53, 53, 17, 6, {}, {}}, // 45
    {kKeywordCodeBase + 0xad, "eintensity_x", "Elec Ex", "Electric Field: Ex", 41, 41, 23, 13, {}, {}}, // 46
    {kKeywordCodeBase + 0xae, "eintensity_y", "Elec Ey", "Electric Field: Ey", 41, 41, 23, 13, {}, {}}, // 47
    {kKeywordCodeBase + 0xaf, "eintensity_z", "Elec Ez", "Electric Field: Ez", 41, 41, 23, 13, {}, {}}, // 48
    {kKeywordCodeBase + 0xb0, "CurrDensity_x", "Elec Jx", "Ele Current Density: Jx", 56, 56, 21, 14, {}, {}}, // 49
    {kKeywordCodeBase + 0xb1, "CurrDensity_y", "Elec Jy", "Ele Current Density: Jy", 56, 56, 21, 14, {}, {}}, // 50
    {kKeywordCodeBase + 0xb2, "CurrDensity_z", "Elec Jz", "Ele Current Density: Jz", 56, 56, 21, 14, {}, {}}, // 51
    {kKeywordCodeBase + 0xb3, "ElecDisp_x", "Elec Dx", "Electric Displacement: Dx", 56, 56, 21, 15, {}, {}}, // 52
    {kKeywordCodeBase + 0xb4, "ElecDisp_y", "Elec Dy", "Electric Displacement: Dy", 56, 56, 21, 15, {}, {}}, // 53
    {kKeywordCodeBase + 0xb5, "ElecDisp_z", "Elec Dz", "Electric Displacement: Dz", 56, 56, 21, 15, {}, {}}, // 54
    {kKeywordCodeBase + 0x4b, "rotx", "Rotation X", "Rotation X", 63, 63, 25, 1, {}, {}}, // 55
    {kKeywordCodeBase + 0x4c, "roty", "Rotation Y", "Rotation Y", 63, 63, 25, 1, {}, {}}, // 56
    {kKeywordCodeBase + 0x4d, "rotz", "Rotation Z", "Rotation Z", 63, 63, 25, 1, {}, {}}, // 57
    {kKeywordCodeBase + 0x57, "Force_X", "Force X", "Force X", 11, 14, 2, 11, {}, {}}, // 58
    {kKeywordCodeBase + 0x58, "Force_Y", "Force Y", "Force Y", 11, 14, 2, 11, {}, {}}, // 59
    {kKeywordCodeBase + 0x59, "Force_Z", "Force Z", "Force Z", 11, 14, 2, 11, {}, {}}, // 60
    {kKeywordCodeBase + 0x62, "Moment_X", "Moment X", "Moment X", 11, 14, 24, 8, {}, {}}, // 61
    {kKeywordCodeBase + 0x63, "Moment_Y", "Moment Y", "Moment Y", 11, 14, 24, 8, {}, {}}, // 62
    {kKeywordCodeBase + 0x64, "Moment_Z", "Moment Z", "Moment Z", 11, 14, 24, 8, {}, {}}, // 63
    {kKeywordCodeBase + 0x88, "sum_mx", "N Sum Mx", "Nodal Sum of Moment X", 11, 14, 24, 8, {}, {}}, // 64
    {kKeywordCodeBase + 0x89, "sum_my", "N Sum My", "Nodal Sum of Moment Y", 11, 14, 24, 8, {}, {}}, // 65
    {kKeywordCodeBase + 0x8a, "sum_mz", "N Sum Mz", "Nodal Sum of Moment Z", 11, 14, 24, 8, {}, {}}, // 66
    {kKeywordCodeBase + 0x5a, "FreqPhase_dispx", "DX Phase", "Displacement Phase X", 70, 70, 26, 19, {}, {}}, // 67
    {kKeywordCodeBase + 0x5b, "FreqPhase_dispy", "DY Phase", "Displacement Phase Y", 70, 70, 26, 19, {}, {}}, // 68
    {kKeywordCodeBase + 0x5c, "FreqPhase_dispz", "DZ Phase", "Displacement Phase Z", 70, 70, 26, 19, {}, {}}, // 69
    {kKeywordCodeBase + 0x5d, "FreqPhase_rotx", "RX Phase", "Rotation Phase X", 70, 70, 26, 19, {}, {}}, // 70
    {kKeywordCodeBase + 0x5e, "FreqPhase_roty", "RY Phase", "Rotation Phase Y", 70, 70, 26, 19, {}, {}}, // 71
    {kKeywordCodeBase + 0x5f, "FreqPhase_rotz", "RZ Phase", "Rotation Phase Z", 70, 70, 26, 19, {}, {}}, // 72
    {kKeywordCodeBase + 0x60, "freqphase_temp", "Temp Phase", "Temperature Phase", 70, 70, 26, 19, {}, {}}, // 73
    {kKeywordCodeBase + 0x61, "freqphase_voltage", "Voltage Phase", "Voltage Phase", 70, 70, 26, 19, {}, {}}, // 74
    {kKeywordCodeBase + 0x46, "disp_radial", "Disp R-Radial", "Disp Rotation Radial", 5, 8, 1, 3, {}, {}}, // 75
    {kKeywordCodeBase + 0x47, "disp_tangential", "Disp R-Tang", "Disp Rototation Tangential", 5, 8, 1, 3, {}, {}}, // 76
    {kKeywordCodeBase + 0x48, "disp_axial", "Disp R-Axial", "Disp Rotation Axial", 5, 8, 1, 3, {}, {}}, // 77
    {kKeywordCodeBase + 0x3d, "contact_status", "Contact Status", "Contact Status (0-5)", 53, 53, 17, 0, {}, {}}, // 78
    {kKeywordCodeBase + 0x3e, "contact_pressure", "Contact Pressure", "Contact Pressure", 19, 24, 4, 6, {}, {}}, // 79
    {0, "sum_1", "Force 1", "Force 1", 11, 14, 2, 11, {}, {}}, // 80
    {0, "sum_2", "Force 2", "Force 2", 11, 14, 2, 11, {}, {}}, // 81
    {0, "sum_3", "Force 3", "Force 3", 11, 14, 2, 11, {}, {}}, // 82
    {kKeywordCodeBase + 0x69, "vort1", "Vorticity 1", "Vort 1", 72, 72, 16, 23, {}, {}}, // 83
    {kKeywordCodeBase + 0x6a, "vort2", "Vorticity 2", "Vort 2", 72, 72, 16, 23, {}, {}}, // 84
    {kKeywordCodeBase + 0x6b, "vort3", "Vorticity 3", "Vort 3", 72, 72, 16, 23, {}, {}}, // 85
    {kKeywordCodeBase + 0x49, "velocity_magnitude", "Vel Mag", "Velocity Magnitude", 5, 8, 19, 4, {}, {}}, // 86
};
// clang-format on

void ResetResultQuantityNames() {
    // This depends on the table being initialized first, and g_resultNamesSet stands below the
    // table because initializers in one source file run from top to bottom. If it stood above, a
    // table initialized at run time could overwrite the names with the empty strings its rows
    // start from. An initializer in another source file has no such order and may still see empty
    // names.
    for (int r = 0; r < kResultQuantityCount; r++) {
        // The assignment copies the characters, so the row owns its shown name and the built-in
        // literal stays as the source for the next reset. Row 10 gets "F Pres" here and "Fluid
        // Pressure" below. A pointer taken earlier from shortName.c_str() must not be used after
        // this.
        g_ResultQuantityTable[r].shortName = g_ResultQuantityTable[r].builtInShortName;
        g_ResultQuantityTable[r].longName = g_ResultQuantityTable[r].builtInLongName;
    }
}

namespace {
// Gives the shown names their built-in texts when the library is loaded.
[[maybe_unused]] const bool g_resultNamesSet = (ResetResultQuantityNames(), true);
} // namespace

// Names are overwritten only where the table has a text, without going back to the built-in ones
// first. Loading a second table on top of a first therefore leaves the first one's text wherever
// the second has a gap. Call ResetResultQuantityNames before it when the fallback must be the
// built-in text.
void LoadResultQuantityNames(const res::Table& table) {
    for (int r = 0; r < kResultQuantityCount; r++) {
        // The ids follow from the row index alone, so the row order is tied to the numbering of
        // the string table: a row inserted in the middle would shift the texts of the rows after
        // it. Row 0 reads 3601 and 3602, row 11 ("temp") has base 3633 and reads 3634 and 3635,
        // and row 86 has base 3858 and reads 3859 and 3860. The keyword's id, the base itself, is
        // not read.
        const int base = kResultQuantityStringBase + 3 * r;
        // Null is the sign of a missing entry. A non-null pointer to an empty text would pass this
        // test and leave the row with an empty name.
        if (const char* shortName = table.FindString(base + 1))
            g_ResultQuantityTable[r].shortName = shortName;
        // Tested apart from the short name, so a table holding just one of the two texts gives a
        // row with one replaced name and one kept name.
        if (const char* longName = table.FindString(base + 2))
            g_ResultQuantityTable[r].longName = longName;
    }
}

// The result points into g_ResultQuantityTable itself, so it stays valid as long as the library is
// loaded and must not be freed. The shown names seen through it change when
// LoadResultQuantityNames or ResetResultQuantityNames runs later.
const ResultQuantity* FindResultQuantityRow(const char* keyword) {
    // strcasecmp may not be given a null pointer. Null is answered like an unknown keyword, so a
    // caller needs one test for both.
    if (!keyword)
        return nullptr;
    // Whole keywords are compared, not beginnings: "TEMP" finds row 11, "sum_x" finds row 35 and
    // not row 40 ("sum_x/z"), and "disp" finds nothing although several keywords start with it.
    // The scan runs from row 0 and the first match wins, so a keyword entered twice would hide its
    // later row.
    for (const ResultQuantity& row : g_ResultQuantityTable)
        if (strcasecmp(row.keyword, keyword) == 0)
            return &row;
    return nullptr;
}

// Inquiry quantity lists: label, metric unit, US unit, kind.
const IntegralQuantity g_IntegralQuantities[kIntegralQuantityCount] = {
    {"Area/Side", 5, 8, 27},
    {"Heat Flow(SurfaceNormal)", 35, 59, 7},
    {"Heat Flow(UserDir)", 35, 59, 7},
    {"Electric Current", 56, 56, 22},
    {"CoulombForce(UserDir)", 11, 14, 2},
    {"Normal Force(SurfaceNormal))", 11, 14, 2},
    {"Shear Force(UsrDir)", 11, 14, 2},
};
// Both lists keep the same order, so a chosen index means the same quantity in either one, apart
// from row 3. There the current in amps (unit 56, kind 22) gives way to a charge in coulomb (unit
// 58, kind 28), which has the same unit in the metric and US columns. A change to another row has
// to be made in both lists.
const IntegralQuantity g_IntegralQuantitiesDielectric[kIntegralQuantityCount] = {
    {"Area/Side", 5, 8, 27},
    {"Heat Flow(SurfaceNormal)", 35, 59, 7},
    {"Heat Flow(UserDir)", 35, 59, 7},
    {"Electric Charge", 58, 58, 28},
    {"CoulombForce(UserDir)", 11, 14, 2},
    {"Normal Force(SurfaceNormal))", 11, 14, 2},
    {"Shear Force(UsrDir)", 11, 14, 2},
};

// The one shared set of positions, reached through a function so that it exists as soon as someone
// asks for it. The initializer of g_VectorQuantities below takes addresses inside it while the
// library loads, and SetBaseResults writes to it later through the same reference.
VectorPositions& GetVectorPositions() {
    // Built on the first call from the defaults in the struct: -1 for the positions that depend on
    // result names and 0 for userComponents. It is never rebuilt, so values from earlier results
    // stay until someone overwrites them.
    static VectorPositions positions;
    return positions;
}

// The rows hold addresses and not positions, so they need no update when new results are read.
// With the base results "temp", "velx", "vely", "velz", SetBaseResults stores 1 in velocity and
// row 0 shows 1 at once, while the heat flux in row 1 reads -1. The const covers the rows, not the
// integers they point at. Each id equals the row index.
const VectorQuantity g_VectorQuantities[kVectorQuantityCount] = {
    {"Velocity", &GetVectorPositions().velocity, 0},
    {"Heat Flux", &GetVectorPositions().heatFlux, 1},
    {"E Field", &GetVectorPositions().electricField, 2},
    {"E Current", &GetVectorPositions().current, 3},
    {"E Displacement Field", &GetVectorPositions().displacementField, 4},
    {"Principal Stress", &GetVectorPositions().stress, 5},
    {"Displacement", &GetVectorPositions().displacement, 6},
    {"Acceleration", &GetVectorPositions().acceleration, 7},
    {"User Components", &GetVectorPositions().userComponents, 8},
};

// The rows follow the slot order of g_UnitKeys: length, force, mass, energy, time, temperature,
// voltage, current. The factors are all 1.0 because the units are already SI. Neither number
// column can be computed from the row: temperature has code 502 where its neighbours end in 01,
// and its database number is 190, so voltage and current follow time with 188 and 189.
const SiUnitRow g_SiKelvinUnits[8] = {
    {"m", 1.0, 1, 183},   {"N", 1.0, 101, 184}, {"kg", 1.0, 201, 185}, {"J", 1.0, 301, 186},
    {"s", 1.0, 401, 187}, {"K", 1.0, 502, 190}, {"V", 1.0, 601, 188},  {"A", 1.0, 701, 189},
};

// Indexed directly by the unit-system type, so the order must match the type numbers: 1 gives "US"
// and 3 gives "mMKS". A type outside 0 to 3 would read past the array and has to be ruled out by
// the caller.
const char* const g_UnitSystemShortNames[4] = {"MKS", "US", "CGS", "mMKS"};

// Each slot equals its row index and also selects the matching row of g_SiKelvinUnits:
// "unit_temperature" has slot 5, where that table holds "K". Moving a row in one table means
// moving it in the other. The spelling of the keys belongs to the model file format.
const UnitKey g_UnitKeys[8] = {
    {"unit_length", 0}, {"unit_force", 1},       {"unit_mass", 2},     {"unit_energy", 3},
    {"unit_time", 4},   {"unit_temperature", 5}, {"unit_evoltage", 6}, {"unit_ecurrent", 7},
};

// A const at namespace scope is private to its source file by default. The extern declarations in
// the header, included above, are what make this and the constants below visible to other files.
const char* const g_VersionDate = "12/09/2015";
// Held as text so that it is written digit for digit. Since it also goes into the title line of
// model files, changing it changes the files written.
const char* const g_VersionNumber = "16.01";
const char* const g_BuildNumber = "420";
const char* const g_ResourceVersion = "1.00";

// The middle value is -1, so a GeoRef filled with zeros is not the same as this one. Code that
// means "none" should copy or compare with this constant.
const GeoRef g_NoGeoRef = {0, -1, 0};
// The dot is part of this text, while the two synchronisation extensions below have none, so they
// cannot be appended to a file name in the same way.
const char* const g_ModelFileExtension = ".vmd";
const char* const g_HoopsDriverName = "opengl";
const char* const g_SyncExtension = "ZSync";
const char* const g_OldSyncExtension = "ZeSync";

// Hands out the one shared text by reference, so an assignment through it is seen by every later
// caller. An empty text means it has not been filled yet.
std::string& DefaultStatusText() {
    static std::string text;
    return text;
}

// One legend format is shared by all callers, and changes made through the reference last until
// the library is unloaded. At first the style is 3, which uses neither decimals nor width. Their
// defaults take effect once the style changes: switching to style 0 alone gives three decimals in
// a width of 8.
LegendNumberFormat& GetLegendNumberFormat() {
    static LegendNumberFormat format;
    return format;
}

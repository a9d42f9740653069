// Model switches and the node variable layout.
//
// Tables owned: the model switches (`ModelSwitch`, one int per switch code), the field flags
// and formulation switches, the element family counts and the layout values (NV, NVT, NDOF,
// block offsets, unknown list). Invariants:
//  1. The switches are cleared when a model read begins and are set only in reading mode;
//     checking mode (the model writer) never changes anything.
//  2. After a successful InpBuildVariableLayout: NVT = NV * LayoutWidth <= 64, the places of
//     the present blocks are disjoint and cover 0..NV-1 in table order, unknown numbers run
//     0..NDOF-1 in the same order, and databases 221 to 223 hold one record of NVT values.
//  3. A failed build (dimension, more than 64 variables) stores nothing.
#include "core/inp_layout.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

int ModelSwitch[kSwCount] = {};
int SwRotVelocity = 0;
int SwMagneticContinuum = 0;
int HasFailureProperty = 0;
int FieldContinuum = 0, FieldThermal = 0, FieldFlow = 0, FieldElectric = 0, FieldMagnetic = 0;
int FlowCompressible = 0;
int MagneticActive = 0;
int FemMode = 0;
int StrainEnriched = 0;
int LeastSquares = 0;
int FlowLsThermal = 0;
ElementFamilyCountsRecord ElementFamilyCounts;

int NV = 0;
int LayoutWidth = 1;
int NVT = 0;
int NDOF = 0;
int RotationCount = 0;
int MagneticCount = 0;
int ElectricCount = 0;
const int VorticityCounts[4] = {0, 0, 1, 3};
int UnknownList[kLayoutMaxVariables] = {};
int UnknownCount = 0;
int ArcLengthActive = 0;
int ArcLengthCount = 0;
double UnitGc = 1.0;
int LayoutOffsets[kLayoutBlockCount] = {};
int LayoutFirstUnknown[kLayoutBlockCount] = {};

namespace {

// Named keyword codes used here.
constexpr int K = 0x40000000;
constexpr int kBcConvection = K + 0x00, kBcForce = K + 0x01, kBcPressure = K + 0x02,
              kBcFlux = K + 0x03, kBcRadiation = K + 0x04, kBcViewRadiation = K + 0x05,
              kBcLorentzSurface = K + 0x0E, kBcUserDistributed = K + 0x11,
              kBcUserNodal = K + 0x12, kBcUserNodalLhs = K + 0x13;
constexpr int kContinuumField = K + 0x1E, kThermalField = K + 0x1F, kFlowField = K + 0x20,
              kElectricField = K + 0x21, kMagneticField = K + 0x22, kUserField = K + 0x23;
constexpr int kDynamic = K + 0x30, kBuckling = K + 0x35, kFrequencyDomain = K + 0x38;
constexpr int kPressure = K + 0x68, kVort1 = K + 0x69, kVort2 = K + 0x6A, kVort3 = K + 0x6B,
              kQ = K + 0x6C, kTemp = K + 0x71;
constexpr int kOn = K + 0xE8, kOff = K + 0xE9, kNone = K + 0xEB;

// Value codes of the layout (first code of each run of components).
constexpr int kDispX = K + 0x42, kRotX = K + 0x4B, kVelX = K + 0x4E, kRotVelX = K + 0x51,
              kAccelX = K + 0x54, kStressUnknown0 = K + 0x7F, kTfluxX = K + 0x72,
              kSigXX = K + 0x75, kYieldFunc = K + 0x8E, kYieldExtra = K + 0x8F,
              kEpsPlastic = K + 0x90, kElepsXX = K + 0x91, kPlepsXX = K + 0x97,
              kCrepsXX = K + 0x9D, kEpsXX = K + 0xA3, kVoltage = K + 0xAB,
              kEintensityX = K + 0xAD, kCurrdensityX = K + 0xB0, kElecdispX = K + 0xB3,
              kMintensityX = K + 0xBA, kMdensityX = K + 0xBD, kLorentzX = K + 0xC0,
              kDamage = K + 0xC3, kDensity = K + 0xC4, kRhoXX = K + 0xC5,
              kVoidRatio = K + 0xD1, kResidual = K + 0xD3, kUserVariable = K + 0xD5,
              kEnergy = K + 0xD6, kRemeshCode = K + 0x65;

// Databases read here.
constexpr int kDbMaterialType = 65, kDbCompressibility = 113, kDbFlowLsThermal = 159,
              kDbTransverseElectric = 156, kDbDielectric = 157, kDbOptFem = 174,
              kDbUnitGc = 181, kDbSysField = 191, kDbSysType = 192, kDbElements = 25;

bool isReading(int mode) { return mode == kInpModeReading; }

bool isFieldCode(int code) { return code >= kContinuumField && code <= kUserField; }

// The system fields (sys_analysis_field, record 0), as plain codes.
std::vector<int> systemFields() {
    int length = 0;
    const int* values = MdbGetIntsLen(kDbSysField, 0, 0, &length);
    std::vector<int> fields;
    for (int i = 0; values && i < length; ++i)
        fields.push_back(AbsInt(values[i]));
    return fields;
}

bool hasSystemField(int code) {
    std::vector<int> fields = systemFields();
    return std::find(fields.begin(), fields.end(), code) != fields.end();
}

// Sets one switch and what it implies (reading mode).
void turnOn(int code, int value) {
    ModelSwitchOf(code) = value;
    if (value == 0)
        return;
    if (code == SwDisplacement)
        ModelSwitchOf(SwVelocity) = 1;
    if (code == SwRotation) {
        SwRotVelocity = 1;
        ModelSwitchOf(SwDisplacement) = 1;
        ModelSwitchOf(SwVelocity) = 1;
    }
    if (code == SwVorticity)
        ModelSwitchOf(SwVelocity) = 1;
}

// Sets each switch of the list through InpCheckPhysicsFields; the AND of the results.
int setAll(std::initializer_list<int> codes, int mode) {
    int result = 1;
    for (int code : codes)
        result &= InpCheckPhysicsFields(code, kOn, mode);
    return result;
}

void setUserVariables(int count, int mode) {
    if (isReading(mode))
        ModelSwitchOf(SwUserVariables) = count;
}

void countFamily(int& count, int mode) {
    if (isReading(mode))
        ++count;
}

int asUserInitData(int mode) { return setAll({SwTotalStrain}, mode); }

int asUserHyperelasticity(int mode) {
    int result = setAll({SwDisplacement, SwElasticStrain, SwTotalStrain, SwStress}, mode);
    return asUserInitData(mode) & result;
}

const char* fieldWarning(int code) {
    switch (code) {
    case kContinuumField:
        return "Warning! System setting needs continuum_field activated or remove related "
               "continuum_field Conditions!";
    case kThermalField:
        return "Warning! System setting needs thermal_field activated or remove related "
               "thermal_field Conditions!";
    case kFlowField:
        return "Warning! System setting needs flow_field activated or remove related "
               "flow_field Conditions!";
    case kElectricField:
        return "Warning! System setting needs electric_field activated or remove related "
               "electric_field condition!";
    case kMagneticField:
        return "Warning! System setting needs magnetic_field activated or remove related "
               "magnetic_field Condition!";
    default:
        return nullptr;
    }
}

// A field keyword: its switches while reading, the field check when checking.
int fieldKeyword(int field, std::initializer_list<int> switches, int mode) {
    if (!isReading(mode))
        return InpCheckPhysicsFields(field, kOn, mode);
    return setAll(switches, mode);
}

} // namespace

int InpHasContinuumElements() {
    const ElementFamilyCountsRecord& c = ElementFamilyCounts;
    return c.quad4 + c.quadHigh + c.tri3 + c.tri6 + c.tet4 + c.tet10 + c.hex8 + c.hexHigh +
               c.shell3 + c.shell6 + c.shell4 + c.shellHigh >
           0;
}

void InpResetSwitches() {
    std::fill(std::begin(ModelSwitch), std::end(ModelSwitch), 0);
    SwRotVelocity = SwMagneticContinuum = HasFailureProperty = 0;
    FieldContinuum = FieldThermal = FieldFlow = FieldElectric = FieldMagnetic = 0;
    FlowCompressible = MagneticActive = FemMode = StrainEnriched = LeastSquares = 0;
    FlowLsThermal = 0;
    ElementFamilyCounts = ElementFamilyCountsRecord{};
    NV = NVT = NDOF = 0;
    LayoutWidth = 1;
    RotationCount = MagneticCount = ElectricCount = 0;
    std::fill(std::begin(UnknownList), std::end(UnknownList), 0);
    UnknownCount = ArcLengthActive = ArcLengthCount = 0;
    UnitGc = 1.0;
    std::fill(std::begin(LayoutOffsets), std::end(LayoutOffsets), 0);
    std::fill(std::begin(LayoutFirstUnknown), std::end(LayoutFirstUnknown), 0);
}

int InpCheckPhysicsFields(int code, int onOff, int mode) {
    if (isReading(mode)) {
        if (code >= kSwFirst && code < kSwFirst + kSwCount)
            turnOn(code, onOff == kOn ? 1 : 0);
        return 1;
    }
    const char* warning = fieldWarning(code);
    if (!warning)
        return 0;
    if (hasSystemField(code))
        return 1;
    MsgPrintf("%s\n", warning);
    return 0;
}

int InpRejectCommandForDimension(int min, int max, int mode, int keyword) {
    if (ModelDimension >= min && ModelDimension <= max)
        return 1;
    if (!isReading(mode))
        return 0;
    MsgPrintf("\nThe input command '%s' can not be used with the System Dimension "
              "specified!\n",
              MdbGetKeywordName(keyword));
#ifdef QX_ADDIN_BUILD
    // The add-in only shows a model: the report goes to its message sink and reading goes on.
    return 1;
#else
    FatalStop(StopInput);
#endif
}

int InpCheckCommandDimension(int keyword, int mode) {
    const int k = AbsInt(keyword);
    const bool reading = isReading(mode);
    ElementFamilyCountsRecord& c = ElementFamilyCounts;
    auto dim = [&](int a, int b) { return InpRejectCommandForDimension(a, b, mode, k); };
    auto failure = [&]() {
        if (reading)
            HasFailureProperty = 1;
    };
    auto shell = [&](int& family) {
        countFamily(family, mode);
        countFamily(c.shells, mode);
        return dim(3, 3);
    };
    switch (k) {
    case 2:
        countFamily(c.rods, mode);
        return dim(2, 3);
    case 3:
    case 4:
    case 5: {
        countFamily(c.beams, mode);
        int result = dim(2, 3);
        return setAll({SwRotation}, mode) & result;
    }
    case 6:
        countFamily(c.quad4, mode);
        return dim(2, 2);
    case 7:
    case 8:
        countFamily(c.quadHigh, mode);
        return dim(2, 2);
    case 9:
        countFamily(c.tri3, mode);
        return dim(2, 2);
    case 10:
        countFamily(c.tri6, mode);
        return dim(2, 2);
    case 12:
        countFamily(c.tet4, mode);
        return dim(3, 3);
    case 13:
        countFamily(c.tet10, mode);
        return dim(3, 3);
    case 15:
        countFamily(c.hex8, mode);
        return dim(3, 3);
    case 16:
    case 17:
        countFamily(c.hexHigh, mode);
        return dim(3, 3);
    case 18:
        return shell(c.shell3);
    case 19:
        return shell(c.shell6);
    case 21:
        return shell(c.shell4);
    case 22:
    case 23:
        return shell(c.shellHigh);
    case 49:
        return setAll({SwArcLength}, mode);
    case 50: case 51: case 52: case 59: case 60: case 65: case 68: case 69: case 70:
    case 196: case 199: case 219: case 221: case 253: case 288: case 289: case 292:
        return NVT > 0;
    case 85:
    case 86:
        return setAll({SwDisplacement, SwElasticStrain, SwTotalStrain, SwStress}, mode);
    case 88:
        failure();
        return setAll({SwDamage}, mode);
    case 89:
        failure();
        return setAll({SwPlasticStrainTensor, SwYieldFunction}, mode);
    case 90:
        failure();
        return setAll({SwVoidRatio}, mode);
    case 91:
    case 92:
        failure();
        return setAll({SwTotalStrain}, mode);
    case 93:
    case 98:
        return setAll({SwStress, SwYieldFunction}, mode);
    case 94:
        return setAll({SwStress, SwYieldFunction, SwPlasticStrain}, mode);
    case 95:
        return setAll({SwStress, SwTemperature, SwYieldFunction}, mode);
    case 96: {
        int result = setAll({SwStress}, mode);
        setUserVariables(5, mode);
        return setAll({SwYieldFunction}, mode) & result;
    }
    case 97:
        return setAll({SwStress, SwPlasticStrainTensor, SwYieldFunction, SwBackStress}, mode);
    case 99:
        return setAll({SwStress, SwYieldFunction, SwPlasticStrain, SwPlasticStrainTensor},
                      mode);
    case 100:
    case 134:
        return setAll({SwStress, SwCreepStrain, SwCreepState, SwPlasticStrainTensor,
                       SwYieldFunction, SwBackStress},
                      mode);
    case 102:
        return setAll({SwTensorBlocks}, mode);
    case 104:
    case 111:
    case 217:
        return setAll({SwVelocity}, mode);
    case 113:
        return setAll({SwStress, SwVelocity}, mode);
    case 118:
    case 122:
        return setAll({SwVoltage}, mode);
    case 120:
    case 125:
        return setAll({SwMagnetic}, mode);
    case 123:
        return setAll({SwVoltage, SwTemperature}, mode);
    case 130: {
        int result = setAll({SwPlasticStrainTensor}, mode);
        return asUserHyperelasticity(mode) & result;
    }
    case 131:
        return asUserHyperelasticity(mode);
    case 132: {
        int result = setAll({SwYieldFunction, SwPlasticStrainTensor}, mode);
        return asUserHyperelasticity(mode) & result;
    }
    case 133:
        return asUserInitData(mode);
    case 155:
    case 160:
    case 275:
    case 276:
        return dim(1, 2);
    case 201:
        return setAll({SwRemesh}, mode);
    case 278:
        return setAll({SwDamage, SwTotalStrain}, mode);
    case 280:
        return setAll({SwStress, SwVoidRatio, SwYieldFunction}, mode);
    case 281:
        return setAll({SwStress, SwPlasticStrainTensor, SwYieldFunction}, mode);
    case 282:
    case 284:
    case 285:
    case 286:
        return setAll({SwStress, SwYieldFunction}, mode);
    case 283: {
        int result = setAll({SwStress}, mode);
        setUserVariables(5, mode);
        return setAll({SwYieldFunction, SwPlasticStrainTensor}, mode) & result;
    }
    case 287:
        return setAll({SwStress, SwPlasticStrain}, mode);
    case 291:
        return setAll({SwYieldFunction, SwYieldExtra}, mode);
    case 105:
    case 106:
    case 107:
    case 109:
    case 218:
        return setAll({SwTemperature}, mode);
    default:
        break;
    }
    switch (k) {
    case kBcUserDistributed:
    case kBcUserNodal:
    case kBcUserNodalLhs:
        return asUserInitData(mode);
    case kBcConvection:
    case kBcFlux:
        return dim(2, 3);
    case kBcForce:
    case kBcPressure: {
        int result = NVT > 0;
        return setAll({SwVelocity}, mode) & result;
    }
    case kBcRadiation:
    case kBcViewRadiation: {
        int result = dim(2, 3);
        return setAll({SwTemperature}, mode) & result;
    }
    case kBcLorentzSurface:
        return setAll({SwLorentz, SwVoltage}, mode);
    case kContinuumField:
        return fieldKeyword(kContinuumField, {SwVelocity}, mode);
    case kThermalField:
        return fieldKeyword(kThermalField, {SwTemperature}, mode);
    case kFlowField:
        return fieldKeyword(kFlowField, {SwVelocity, SwVorticity, SwPressure}, mode);
    case kElectricField:
        return fieldKeyword(kElectricField, {SwVoltage}, mode);
    case kMagneticField:
        return fieldKeyword(kMagneticField, {SwMagnetic}, mode);
    case kDynamic:
        return setAll({SwAcceleration}, mode);
    case kBuckling:
        return setAll({SwStress}, mode);
    case kPressure:
    case kVort1:
    case kVort2:
    case kVort3:
    case kQ:
        return InpCheckPhysicsFields(kFlowField, kOn, mode);
    case kTemp:
        return InpCheckPhysicsFields(kThermalField, kOn, mode);
    default:
        return 1;
    }
}

void InpNeedRotations() {
    if (ModelSwitchOf(SwVelocity) &&
        (ElementFamilyCounts.shells > 0 || ElementFamilyCounts.beams > 0))
        turnOn(SwRotation, 1);
}

void InpCountElementFamilies() {
    ElementFamilyCounts = ElementFamilyCountsRecord{};
    InpMeshRead = 0;
    ElementFamilyCountsRecord& c = ElementFamilyCounts;
    int last = MdbLastIndex(kDbElements, nullptr, 0);
    for (int e = 0; e <= last; ++e) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!MdbGetElement(e, type, count, nodes))
            continue;
        switch (type) {
        case 2: ++c.rods; break;
        case 3: case 4: case 5: ++c.beams; break;
        case 6: ++c.quad4; break;
        case 7: case 8: ++c.quadHigh; break;
        case 9: ++c.tri3; break;
        case 10: ++c.tri6; break;
        case 12: ++c.tet4; break;
        case 13: ++c.tet10; break;
        case 15: ++c.hex8; break;
        case 16: case 17: ++c.hexHigh; break;
        case 18: ++c.shell3; break;
        case 19: ++c.shell6; break;
        case 21: ++c.shell4; break;
        case 22: case 23: ++c.shellHigh; break;
        default: break;
        }
    }
    c.shells = c.shell3 + c.shell6 + c.shell4 + c.shellHigh;
    const int mode = kInpModeReading;
    if (c.beams > 0) {
        InpRejectCommandForDimension(2, 3, mode, 3);
        turnOn(SwRotation, 1);
    }
    if (c.tri3 + c.tri6 > 0)
        InpRejectCommandForDimension(2, 2, mode, 9);
    if (c.quad4 + c.quadHigh > 0)
        InpRejectCommandForDimension(2, 2, mode, 6);
    if (c.shells > 0)
        InpRejectCommandForDimension(3, 3, mode, 18);
    if (c.tet4 > 0)
        InpRejectCommandForDimension(3, 3, mode, 12);
    if (c.tet10 > 0)
        InpRejectCommandForDimension(3, 3, mode, 13);
    if (c.hex8 + c.hexHigh > 0)
        InpRejectCommandForDimension(3, 3, mode, 15);
}

namespace {

// The layout being built: per place its value code, kind and unknown number.
struct LayoutBuilder {
    std::vector<int> codes, kinds, unknowns;

    int places() const { return static_cast<int>(codes.size()); }

    // Appends a block of n variables. `valueCodes` gives the code of each variable (null:
    // none, 0 is stored). Returns the block's first place.
    int add(LayoutBlock block, int n, int kind, const int* valueCodes, bool unknown) {
        int first = places();
        LayoutOffsets[block] = first;
        if (unknown)
            LayoutFirstUnknown[block] = NDOF;
        for (int v = 0; v < n; ++v) {
            for (int w = 0; w < LayoutWidth; ++w) {
                codes.push_back(w == 0 && valueCodes ? valueCodes[v] : 0);
                kinds.push_back(-kind);
                unknowns.push_back(unknown ? NDOF : -kOff);
            }
            if (unknown)
                ++NDOF;
        }
        NV += n;
        return first;
    }
    // A block whose codes run from `firstCode` on.
    int addRun(LayoutBlock block, int n, int kind, int firstCode, bool unknown) {
        std::vector<int> run(static_cast<size_t>(std::max(n, 0)));
        for (int v = 0; v < n; ++v)
            run[static_cast<size_t>(v)] = firstCode + v;
        return add(block, n, kind, run.data(), unknown);
    }
    // A block of n places of one repeated code.
    int addSame(LayoutBlock block, int n, int kind, int code, bool unknown) {
        std::vector<int> run(static_cast<size_t>(std::max(n, 0)), code);
        return add(block, n, kind, run.data(), unknown);
    }
};

bool present(int db) { return MdbHasRecord(db, 0, 0) != 0; }

int firstAnalysisType() {
    int length = 0;
    const int* values = MdbGetIntsLen(kDbSysType, 0, 0, &length);
    return values && length > 0 ? AbsInt(values[0]) : 0;
}

// Materials against the system fields. Returns false after a material-field message.
bool checkMaterialFields(int level) {
    bool ok = true;
    std::vector<int> system = systemFields();
    int lastMaterial = MdbLastIndex(kDbMaterialType, nullptr, 0);
    if (!system.empty()) {
        std::vector<int> used;
        for (int i = 0; i <= lastMaterial; ++i) {
            int length = 0;
            const int* values = MdbGetIntsLen(kDbMaterialType, i, 0, &length);
            for (int j = 0; values && j < length; ++j) {
                int field = AbsInt(values[j]);
                if (!isFieldCode(field))
                    continue;
                used.push_back(field);
                if (std::find(system.begin(), system.end(), field) != system.end())
                    continue;
                if (level != 0)
                    MsgPrintf("Material %d used a non-existing system field => %s. Please "
                              "expand the system fields or remove the material field.\n",
                              i, MdbGetKeywordName(field));
                ok = false;
                if (level >= 2)
                    FatalStop(StopResources);
            }
        }
        if (level > 0)
            for (int field : system) {
                if (std::find(used.begin(), used.end(), field) != used.end())
                    continue;
                MsgPrintText("Warning! There is no associated material property with the "
                             "system analysis field => ",
                             MdbGetKeywordName(field));
                ok = false;
                if (level >= 2)
                    FatalStop(StopResources);
            }
        return ok;
    }
    // No system fields given: the fields of all materials, each once, in order of first use.
    std::vector<int> fields;
    for (int i = 0; i <= lastMaterial; ++i) {
        int length = 0;
        const int* values = MdbGetIntsLen(kDbMaterialType, i, 0, &length);
        for (int j = 0; values && j < length; ++j) {
            int field = AbsInt(values[j]);
            if (isFieldCode(field) && std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
        }
    }
    if (!fields.empty()) {
        int count = static_cast<int>(fields.size());
        if (count > MdbGetRecordSize(kDbSysField))
            MdbSetRecordSize(kDbSysField, count);
        MdbAccessRecord(kDbSysField, 0, fields.data(), nullptr, &count, 0, MdbModePut);
    }
    return true;
}

// The formulation from opt_fem and the element families.
void chooseFormulation() {
    int length = 0;
    const double* fem = MdbGetDoublesLen(kDbOptFem, 0, 0, &length);
    FemMode = fem && length > 0 ? static_cast<int>(fem[0]) : 0;
    StrainEnriched = LeastSquares = 0;
    if (FemMode <= 0)
        return;
    const ElementFamilyCountsRecord& c = ElementFamilyCounts;
    if ((FemMode == 1 || FemMode == 3) && MdbLastIndex(kDbElements, nullptr, 0) > 1 &&
        InpHasContinuumElements() &&
        c.tri6 + c.tet10 + c.quadHigh + c.hexHigh + c.shell6 + c.shellHigh == 0) {
        StrainEnriched = 1;
        if ((c.shell4 + c.shell3 > 0) && (c.tet4 + c.hex8 > 0))
            StrainEnriched = 0;
        if (FemMode == 1 && c.hex8 + c.quad4 > 0)
            StrainEnriched = 0;
    }
    LeastSquares = (FemMode == 2 || FemMode == 3) && c.shells == 0 ? 1 : 0;
    if (StrainEnriched)
        MsgPrint("Strain-Enriched ");
    if (LeastSquares)
        MsgPrint("Least-Squares ");
    MsgPrint("Finite Element Analysis activated.\n");
}

// The switches each system field decides.
void applyFields() {
    const bool continuum = InpHasContinuumElements() != 0;
    auto on = [](int code) { ModelSwitchOf(code) = 1; };
    auto off = [](int code) { ModelSwitchOf(code) = 0; };
    for (int field : systemFields()) {
        switch (field) {
        case kContinuumField:
            FieldContinuum = 1;
            on(SwVelocity);
            on(SwDisplacement);
            if (continuum) {
                on(SwStress);
                on(SwTotalStrain);
                if (LeastSquares)
                    on(SwStressUnknowns);
            }
            break;
        case kThermalField:
            FieldThermal = 1;
            on(SwTemperature);
            if (continuum)
                on(SwHeatFlux);
            break;
        case kFlowField:
            FieldFlow = 1;
            on(SwVelocity);
            if (continuum) {
                if (MdbLastIndex(kDbCompressibility, nullptr, 0) >= 0) {
                    FlowCompressible = 1;
                    off(SwVorticity);
                    off(SwPressure);
                } else {
                    on(SwVorticity);
                    on(SwPressure);
                }
                on(SwStress);
                on(SwTotalStrain);
            }
            break;
        case kElectricField:
            FieldElectric = 1;
            on(SwVoltage);
            if (continuum) {
                on(SwCurrentDensity);
                on(SwElectricIntensity);
            }
            break;
        case kMagneticField:
            FieldMagnetic = 1;
            on(SwMagnetic);
            if (continuum) {
                SwMagneticContinuum = 1;
                on(SwMagneticDensity);
                on(SwCurrentDensity);
                on(SwElectricIntensity);
            }
            break;
        default:
            break;
        }
    }
}

// The blocks in table order.
void layBlocks(LayoutBuilder& b, int D) {
    auto sw = [](int code) { return ModelSwitchOf(code); };
    const int R = D == 2 ? 1 : 3;
    const bool rotations = sw(SwDisplacement) && sw(SwRotation);
    // In 2-D the one rotation is about z.
    const int rotCode = D == 2 ? kRotX + 2 : kRotX;
    const int rotVelCode = D == 2 ? kRotVelX + 2 : kRotVelX;
    if (sw(SwDisplacement))
        b.addRun(BlkDisplacement, D, SwDisplacement, kDispX, false);
    if (rotations) {
        RotationCount = R;
        b.addRun(BlkRotation, R, SwRotation, rotCode, false);
    }
    if (sw(SwDisplacement))
        b.addRun(BlkVelocity, D, SwVelocity, kVelX, true);
    if (rotations) {
        SwRotVelocity = 1;
        b.addRun(BlkRotVelocity, R, SwRotVelocityKind, rotVelCode, true);
    }
    if (sw(SwStressUnknowns))
        b.addRun(BlkStressUnknowns, D == 3 ? 6 : 3, SwStressUnknowns, kStressUnknown0, true);
    if (sw(SwVelocity) && !sw(SwDisplacement))
        b.addRun(BlkVelocity, D, SwVelocity, kVelX, true);
    if (sw(SwAcceleration) && sw(SwVelocity)) {
        b.addRun(BlkAcceleration, D, SwAcceleration, kAccelX, false);
        if (sw(SwRotation)) {
            ModelSwitchOf(SwRotAcceleration) = kOn;
            b.add(BlkSecondAcceleration, D, SwAcceleration, nullptr, false);
        }
    }
    if (sw(SwPressure))
        b.addRun(BlkPressure, 1, SwPressure, kPressure, true);
    if (sw(SwVorticity)) {
        if (!sw(SwRotation)) {
            b.addRun(BlkVorticity, VorticityCounts[D], SwVorticity, kVort1, true);
        } else {
            // With rotations the vorticity has no places of its own.
            LayoutOffsets[BlkVorticity] = b.places();
            LayoutFirstUnknown[BlkVorticity] = LayoutFirstUnknown[BlkRotVelocity];
        }
    }
    if (sw(SwTemperature))
        b.addRun(BlkTemperature, 1, SwTemperature, kTemp, true);
    const bool heatFluxUnknowns = sw(SwTemperature) && sw(SwVorticity) && FlowLsThermal;
    if (heatFluxUnknowns)
        b.addRun(BlkHeatFluxUnknowns, D, SwHeatFlux, kTfluxX, true);
    if (sw(SwVoltage))
        b.addRun(BlkVoltage, 1, SwVoltage, kVoltage, true);
    // Magnetic and electric counts.
    MagneticCount = ElectricCount = D;
    if (D == 2 && sw(SwMagnetic)) {
        if (present(kDbTransverseElectric))
            MagneticCount = 1;
        else
            ElectricCount = 1;
    }
    const int M = MagneticCount, E = ElectricCount;
    const int eintensity = E == 1 ? kEintensityX + 2 : kEintensityX;
    if (sw(SwMagnetic)) {
        b.addRun(BlkMagneticIntensity, M, SwMagneticIntensityKind,
                 M == 1 ? kMintensityX + 2 : kMintensityX, true);
        b.addRun(BlkMagneticElectricIntensity, E, SwElectricIntensity, eintensity, true);
        b.addRun(BlkMagneticDensity, M, SwMagneticDensity, kMdensityX, false);
    }
    if (sw(SwCurrentDensity)) {
        int first = present(kDbDielectric) ? kElecdispX : kCurrdensityX;
        b.addRun(BlkCurrentDensity, E, SwCurrentDensity, E == 1 ? first + 2 : first, false);
    }
    if (sw(SwElectricIntensity) && !sw(SwMagnetic))
        b.addRun(BlkElectricIntensity, E, SwElectricIntensity, eintensity, false);
    if (sw(SwLorentz))
        b.addRun(BlkLorentz, D, SwLorentz, kLorentzX, false);
    if (sw(SwDensity))
        b.addRun(BlkDensity, 1, SwDensity, kDensity, false);
    if (sw(SwUserVariables) > 0)
        b.addSame(BlkUserVariables, sw(SwUserVariables), SwUserVariables, kUserVariable,
                  false);
    if (firstAnalysisType() == kFrequencyDomain) {
        if (sw(SwDisplacement)) {
            int half = (rotations ? R : 0) + D;
            b.add(BlkDisplacementPhase, half, SwPhaseKind, nullptr, false);
            b.add(BlkDisplacementPhase2, half, SwPhaseKind, nullptr, false);
        }
        if (sw(SwTemperature))
            b.add(BlkTemperaturePhase, 2, SwPhaseKind, nullptr, false);
        if (sw(SwVoltage))
            b.add(BlkVoltagePhase, 2, SwPhaseKind, nullptr, false);
    }
    if (sw(SwStress))
        b.addRun(BlkStress, 7, SwStress, kSigXX, false);
    if (sw(SwHeatFlux) && !heatFluxUnknowns)
        b.addRun(BlkHeatFlux, D, SwHeatFlux, kTfluxX, false);
    if (sw(SwDamage))
        b.addRun(BlkDamage, 1, SwDamage, kDamage, false);
    if (sw(SwTensorBlocks) > 0)
        b.add(BlkTensorBlocks, 6 * sw(SwTensorBlocks), SwTensorBlocks, nullptr, false);
    if (sw(SwYieldFunction))
        b.addRun(BlkYieldFunction, 1, SwYieldFunction, kYieldFunc, false);
    if (sw(SwYieldExtra))
        b.addRun(BlkYieldExtra, 1, SwYieldExtra, kYieldExtra, false);
    if (sw(SwPlasticStrain))
        b.addRun(BlkPlasticStrain, 1, SwPlasticStrain, kEpsPlastic, false);
    if (sw(SwBackStress))
        b.addRun(BlkBackStress, 6, SwBackStress, kRhoXX, false);
    if (sw(SwElasticStrain))
        b.addRun(BlkElasticStrain, 6, SwElasticStrain, kElepsXX, false);
    if (sw(SwPlasticStrainTensor))
        b.addRun(BlkPlasticStrainTensor, 6, SwPlasticStrainTensor, kPlepsXX, false);
    if (sw(SwCreepStrain))
        b.addRun(BlkCreepStrain, 6, SwCreepStrain, kCrepsXX, false);
    if (sw(SwCreepState))
        b.add(BlkCreepState, 14, SwCreepState, nullptr, false);
    if (sw(SwTotalStrain))
        b.addRun(BlkTotalStrain, 6, SwTotalStrain, kEpsXX, false);
    b.addRun(BlkResidual, 1, SwResidual, kResidual, false);
    if (sw(SwRemesh))
        b.addSame(BlkRemesh, D, SwRemesh, kRemeshCode, false);
    if (sw(SwVoidRatio))
        b.addRun(BlkVoidRatio, 1, SwVoidRatio, kVoidRatio, false);
    if (sw(SwEnergy))
        b.addRun(BlkEnergy, 1, SwEnergy, kEnergy, false);
}

void storeCodeList(int db, std::vector<int>& values) {
    int count = static_cast<int>(values.size());
    MdbSetRecordSize(db, count);
    MdbAccessRecord(db, 0, values.data(), nullptr, &count, 0, MdbModePut);
}

} // namespace

int InpBuildVariableLayout(int level) {
    // Start empty; the dimension must be 1, 2 or 3.
    NV = 0;
    NDOF = 0;
    if (ModelDimension < 1 || ModelDimension > 3) {
        MsgPrint("Error! Dimension size > 3 or <= 0\n");
        return 0;
    }
    const int D = ModelDimension;
    // The materials against the system fields.
    const bool fieldsOk = checkMaterialFields(level);
    // Every switch and field flag off before the formulation decides them.
    for (int code : {SwTemperature, SwHeatFlux, SwVoltage, SwElectricIntensity, SwCurrentDensity,
                     SwMagnetic, SwMagneticDensity, SwVelocity, SwDisplacement, SwStress,
                     SwStressUnknowns, SwTotalStrain, SwVorticity, SwPressure})
        ModelSwitchOf(code) = 0;
    SwMagneticContinuum = 0;
    FieldContinuum = FieldThermal = FieldFlow = FieldElectric = FieldMagnetic = 0;
    FlowCompressible = 0;
    ModelSwitchOf(SwResidual) = 1;
    // Thermal coupling of the least-squares flow form.
    FlowLsThermal = present(kDbFlowLsThermal) ? 1 : 0;
    // The formulation, the switches of each field, the rotations.
    chooseFormulation();
    applyFields();
    MagneticActive = FieldMagnetic;
    if (StrainEnriched && LeastSquares)
        LeastSquares = ModelSwitchOf(SwDisplacement) ? 1 : 0;
    InpNeedRotations();
    // The variable blocks in table order.
    std::fill(std::begin(LayoutOffsets), std::end(LayoutOffsets), 0);
    std::fill(std::begin(LayoutFirstUnknown), std::end(LayoutFirstUnknown), 0);
    RotationCount = 0;
    LayoutBuilder b;
    layBlocks(b, D);
    // The places of the unknowns.
    std::vector<int> unknownPlaces;
    for (int j = 0; j < NV; ++j)
        if (b.unknowns[static_cast<size_t>(j * LayoutWidth)] != -kOff)
            unknownPlaces.push_back(j);
    // Arc length: two extra unknowns per unknown place.
    ArcLengthActive = ArcLengthCount = 0;
    if (ModelSwitchOf(SwArcLength)) {
        ArcLengthActive = 1;
        ArcLengthCount = 2 * static_cast<int>(unknownPlaces.size());
        int first = b.add(BlkArcLength, ArcLengthCount, SwArcLength, nullptr, false);
        if (ArcLengthCount > 0)
            b.codes[static_cast<size_t>(first)] = kNone;
    }
    // The gravitational constant of the unit system.
    UnitGc = 1.0;
    int gcLength = 0;
    if (const double* gc = MdbGetDoublesLen(kDbUnitGc, 0, 0, &gcLength); gc && gcLength > 0)
        UnitGc = gc[0];
    // Record widths and the unknown list, within the reserved capacity.
    NVT = NV * LayoutWidth;
    if (NV > kLayoutMaxVariables || NVT > kLayoutMaxVariables) {
        MsgPrint("Error! Maximum variables exceeding reserved system capacity!");
        return fieldsOk ? 0 : -1;
    }
    UnknownCount = static_cast<int>(unknownPlaces.size());
    std::fill(std::begin(UnknownList), std::end(UnknownList), 0);
    std::copy(unknownPlaces.begin(), unknownPlaces.end(), UnknownList);
    // The code, kind and unknown lists into their databases.
    MdbSetRecordSizes(NV, NVT);
    if (NVT > 0) {
        storeCodeList(db_layout_codes, b.codes);
        storeCodeList(db_layout_kinds, b.kinds);
        storeCodeList(db_layout_unknowns, b.unknowns);
    }
    // Done; -1 tells of a material-field message.
    return fieldsOk ? 1 : -1;
}

// Model switches and the node variable layout.
//
// While a model is read every command is noted: its suitability for the field dimension is
// tested and the switches it implies are set. After the mesh the element families are
// counted; after the last command the layout builder derives the field flags and the
// formulation from the system fields and lays out the node variables: NV variables per
// node, NVT values per node, NDOF unknowns per node, the first place of every block, and the
// code lists of databases 221 (value codes), 222 (unknown numbers) and 223 (negated kinds).
// Element vectors and matrices are indexed node * NVT + place.
#pragma once

// Keyword codes the switches are named by ------------------------------------------------

enum ModelSwitchCode : int {
    SwDamage = 0x4000011E,
    SwDensity = 0x4000011F,
    SwDisplacement = 0x40000120,
    SwTensorBlocks = 0x40000121,
    SwYieldFunction = 0x40000122,
    SwYieldExtra = 0x40000123,
    SwPlasticStrain = 0x40000124,
    SwBackStress = 0x40000125,
    SwElasticStrain = 0x40000126,
    SwPlasticStrainTensor = 0x40000127,
    SwCreepStrain = 0x40000128,
    SwCreepState = 0x40000129,
    SwTotalStrain = 0x4000012A,
    SwStress = 0x4000012B,
    SwStressUnknowns = 0x4000012C,
    SwTemperature = 0x4000012D,
    SwPressure = 0x4000012E,
    SwVorticity = 0x4000012F,
    SwHeatFlux = 0x40000132,
    SwVelocity = 0x40000133,
    SwRemesh = 0x40000134,
    SwRotation = 0x40000135,
    SwRotVelocityKind = 0x40000136, // kind code of the rotational velocity block
    SwVoltage = 0x40000137,
    SwElectricIntensity = 0x40000138,
    SwCurrentDensity = 0x40000139,
    SwMagnetic = 0x4000013A,
    SwMagneticIntensityKind = 0x4000013B, // kind code of the magnetic intensity block
    SwMagneticDensity = 0x4000013C,
    SwLorentz = 0x4000013D,
    SwAcceleration = 0x4000013E,
    SwRotAcceleration = 0x4000013F,
    SwArcLength = 0x40000140,
    SwVoidRatio = 0x40000141,
    SwEnergy = 0x40000142,
    SwUserVariables = 0x40000143,
    SwResidual = 0x40000144,
    SwPhaseKind = 0x40000146 // kind code of the frequency-domain phase blocks
};

// The two modes of InpCheckCommandDimension.
constexpr int kInpModeChecking = 0x400000FD; // the writer's check: warn, refuse nothing
constexpr int kInpModeReading = 0x400000FE;  // while reading: set switches, refuse

constexpr int kSwFirst = 0x4000011E;
constexpr int kSwCount = 0x40000147 - kSwFirst;

// Model-wide switches ----------------------------------------------------------------------

// One int per switch code from kSwFirst on; "on" is 1 unless said otherwise. Use
// ModelSwitchOf(SwStress).
extern int ModelSwitch[kSwCount];
// The switch of `code` (kSwFirst..kSwFirst + kSwCount - 1).
inline int& ModelSwitchOf(int code) { return ModelSwitch[code - kSwFirst]; }

extern int SwRotVelocity;        // 1 when the rotational velocity block is present
extern int SwMagneticContinuum;  // 1 when the magnetic field meets continuum elements
extern int HasFailureProperty;   // 1 when the model uses a failure property (88 to 92)
extern int FieldContinuum, FieldThermal, FieldFlow, FieldElectric, FieldMagnetic;
extern int FlowCompressible;     // flow field with prop_compressibility records
extern int MagneticActive;       // a copy of FieldMagnetic
extern int FemMode;              // first value of opt_fem (0 without it)
extern int StrainEnriched;       // strain-enriched formulation
extern int LeastSquares;         // least-squares formulation
extern int FlowLsThermal;        // 1 when opt_flow_lsthermal is present

// Element counts by family, set by the reading and by InpCountElementFamilies.
struct ElementFamilyCountsRecord {
    int rods = 0;      // type 2
    int beams = 0;     // 3 to 5
    int quad4 = 0;     // 6
    int quadHigh = 0;  // 7, 8
    int tri3 = 0;      // 9
    int tri6 = 0;      // 10
    int tet4 = 0;      // 12
    int tet10 = 0;     // 13
    int hex8 = 0;      // 15
    int hexHigh = 0;   // 16, 17
    int shell3 = 0;    // 18
    int shell6 = 0;    // 19
    int shell4 = 0;    // 21
    int shellHigh = 0; // 22, 23
    int shells = 0;    // shell3 + shell6 + shell4 + shellHigh
};
extern ElementFamilyCountsRecord ElementFamilyCounts;
// 1 when any family other than rods and beams has elements.
int InpHasContinuumElements();

// Node variable layout ---------------------------------------------------------------------

// Blocks of the layout, in layout order. LayoutOffsets[block] is the block's first place in
// a node's value record (meaningless for a block the model does not have).
enum LayoutBlock : int {
    BlkDisplacement,
    BlkRotation,
    BlkVelocity, // with or without displacement
    BlkRotVelocity,
    BlkStressUnknowns,
    BlkAcceleration,
    BlkSecondAcceleration,
    BlkPressure,
    BlkVorticity,
    BlkTemperature,
    BlkHeatFluxUnknowns,
    BlkVoltage,
    BlkMagneticIntensity,
    BlkMagneticElectricIntensity,
    BlkMagneticDensity,
    BlkCurrentDensity,
    BlkElectricIntensity,
    BlkLorentz,
    BlkDensity,
    BlkUserVariables,
    BlkDisplacementPhase,
    BlkDisplacementPhase2, // the second half of the displacement phase block
    BlkTemperaturePhase,
    BlkVoltagePhase,
    BlkStress,
    BlkHeatFlux,
    BlkDamage,
    BlkTensorBlocks,
    BlkYieldFunction,
    BlkYieldExtra,
    BlkPlasticStrain,
    BlkBackStress,
    BlkElasticStrain,
    BlkPlasticStrainTensor,
    BlkCreepStrain,
    BlkCreepState,
    BlkTotalStrain,
    BlkResidual,
    BlkRemesh,
    BlkVoidRatio,
    BlkEnergy,
    BlkArcLength,
    kLayoutBlockCount
};

constexpr int kLayoutMaxVariables = 64;

extern int NV;              // variables per node
extern int LayoutWidth;     // values per variable (1)
extern int NVT;             // values per node: NV * LayoutWidth
extern int NDOF;            // unknowns per node
extern int RotationCount;   // R: 1 in 2-D, else 3 (when rotations are laid out)
extern int MagneticCount;   // M
extern int ElectricCount;   // E
extern const int VorticityCounts[4]; // {0, 0, 1, 3} by dimension
extern int UnknownList[kLayoutMaxVariables]; // places holding unknowns, in order
extern int UnknownCount;
extern int ArcLengthActive;
extern int ArcLengthCount;
extern double UnitGc;       // first value of unit_gc, 1.0 when absent
extern int LayoutOffsets[kLayoutBlockCount];
extern int LayoutFirstUnknown[kLayoutBlockCount]; // unknown number of an unknown block's
                                                  // first variable

// Clears the switches, flags, element family counts and layout values (start of a read).
void InpResetSwitches();

// Command notes ----------------------------------------------------------------------------

// Notes one keyword (database number or keyword code, either sign). In reading mode
// (kInpModeReading) sets the switches it implies and refuses a keyword that does not suit
// the field dimension with a fatal stop. In checking mode (kInpModeChecking) sets nothing,
// refuses nothing, prints the field warnings. Returns whether the keyword passes (a keyword
// whose entry sets switches does not pass in checking mode).
int InpCheckCommandDimension(int keyword, int mode);
// Reading mode: sets the switch of `code` to (onOff == the code of on), with the switches
// it implies; returns 1. Checking mode: for the five field codes, whether the field is among
// the system fields (sys_analysis_field), printing its warning when not; 0 otherwise.
int InpCheckPhysicsFields(int code, int onOff, int mode);
// 1 when min <= ModelDimension <= max. Otherwise, in reading mode, prints "\nThe input
// command '%s' can not be used with the System Dimension specified!\n" and makes a fatal
// stop (FatalStop 0; the add-in's build accepts the command instead, result 1); in checking
// mode returns 0.
int InpRejectCommandForDimension(int min, int max, int mode, int keyword);
// Counts the elements of database 25 by family and tests the families against the field
// dimension (a fatal stop names the unsuitable family). Clears InpMeshRead.
void InpCountElementFamilies();
// Turns SwRotation on when SwVelocity is on and the model has shells or beams.
void InpNeedRotations();

// Layout -----------------------------------------------------------------------------------

// Checks the materials' fields against the system fields, derives the field flags and the
// formulation and lays out the node variables (NV, NVT, NDOF, offsets, unknown list,
// databases 221 to 223). Level 0 prints no material-field message, 1 prints them, 2 or more
// also makes a fatal stop (code 100) at the first. Returns 1; -1 when a material-field
// message was printed; 0 when the dimension is not 1 to 3 or more than 64 variables are
// needed (-1 instead when a material-field message was also printed): then nothing is stored.
int InpBuildVariableLayout(int level);

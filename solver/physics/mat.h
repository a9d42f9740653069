// Material laws of the mechanical field: elastic tensors and their six-component storage,
// yield functions, the material point stress update, and the material type check that gives
// every node its degree-of-freedom flags.
//
// Storage shared by every routine here:
//  - a second-order tensor is 9 doubles row-major (xx, xy, xz, yx, yy, yz, zx, zy, zz) with
//    tensor (half engineering) shear strains;
//  - a fourth-order tensor is 81 doubles, element (i, j, k, l) at ((i*3 + j)*3 + k)*3 + l, so
//    that sigma_ij = sum_kl C_ijkl eps_kl;
//  - a 6 x 6 constitutive matrix built here is row-major in the MatVoigtIndex2 order
//    (xx, yy, zz, xy, xz, yz) and is an engineering stiffness (shear diagonal entries hold G);
//  - the tangent MatUpdateStress returns is 6 x 6 in the MatVoigtIndex order
//    (xx, xy, xz, yy, yz, zz), T[V(i,j)][V(k,l)] = C_ijkl for i <= j, k <= l.
#pragma once

#include <vector>

// Internal keyword codes of the tensor builders' mode record (kind).
constexpr int kMatOrthotropic = 0x40000116;
constexpr int kMatIsotropic = 0x40000117;
// The internal formulation code whose pressure penalty uses sqrt(det(I + 2 eps)).
constexpr int kMatFormulationGreen = 0x40000108;

// Active yield surface codes (MatYieldFunction).
constexpr int kYieldVonMises = 99;
constexpr int kYieldApex = 8;
constexpr int kYieldCamClay = 96;
// The value a yield function returns when the material has no yield function.
constexpr double kYieldNone = -1e15;

// Six-component storage ---------------------------------------------------------------------

// Position of component (i, j), 0 <= i, j <= 2, in the order xx, xy, xz, yy, yz, zz.
int MatVoigtIndex(int i, int j);
// Position of component (i, j) in the order xx, yy, zz, xy, xz, yz.
int MatVoigtIndex2(int i, int j);

// Elastic tensors ---------------------------------------------------------------------------
// mode[0] is the kind (kMatIsotropic or kMatOrthotropic), mode[1] the plane-stress setting
// (the negated code of `on` or `off`). Every builder ADDS its tensor into C (81 values, the
// caller zeroes it) and sets *flag to 1 when it added one; it leaves *flag untouched otherwise.

// Stops the run (FatalStop) unless Young's modulus E of `material` is positive and finite
// and, with a Poisson ratio, E / ((1 + nu) (1 - 2 nu)) is finite too: a negative modulus
// inverts the answer, a zero or missing one leaves the system singular, and one so large that
// the tensor overflows gives no stress at all. The message names the material.
void MatRefuseBadModulus(int material, double E, double nu);

// Isotropic tensor of E and nu. With `membrane` set: the plane-stress membrane matrix, rotated
// into the frame of the membrane normal (3 values) unless `ownAxes` is set. Otherwise, for the
// isotropic kind, the 3-D matrix, condensed for plane stress when mode[1] is -on. Any other
// kind adds nothing.
void MatIsotropicElasticTensor(double E, double nu, double* C, int* flag, const int* mode,
                               const double* normal, int membrane, int ownAxes);
// Orthotropic tensor of the moduli E[3], Poisson ratios nu[3] and shear moduli G[3], in the
// material axes of `axes` (two vectors a1, a2; null gives the global axes). `normal` is the
// membrane normal, `reference` the two in-plane reference vectors of the own-axes option.
// In a one-dimensional model in plane stress only C_xxxx += E1.
void MatLocalFrameTransform(const double* E, const double* nu, const double* G, const double* axes,
                            double* C, int* flag, const int* mode, const double* normal,
                            const double* reference, int membrane, int ownAxes);
// M' = T^T M T: rotates a constitutive matrix (MatVoigtIndex2 order) from the frame whose
// axes are the rows of R (3 x 3) to global axes. n = 6: every row and column; n = 4: only the
// leading xx, yy, zz, xy block is computed and written (the rest of M' is left as passed).
void MatTransformVoigt6(const double* M, const double* R, double* Mout, int n);
// Plane-stress condensation of a 6 x 6 matrix in place: zz is eliminated from the xx, yy, xy
// block, the zz row and column and the couplings of xz, yz with the leading block become 0;
// the transverse shear block keeps its values. A zero zz diagonal condenses nothing.
void MatCondenseZz(double* M);
// Rotates the principal values s[3] of a diagonal second-order property (expansion
// coefficients, conductivities) into global axes: B (3 x 3) = R^T diag(s) R, R (3 x 3 out)
// the frame whose rows are the material axes built from `axes` (a1, a2), or, with
// `membrane` set, from the membrane normal and a1 (a2 as fall-back). The diagonal of B holds
// the normal components sum_k R_ki^2 s_k.
void MatAnisotropicMatrix(const double* s, double* B, const double* axes, double* R,
                          const double* normal, int membrane);
// B = Q^T S Q with Q_ij = R_ij^2 (n = 3): the row sums of B are the normal components of the
// rotated diagonal tensor S.
void MatRotateDiagonal(const double* S, const double* R, double* B, int n);

// Point value layout --------------------------------------------------------------------------
// Where the material laws find the items of an integration point's value vector (the node
// value layout of the model reader). Positions are -1 for items the layout does not carry.
struct MatPointLayout {
    int dimension = 3;            // model dimension, 1 to 3
    int solvesTemperature = 0;    // the model solves for temperature
    int valueCount = 0;           // values per point (the stride of a derivative column)
    int temperature = -1;         // temp
    int epsPlastic = -1;          // eps_plastic
    int yieldFunc = -1;           // yield_func
    int yieldExtra = -1;          // the smoothed yield value (item 0x8F)
    int damage = -1;              // damage
    int userVariableCount = 0;    // user variables per point
    int hasBackStress = 0;        // rho_xx ... stored
    int hasTotalStrain = 0;       // eps_xx ... stored (the total form of the update)
    int hasDerivativeColumns = 0; // the yield_func term of the yield function applies
    int creepState = -1;          // first of the 14 creep-state values (origins, states)
};
// The layout in force; read-only while the element loop runs.
extern MatPointLayout MatLayout;
// Back to the defaults above (a 3-D layout without any material item).
void MatResetLayout();
// Fills MatLayout from the node variable layout (the value codes of database 221 and the
// solved places of database 222, record 0) and the model dimension. Model set-up calls it
// once the layout is built; the yield_func derivative columns stay off.
void MatLoadLayout();

// Yield functions -----------------------------------------------------------------------------

// What MatYieldFunction reads of the point (the caller's material point items).
struct MatYieldInput {
    int element = 0;
    int point = 0;
    int material = 0;
    const double* startValues = nullptr; // point values at the start of the step
    const double* values = nullptr;      // current point values (eps_plastic read here)
    const double* derivatives = nullptr; // value derivative table (yield_func term)
    const double* startUser = nullptr;   // start user variables (void ratio, pc)
    double* user = nullptr;              // user variables out (Cam-clay, mode 1)
    const double* startTotalStrain = nullptr;
    const double* startPlastic = nullptr;     // eps_p,n
    const double* strainIncrement = nullptr;  // delta eps
    const double* plasticIncrement = nullptr; // delta eps_p
    double kinematicFraction = 0;             // r of `prop_kinematic_hardening`
};
// Evaluates the yield function of the material at the relative stress `stress` (9 values):
// von Mises (sigma_Y = sigma_y + (1 - r) H eps_p, eps_p read from the current point values),
// Mohr-Coulomb (planes 5, 6, 7 and apex 8) or modified Cam-clay (96), whichever record the
// material has first. mode 1 chooses (with *active = -`none` every surface is tried and the
// largest wins; Cam-clay is chosen only outside its surface) and writes the Cam-clay state;
// mode 2 evaluates *active as a plastic potential and leaves *active alone. An active surface
// that came in as -`none` leaves as the chosen code, -1 for none. *f gets the
// value (kYieldNone when the material has no yield function or the surface does not apply),
// *yieldOut the value before the yield_func term. Stops the run (after the message) for a
// Cam-clay point with fewer than two user variables and reports database 96 missing (fatal)
// when kappa = lambda.
void MatYieldFunction(const MatYieldInput* in, int mode, int* active, const double* stress,
                      double* f, double* yieldOut);

// Material point stress update ----------------------------------------------------------------

// The items of one material point update, in the order of the caller's call (the item numbers
// in the comments). Tensors are 3 x 3 (9 doubles). Outputs are written, inputs only read.
struct MaterialPointState {
    int element = 0;                            // 1
    int material = 0;                           // 2
    int point = 0;                              // 3
    void* context[6] = {};                      // 4-6, 35-37: handed to the hyperelastic routines
    const double* startValues = nullptr;        // 7 point values at the start of the step
    const double* values = nullptr;             // 8 current point values
    const double* startHistory = nullptr;       // 9
    double* history = nullptr;                  // 10 (creep state written)
    const double* derivatives = nullptr;        // 12 point value derivative table
    const double* startStress = nullptr;        // 13 sigma_n
    double* stress = nullptr;                   // 14 in/out
    const double* startVisco = nullptr;         // 15 one tensor per viscoelastic term
    double* visco = nullptr;                    // 16
    const double* startTotalStrain = nullptr;   // 17
    double* strainIncrement = nullptr;          // 18 (zz, and yy in 1-D, rewritten in plane stress)
    double* totalStrain = nullptr;              // 19 (the same)
    const double* startElasticStrain = nullptr; // 20
    double* elasticIncrement = nullptr;         // 21 out
    const double* startPlastic = nullptr;       // 22 eps_p,n
    double* plasticIncrement = nullptr;         // 23 out
    const double* startCreep = nullptr;         // 24
    double* creep = nullptr;                    // 25 in/out
    const double* startBackStress = nullptr;    // 26 alpha_n
    double* backStress = nullptr;               // 27 out
    const double* startUser = nullptr;          // 28
    double* user = nullptr;                     // 29 out
    double startDamage = 0;                     // 30
    double* damage = nullptr;                   // 31 out
    double startEpsPlastic = 0;                 // 32
    double* epsPlastic = nullptr;               // 33 out
    double* yieldValue = nullptr;               // 34 out
    double* tangent = nullptr;                  // 38 out, 6 x 6 (MatVoigtIndex order)
    const double* membraneNormal = nullptr;     // 42
    const double* referenceAxes = nullptr;      // 43
    int formulation = 0;                        // 44 negated keyword code
    int membrane = 0;                           // 45 plane stress in the plane normal to item 42
    int hyperelastic = 0;                       // 46
    int ownAxes = 0;                            // 47 plane stress in the element's own axes
};
// Updates the stress and the internal variables of one point from the start of the step to
// the current strain and returns the elastic (or hyperelastic) tangent: the tangent holds no
// plastic part. A hyperelastic point (item 46) returns the true stress of F = I + eps_e from
// its energy alone and the spatial tangent of MatHyperelasticUpdate. Outputs that the material does not use are written as their start values (or
// zero increments). Stops the run with the messages of the model checks ("Error! Axisymmetric
// geometry and plane stress material!", "An initial stress state is necessary for camclay
// material", "Material model can not be used in plane stress problem", the plastic flow
// overflow, a Poisson ratio or Cam-clay constants outside (-1, 0.5) naming the material) or
// the missing-record report of an invalid law record. A rate-independent plastic search or a
// plane-stress iteration that ends at its limit prints a warning naming element and point
// and returns the last state. MatLayout must describe the point value vectors.
void MatUpdateStress(MaterialPointState* p);
// One plane-stress correction of the out-of-plane strains (dimension 2 or 3: zz; dimension 1:
// yy and zz) from the normal-normal block R (3 x 3, rows and columns xx, yy, zz) of the
// current tangent: the correction d solves R d = -sigma for those components and is added to
// the zz (and yy) entries of dStrain, dElastic, strain and elastic; the out-of-plane stresses
// become 0 and the other normal stresses move by R d. A singular 1-D block corrects nothing.
// Other dimensions: nothing to do. Returns 1 when |d| <= 1e-10 (converged), else 0.
int MatPlaneStressCorrect(const double* R, double* dStrain, double* dElastic, double* strain,
                          double* elastic, double* stress);

// Laws of their own (hyperelastic, viscoelastic, damage, power-law elastic, creep) ------------
// The point update calls these hooks; each is specified with its law.

// Hyperelastic materials (`prop_mooney_rivlin`, `prop_blatz_ko`). `hyperelastic` is the
// caller's flag: 1 for these materials, 2 for user hyperelasticity (the energy records are
// still read). context[0], when set, points at the material point's current values (for
// property multipliers).
//
// Strain-energy density W >= 0 of the right Cauchy-Green tensor C (9 values); 0 without
// either record or for an I3 that is not a number.
double MatHyperelasticEnergy(int material, int element, const double* values, const double* C);
// Second Piola-Kirchhoff stress S = 2 dW/dC (9 values, symmetric) of F = I + G, by central
// differences of the energy.
void MatHyperelasticStress(int material, int element, int flag, const double* values,
                           const double* G, double* S);
// The material tangent dS/dE (E = (C - I)/2) of F = I + G into D (81 values, D_IJKL at
// ((I 3 + J) 3 + K) 3 + L, with both minor symmetries), by central differences of the stress.
void MatHyperelasticMaterialTangent(int material, int element, const double* values,
                                    const double* G, double* D);
// True (Cauchy) stress sigma = J^-1 F S F^T of F = I + G (9 values); when c is not null, the
// spatial tangent c_ijkl = J^-1 F_iI F_jJ F_kK F_lL (dS/dE)_IJKL written into c (81 values).
// A J that is not positive is taken as 1e-15.
void MatHyperelasticUpdate(int element, int material, int point, const double* G, double* sigma,
                           double* c, int hyperelastic, void* const* context);
// Power-law elastic tangent of the stress (database 279 values a, b, n), added into C.
void MatPowerLawElasticTangent(const double* law, const double* stress, double* C);
// Adds the viscoelastic term stresses (database 102) to sigma; R (3 x 3) gets their
// normal-normal blocks at plane-stress points.
void MatViscoelasticUpdate(int element, int material, int totalForm, double dt,
                           const double* values, const double* dElastic, const double* startTerms,
                           double* sigma, double* terms, double* R, const double* normal,
                           int membrane, int planeStress, int ownAxes);
// The damage of the point (database 278); without a record the start damage.
double MatDamageUpdate(int material, const double* elastic, const double* sigma,
                       double startDamage);
// The damage of the law values (k0, At, Bt, Ac, Bc, beta) at the elastic strain and stress:
// 0 below the threshold, never below the start damage.
double MatDamageEvaluate(const double* law, const double* elastic, const double* sigma,
                         double startDamage);
// The whole update of a point whose material has a creep law (`prop_visco_powercreep`):
// stress, creep and plastic strains, back stress, equivalent plastic strain, yield value and
// the tangent tensor Cps (81 values); `totalPlastic` gets the total plastic strain.
void MatCreepIntegrate(MaterialPointState* p, const double* C, double* Cps, double* totalPlastic);

// Creep law formulas. Six-component vectors in the order xx, yy, zz, xy, xz, yz; stresses
// carry tensor shears, creep strains engineering shears.
//
// The von Mises equivalent of sigma; dev gets the deviatoric normal components and the shears.
double MatCreepEquivStress(const double* sigma, double* dev);
// sqrt((2/3) sum of normal differences^2 + (1/3) sum of shear differences^2).
double MatCreepStrainDistance(const double* a, const double* b);
// The equivalent creep strain *ebar of `creep`, measured from the active origin (origins: two
// vectors of 6). In the first iteration (iteration <= 1) a creep strain that points against
// sigmaTheta switches the active origin, or starts a new one at `creep` when it lies beyond
// the span of the two.
void MatCreepStrainOrigin(double* ebar, const double* creep, double* origins, int* active,
                          const double* sigmaTheta, int iteration);
// Creep rate of the strain-hardening power law (A, n, m) at equivalent stress sigmaEq and
// equivalent creep strain ebar; near zero creep strain the time-hardening increment
// A sigma^n h^m over h. 0 for h <= 0.
double MatCreepLawRate(double sigmaEq, double ebar, double h, const double* law, int lawCode);
// The equivalent creep increment of the law over h at a constant sigmaEq from the equivalent
// creep strain ebarStart: the exact integral A sigma^n ((t_eq + h)^m - t_eq^m), t_eq the time
// the law takes to reach ebarStart. *exponent gets d ln(increment) / d ln(sigma).
double MatCreepSubStepIncrement(double sigmaEq, double ebarStart, double h, const double* law,
                                double* exponent);
// The creep increment over h at sigmaTheta: dCreep (6) and f = 1.5 rate / sigma_eq, *ebar from
// the origin rule; returns the rate. With ebarStart the rate is the sub-step integral from
// that equivalent creep strain over h (no dependence on the iterate), otherwise the
// instantaneous rate at *ebar. *exponent (when not null) gets the stress exponent of the
// rate for the Jacobian. Nothing is written when sigma_eq <= 1e-10. A law code other than 1,
// 2 or 10 stops with "Error! Unknown creep law type!".
double MatCreepLaw(const double* law, int lawCode, const double* sigmaTheta,
                   const double* creepTheta, double* origins, int* active, int iteration,
                   double h, double* dCreep, double* f, double* ebar,
                   const double* ebarStart = nullptr, double* exponent = nullptr);
// Linear interpolation of the five values (E, nu, sigma_y, Et, alpha), t held to [0, 1].
void MatCreepInterpolateProps(const double* start, const double* end, double t, double* out);
// constants: G, lambda, 2G + lambda, nu/(nu - 1), 1/E, -nu/E; mode 2 also the 6 x 6 elastic
// matrix D (condensed for plane stress when planeStress is set).
void MatCreepElasticConstants(const double* values, int mode, int planeStress, double* constants,
                              double* D);
// One theta-method pass: solves (I + D J) sigma = trial + D J sigma_current, J the creep-rate
// Jacobian (rate proportional to sigma_eq^exponent along the deviator) times thetaH at the
// deviator `dev`, and adds J (sigma - sigma_current) to dCreep.
// Without creep (thetaH, f or sigmaEq zero) sigma is the trial stress; returns 0 then, else 1.
// A singular system stops with the coefficients message.
int MatCreepImplicitUpdate(const double* D, const double* trial, const double* sigmaCurrent,
                           const double* dev, double sigmaEq, double f, double exponent,
                           double thetaH, double* sigmaNew, double* dCreep);

// Material type check -------------------------------------------------------------------------

// What the material type check leaves for the solvers.
struct MatDofSummary {
    std::vector<int> solved; // the solved node slots (database 222 code >= 0), in order
    int solvedCount = 0;     // their number: the model's solved-slot count
};
extern MatDofSummary MatDofs;
// Empties the summary (tests).
void MatResetDofs();

// Checks every element's material type and writes every node's degree-of-freedom flags
// (database 249: 0 active, 1 inactive, 2 a displacement or rotation slot no continuum element
// reaches). A missing material type prints "Error in element" / "Material type does not
// exist->" and the missing-record report of database 65 stops the run; so does an unknown
// field code.
void MatCheckElements();
// The materials' end-of-step hook: does nothing.
void MatPostStepHook();

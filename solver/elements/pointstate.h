// The material state of one integration point, shared by the continuum kernels (the
// finite-deformation kernel and the section-shell stress update): the history groups of the
// node layout gathered from the point's start values, the working tensors of the material
// update, the new state written into the point's history and its rates into the residual.
//
// Tensors are 3 x 3 row-major; six-component groups of the node layout are in the order xx,
// xy, xz, yy, yz, zz (MatVoigtIndex). The state lives on the calling kernel's stack.
#pragma once

#include "elements/kernels.h"
#include "physics/mat.h"

constexpr int kElemMaxUserVariables = 64;
constexpr int kElemMaxTensorSets = 50;

struct ElemPointState {
    // The groups the node layout carries.
    bool stress = false, totalStrain = false, elastic = false, plastic = false, creep = false,
         back = false, damage = false, epsPlastic = false, yield = false, voidRatio = false,
         energy = false;
    int tensorSets = 0; // viscoelastic term stresses
    int users = 0;      // user variables
    // Start of the increment, from the start point values.
    double sStart[9] = {}, epsStart[9] = {}, elStart[9] = {}, plStart[9] = {}, crStart[9] = {},
           rhoStart[9] = {};
    double setStart[9 * kElemMaxTensorSets];
    double userStart[kElemMaxUserVariables] = {};
    double damageStart = 0.0, epsPStart = 0.0, yieldStart = 0.0;
    // The start stress, back stress and term stresses in the frame of the update (copies of
    // the start values unless the kernel turns them).
    double sHat[9] = {}, rhoHat[9] = {};
    double setHat[9 * kElemMaxTensorSets];
    // Working values and outputs of the update.
    double sigma[9] = {}, dEps[9] = {}, eps[9] = {}, elInc[9] = {}, plInc[9] = {},
           crNew[9] = {}, rhoNew[9] = {}, D[36] = {};
    double setNew[9 * kElemMaxTensorSets];
    double user[kElemMaxUserVariables] = {};
    double damageValue = 0.0, epsP = 0.0, yieldValue = 0.0;
};

// Gathers the groups of the layout from in.startValues (and the current user variables,
// damage and equivalent plastic strain from in.values); the frame copies take the start
// values, the new creep strain the start creep strain.
void ElemGatherPointState(const ElemPointInput& in, ElemPointState& s);
// Points the items of a material point update at the state: element, material, point, the
// point values and history, the gradients, the start stress and back stress in the update's
// frame (sHat, rhoHat, setHat), the strains and every output; the stress starts as sHat.
// The caller sets the formulation, the flags and the membrane items.
void ElemBindPointState(const ElemPointInput& in, ElemPointState& s, MaterialPointState& st);
// Writes the new state into in.history: stress, total strain, elastic and plastic strain
// (start history + increment), creep strain, back stress, term stresses, damage, equivalent
// plastic strain, yield value, user variables, void ratio term and energy (the temperature
// is the kernel's).
void ElemWritePointHistory(const ElemPointInput& in, const ElemPointState& s);
// Adds the nodal rates of the state to rate (NVT places): (new - start) / dt of every group
// (the increments of the strains), the void ratio term and the energy change without the
// division by dt.
void ElemPointStateRates(const ElemPointInput& in, const ElemPointState& s, double invDt,
                         double* rate);
// rate x N_a x w into the residual rows of every node a with |N_a| > 1e-10.
void ElemAddPointRates(const ElemPointInput& in, const double* rate, double* residual);

// Tensor helpers: the 3 x 3 tensor of the group at `offset` of a value vector, and back.
void ElemGatherTensor(const double* values, int offset, double* T);
void ElemScatterTensor(const double* T, double* values, int offset);
// A : B of two 3 x 3 tensors.
double ElemContract(const double* A, const double* B);

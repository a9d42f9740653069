// Directors, rotations and drilling stabilisation of the degenerated shells (shell3, shell6,
// shell4, shell9, shell16 of the continuum field): the element normal that starts every
// director, the frame of a director, the update of the directors from the nodal rotations,
// the director-change part of a point's displacement gradient, and the drilling stiffness
// that keeps the rotation about the director from being singular.
//
// All are plain functions over caller-owned arrays; they keep no state and may run on any
// number of element tasks at once. Vectors are 3 doubles; a frame is {e1, e2} (6 doubles)
// with e1, e2 and the director right-handed.
#pragma once

// Normals and frames ------------------------------------------------------------------------

// Unit normal of a shell from its nodes (`coords`: 3 values per node): normalised a x b with
// shell3: a = x1 - x0, b = x2 - x0; shell6: a = x2 - x0, b = x5 - x0; quadrilateral shells
// (N = 2, 3, 4 nodes per side) with the corners c0 = node 0, c1 = node N - 1,
// c2 = node N(N - 1), c3 = node N^2 - 1: a = (c1 + c3) - (c0 + c2), b = (c2 + c3) - (c0 + c1).
// Any other type, or a degenerate element, gives the zero vector. Written to both outputs.
void ElemShellNormal(int type, const double* coords, double* normal, double* copy);
// Copies `vector` into each of the `count` node triples of `array`.
void ElemSpreadDirector(int count, const double* vector, double* array);
// True when the unit vector v lies along the x axis: |1 - |v . e_x|| < 1e-4.
bool VecIsAlongX(const double* v);
// Mode 2: the frame of w: e2 = w x a normalised (a = e_y when w lies along x, else e_x),
// e1 = e2 x w normalised. Any other mode: the frame of D, and w = D + theta[1] e1 -
// theta[0] e2 (the small-rotation update, not normalised).
void ElemDirectorFrame(double* frame, const double* D, double* w, const double* theta, int mode);
// direction 1: v from global to the local axes (e1, e2, e3); direction 0: back to global.
void ElemFrameTransform(const double* frame, const double* e3, double* v, int direction);
// The exact rotation of the unit director D by the in-plane rotations (theta[0], theta[1])
// of its frame: phi = |theta|; D' = cos(phi) D + sin(phi)/phi (theta[1] e1 - theta[0] e2),
// normalised; D' = D when phi <= 1e-30.
void ElemRotateDirector(double* Dout, const double* D, const double* theta);

// Director update -------------------------------------------------------------------------

// Per node (n nodes) with the global rotation components rot0 (start of step) and rot1
// (current), 3 per node, of which the in-plane parts in the frame of the initial director
// (slot 0) are used: under `linear` (formulation
// -kw_linear) the frame store takes the frame of D0 and D1 = D0 + theta2 e1 - theta1 e2 with
// the total rotation; under -kw_updated_lagrangian the frame store takes the frame of the
// present D1 and D1 = the exact rotation of Dn by the rotation increment; under any other
// formulation the frame store takes the frame of D0 and D1 = the exact rotation of Dn by the
// increment. D0: initial directors (slot 0 and slot 1 of the history), Dn: directors at the
// start of the step, D1: current directors (in/out); frames: 6 per node (out).
void ElemUpdateDirectors(int n, int formulation, const double* rot0, const double* rot1,
                         const double* D0slot0, const double* D0slot1, double* frames,
                         const double* Dn, double* D1);

// Point gradient corrections --------------------------------------------------------------

// The director-change part of the displacement gradient of one point: for directions k and
// components i below 3, gradient[k * u + disp + i] += sum over the ns nodes of
// terms[9 node + k] x terms[9 node + 3 + i] (the ...B variant reads the third triple,
// terms[9 node + 6 + i]). `terms` holds per node {d(zeta N)/dx, (t/2)(D1 - D0), third
// triple} as the isoparametric kernel writes them; `gradient` has u values per direction.
void ElemShellRotationGradient(const double* terms, double* gradient, int ns, int u, int disp);
void ElemShellRotationGradientB(const double* terms, double* gradient, int ns, int u, int disp);

// Drilling stabilisation ------------------------------------------------------------------

// The element arrays and their layout for the drilling stiffness.
struct ShellDrillingArrays {
    double* K = nullptr;          // main element matrix, (n nv)^2 row-major
    double* M = nullptr;          // second matrix (mass or initial stress), or null
    double* residual = nullptr;   // n nv
    double* diagonal = nullptr;   // n nv
    const double* U1 = nullptr;   // current node values, nvt per node
    int nv = 0;                   // rows per node
    int nvt = 0;                  // values per node of U1
    int rotVel = 0;               // first rotational-velocity row (and place in U1)
};
// For every node i: k = (K_aa + K_bb + K_cc) x 1e-6 under `linear` (1e-5 otherwise), a, b,
// c its rotational-velocity rows; K[a + j][a + l] += k D_j D_l, the diagonal vector the
// diagonal terms, M (when `second` is set and M is given) k D_j D_l x 1e-50, and the
// residual loses k D D^T v with v the node's current rotational velocities. D: 3 per node.
void ElemShellDrillingStiffness(const ShellDrillingArrays& a, const double* directors, int n,
                                int formulation, int second);

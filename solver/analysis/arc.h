// Arc-length control: a static step follows its load path through limit points by scaling
// the loads marked with `bc_arclength` by a load factor that every iteration solves for,
// together with the nodal values, under a constraint on the size of the step (the arc
// length). Active when the model holds `bc_arclength` records. The step driver calls these
// operations on the analysis thread: a predictor before the iterations, two solves and the
// constraint in each iteration, and an adaptation of the arc length after each attempt.
#pragma once

struct ArcControlRecord {
    int method = 0;              // 0 inactive; 2 spherical; 3 tangent; other normal plane
    double maxFactor = 3.0;      // largest magnitude of a load-factor increment
    double minFactor = 0.001;    // smallest magnitude of a load-factor increment
    double initialArc = 0.0;     // the first arc length (0: from the first predictor)
    double maxArc = 0.0;         // limits of the arc length
    double minArc = 0.0;
    double arcLength = 0.0;      // the arc length of the next step
    double lastArc = 0.0;        // the arc length of the last predictor
    double loadFactor = 0.0;     // the load factor
    double savedLoadFactor = 0.0; // the load factor of the last converged state
    double loadIncrement = 1.0;  // the latest load-factor increment
    double predictorNorm = 0.0;  // norm of the load solution x the increment (mode-2 solve)
    double arcScale = 1.0;       // reduction of the arc after failed attempts in a table step
};
extern ArcControlRecord ArcControl;

// Reads the `bc_arclength` records in index order (a later record overrides the values it
// holds: method, maxFactor, minFactor, initialArc, maxArc, minArc) and applies the defaults
// (maxFactor 3, minFactor 0.001, maxArc 5 x initialArc, minArc 0.001 x initialArc when not
// positive). method becomes 1 when records exist, else 0.
void ArcReadControl();
// After the predictor solve: fixes the arc length of the step (the initial arc, or the load
// increment x the predictor norm in the first step, with limits 5 and 0.001 times it), the
// load increment for it (at most maxFactor), raises the load factor and stores the
// predictor velocity (ArcScaleNodalLoads mode 1). Nothing but the last two when flag is 0.
void ArcUpdateIncrement(int flag);
// Scatters a load-factor increment into the nodal velocities of the free arc degrees of
// freedom: mode 1 keeps factor x F as the predictor velocity (slot 0, second arc vector) and
// clears the velocity; mode 2 puts the kept predictor velocity back into slot 1 and updates
// the displacements (and rotations) from it; any other mode adds factor x F to the velocity.
void ArcScaleNodalLoads(double factor, int mode);
// Keeps a load-factor increment within [minFactor, maxFactor] in magnitude (0 counts as
// negative).
void ArcClampFactor(double* x);
// Solves the constraint of `method` for the load-factor correction of the iteration, adds it
// to the load factor and to the velocities. Returns 0 or 1 when it found one, 2 when the
// spherical constraint has none (nothing is changed then).
int ArcSolveConstraint(int iteration);
// The roots of A x^2 + B x + C: code 0 two roots, 1 one (A = 0), 2 none (with the message).
void ArcSolveQuadratic(double a, double b, double c, double* root1, double* root2, int* code);
// After an attempt: a converged one grows the next arc by sqrt((limit / 2) / (iteration - 1))
// (100 at iteration 1), limited to [minFactor, maxFactor], and saves the load factor; a
// failed one shrinks it by 1/4, or by tolerance / error norm in [0.05, 0.5] after more than
// two iterations, cumulatively within the table step. The next arc stays in [minArc, maxArc].
void ArcAdaptLength(int iteration, int limit, double tolerance, double errorNorm,
                    double* factor, int converged);
// Test reset: the record back to its start values.
void ArcReset();

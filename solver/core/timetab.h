// Time tables, body loads and rotating frames.
//
// A time table is a double record evaluated at the current time (database 241, slot 0) or,
// at step end, that time plus the current increment (database 244, slot 1). With a header
// (the boundary-condition form) value 0 is the kind and the data start at value 2; without
// one (the body-load form) the kind is 1 and the data start at value 0. Kinds: 0 constant,
// 1 piecewise linear, 2 steps, 3 sine (amplitude, period, phase in degrees, optional offset).
//
// The body loads act on every element: a uniform acceleration (opt_acceleration, scaled by
// opt_acceleration_timetable) and a rotating frame (opt_rotatingframe, scaled by
// opt_rotatingframe_timetable) with its centrifugal and Coriolis terms. BodyAccelUpdate
// refreshes them at the start of every time step (analysis thread); the queries below only
// read that state and may run on any number of task threads.
#pragma once

// Evaluates a time table of len values into *value. Returns 0 for a kind outside 0-3 (value
// untouched) and for a linear or step table without a complete pair (value 1.0); else 1.
// A sine table without a non-zero finite period (fewer than 4 values, or period 0) prints a
// warning (once, until BodyAccelReset), returns 0 and sets *value to 0.0. Callers treat a
// result of 0, or a value not above 0, as inactive.
int TimeTableEval(const double* table, int len, double* value, bool withHeader, bool atStepEnd);

// Refreshes the body-load state for the step being entered: the acceleration scaled by its
// table, the rotating frame's axis (normalised in the stored record), angular speed and
// centrifugal factor scaled by theirs, and unit_gc. A body-load time table shorter than
// four values, a rotation axis of zero length or a rotating-frame record of fewer than nine
// values stop the run through the missing-record report (index -1). A unit_gc of zero (or not
// finite) is reported and replaced by 1.0.
void BodyAccelUpdate();
// Writes the body acceleration at a point (width values, divided by unit_gc) and returns the
// bits of what acts: 1 uniform acceleration, 2 centrifugal acceleration (0: zeros written).
int BodyAccelVector(double* accel, const double* point);
// Adds the Coriolis term 2 omega / unit_gc (axis x velocity) to f (three values; in 2-D the
// velocity's third component is taken as 0). Returns 0 without a rotating frame, else 4
// (also when the Coriolis switch is off and nothing is added).
int RotatingFrameForce(double* f, const double* velocity);
// The radial, tangential (never negative) and axial components of a nodal vector (width
// values) at a node's position relative to the rotation axis; untouched without a rotating
// frame.
void RotatingFrameOutput(const double* vector, const double* position, double* radial,
                         double* tangential, double* axial);
// Clears the body-load state (no acceleration, no rotating frame, unit_gc 1.0) and the
// once-per-run warning of TimeTableEval.
void BodyAccelReset();

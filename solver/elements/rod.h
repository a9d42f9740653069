// The two-node rod (truss) element, element type 2.
#pragma once

#include "elements/section.h"

// What one rod call works on.
using ElemRodInput = ElemMemberInput;

// The element arrays a rod call adds into, and its history record.
struct ElemRodOutput : ElemMemberArrays {
    double historyIn[6] = {};  // history record read at entry (slot 0)
    double historyOut[6] = {}; // history record written at exit (slot 1)
};

// Adds one rod's contributions for the fields of its material into the caller's (cleared)
// arrays and keeps the element history (field database 1, 6 values: carried axial force, the
// type number 2, the elastic force the next increment starts from, 0, 0, 0): created with the
// initial force P A of a section mode item, read from slot 0, written to slot 1.
// Structural: axial force k dL (k = E A / L0 under -linear, else E A / Lc) integrated from the
// step's start, with cable (tension only) and gap (compression only) modes, the force cap
// sigma_y A, thermal expansion, body acceleration, mass damping, lumped inertia in dynamic
// steps, distributed section loads; tangent and stress stiffness scaled by the increment dt.
// Thermal and electric: axial conduction (with Joule heat into the temperature rows).
// Failures (printed, then FatalStop 0): "Error: rod nlength zero for element " when the axis
// cannot be formed; "The element history variable dbase is incompatible, element=" when the
// history record is not 6 values long; those of the section services. A material without
// prop_section prints "Warning! Rod section property data is not defined! Using default rod
// section area=1.0\n" and uses A = 1.
void ElemRod(const ElemRodInput& in, ElemRodOutput& out);

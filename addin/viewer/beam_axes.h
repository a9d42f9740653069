// The local frame of a rod or beam as the result document computes it: the add-in's variant of
// the element-axis routine, on the document's single-precision node coordinates.
#pragma once

// Writes the member frame into frame[9] (axis 1 along the member from end 1 to end 2, axis 2,
// axis 3, each x, y, z). x1 and x2 hold three coordinates each; the z difference counts as 0
// when the model's field dimension is below 3. `dirs` holds `count` doubles, taken as
// consecutive triples until one is usable: axis 3 = the normalised (x2 - x1) x v of the first
// triple v whose product is longer than 1e-9, axis 2 = axis 3 x axis 1.
// Failures: a member shorter than 1e-9 prints "Error: Beam/Rod element %d length is too small
// or zero!", a tried triple shorter than 1e-9 "Error: Beam element %d cross section direction
// vectors is too small or zero!"; both then end in FatalStop(0), which throws. When every
// triple lies along the member, "Error: Beam/Rod element %d cross section direction vectors
// are along the beam/rod direction!" is printed and the function returns with frame unchanged.
void BeamLocalAxes(int element, const float* x1, const float* x2, const double* dirs, int count,
                   float* frame);

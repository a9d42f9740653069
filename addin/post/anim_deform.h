// The result document's deformation as the animations use it: the animation's own record of
// the scale, scale factor and export flags, the automatic scale and the applied deformations
// through the document (each also logged), and the small logo of recorded frames.
#pragma once

#include "graphics/graphics.h"

#include <utility>
#include <vector>

class CSVDoc;
class CSVView;

struct AnimDeformState {
    double deformScale = 0; // the document's deformation scale (0: undeformed)
    double scaleFactor = 1; // the document's scale factor
    double userScale = 0;
    bool harmonic = false; // harmonic results (frequency response)
    bool hasPhase = false; // results with a phase component
    // (scale, phase in degrees) of every deformation applied, oldest first.
    std::vector<std::pair<double, double>> applied;
    // File animation: running and abort-request flags.
    bool exportRunning = false;
    bool abortRequested = false;
};

// Prepares the shown step's displacements; *automatic gets the document's default factor.
// False without displacement results or with unusable results.
bool PrepareDisplacements(CSVView* view, double scale, bool phase, double* automatic);
// Deforms the shown mesh by `scale` at phase `phaseDegrees` (also logged in `applied`).
void ApplyDeformation(CSVView* view, double scale, double phaseDegrees);
// The document's logo in the lower left corner while frames are recorded (`CSVDoc::DrawLogo`,
// drawn once), and its removal.
void DrawLogo(CSVView* view);
void DeleteLogoSegment(CSVView* view);

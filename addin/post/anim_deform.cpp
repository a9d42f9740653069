#include "addin/post/anim_deform.h"

#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"

AnimDeformState& CSVView::Deform() {
    if (!deform_)
        deform_ = std::make_shared<AnimDeformState>();
    return *deform_;
}

bool PrepareDisplacements(CSVView* view, double scale, bool phase, double* automatic) {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc || doc->resultsUnusable || !doc->HasDisplacementResults())
        return false;
    // The document fills its displacement arrays for the shown step and gives its default
    // factor back in place of the scale it was given.
    double factor = scale;
    doc->PrepareDisplacements(&factor, phase);
    if (automatic)
        *automatic = factor;
    return true;
}

void ApplyDeformation(CSVView* view, double scale, double phaseDegrees) {
    if (!view)
        return;
    view->Deform().applied.emplace_back(scale, phaseDegrees);
    if (CSVDoc* doc = view->Document())
        doc->ApplyDeformation(scale, phaseDegrees);
}

void DrawLogo(CSVView* view) {
    // The document's own logo, drawn once however often a recording asks for it.
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (doc && doc->contour.logo <= 0)
        doc->DrawLogo();
}

void DeleteLogoSegment(CSVView* view) {
    if (CSVDoc* doc = view ? view->Document() : nullptr)
        doc->DeleteLogoSegment();
}

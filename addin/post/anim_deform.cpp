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
    if (!view || !view->hostView || view->Deform().logo >= 0)
        return;
    if (!gfx::OpenSegmentByKey(view->hostView->GetWindowspaceKey()))
        return;
    view->Deform().logo = gfx::OpenSegment("logo");
    gfx::InsertText({-0.95, -0.95, 0}, "Tollen");
    gfx::CloseSegment();
    gfx::CloseSegment();
}

void DeleteLogoSegment(CSVView* view) {
    if (!view || view->Deform().logo < 0)
        return;
    gfx::DeleteByKey(view->Deform().logo);
    view->Deform().logo = -1;
}

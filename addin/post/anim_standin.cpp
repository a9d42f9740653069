#include "addin/post/anim_standin.h"

#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"

DeformStandIn& CSVView::Deform() {
    if (!deform_)
        deform_ = std::make_shared<DeformStandIn>();
    return *deform_;
}

bool PrepareDisplacements(CSVView* view, double, bool, double* automatic) {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc || doc->resultsUnusable || !doc->HasDisplacementResults())
        return false;
    if (automatic)
        *automatic = 1.0;
    return true;
}

void ApplyDeformation(CSVView* view, double scale, double phaseDegrees) {
    if (view)
        view->Deform().applied.emplace_back(scale, phaseDegrees);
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

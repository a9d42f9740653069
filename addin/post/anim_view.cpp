// The result view's animations on timer 103 of the case window: the scale animation swings
// the deformed shape (or the phase angle) under CAnimDlg, the step animation plays the result
// steps under CDlgAnimStep. Each tick first lets the application do its idle processing, and
// a frame-busy flag keeps a frame from starting while an earlier one is still being built.
#include "addin/host/resource_dll.h"
#include "addin/post/anim_dlg.h"
#include "addin/post/anim_export.h"
#include "addin/post/anim_deform.h"
#include "addin/tree/tree.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"
#include "ui/loop.h"
#include "ui/msgbox.h"
#include "win/timer.h"

#include <algorithm>

namespace {
constexpr int kMsgFileAnimationRunning = 3427;
}

void CSVView::StartAnimationTimer() {
    const double rate = animationMode == 4 ? stepAnimationRate : scaleAnimationRate;
    CFeaTreeDlg* tree = Tree();
    if (animationTimerId && tree && tree->IsWindow())
        tree->KillTimer(animationTimerId);
    animationTimerId = 0;
    const unsigned period = std::max(1u, unsigned(1010.0 / (rate * 10.0)));
    frameBusy = false;
    lastFrameTick = 0;
    if (tree && tree->IsWindow())
        animationTimerId = tree->SetTimer(kAnimationTimer, period);
    frameIntervalMs = unsigned(1000.0 / rate);
}

void CSVView::StopAnimation() {
    CFeaTreeDlg* tree = Tree();
    if (animationTimerId && tree && tree->IsWindow())
        tree->KillTimer(animationTimerId);
    animationTimerId = 0;
    bool createFile = false;
    if (tree && tree->animStepDlg) {
        CDlgAnimStep* step = tree->animStepDlg;
        createFile = step->createFile;
        tree->animStepDlg = nullptr;
        step->DestroyWindow();
        delete step;
    }
    if (tree && tree->animDlg) {
        CAnimDlg* scale = tree->animDlg;
        tree->animDlg = nullptr;
        scale->DestroyWindow(); // deletes itself
    }
    if (createFile && Document()) {
        const int first = animationFirstStep, last = animationLastStep;
        if (animationAllSteps) {
            animationFirstStep = 0;
            animationLastStep = std::max(0, GetLastResultStep());
        }
        ExportAnimationGuarded(Document(), true);
        animationFirstStep = first;
        animationLastStep = last;
    }
}

void CSVView::ToggleScaleAnimation(bool phase) {
    CFeaTreeDlg* tree = Tree();
    if (tree && tree->animDlg) {
        tree->animDlg->OnCancel();
        return;
    }
    AnimDeformState& deform = Deform();
    const double keptFactor = deform.scaleFactor;
    double automatic = 0;
    CSVDoc* doc = Document();
    if (!doc || doc->resultsUnusable)
        return;
    if (!doc->HasDisplacementResults()) {
        ui::AfxMessageBox("No displacement to scale in this simulation.", ui::MB_OK);
        deform.scaleFactor = 1;
        deform.deformScale = 0;
        return;
    }
    if (!PrepareDisplacements(this, 1, phase, &automatic))
        return;
    deform.userScale = automatic;
    deform.scaleFactor = keptFactor;
    animationAmplitude = float(automatic);
    auto* dialog = new CAnimDlg(this);
    dialog->phaseMode = phase;
    dialog->amplitude = float(automatic);
    dialog->showStepButtons = true;
    dialog->rate = float(scaleAnimationRate);
    dialog->frames = animationFrames;
    if (deform.harmonic)
        dialog->cycle = 1;
    if (!dialog->Create(tree)) {
        if (tree)
            tree->animDlg = nullptr;
        delete dialog;
        return;
    }
    PrepareDisplacements(this, 0, phase, nullptr);
    animationMode = 1;
    StartAnimationTimer();
}

void CSVView::ToggleAnimation() {
    ToggleScaleAnimation(Deform().hasPhase);
}

void CSVView::StopAnimationQuiet() {
    ToggleScaleAnimation(false);
}

void CSVView::OnAnimate() {
    CSVDoc* doc = Document();
    AnimDeformState& deform = Deform();
    // 1. During a file animation the command asks whether to go on.
    if (deform.exportRunning) {
        if (AddinMessageBox(kMsgFileAnimationRunning, ui::MB_OKCANCEL) == ui::IDCANCEL)
            deform.abortRequested = true;
        return;
    }
    CFeaTreeDlg* tree = Tree();
    // 2. A second press stops the step animation.
    if (tree && tree->animStepDlg) {
        tree->animStepDlg->OnCancel();
        return;
    }
    if (!doc)
        return;
    // 4. An automatic scale when nothing deforms yet.
    if (deform.deformScale == 0 && doc->HasDisplacementResults()) {
        double automatic = 0;
        if (!PrepareDisplacements(this, 1, false, &automatic)) {
            ResultsAreOld();
            return;
        }
        deform.deformScale = automatic;
    }
    // 6. The range follows new steps.
    const int last = GetLastResultStep();
    if (last != animationStepCount) {
        animationLastStep = last;
        animationStepCount = last;
    }
    // 7. The dialog and the timer.
    auto* dialog = new CDlgAnimStep(this, tree);
    dialog->startStep = animationFirstStep;
    dialog->endStep = animationLastStep;
    dialog->increment = animationIncrement;
    dialog->rate = stepAnimationRate;
    dialog->scaleFactor = float(deform.deformScale);
    dialog->fullRange = animationAllSteps;
    dialog->showScale = doc->HasDisplacementResults();
    if (!dialog->Create()) {
        if (tree)
            tree->animStepDlg = nullptr;
        delete dialog;
        return;
    }
    StartAnimationTimer();
}

void CSVView::OnAnimationTick(unsigned id) {
    // 1-2. Only our timer, not while the contour dialog is open, only for the current case.
    if (id != animationTimerId || animationTimerId == 0 || contourDialogOpen)
        return;
    if (Tree() != GetActiveFeaTree() || !hostView)
        return;
    // 3. The application's idle processing.
    ui::Loop::Instance().RunIdleUpdate();
    // 4. One frame at a time, at the frame interval.
    const uint32_t now = win::GetTickCount();
    if (frameBusy || uint32_t(now - lastFrameTick) < frameIntervalMs)
        return;
    // 5.
    lastFrameTick = now;
    CSVDoc* doc = Document();
    if (!doc)
        return;
    frameBusy = true;
    if (animationMode == 4) {
        // 6. The next step of the range, wrapping to its start.
        const int last = GetLastResultStep();
        const int upper = animationAllSteps ? last : std::min(last, animationLastStep);
        const int lower = animationAllSteps ? 0 : animationFirstStep;
        int step = doc->currentStep + animationIncrement;
        if (step > upper || step < lower)
            step = lower;
        doc->currentStep = step;
        ShowStep(true);
    } else if (CFeaTreeDlg* tree = Tree(); tree && tree->animDlg) {
        // 7. The next value of the swing.
        CAnimDlg* dialog = tree->animDlg;
        SetDeformScale(dialog->StepAngle(Deform().deformScale, 0), dialog->phaseMode);
    }
    frameBusy = false;
}

void CSVView::SetDeformScale(double value, bool phase) {
    AnimDeformState& deform = Deform();
    if (phase) {
        ApplyDeformation(this, deform.deformScale, value);
    } else {
        deform.deformScale = value;
        ApplyDeformation(this, value, 0);
    }
    if (hostView)
        hostView->Update();
}

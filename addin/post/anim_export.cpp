/*
 * Writes a range of result steps, one frame per step, into a video file, with an optional set of
 * bitmaps and a slide-show list. ExportAnimationGuarded wraps ExportAnimation with the running
 * flag in the view's Deform() state. As the frame loop handles pending messages, the command can
 * be called again meanwhile; that second call only offers to abort, and the loop picks up the
 * request.
 */
#include "addin/post/anim_export.h"

#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/post/anim_dlg.h"
#include "addin/post/anim_deform.h"
#include "addin/post/capture.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"
#include "ui/filedialog.h"
#include "ui/loop.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kMsgFileAnimationRunning = 3427;
constexpr int kMsgNoSteps = 3428;
} // namespace

void ExportAnimationGuarded(CSVDoc* doc, bool ask) {
    CSVView* view = doc ? doc->view : nullptr;
    if (!view)
        return;
    AnimDeformState& state = view->Deform();
    if (state.exportRunning) {
        if (AddinMessageBox(kMsgFileAnimationRunning, ui::MB_OKCANCEL) == ui::IDCANCEL)
            state.abortRequested = true;
        // The nested call must not export itself: it returns to the message pump of the first
        // export, which then tests abortRequested.
        return;
    }
    state.exportRunning = true;
    // Clears a request left from an earlier export, which would otherwise stop this one before its
    // first frame.
    state.abortRequested = false;
    ExportAnimation(doc, ask);
    state.exportRunning = false;
}

void ExportAnimation(CSVDoc* doc, bool ask) {
    CSVView* view = doc ? doc->view : nullptr;
    if (!view)
        return;
    AnimDeformState& state = view->Deform();
    // 1. A deformation factor when nothing deforms yet.
    if (state.deformScale == 0 && doc->HasDisplacementResults()) {
        // The scale 1 passed in is only a start value; the document's default factor comes back in
        // automatic and becomes the scale. If that fails, the mesh stays undeformed.
        double automatic = 0;
        if (PrepareDisplacements(view, 1, false, &automatic)) {
            state.userScale = automatic;
            state.deformScale = automatic;
        }
    }
    // 2. The step range.
    const int last = GetLastResultStep();
    CDlgAnimFile range;
    range.startStep = view->animationFirstStep;
    // An end that is unset or before the start means up to the last step: first 5 and end 3 with
    // 20 steps give 20.
    range.endStep =
        view->animationLastStep <= 0 || view->animationLastStep < view->animationFirstStep
            ? last
            : view->animationLastStep;
    range.increment = std::max(1, view->animationIncrement);
    range.fullScreen = view->fullScreenCapture;
    if (ask) {
        int answer;
        {
            ResourceScope resources;
            answer = range.DoModal();
        }
        if (answer == CDlgAnimFile::kViewExistingResult) {
            ui::FileDialog open(true, ".VBMP", "*.VBMP",
                                ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST | ui::OFN_EXPLORER,
                                "VESK BMP Slideshow (*.VBMP)|*.VBMP||");
            open.DoModal();
            return;
        }
        if (answer != ui::IDOK)
            return;
    }
    // 3. Something to animate.
    if (last <= 0) {
        AddinMessageBox(kMsgNoSteps, ui::MB_OK);
        return;
    }
    // 4.
    const int start = std::max(0, range.startStep);
    const int end = std::min(range.endStep, last);
    const int increment = std::max(1, range.increment);
    // 5. The capture.
    view->fullScreenCapture = false;
    std::unique_ptr<FrameCapture> capture = CaptureViewToBitmap(GetHostViewWnd());
    if (!capture->ready)
        return;
    // 6-7. The options and the file.
    CSaveAVI options;
    options.rate = 10;
    options.alsoBitmaps = 0;
    options.fullScreen = view->fullScreenCapture;
    options.includeLogo = view->includeLogo;
    SplitPathName(options.folder, options.name, doc->ModelPath() + ".avi");
    int answer;
    {
        ResourceScope resources;
        answer = options.DoModal();
    }
    if (answer != ui::IDOK)
        return;
    FrameCapture& c = *capture;
    c.writer.rate = options.rate;
    c.writer.fileName = options.folder + "/" + options.name;
    c.writer.format = c.format;
    // A name shorter than four characters has no extension to cut and is used whole.
    c.bitmapBase = c.writer.fileName.size() >= 4
                       ? c.writer.fileName.substr(0, c.writer.fileName.size() - 4)
                       : c.writer.fileName;
    const std::string driver = view->hostView ? view->hostView->GetDriverName() : "";
    c.screenCopy = driver == "direct3d" || driver == "dx9";
    view->fullScreenCapture = options.fullScreen != 0;
    view->includeLogo = options.includeLogo != 0;
    c.writeBitmaps = options.alsoBitmaps != 0;
    if (c.writeBitmaps && c.bitsPerPixel == 16) {
        ui::AfxMessageBox("Warning, use Highest (32 bit) colors when creating BMP files");
        c.writeBitmaps = false;
    }
    // 8. The writer.
    const int started = StartAviFile(c.writer);
    // 1 ends the export silently; negative results come with the writer's message.
    if (started == 1)
        return;
    if (started < 0) {
        ui::AfxMessageBox(c.writer.message);
        return;
    }
    // 9. Exterior faces only are switched off for the export of an opaque, uncut mesh.
    const int exterior = ExteriorFacesOnlySetting();
    const bool cut = view->hostView && view->hostView->GetCuttingPlanesExist();
    if (!cut && !doc->mesh.transparent)
        ExteriorFacesOnlySetting() = 0;
    // 10. The slide-show list.
    std::FILE* slides = nullptr;
    if (c.writeBitmaps) {
        // If the list can't be opened, the export goes on without it.
        slides = std::fopen((c.bitmapBase + ".VBMP").c_str(), "wt");
        if (slides)
            std::fputs("001.BMP\n", slides);
    }
    // 11.
    if (view->includeLogo)
        DrawLogo(view);
    // 12. The frames; the first failed frame ends the export with its own message. An abort
    // asked for by the user ends it too, and the file holds the frames written before.
    bool complete = true;
    int frame = 0;
    for (int step = start; step <= end; step += increment) {
        // Messages are handled before the abort test so that a request made during the last frame
        // counts at once. They may also change the view, hence the new test of hostView.
        ui::PumpPendingMessages();
        if (state.abortRequested)
            break;
        if (!view->hostView) {
            complete = false;
            break;
        }
        // The step is shown first and then deformed, and only after that captured.
        doc->currentStep = step;
        view->ShowStep(true);
        if (state.deformScale != 0)
            ApplyDeformation(view, state.deformScale, 0);
        if (!WriteAnimationFrame(c)) {
            complete = false;
            break;
        }
        // Counts written frames from 1, while step is the result step: with start 2 and increment
        // 5, the second line begins "2,7:".
        ++frame;
        if (slides)
            std::fprintf(slides, "%d,%d: %s\n", frame, step,
                         FormatNumber(GetResultStepTime(step), 7).c_str());
    }
    // 13.
    if (slides)
        std::fclose(slides);
    c.Release();
    ExteriorFacesOnlySetting() = exterior;
    // The view ends at step 0, whichever step it showed before. The logo is removed before the
    // redraw so that it doesn't remain in the picture.
    doc->currentStep = 0;
    DeleteLogoSegment(view);
    view->ShowStep(true);
    if (complete)
        ui::AfxMessageBox("Avi file created.", ui::MB_OK);
}

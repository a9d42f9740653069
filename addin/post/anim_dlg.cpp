/*
 * Drives the dialogs that animate a result view, by swinging the deformation scale or by walking
 * through the result steps, and records one swing into a video file. The dialogs keep what the
 * user typed and hand it to the view on Apply. The view owns the timer id, and both modeless
 * dialogs take a nonzero id as "running", which decides whether a change is drawn at once or left
 * to the animation. The current scale is shared through the view's Deform() state. Closing goes
 * through the view's StopAnimation, which ends the dialog's life.
 */
#include "addin/post/anim_dlg.h"

#include "addin/host/edo.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/post/anim_deform.h"
#include "addin/post/capture.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMsgFrequencyCaption = 3523;
constexpr int kMsgModeBack = 3524, kMsgModeForward = 3525;
constexpr int kMsgSixteenBitWarning = 3521;
constexpr int kMsgAviCompleted = 3522;

// A control that the template lacks is skipped here and in enableItem.
void setText(ui::Window& w, int id, const std::string& text) {
    if (w.GetDlgItem(id))
        w.SetDlgItemText(id, text);
}

void enableItem(ui::Window& w, int id, bool on) {
    if (ui::Window* item = w.GetDlgItem(id))
        item->EnableWindow(on);
}

bool timerRuns(const CSVView* view) {
    return view && view->animationTimerId != 0;
}

// The view must not be null; callers check timerRuns first, which covers that. The timer belongs
// to the tree window, so it can only be killed while that window exists.
void killTimer(CSVView* view, CFeaTreeDlg* tree) {
    if (tree && tree->IsWindow())
        tree->KillTimer(view->animationTimerId);
    // Cleared even when the window is gone, because timerRuns looks at nothing but this id.
    view->animationTimerId = 0;
}

} // namespace

// --- CAnimDlg -------------------------------------------------------------------------------

CAnimDlg::CAnimDlg(CSVView* v) : ui::Dialog(kTemplate), view(v) {
    amplitude = v ? v->animationAmplitude : 0;
    ui::MessageMap& map = Map();
    map.Command(kApply, [this] { OnApply(); });
    map.Command(kHalfCycle, [this] { OnCycleChanged(); });
    map.Command(kFullCycle, [this] { OnCycleChanged(); });
    map.Command(kPause, [this] { OnPause(); });
    map.Command(kSwingBack, [this] { OnSwingBack(); });
    map.Command(kSwingForward, [this] { OnSwingForward(); });
    map.Command(kStepBack, [this] { OnStepBack(); });
    map.Command(kStepForward, [this] { OnStepForward(); });
    map.Command(kSaveAvi, [this] { OnSaveAvi(); });
    // The swing buttons are for a stopped animation only, while the step buttons depend on the
    // step range and stay usable during a running one.
    map.Update(kSwingBack, [this](ui::CommandState& s) { s.Enable(!timerRuns(view)); });
    map.Update(kSwingForward, [this](ui::CommandState& s) { s.Enable(!timerRuns(view)); });
    map.Update(kStepBack, [this](ui::CommandState& s) {
        s.Enable(view && view->Document() && view->Document()->currentStep > 0);
    });
    map.Update(kStepForward, [this](ui::CommandState& s) {
        s.Enable(view && view->Document() && view->Document()->currentStep < GetLastResultStep());
    });
}

CAnimDlg::~CAnimDlg() {
    if (recording)
        recording->Release();
    // Another dialog may have registered with the tree since, so only the dialog's own entry is
    // cleared.
    if (tree_ && tree_->animDlg == this)
        tree_->animDlg = nullptr;
}

bool CAnimDlg::Create(CFeaTreeDlg* tree) {
    tree_ = tree;
    if (tree)
        tree->animDlg = this;
    ResourceScope resources;
    return ui::Dialog::Create(kTemplate, tree);
}

// The dialog must therefore be created with new, and no member may be touched once its window has
// been destroyed.
void CAnimDlg::PostNcDestroy() {
    delete this;
}

// Reads phaseMode and the show flags once, so they have to be set between construction and Create.
// The id lists passed to ShowDlgItems end with 0.
bool CAnimDlg::OnInitDialog() {
    ResourceScope resources;
    ui::Dialog::OnInitDialog();
    if (phaseMode) {
        SetWindowText(LoadAddinString(kMsgFrequencyCaption));
        const int ids[] = {kHalfCycle, kFullCycle, kSaveAvi, 0};
        ShowDlgItems(*this, ids, false);
    }
    if (!showAmplitude) {
        const int ids[] = {kAmplitudeLabel, kAmplitude, 0};
        ShowDlgItems(*this, ids, false);
    }
    if (!showCycle) {
        const int ids[] = {kHalfCycle, kFullCycle, 0};
        ShowDlgItems(*this, ids, false);
    }
    const int steps[] = {kStepBack, kStepForward, 0};
    if (!showStepButtons) {
        ShowDlgItems(*this, steps, false);
    } else if (view && view->Document() && view->Document()->eigenMode) {
        setText(*this, kStepBack, LoadAddinString(kMsgModeBack));
        setText(*this, kStepForward, LoadAddinString(kMsgModeForward));
    }
    updatePauseText();
    return true;
}

void CAnimDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(kFrames, frames);
    dx.MinMax(frames, 1, 65536);
    dx.Text(kAmplitude, amplitude);
    dx.Radio(kHalfCycle, cycle);
    dx.Text(kRate, rate);
    dx.MinMax(rate, 0.0001f, 10000000.0f);
}

void CAnimDlg::OnIdleUpdate() {
    UpdateDialogControls(true);
}

void CAnimDlg::updatePauseText() {
    setText(*this, kPause, timerRuns(view) ? "||" : "|>");
}

// In phase mode x is ignored: the angle is kept in phaseAngle and the new angle is returned.
// Otherwise the result is a scale between low and the amplitude, and falling remembers the
// direction of the swing between calls.
double CAnimDlg::StepAngle(double x, int direction) {
    const int f = view ? view->animationFrames : frames;
    if (phaseMode) {
        // One step is 90 degrees divided by the frame count: 10 frames give 9 degrees, so a full
        // turn takes 40 steps. Going back from 0 leads to 351, going forward from 351 leads to 0.
        const double inc = 180.0 / (2.0 * f);
        if (direction == -1) {
            phaseAngle -= inc;
            // The small tolerances here and in the forward branch absorb the rounding error of
            // repeated additions, so that a value just beside 0 or 360 counts as that angle.
            if (phaseAngle < -0.00001)
                phaseAngle = 360.0 - inc;
        } else {
            phaseAngle += inc;
            if (phaseAngle > 359.9999)
                phaseAngle = 0;
        }
        return phaseAngle;
    }
    const float a = amplitude;
    // A half cycle goes up and down again in f steps. With amplitude 1 and 10 frames the step is
    // 0.2 and the values run 0.2 to 1.0 and back to 0; a full cycle from -1 to 1 needs 20 steps.
    const float step = 2.0f * a / float(f);
    const double low = cycle == 1 ? -double(a) : 0.0;
    // Steps by hand stop at the ends of the range and leave falling alone; only the animated swing
    // turns round.
    if (direction != 0) {
        double v = x + direction * double(step);
        v = std::clamp(v, low, double(a));
        if (std::fabs(v) < double(step) * 0.0001)
            v = 0;
        return v;
    }
    x += falling ? -double(step) : double(step);
    // Snapping to zero has to come before the range test, since in a half cycle low is 0 and a
    // rounding residue just below it would turn the swing too early.
    if (std::fabs(x) < double(step) * 0.0001)
        x = 0;
    // Past an end the value is set one step inside it, so the end value is shown once: after 1.0
    // comes 1.2, which becomes 0.8 with falling set.
    if (x < low * 1.00001) {
        falling = !falling;
        x = low + step;
    } else if (x > double(a) * 1.00001) {
        falling = !falling;
        x = double(a) - step;
    }
    return x;
}

void CAnimDlg::OnApply() {
    if (!view)
        return;
    // If the fields can't be read, the view keeps its former frames and amplitude, but the rest of
    // the method still runs.
    if (UpdateData(true)) {
        // The count is made even so that the amplitude is a whole number of steps from zero: 11
        // becomes 10, and 1 becomes 2.
        view->animationFrames = std::max(2, frames / 2 * 2);
        view->animationAmplitude = amplitude;
        if (phaseMode)
            view->Deform().deformScale = amplitude;
    }
    // A running timer is restarted only for a changed rate. Without a timer the deformation is
    // drawn here, and the rate is not stored.
    if (timerRuns(view)) {
        if (double(rate) != view->scaleAnimationRate) {
            view->scaleAnimationRate = rate;
            view->StartAnimationTimer();
        }
    } else {
        ApplyDeformation(view, view->animationAmplitude, phaseAngle);
        if (view->hostView)
            view->hostView->Update();
    }
}

void CAnimDlg::OnCycleChanged() {
    UpdateData(true);
    // Half cycle is mode 1 and full cycle mode 2; 0 is set on closing, and the step animation uses
    // 4.
    if (view)
        view->animationMode = cycle + 1;
}

void CAnimDlg::OnPause() {
    if (!view)
        return;
    if (timerRuns(view)) {
        killTimer(view, tree_);
    } else {
        // OnApply follows the start because it takes over a rate typed during the pause only while
        // the timer runs.
        view->StartAnimationTimer();
        OnApply();
    }
    updatePauseText();
}

void CAnimDlg::OnSwingBack() {
    // In phase mode the value handed on is an angle, not a scale; the flag tells SetDeformScale
    // which of the two it gets.
    if (view)
        view->SetDeformScale(StepAngle(view->Deform().deformScale, -1), phaseMode);
}

void CAnimDlg::OnSwingForward() {
    if (view)
        view->SetDeformScale(StepAngle(view->Deform().deformScale, +1), phaseMode);
}

void CAnimDlg::StepResult(int delta) {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc)
        return;
    // At either end the clamped step equals the current one and nothing is redrawn. The inner max
    // keeps the range valid when there are no steps.
    const int step = std::clamp(doc->currentStep + delta, 0, std::max(0, GetLastResultStep()));
    if (step == doc->currentStep)
        return;
    doc->currentStep = step;
    view->ShowStep(false);
    // The displacement arrays must be filled for the new step before it is deformed. Only the
    // arrays are wanted here, so the default factor is not asked for.
    PrepareDisplacements(view, 0, phaseMode, nullptr);
    ApplyDeformation(view, view->Deform().deformScale, phaseAngle);
    if (view->hostView)
        view->hostView->Update();
}

// May be called without a recording. It destroys the FrameCapture, so references into it, such as
// c in OnSaveAvi, are dead afterwards.
void CAnimDlg::EndRecording() {
    if (recording)
        recording->Release();
    recording.reset();
    DeleteLogoSegment(view);
}

// Each way out after the capture has begun passes through EndRecording, which releases the capture
// and removes the logo. The frames are made in this call, not by the timer.
void CAnimDlg::OnSaveAvi() {
    if (!view)
        return;
    // 1. The capture of the whole view window.
    view->fullScreenCapture = false;
    recording = CaptureViewToBitmap(GetHostViewWnd());
    if (!recording->ready) {
        EndRecording();
        return;
    }
    // 2. A running animation pauses.
    if (timerRuns(view))
        OnPause();
    // 3. The options.
    CSaveAVI options;
    options.rate = std::max(1, int(rate));
    options.fullScreen = view->fullScreenCapture;
    options.includeLogo = view->includeLogo;
    options.cycles = -1;
    const std::string model = view->Document() ? view->Document()->ModelPath() : std::string();
    SplitPathName(options.folder, options.name, model + ".avi");
    int answer;
    {
        ResourceScope resources;
        answer = options.DoModal();
    }
    if (answer != ui::IDOK) {
        EndRecording();
        return;
    }
    // 5. The file and the frames' form.
    FrameCapture& c = *recording;
    c.writer.rate = options.rate;
    c.writer.fileName = AviFileName(options.folder + "/" + options.name);
    c.writer.format = c.format;
    c.writeBitmaps = options.alsoBitmaps != 0;
    // Cuts the four characters of the extension, so "/work/beam.avi" gives "/work/beam" as the
    // stem for the bitmaps.
    c.bitmapBase = c.writer.fileName.substr(0, c.writer.fileName.size() - 4);
    const std::string driver = view->hostView ? view->hostView->GetDriverName() : "";
    c.screenCopy = driver == "direct3d" || driver == "dx9";
    view->fullScreenCapture = options.fullScreen != 0;
    view->includeLogo = options.includeLogo != 0;
    // Only the separate bitmaps are given up at 16 bits per pixel; the video is still recorded.
    if (c.writeBitmaps && c.bitsPerPixel == 16) {
        AddinMessageBox(kMsgSixteenBitWarning, ui::MB_OK);
        c.writeBitmaps = false;
    }
    // 6. The file starts.
    const int started = StartAviFile(c.writer);
    // A negative result carries a message, which has to be shown before EndRecording destroys the
    // writer holding it. A positive one ends without a word.
    if (started != 0) {
        if (started < 0)
            ui::AfxMessageBox(c.writer.message);
        EndRecording();
        return;
    }
    // 7. One swing, from the undeformed shape; the first failed frame ends it with its own
    // message.
    if (view->includeLogo)
        DrawLogo(view);
    // A full cycle has twice the frames because the step size is the same over twice the range.
    const int n = view->animationFrames * (cycle == 1 ? 2 : 1);
    view->SetDeformScale(0, phaseMode);
    double x = 0;
    bool complete = true;
    // Each frame is written before the next value is set, so the first shows scale 0. With 10
    // frames in a half cycle the last one written is at 0.2 of an amplitude of 1, and the closing
    // 0 is only displayed, so a looped video doesn't show it twice.
    for (int i = 0; i < n; ++i) {
        if (!WriteAnimationFrame(c)) {
            complete = false;
            break;
        }
        x = StepAngle(x, 0);
        // The logo goes before the last SetDeformScale, so that the shape left on screen is drawn
        // without it.
        if (i == n - 1)
            DeleteLogoSegment(view);
        view->SetDeformScale(x, phaseMode);
    }
    // 8.
    EndRecording();
    if (complete)
        AddinMessageBox(kMsgAviCompleted, ui::MB_OK);
}

void CAnimDlg::OnCancel() {
    if (view)
        view->animationMode = 0;
    ShowWindow(ui::SW_HIDE);
    if (view)
        view->StopAnimation(); // destroys this dialog
    else
        DestroyWindow();
}

// --- CDlgAnimStep ---------------------------------------------------------------------------

CDlgAnimStep::CDlgAnimStep(CSVView* v, CFeaTreeDlg* t)
    : ui::Dialog(kTemplate, t), view(v), tree(t) {
    if (view)
        view->animationMode = 4;
    ui::MessageMap& map = Map();
    map.Command(kApply, [this] { OnApply(); });
    map.Command(ui::IDOK, [this] { OnApply(); });
    // Any edit only enables Apply; the values reach the view in OnApply.
    for (int id : {kScale, kStart, kEnd, kIncrement, kRate})
        map.Control(unsigned(id), ui::EN_CHANGE, [this] { OnEditChanged(); });
    map.Command(kFullRange, [this] { OnEditChanged(); });
    map.Command(kPause, [this] { OnPause(); });
    map.Command(kBack, [this] { StepBy(-1); });
    map.Command(kForward, [this] { StepBy(+1); });
    map.Command(kBack5, [this] { StepBy(-5); });
    map.Command(kForward5, [this] { StepBy(+5); });
    map.Command(kCurrent, [this] { OnAutoScaleCurrent(); });
    map.Command(kLast, [this] { OnAutoScaleLast(); });
    map.Command(kCreateAvi, [this] { OnCreateAvi(); });
    // Custom draw comes with each repaint of the slider, not just with a move. OnSlider returns at
    // once when the position is already the current step, so the repeats cost nothing.
    map.Notify(kSlider, ui::NM_CUSTOMDRAW, [this](ui::NotifyHeader*) -> intptr_t {
        if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider)))
            OnSlider(slider->GetPos());
        return 0;
    });
    map.Message(ui::WM_HSCROLL, [this](uintptr_t, intptr_t) -> intptr_t {
        if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider)))
            OnSlider(slider->GetPos());
        return 0;
    });
}

CDlgAnimStep::~CDlgAnimStep() {
    if (tree && tree->animStepDlg == this)
        tree->animStepDlg = nullptr;
}

bool CDlgAnimStep::Create() {
    if (tree)
        tree->animStepDlg = this;
    ResourceScope resources;
    return ui::Dialog::Create(kTemplate, tree);
}

bool CDlgAnimStep::OnInitDialog() {
    document = view ? view->Document() : nullptr;
    ui::Dialog::OnInitDialog();
    if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider))) {
        // The range is set before the position, as a slider limits its position to the range it
        // has.
        slider->SetRange(0, std::max(0, GetLastResultStep()));
        slider->SetPageSize(1);
        if (document)
            slider->SetPos(document->currentStep);
    }
    if (!showScale) {
        const int ids[] = {kScaleLabel, kScale, 0};
        ShowDlgItems(*this, ids, false);
    }
    enableItem(*this, kApply, false);
    UpdateStepButtons();
    return true;
}

void CDlgAnimStep::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(kStart, startStep);
    dx.Text(kEnd, endStep);
    dx.Text(kIncrement, increment);
    dx.Text(kRate, rate);
    dx.MinMax(rate, 0.001, 1000.0);
    dx.Check(kFullRange, fullRange);
    dx.Text(kScale, scaleFactor);
}

void CDlgAnimStep::OnEditChanged() {
    enableItem(*this, kApply, true);
}

void CDlgAnimStep::OnApply() {
    if (!view)
        return;
    const float before = scaleFactor;
    UpdateData(true);
    // Only a changed scale is applied, as each ApplyDeformation adds an entry to the log. During a
    // running animation a nonzero scale is just stored in deformScale, while 0 is applied at once.
    if (scaleFactor != before) {
        view->Deform().deformScale = scaleFactor;
        if (!(timerRuns(view) && scaleFactor != 0))
            ApplyDeformation(view, scaleFactor, 0);
    }
    const int last = std::max(0, GetLastResultStep());
    // Values out of range are corrected and written back to the fields below. With last step 20, a
    // start of 25 becomes 0, an end of 30 becomes 20 and an increment of -2 becomes 1.
    if (startStep < 0 || startStep > last)
        startStep = 0;
    if (increment <= 0)
        increment = 1;
    endStep = std::min(endStep, last);
    view->animationLastStep = endStep;
    view->animationIncrement = increment;
    view->animationFirstStep = startStep;
    view->animationAllSteps = fullRange;
    UpdateData(false);
    if (timerRuns(view) && rate != view->stepAnimationRate) {
        view->stepAnimationRate = rate;
        view->StartAnimationTimer();
    }
    // Done last, because refilling the fields can itself raise EN_CHANGE and enable the button
    // again.
    enableItem(*this, kApply, false);
}

void CDlgAnimStep::OnPause() {
    if (!view)
        return;
    if (timerRuns(view)) {
        killTimer(view, tree);
    } else {
        view->StartAnimationTimer();
        OnApply();
    }
    setText(*this, kPause, timerRuns(view) ? "||" : "|>");
    UpdateStepButtons();
}

void CDlgAnimStep::StepBy(int delta) {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc)
        return;
    // A jump by 5 near an end is shortened, not refused: from step 3, -5 leads to step 0.
    const int step = std::clamp(doc->currentStep + delta, 0, std::max(0, GetLastResultStep()));
    if (step == doc->currentStep)
        return;
    doc->currentStep = step;
    view->ShowStep(true);
    UpdateStepButtons();
}

void CDlgAnimStep::UpdateStepButtons() {
    CSVDoc* doc = view ? view->Document() : nullptr;
    const bool stopped = !timerRuns(view);
    const int current = doc ? doc->currentStep : 0;
    const int last = GetLastResultStep();
    enableItem(*this, kBack, stopped && current > 0);
    enableItem(*this, kBack5, stopped && current > 0);
    enableItem(*this, kForward, stopped && current < last);
    enableItem(*this, kForward5, stopped && current < last);
}

void CDlgAnimStep::OnSlider(int p) {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc || p == doc->currentStep)
        return;
    const int last = std::max(0, GetLastResultStep());
    // The slider or the end step may lie beyond the results there are. Both are then cut back:
    // with last step 12, position 15 shows step 12.
    if (p > last || endStep > last) {
        endStep = last;
        p = std::min(p, last);
        if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider)))
            slider->SetRange(0, last);
    }
    doc->currentStep = p;
    view->ShowStep(true);
}

// Moves the slider to the given step. With the full range chosen, the end grows along with it: an
// end of 10 and step 11 make the range 0 to 11. Otherwise the end stays as entered.
void CDlgAnimStep::SetStepRange(int step) {
    auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider));
    if (fullRange && step > endStep) {
        endStep = step;
        if (slider)
            slider->SetRange(0, step);
        UpdateData(false);
    }
    if (slider)
        slider->SetPos(step);
}

void CDlgAnimStep::SetScaleFactor(float value) {
    // Reads the other fields first, so that writing all of them back doesn't lose what the user
    // has typed there.
    UpdateData(true);
    scaleFactor = value;
    UpdateData(false);
    if (!view)
        return;
    view->Deform().deformScale = value;
    if (!(timerRuns(view) && value != 0))
        ApplyDeformation(view, value, 0);
}

void CDlgAnimStep::OnAutoScaleCurrent() {
    double automatic = 0;
    if (PrepareDisplacements(view, scaleFactor, false, &automatic))
        SetScaleFactor(float(automatic));
}

void CDlgAnimStep::OnAutoScaleLast() {
    CSVDoc* doc = view ? view->Document() : nullptr;
    if (!doc)
        return;
    // The document prepares displacements for its currentStep, so the end step is put there for
    // the call and the shown step restored, on failure too, before the factor is applied.
    const int kept = doc->currentStep;
    doc->currentStep = endStep;
    double automatic = 0;
    const bool ok = PrepareDisplacements(view, scaleFactor, false, &automatic);
    doc->currentStep = kept;
    if (ok)
        SetScaleFactor(float(automatic));
}

void CDlgAnimStep::OnCreateAvi() {
    // Must be set before OnCancel, since the dialog is deleted in there.
    createFile = true;
    OnCancel();
}

void CDlgAnimStep::OnCancel() {
    if (view)
        view->animationMode = 0;
    ShowWindow(ui::SW_HIDE);
    if (view)
        view->StopAnimation(); // deletes this dialog
}

// --- CDlgAnimFile and CSaveAVI --------------------------------------------------------------

CDlgAnimFile::CDlgAnimFile() : ui::Dialog(kTemplate) {
    // Closes with its own result code without reading the fields, so the caller can tell it from
    // OK and Cancel.
    Map().Command(kViewExisting, [this] { EndDialog(kViewExistingResult); });
}

void CDlgAnimFile::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2316, startStep);
    dx.Text(2317, endStep);
    dx.Text(2318, increment);
    dx.Check(2319, fullScreen);
}

CSaveAVI::CSaveAVI() : ui::Dialog(kTemplate) {
    Map().Command(kChangeName, [this] { OnChangeFilename(); });
}

bool CSaveAVI::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (cycles == -1) {
        const int ids[] = {kCycles, kCyclesLabel, 0};
        ShowDlgItems(*this, ids, false);
    }
    // The full screen box is hidden in each case, so fullScreen comes back as the caller set it.
    const int hidden[] = {kFullScreen, 0};
    ShowDlgItems(*this, hidden, false);
    return true;
}

void CSaveAVI::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(kRate, rate);
    dx.MinMax(rate, 1, 1000);
    // The value -1 would fail the range check from 1, so the exchange is left out together with
    // the hidden controls.
    if (cycles != -1) {
        dx.Text(kCycles, cycles);
        dx.MinMax(cycles, 1, 100000);
    }
    // Name and folder are only displayed; they change through OnChangeFilename.
    if (!dx.IsSaving()) {
        setText(*this, kName, name);
        setText(*this, kFolder, folder);
    }
    dx.Check(kBitmaps, alsoBitmaps);
    dx.Check(kFullScreen, fullScreen);
    dx.Check(kLogo, includeLogo);
}

void CSaveAVI::OnChangeFilename() {
    // Keeps the rate and check boxes set so far, as UpdateData(false) below rewrites all controls.
    UpdateData(true);
    ui::FileDialog dialog(false, "*.avi", folder + "/" + name,
                          ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST |
                              ui::OFN_EXPLORER,
                          "AVI File (*.avi)|*.avi||", this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    SplitPathName(folder, name, dialog.GetPathName());
    UpdateData(false);
}

// "/work/beam.avi" gives the folder "/work" and the name "beam.avi". The flag is required by
// GetFolderOfPath, and its value is not used.
void SplitPathName(std::string& folder, std::string& name, const std::string& path) {
    std::string base, extension;
    SplitPath(path, base, extension);
    name = base + extension;
    int flag = 0;
    folder = GetFolderOfPath(path, flag);
}

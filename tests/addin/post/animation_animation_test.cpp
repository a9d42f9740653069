// The result animations as a user drives them: the swing values of the scale animation, the
// timer's periods and the step animation's frames on the virtual clock, the animation dialogs'
// corrections, one swing recorded into a video file, and the file animation with its
// slide-show list on a bar whose end load ramps over eight steps.
#include "addin/post/anim_dlg.h"
#include "addin/post/anim_export.h"
#include "addin/post/anim_deform.h"
#include "addin/post/capture.h"

#include "../viewer/case_fixture.h"

#include "addin/tree/tree.h"
#include "avi/avi.h"
#include "ui/controls.h"
#include "ui/loop.h"
#include "win/process.h"
#include "win/timer.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace viewer_test;

// --- The swing values -----------------------------------------------------------------------

std::vector<double> Swing(CAnimDlg& d, double from, int count) {
    std::vector<double> values;
    double x = from;
    for (int i = 0; i < count; ++i)
        values.push_back(x = d.StepAngle(x, 0));
    return values;
}

void ExpectValues(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    // The step is 2A/F in single precision: values within 1e-6 of the exact multiples.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6) << "value " << i;
}

TEST(AnimationSwing, HalfCycleRisesToTheAmplitudeAndFallsBackToZero) {
    CAnimDlg d(nullptr);
    d.amplitude = 1;
    d.frames = 10;
    ExpectValues(Swing(d, 0, 12), {0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.6, 0.4, 0.2, 0, 0.2, 0.4});
    // Exactly 0 at the bottom (not a rounding residue).
    CAnimDlg e(nullptr);
    e.amplitude = 1;
    e.frames = 10;
    EXPECT_EQ(Swing(e, 0, 10).back(), 0.0);
}

TEST(AnimationSwing, FullCycleSwingsToMinusTheAmplitude) {
    CAnimDlg d(nullptr);
    d.amplitude = 1;
    d.frames = 10;
    d.cycle = 1;
    ExpectValues(Swing(d, 0, 18), {0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.6, 0.4, 0.2, 0, -0.2, -0.4, -0.6,
                                   -0.8, -1.0, -0.8, -0.6, -0.4});
    // An amplitude of 2.5 over 4 frames: steps of 1.25.
    CAnimDlg e(nullptr);
    e.amplitude = 2.5f;
    e.frames = 4;
    e.cycle = 1;
    ExpectValues(Swing(e, 0, 6), {1.25, 2.5, 1.25, 0, -1.25, -2.5});
}

TEST(AnimationSwing, PhaseModeTurnsNineDegreesAFrameAndWraps) {
    CAnimDlg d(nullptr);
    d.phaseMode = true;
    d.frames = 10;
    d.phaseAngle = 342;
    EXPECT_DOUBLE_EQ(d.StepAngle(0, 0), 351);
    EXPECT_DOUBLE_EQ(d.StepAngle(0, 0), 0);
    EXPECT_DOUBLE_EQ(d.StepAngle(0, +1), 9);
    EXPECT_DOUBLE_EQ(d.StepAngle(0, -1), 0);
    EXPECT_DOUBLE_EQ(d.StepAngle(0, -1), 351);
    // 40 frames a half cycle: 2.25 degrees.
    d.frames = 40;
    d.phaseAngle = 0;
    EXPECT_DOUBLE_EQ(d.StepAngle(0, 0), 2.25);
}

TEST(AnimationSwing, ManualStepsStopAtTheEndsOfTheRange) {
    struct Case {
        int cycle;
        double from;
        int direction;
        double expected;
    } cases[] = {
        {0, 0, -1, 0},                      // "<" at the lower end of a half cycle stays there
        {0, 1, +1, 1},                      // ">" at the top stays at the top
        {0, 0.5, -1, 0.3}, {1, -1, -1, -1}, // full cycle: the lower end is -A
        {1, -0.9, -1, -1},                  // clamped
        {0, 0.2, -1, 0},                    // a residue below 1e-4 of a step becomes 0
    };
    for (const Case& c : cases) {
        CAnimDlg d(nullptr);
        d.amplitude = 1;
        d.frames = 10;
        d.cycle = c.cycle;
        EXPECT_NEAR(d.StepAngle(c.from, c.direction), c.expected, 1e-6)
            << c.cycle << " " << c.from << " " << c.direction;
    }
}

// --- A case with results ----------------------------------------------------------------------

class AnimationTest : public CaseViewTest {
  protected:
    void TearDown() override {
        g_CaptureDisplayBits = 0;
        ui::SetDisplayBitsPerPixel(32);
        CaseViewTest::TearDown();
    }
    // The axial bar with its end load ramped over `steps` steps, solved and opened.
    void SolvedRamp(int steps) {
        const std::string path = Model("", "", "", "bar_axial");
        std::string vmd = ReadText(path);
        const std::string from = "sys_timestep 0 1 1 1";
        const size_t at = vmd.find(from);
        ASSERT_NE(at, std::string::npos);
        char to[64];
        std::snprintf(to, sizeof to, "sys_timestep 0 1 1 %g", 1.0 / steps);
        vmd.replace(at, from.size(), to);
        std::ofstream(path, std::ios::trunc) << vmd;
        ASSERT_TRUE(viewer_test::SolveModel(folder, path));
        ASSERT_TRUE(Open(path));
        ASSERT_EQ(GetLastResultStep(), steps);
        view->OnInitialUpdate();
        ASSERT_NE(view->hostView, nullptr);
        boxes = ui::TheDriver().BoxTexts().size();
    }
    std::vector<std::string> NewBoxes() const {
        auto all = ui::TheDriver().BoxTexts();
        return {all.begin() + long(boxes), all.end()};
    }
    int64_t TimerPeriod() const {
        return ui::Loop::Instance().TimerInterval(tree->Handle(), CSVView::kAnimationTimer);
    }
    size_t boxes = 0;
};

TEST_F(AnimationTest, TimerPeriodsAndFrameIntervalsFollowTheRates) {
    struct Case {
        int mode;
        double scaleRate, stepRate;
        int64_t period;
        unsigned interval;
    } cases[] = {
        {1, 12, 8, 8, 83},   // the scale animation's default rate
        {4, 12, 8, 12, 125}, // the step animation's default rate
        {1, 102, 8, 1, 9},   // fast: the period never drops below 1 ms
        {4, 12, 0.5, 202, 2000},
    };
    for (const Case& c : cases) {
        view->animationMode = c.mode;
        view->scaleAnimationRate = c.scaleRate;
        view->stepAnimationRate = c.stepRate;
        view->StartAnimationTimer();
        EXPECT_EQ(view->animationTimerId, CSVView::kAnimationTimer);
        EXPECT_EQ(TimerPeriod(), c.period) << c.mode << " " << c.scaleRate << " " << c.stepRate;
        EXPECT_EQ(view->frameIntervalMs, c.interval);
    }
    view->StopAnimation();
    EXPECT_EQ(view->animationTimerId, 0u);
    EXPECT_EQ(TimerPeriod(), 0);
}

TEST_F(AnimationTest, TheStepAnimationWrapsWithinItsRangeAtItsFrameInterval) {
    SolvedRamp(8);
    win::UseVirtualClock(1000);
    view->animationFirstStep = 3;
    view->animationLastStep = 7;
    view->animationIncrement = 2;
    view->animationAllSteps = 0;
    view->animationStepCount = 8;
    doc->currentStep = 3;
    view->OnAnimate();
    ASSERT_NE(tree->animStepDlg, nullptr);
    EXPECT_EQ(view->animationMode, 4);
    ASSERT_EQ(view->frameIntervalMs, 125u);
    // The first tick (12 ms) shows the first frame; each further frame waits a whole frame
    // interval (125 ms) and comes at the first tick after it (at most 137 ms).
    std::vector<int> shown;
    ui::Loop::Instance().AdvanceClock(12);
    shown.push_back(doc->currentStep);
    for (int frame = 1; frame < 4; ++frame) {
        const int before = doc->currentStep;
        ui::Loop::Instance().AdvanceClock(100);
        EXPECT_EQ(doc->currentStep, before) << frame;
        ui::Loop::Instance().AdvanceClock(40);
        shown.push_back(doc->currentStep);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 7, 3, 5}));
    // The slider follows the shown step.
    auto* slider = dynamic_cast<ui::Slider*>(tree->animStepDlg->GetDlgItem(CDlgAnimStep::kSlider));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPos(), 5);
    // A frame still being built and an open contour dialog hold the animation.
    view->frameBusy = true;
    ui::Loop::Instance().AdvanceClock(500);
    EXPECT_EQ(doc->currentStep, 5);
    view->frameBusy = false;
    view->contourDialogOpen = true;
    ui::Loop::Instance().AdvanceClock(500);
    EXPECT_EQ(doc->currentStep, 5);
    view->contourDialogOpen = false;
    ui::Loop::Instance().AdvanceClock(20);
    EXPECT_EQ(doc->currentStep, 7);
    // "Animate" again stops it.
    view->OnAnimate();
    EXPECT_EQ(tree->animStepDlg, nullptr);
    EXPECT_EQ(view->animationTimerId, 0u);
    ui::Loop::Instance().AdvanceClock(500);
    EXPECT_EQ(doc->currentStep, 7);
    win::UseSystemClock();
}

TEST_F(AnimationTest, TheStepDialogCorrectsItsRange) {
    SolvedRamp(8);
    view->OnAnimate();
    CDlgAnimStep* d = tree->animStepDlg;
    ASSERT_NE(d, nullptr);
    struct Case {
        const char *start, *end, *increment;
        int firstStep, lastStep, step;
    } cases[] = {
        {"-1", "20", "0", 0, 8, 1},
        {"9", "5", "3", 0, 5, 3},
        {"2", "6", "2", 2, 6, 2},
    };
    for (const Case& c : cases) {
        d->SetDlgItemText(CDlgAnimStep::kStart, c.start);
        d->SetDlgItemText(CDlgAnimStep::kEnd, c.end);
        d->SetDlgItemText(CDlgAnimStep::kIncrement, c.increment);
        EXPECT_TRUE(d->GetDlgItem(CDlgAnimStep::kApply)->IsWindowEnabled());
        d->OnApply();
        EXPECT_EQ(view->animationFirstStep, c.firstStep) << c.start;
        EXPECT_EQ(view->animationLastStep, c.lastStep) << c.end;
        EXPECT_EQ(view->animationIncrement, c.step) << c.increment;
        EXPECT_EQ(d->GetDlgItemText(CDlgAnimStep::kStart), std::to_string(c.firstStep));
        EXPECT_FALSE(d->GetDlgItem(CDlgAnimStep::kApply)->IsWindowEnabled());
    }
    // A new rate restarts the timer.
    d->SetDlgItemText(CDlgAnimStep::kRate, "4");
    d->OnApply();
    EXPECT_EQ(view->stepAnimationRate, 4);
    EXPECT_EQ(TimerPeriod(), 25);
    d->OnCancel();
    EXPECT_EQ(tree->animStepDlg, nullptr);
}

TEST_F(AnimationTest, ApplyRoundsTheFramesDownToEvenAndAtLeastTwo) {
    SolvedRamp(2);
    view->ToggleAnimation();
    CAnimDlg* d = tree->animDlg;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(view->animationMode, 1);
    for (auto [typed, frames] : {std::pair{"7", 6}, {"1", 2}, {"12", 12}}) {
        d->SetDlgItemText(CAnimDlg::kFrames, typed);
        d->OnApply();
        EXPECT_EQ(view->animationFrames, frames) << typed;
    }
    // Out of range: the view keeps its frame count.
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    d->SetDlgItemText(CAnimDlg::kFrames, "0");
    d->OnApply();
    EXPECT_EQ(view->animationFrames, 12);
    view->ToggleAnimation(); // a second press stops it
    EXPECT_EQ(tree->animDlg, nullptr);
    EXPECT_EQ(view->animationTimerId, 0u);
}

TEST_F(AnimationTest, SaveAviRecordsOneHalfSwingOfTenFrames) {
    ui::SetDisplayBitsPerPixel(24);
    SolvedRamp(2);
    view->ToggleAnimation();
    CAnimDlg* d = tree->animDlg;
    ASSERT_NE(d, nullptr);
    const double a = d->amplitude;
    ASSERT_GT(a, 0);
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [](ui::Dialog& dialog) { dialog.OnOK(); });
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate,
                                [](ui::Dialog& dialog) { dialog.OnOK(); });
    view->Deform().applied.clear();
    d->OnSaveAvi();
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{"AVI Completed"}));
    auto movie = avi::Read((folder / "model.avi").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 10u);
    EXPECT_EQ(movie->keyFrames, 10);
    EXPECT_EQ(movie->rate, 12u);
    EXPECT_EQ(movie->scale, 1u);
    EXPECT_EQ(movie->streamType, "vids");
    EXPECT_EQ(movie->format.compression, 0u); // BI_RGB
    // The view's window (640 x 480 in this scene) is a multiple of 4 already.
    const ui::Rect client = GetHostViewWnd()->GetClientRect();
    EXPECT_EQ(movie->format.width, client.Width() / 4 * 4);
    EXPECT_EQ(movie->format.height, client.Height() / 4 * 4);
    // The frames show the scales 0, 0.2A ... A ... 0.2A; the swing then returns to 0.
    const std::vector<double> fractions = {0, 0.2, 0.4, 0.6, 0.8, 1, 0.8, 0.6, 0.4, 0.2, 0};
    ASSERT_EQ(view->Deform().applied.size(), fractions.size());
    for (size_t i = 0; i < fractions.size(); ++i)
        EXPECT_NEAR(view->Deform().applied[i].first, fractions[i] * a, 1e-6 * a) << i;
    EXPECT_EQ(view->animationTimerId, 0u); // paused by the recording
    d->OnCancel();
}

// The scale animation moves the shown mesh: the bar's free end (x = 4, u = 0.02 under the
// full load, which bar_axial holds at every step) lies at 4 + 0.02 s for the frame's scale s.
TEST_F(AnimationTest, ScaleFramesDeformTheShownMesh) {
    SolvedRamp(2);
    doc->currentStep = 2; // step 0 of a stepping file shows the undeformed shape
    view->ToggleAnimation();
    ASSERT_NE(tree->animDlg, nullptr);
    view->Deform().applied.clear();
    double largestScale = 0;
    for (int tick = 0; tick < 40 && largestScale <= 0; ++tick) {
        ui::Loop::Instance().AdvanceClock(50);
        if (!view->Deform().applied.empty())
            largestScale = view->Deform().applied.back().first;
    }
    ASSERT_GT(largestScale, 0);
    const std::vector<float>& x = doc->mesh.current;
    ASSERT_FALSE(x.empty());
    double end = -1e30;
    for (size_t at = 0; at < x.size(); at += 3)
        end = std::max(end, double(x[at]));
    EXPECT_NEAR(end, 4.0 + 0.02 * largestScale, 1e-5 * (1 + largestScale));
    tree->animDlg->OnCancel();
}

TEST_F(AnimationTest, AFailedFrameEndsTheRecordingWithoutTheSuccessMessage) {
    ui::SetDisplayBitsPerPixel(24);
    SolvedRamp(2);
    view->ToggleAnimation();
    CAnimDlg* d = tree->animDlg;
    ASSERT_NE(d, nullptr);
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [](ui::Dialog& dialog) { dialog.OnOK(); });
    // The compression dialog opens after the capture area is fixed: shrink the view there.
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [this](ui::Dialog& dialog) {
        session->session.Edit({"view", "window", "100", "100"});
        dialog.OnOK();
    });
    d->OnSaveAvi();
    EXPECT_EQ(NewBoxes(),
              (std::vector<std::string>{"Aborted AVI capture. Window size too small."}));
    auto movie = avi::Read((folder / "model.avi").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 0u);
    d->OnCancel();
}

// Answers the file animation's two dialogs and the compression choice.
void QueueExportAnswers(int start, int end, int increment, bool bitmaps) {
    ui::TheDriver().QueueDialog(CDlgAnimFile::kTemplate, [=](ui::Dialog& d) {
        d.SetDlgItemText(2316, std::to_string(start));
        d.SetDlgItemText(2317, std::to_string(end));
        d.SetDlgItemText(2318, std::to_string(increment));
        d.OnOK();
    });
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [=](ui::Dialog& d) {
        dynamic_cast<ui::Button*>(d.GetDlgItem(CSaveAVI::kBitmaps))->SetCheck(bitmaps ? 1 : 0);
        d.OnOK();
    });
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [](ui::Dialog& d) { d.OnOK(); });
}

TEST_F(AnimationTest, TheFileAnimationWritesFramesBitmapsAndTheSlideShowList) {
    SolvedRamp(8);
    QueueExportAnswers(2, 6, 2, true);
    ExportAnimationGuarded(doc, true);
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{"Avi file created."}));
    EXPECT_EQ(ReadText(folder / "model.VBMP"), "001.BMP\n1,2: 0.25\n2,4: 0.5\n3,6: 0.75\n");
    for (const char* name : {"model001.BMP", "model002.BMP", "model003.BMP"})
        EXPECT_TRUE(ui::Bitmap::ReadBmp((folder / name).string())) << name;
    EXPECT_FALSE(fs::exists(folder / "model004.BMP"));
    auto movie = avi::Read((folder / "model.avi").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 3u);
    EXPECT_EQ(movie->rate, 10u);
    EXPECT_EQ(doc->currentStep, 0);
    EXPECT_FALSE(view->Deform().exportRunning);
}

// The recorded frames carry the document's red logo, reading from the lower left corner into
// the picture; it is gone once the export ends.
TEST_F(AnimationTest, RecordedFramesCarryTheLogoInTheLowerLeftCorner) {
    SolvedRamp(2);
    ASSERT_TRUE(view->includeLogo);
    QueueExportAnswers(1, 1, 1, true);
    ExportAnimationGuarded(doc, true);
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{"Avi file created."}));
    EXPECT_EQ(doc->contour.logo, 0);
    const auto frame = ui::Bitmap::ReadBmp((folder / "model001.BMP").string());
    ASSERT_TRUE(frame);
    const int width = frame->Width(), height = frame->Height();
    int left = width, right = -1, top = height, bottom = -1, ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (frame->GetPixel(x, y) == 0xFF0000 && x < width / 2 && y >= height * 3 / 4) {
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(ink, 100);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 60);
    EXPECT_GT(right - left, 100); // the whole "Redavidudizi FEA"
    EXPECT_LT(right, width / 2 - 1);
    EXPECT_LT(bottom, height - 1);
}

TEST_F(AnimationTest, TheRangeIsCutToTheLastStepAndAZeroIncrementBecomesOne) {
    SolvedRamp(2);
    QueueExportAnswers(1, 40, 0, false);
    ExportAnimationGuarded(doc, true);
    auto movie = avi::Read((folder / "model.avi").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 2u); // steps 1 and 2
    EXPECT_FALSE(fs::exists(folder / "model.VBMP"));
    EXPECT_FALSE(fs::exists(folder / "model001.BMP"));
}

TEST_F(AnimationTest, AnimateDuringTheExportAsksAndCancelAborts) {
    SolvedRamp(8);
    // "Animate" is pressed while the compression choice is open: the press waits in the queue
    // and the export's pump before the first frame handles it.
    ui::Window presser;
    presser.Create(nullptr, 0, ui::Rect{}, 0);
    presser.Map().Message(ui::WM_USER + 99, [this](uintptr_t, intptr_t) -> intptr_t {
        view->OnAnimate();
        return 0;
    });
    ui::TheDriver().QueueDialog(CDlgAnimFile::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [&](ui::Dialog& d) {
        presser.PostMessage(ui::WM_USER + 99, 0, 0);
        d.OnOK();
    });
    ui::TheDriver().QueueBoxAnswer(ui::IDCANCEL);
    ExportAnimationGuarded(doc, true);
    // The file holds the frames before the abort (none here) and is reported as made.
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{
                              "In File Animation, select OK to continue or CANCEL to Abort",
                              "Avi file created."}));
    std::string error;
    auto movie = avi::Read((folder / "model.avi").string(), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->frames.size(), 0u);
    EXPECT_FALSE(view->Deform().exportRunning);
    EXPECT_EQ(doc->currentStep, 0);
    // OK lets it go on to the end.
    ui::TheDriver().QueueDialog(CDlgAnimFile::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [&](ui::Dialog& d) {
        presser.PostMessage(ui::WM_USER + 99, 0, 0);
        d.OnOK();
    });
    ui::TheDriver().QueueBoxAnswer(ui::IDOK);
    ExportAnimationGuarded(doc, true);
    movie = avi::Read((folder / "model.avi").string(), &error);
    ASSERT_TRUE(movie) << error;
    EXPECT_EQ(movie->frames.size(), 9u);
    EXPECT_EQ(NewBoxes().back(), "Avi file created.");
    presser.DestroyWindow();
}

TEST_F(AnimationTest, AFailedFrameEndsTheFileAnimationWithItsOwnMessage) {
    SolvedRamp(4);
    ui::TheDriver().QueueDialog(CDlgAnimFile::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(CSaveAVI::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [this](ui::Dialog& d) {
        session->session.Edit({"view", "window", "100", "100"});
        d.OnOK();
    });
    ExportAnimationGuarded(doc, true);
    EXPECT_EQ(NewBoxes(),
              (std::vector<std::string>{"Aborted AVI capture. Window size too small."}));
    auto movie = avi::Read((folder / "model.avi").string());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 0u);
    EXPECT_EQ(doc->currentStep, 0);
}

TEST_F(AnimationTest, ASingleStepCaseRefusesTheFileAnimation) {
    ASSERT_TRUE(Open(Model()));
    view->OnInitialUpdate();
    boxes = ui::TheDriver().BoxTexts().size();
    ui::TheDriver().QueueDialog(CDlgAnimFile::kTemplate, [](ui::Dialog& d) { d.OnOK(); });
    ExportAnimationGuarded(doc, true);
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{"o output timesteps to animate."}));
    EXPECT_FALSE(fs::exists(folder / "model.avi"));
}

} // namespace

// The animation dialogs of the result view: the modeless controls of the scale animation
// (CAnimDlg, which also computes each next value of the swing and records one swing into a
// video file) and of the step animation (CDlgAnimStep), and the modal options of the file
// animation (CDlgAnimFile) and of a video recording (CSaveAVI).
#pragma once

#include "ui/dialog.h"

#include <memory>
#include <string>

class CFeaTreeDlg;
class CSVDoc;
class CSVView;
struct FrameCapture;

// "Displacement Animation" (template 291, modeless; deletes itself when its window goes).
class CAnimDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 291;
    static constexpr int kFrames = 2005, kAmplitude = 2006, kRate = 2007, kHalfCycle = 2106,
                         kFullCycle = 2107, kSwingBack = 2028, kPause = 2342, kSwingForward = 2090,
                         kApply = 2008, kSaveAvi = 2255, kStepBack = 2301, kStepForward = 2302,
                         kAmplitudeLabel = 2271;
    explicit CAnimDlg(CSVView* view);
    ~CAnimDlg() override;

    // Becomes the case's scale-animation dialog and opens as the case window's child.
    bool Create(CFeaTreeDlg* tree);
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnIdleUpdate() override;
    void OnCancel() override;

    void OnApply();
    void OnCycleChanged();
    void OnPause();
    void OnSwingBack();
    void OnSwingForward();
    void OnStepBack() { StepResult(-1); }
    void OnStepForward() { StepResult(+1); }
    void StepResult(int delta);
    // Records one swing into a video file (asks the options, the file, the compression).
    void OnSaveAvi();
    void EndRecording();
    // The next value of the swing from `x`: direction -1 or +1 steps by hand, 0 animates.
    double StepAngle(double x, int direction);

    CSVView* view;
    int frames = 10;
    float amplitude = 0;
    int cycle = 0; // 0 half, 1 full
    float rate = 12;
    bool phaseMode = false;
    double phaseAngle = 0;
    bool falling = false;
    bool showStepButtons = false;
    bool showAmplitude = true;
    bool showCycle = true;
    std::unique_ptr<FrameCapture> recording;

  protected:
    void PostNcDestroy() override;

  private:
    CFeaTreeDlg* tree_ = nullptr;
    void updatePauseText();
};

// "Time/Step Animation Control" (template 385, modeless; the view's stop deletes it).
class CDlgAnimStep : public ui::Dialog {
  public:
    static constexpr int kTemplate = 385;
    static constexpr int kStart = 2316, kEnd = 2317, kIncrement = 2318, kRate = 2319,
                         kFullRange = 2341, kScaleLabel = 2271, kScale = 2298, kSlider = 2179,
                         kApply = 2008, kPause = 2342, kBack = 2331, kBack5 = 2332, kForward = 2333,
                         kForward5 = 2334, kCurrent = 2497, kLast = 2498, kCreateAvi = 2255;
    // Sets the view's animation mode to 4.
    CDlgAnimStep(CSVView* view, CFeaTreeDlg* tree);
    ~CDlgAnimStep() override;

    bool Create();
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnCancel() override;

    void OnApply();
    void OnEditChanged();
    void OnPause();
    void StepBy(int delta);
    void UpdateStepButtons();
    void OnSlider(int position);
    void SetStepRange(int step);
    void OnAutoScaleCurrent();
    void OnAutoScaleLast();
    void SetScaleFactor(float value);
    void OnCreateAvi();

    CSVView* view;
    CSVDoc* document = nullptr;
    CFeaTreeDlg* tree;
    int startStep = 0, endStep = 0, increment = 1;
    double rate = 0;
    bool createFile = false;
    bool showScale = true;
    float scaleFactor = 0;
    int fullRange = 0;
};

// "Create File Animation" (template 382, modal): ends with OK, Cancel or 1115 for "View
// Existing Slideshow".
class CDlgAnimFile : public ui::Dialog {
  public:
    static constexpr int kTemplate = 382;
    static constexpr int kViewExisting = 2335, kViewExistingResult = 1115;
    CDlgAnimFile();
    void DoDataExchange(ui::DataExchange& dx) override;
    int startStep = 0, endStep = 0, increment = 1;
    int fullScreen = 0;
};

// "Save AVI Options" (template 350, modal).
class CSaveAVI : public ui::Dialog {
  public:
    static constexpr int kTemplate = 350;
    static constexpr int kRate = 2258, kCycles = 2259, kCyclesLabel = 2320, kName = 2256,
                         kFolder = 2260, kChangeName = 2257, kBitmaps = 2284, kFullScreen = 2014,
                         kLogo = 2015;
    CSaveAVI();
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnChangeFilename();
    int rate = 10;
    int cycles = -1; // -1 hides the cycles controls
    std::string name, folder;
    int alsoBitmaps = 0, fullScreen = 0, includeLogo = 1;
};

// Splits a path into its folder (no trailing separator) and its name with extension.
void SplitPathName(std::string& folder, std::string& name, const std::string& path);

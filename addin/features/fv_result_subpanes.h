// The result pane's two sub-panes: the result options (symbol display with results, the cap and
// contour cutting plane, three program-wide switches, "Re-Analyze") and the node plot set-up
// (what to plot, the plot direction).
#pragma once

#include "addin/features/fv_base.h"

class CFvsDirection;
struct FeaLeaf;

// "Result Options" (template 2233).
class CFvResOption : public CFvBase {
  public:
    static constexpr int kTemplate = 2233;
    static constexpr int kBcOff = 2106, kBcOn = 2107, kBcAuto = 2108, kCapContour = 2418,
                         kAllowObsolete = 2419, kAutoShowFea = 2417, kAutoRead = 2481,
                         kReAnalyze = 2244, kSaveImage = 2496;
    CFvResOption();

    int bcOption = 1;   // the case's boundary-condition display option (radio 2106..2108)
    int capContour = 0; // the case's cap/contour cutting-plane flag

    // "Re-Analyze": the result pane's Analyze with its re-analyze flag; the options close only
    // when a solver started.
    void OnReAnalyze();

    int ActivationId() const override { return 1; }
    bool IsResultPane() const override { return true; }
    void SaveData() override {}
    void CancelChanges() override {}
    void OnSemiModalOK(FeaLeaf*) override {}
    void DoDataExchange(ui::DataExchange& dx) override;
};

// "Plot Multiple Node Results" (template 2235).
class CFvrPlot : public CFvBase {
  public:
    static constexpr int kTemplate = 2235;
    static constexpr int kMode = 2106, kSum = 2396, kYItem = 2394, kXItem = 1021,
                         kSetDirection = 2397, kDirectionText = 2025, kPlot = 2278;
    CFvrPlot();

    // The seven plot-setting words shared with the result pane.
    int plotMode = 0, plotSum = 0, plotY = 0, plotX = 0;
    float direction[3] = {1.0f, 0.0f, 0.0f};

    // "Set Direction": the direction sub-pane over this one, with the plot direction.
    void OnSetDirection();
    // A closed direction sub-pane: its vector, made of unit length, becomes the plot direction
    // ("No Change, direction vector was null." for a zero vector); the mode becomes 2.
    void TakeDirection(const CFvsDirection& pane);
    // Writes "Direction\nx=%8.4f y=%8.4f z=%8.4f" and a blank into 2025.
    void ShowDirectionText();
    void OnPlot();

    int ActivationId() const override { return 1; }
    bool IsResultPane() const override { return true; }
    void SaveData() override {}
    void CancelChanges() override {}
    void OnSemiModalOK(FeaLeaf* subPane) override;
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

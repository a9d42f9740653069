// The result pane of a case: the analysis start (checks, model data file, solver), the watch
// of the running solver, reading the result files back, the solver log, and the case
// operations that serve it (loading the meshed model, the planar formulation, the SI units).
//
// States of a case's results, as the pane sees them:
//   not current  the case's stamps differ from its change counters (leaf text "?* Result");
//   obsolete     not current but accepted by the user (mark "*Obsolete Results*");
//   unusable     the result document found no result file (its unusable mark);
//   current      a successful Analyze made them match the settings of that moment.
// A case is analysing while its result document holds a solver process: from a successful
// start until a watch tick finds the process ended (and reaps it).
#pragma once

#include "addin/features/fv_base.h"

#include <memory>
#include <string>

class CSVDoc;
struct FeaLeaf;

class CFvResult : public CFvBase {
  public:
    static constexpr int kTemplate = 2218;
    // Controls and commands.
    static constexpr int kAnalyze = 2217, kReadResults = 2219, kShowLog = 2477,
                         kObsoleteMark = 2272, kScaleLabel = 2271, kShell = 2224,
                         kAdvancedResults = 2398, kShowVectors = 2432, kStreamline = 2433,
                         kShowFea = 2416, kFeaToggle = 2214, kNodes = 2229, kElement = 2023,
                         kIntegrate = 2226, kOptions = 2227, kReport = 2531, kPlotSetup = 2225,
                         kSetStep = 2022, kContourSetup = 2223, kContourOnOff = 2218;
    // The watch: timer 104 of the case window, once a second.
    static constexpr unsigned kWatchTimer = 104;
    static constexpr unsigned kWatchPeriodMs = 1000;
    // At most this many automatic reads follow each other without a watch tick or a user read.
    static constexpr int kAutoReadLimit = 20;

    CFvResult();
    ~CFvResult() override;

    // Vector and streamline settings (sixteen words, as a new settings dialog makes them).
    int vectorSettings[16] = {};
    // Plot settings shared with the plot sub-pane: mode, sum flag, Y item, X item, direction.
    int plotMode = 0, plotSum = 0, plotY = 0, plotX = 0;
    float plotDirection[3] = {1.0f, 0.0f, 0.0f};
    int resultsCurrent = 0; // the last answer of the case's IsInSync
    int obsoleteShown = 0;  // the "*Obsolete Results*" mark is on
    int busy = 0;           // guards EnsureResults against re-entry
    int reAnalyze = 0;      // set by "Re-Analyze" until the next solver start
    int analyzedNow = 0;    // a solver was started; cleared by the next read
    int noMeshOnShow = 0;   // shown while the result document had no mesh
    int autoReadCount = 0;  // automatic reads since the last tick or user read
    unsigned watchTimer = 0; // the running watch timer's id, 0 none
    int shellFlag = 0;
    int advancedResults = 0;
    int readMode = 1; // mode of "Read Results"
    int showVectors = 0;
    int streamline = 0;

    // "Allow obsolete results": process-wide, initially on, not saved.
    static int& AllowObsoleteResults();

    // The case's result document (null without a case).
    CSVDoc* ResultDocument();
    // Whether the case holds a solver process (it is analysing).
    bool HoldsSolverProcess();

    // Commands.
    void OnAnalyze();
    void OnReadResults();
    void OnShowLog();
    void OnFeaDisplayToggle();
    void OnShowFea();
    // Contour "On/Off": shows the current results (the contour chosen last, else the default
    // item) while no contour is on display; otherwise goes back to the plain mesh.
    void OnContourOnOff();
    // "Options" and "Plot": the two sub-panes over this pane.
    void OnOptions();
    void OnPlotSetup();
    // The vector display: "Show" (2432), "Streamline" (2433) and "Setup" (2434).
    static constexpr int kVectorSetup = 2434;
    void ShowVectors();
    void ShowStreamlines();
    void OnVectorSetup();

    // The watch.
    void StartSolverTimer();
    void StopSolverTimer();
    void OnSolverTimer();

    // Results.
    int ReadResults(int mode);
    void CheckNewResults();
    bool EnsureResults(int ask);
    // EnsureResults with ask 1 under the busy flag (passes while busy).
    bool GuardedEnsureResults(int ask = 1);
    void ShowResults(int interactive);
    bool CheckResultsUsable();
    void UpdateObsoleteLabel();

    // Enablement and texts.
    void UpdateStepControls();
    void UpdateButtons();
    void UpdateAnalyzeEnable(int force);
    void UpdateShowButton();
    void SetScaleText(double value, int degrees);
    int ShowsBcSymbols();
    void RestoreMeshDisplay();

    // Slots of the base.
    bool IsResultPane() const override { return true; }
    int ActivationId() const override { return 1; }
    void UpdateDisplay() override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override { UpdateStepControls(); }
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf* subPane) override;
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // No geometry list: no prefix.
    void PrefixItemText(std::string&) const override {}

  private:
    bool feaDisplayOn() const;
    void enable(int id, bool on);
};

// The result pane of `tree` (null when it has none).
CFvResult* GetResultPane(CFeaTreeDlg* tree);
// The case's result document (null without a case).
CSVDoc* GetCaseResultDoc(CFeaTreeDlg* tree);

// Writes the SI units with kelvin into the model database: "unit_system_type" becomes 0 unless
// `typeKnown`, then each row of g_SiKelvinUnits gets its symbol, factor and code.
void WriteGlobalUnitsToModel(bool typeKnown);
// 1 when every unit record of g_SiKelvinUnits present in the model database has a factor within
// 1e-5 of 1 and the temperature unit's text begins with "K" or "k"; else 0 (also without text).
int IsSIUnitsKelvin();

// The program that shows the solver log: $VISUAL, else $EDITOR, else "xdg-open", as an absolute
// path (a bare name is looked up in the absolute folders of PATH); empty when none is found.
std::string FindLogViewer();

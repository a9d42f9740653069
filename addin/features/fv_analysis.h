// The analysis settings of a case: the analysis-type dialog `CSysAnalysisDlg`, the advanced
// analysis options `CDlgSysAdvanced` with its output-interval table, the arc-length controls
// `ArcLenDlg` of a feature's advanced data, and the analysis root pane `CFvaStatic`.
//
// The dialogs are plain data dialogs: the caller copies values in, runs them modally and takes
// the values back on IDOK; none checks ranges (the solver's reader checks the values it gets).
// The root pane keeps an edit copy of the case's `AnalysisSettings`; saving merges it into the
// case's record, keeping the fields that other dialogs own (counters, units, result units).
#pragma once

#include "addin/features/fv_base.h"
#include "addin/tree/settings.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

// "Select Analysis Type" (template 2207): the analysis type (radios 2110-2114, the codes of
// `AnalysisType`) and the dimension kind (radios 2461, 2107, 2108, 2109: 3-D, plane strain,
// plane stress, axisymmetric).
class CSysAnalysisDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2207;
    // The dimension radios in code order: "3D", plane strain, plane stress, axisymmetric.
    static constexpr int kDimensionIds[4] = {2461, 2107, 2108, 2109};
    CSysAnalysisDlg();

    int type = 0;           // analysis type
    int subType = 0;        // dimension kind
    int typeChangeMode = 0; // an existing case changes its type: the dimension stays
    int planarState = 0;    // 0 not yet tested, 1 the model is flat in XY, 2 it is not

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // A click on a 2-D radio: tests the model once, then warns at every click while it is not
    // flat in XY. The choice stays selected.
    void CheckPlanarModel();
};

// "Advanced Analysis Options" (template 2283).
class CDlgSysAdvanced : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2283;
    CDlgSysAdvanced();

    float timeStart = 0;          // the output-interval time range
    float timeEnd = 1.0f;
    int maxIterations = 0;        // edit 1815
    float convergenceNorm = 0;    // edit 2037, percent
    float courantFactor = 0;      // edit 1607
    int autoStepping = 0;         // check 1979
    int stepSizeMode = 0;         // radios 2444 (0 entered min/max), 2443 (1 from the increment)
    float maxStep = 0;            // edit 2038
    float minStep = 0;            // edit 2052
    int initialSolver = 0;        // radios 1797, 2106, 2107, 2108
    int iterationSolver = 0;      // radios 1799, 1045, 2208, 2209
    int formulation = 0;          // combo 2434: 0 "Standard", 1 "Torvi"
    int largeDeformation = 1;     // radios 2441 (TL), 2110 (UL), 2111 (ULs)
    std::vector<double> outputIntervals; // (time or step, interval) pairs; empty: every step

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Static 2420: "%d Entries: %g:%g to %g:%g" with the first and last pair, or "Default:
    // Every Step" without pairs.
    void UpdateIntervalText();
    // Button 1989: edits the pairs in the list-box entry dialog; OK takes its table.
    void OnOutputInterval();
};

// "Additional Arc Length Controls" (template 2212) on a copy of the arc-length block of a
// feature's advanced data: the switch (carried through), the method (radios 2106 Riks, 2107
// Crisfield) and five values (edits 2005, 2006, 2007, 2009, 2010: maximum load increase
// factor, minimum load decrease factor, desired, maximum and minimum deformation increment).
class ArcLenDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2212;
    ArcLenDlg() : ui::Dialog(kTemplate) {}

    int arcLenSwitch = 0;
    int method = 0;
    float values[5] = {3.0f, 0.001f, 0, 0, 0};

    // Runs with the add-in's resources current (its template lives there).
    int DoModal() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// The analysis root pane (template 2010): title, physics, modes, stiffening, multi-step, large
// deformation, the pseudo-time with its further increments and the advanced options.
class CFvaStatic : public CFvBase {
  public:
    static constexpr int kTemplate = 2010;
    CFvaStatic();

    AnalysisSettings settings; // the edit copy

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // "Analysis: " and the type text, " Stiffened " (modal with stiffening), "MS" (static
    // multi-step), " LD" (large deformation where it applies) and the physics letters, from the
    // case's saved settings.
    void UpdateDisplay() override;
    // The rules for the case's analysis type and the copy's flags.
    void UpdateControls() override;
    // Merges the copy into the case's record; every pane re-applies its rules when a plain
    // value changed.
    void SaveData() override;
    // The copy := the case's record; the controls follow.
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf*) override {}

    // Group caption and the controls that depend on the analysis type, then the texts and the
    // physics rules.
    void UpdateTimeLabels();
    // The pseudo-time group, "Large Deformation" and the electric model radios.
    void UpdatePhysicsControls();
    // Button 2085: "More Increments: %d" with the number of stored pairs.
    void UpdateIncrementsText();
    // Static 2050: "Adv: " and the advanced options that differ from the defaults.
    void UpdateAdvancedText();
    void OnMoreIncrements();
    void OnAdvancedOptions();
    void OnTitleChanged();
};

// The summary of the advanced options of `settings` ("Default" when all are at their defaults).
std::string AdvancedOptionsSummary(const AnalysisSettings& settings);

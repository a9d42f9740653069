// The time-entry dialog `CDlgTimeEntry` ("Time Dependency Entry", template 2208), which edits a
// time table with its CSV import and export, and the graph dialog `CDlgTimeGraph` ("Time
// Graph", template 2209).
#pragma once

#include "addin/features/time_table.h"
#include "ui/controls.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

class CDlgTimeEntry : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2208;
    CDlgTimeEntry();

    TimeTable table;    // input and result
    int noInitial = 0;  // the kind "Initial" is disabled
    int linearOnly = 0; // only "Piecewise-Linear"
    int kind = 1;       // radios 2106..2109
    double startTime = 0, endTime = 1.0, startFactor = 0, endFactor = 1.0;
    std::vector<double> times, factors; // the intermediate points
    double editTime = 0, editFactor = 0;
    double factor = 1.0, period = 1.0, phase = 0;

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    void LoadTable();
    TimeTable BuildTable();
    void UpdateTypeControls();
    void FillList();
    bool CheckEndTime();
    void OnAddUpdate();
    void OnDeleteSelected();
    void OnListDoubleClick();
    void OnSaveCsv();
    void OnLoadCsv();
    void OnShowGraph();
    // Reads a "Time,Factor" file into `out` (kind 1 or 2 by the dialog's kind); the message
    // when it is refused (the table then stays as it was).
    bool ReadCsv(const std::string& path, TimeTable& out, std::string& message);

  private:
    ui::ListBox list_;
};

class CDlgTimeGraph : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2209;
    CDlgTimeGraph() : ui::Dialog(kTemplate) {}
    const struct AnalysisSettings* settings = nullptr;
    TimeTable table;
    GraphRanges ranges; // what the last paint reported
    void OnPaint(ui::PaintContext& dc) override;
};

// MINIMAL FORM (until the list-box entry dialog lands with the multiplier dialogs): the
// piecewise-linear data dialog `glistboxdlg` (template 2243), a sorted table of (time or step,
// value) pairs inside a time range. The analysis root pane edits its further increments with
// it and the advanced analysis options their output intervals.
#pragma once

#include "ui/controls.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

class glistboxdlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2243;
    glistboxdlg();

    std::string caption;            // static 2010
    std::string firstTitle;         // static 2007 ("Time/Step" unless set)
    std::string secondTitle;        // static 2009 ("Value" unless set)
    double entryTime = 0;           // edit 2005
    double entryValue = 0;          // edit 2006
    double timeStart = 0;           // the allowed time range
    double timeEnd = 1.0;
    std::vector<double> times;      // the table, sorted by time
    std::vector<double> values;
    int count = 0;                  // rows in use (the caller sets it with the rows)

    // Enlarges both arrays to hold at least `n` rows.
    void Reserve(int n);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    // "<- Add/Update": an entry outside the range is refused with its message; otherwise a
    // row of the same time gets the value, else the entry is inserted in time order.
    void OnAddUpdate();
    void OnDeleteSelected();
    void OnDeleteAll();
    void OnListSelect();
    void RefreshList();

  private:
    ui::ListBox list_;
};

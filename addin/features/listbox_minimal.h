// MINIMAL FORM (until the list-box entry dialog of the multiplier dialogs is merged in): the
// piecewise-linear data dialog `glistboxdlg` (template 2243), a sorted table of (time or step,
// value) pairs inside a time range, with the same members as the real one. The analysis root
// pane edits its further increments with it and the advanced analysis options their output
// intervals.
#pragma once

#include "ui/controls.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

// Two columns of doubles with a row count.
struct PairTable {
    std::vector<double> first, second; // both hold at least `count` entries
    int count = 0;
    PairTable() { Reserve(6); }
    // Enlarges both arrays to hold at least n entries.
    void Reserve(int n);
    // Updates the row whose first column equals `a` exactly, else inserts (a, b) in order.
    void AddOrUpdate(double a, double b);
    void Remove(int row);
};

class glistboxdlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2243;
    glistboxdlg();

    std::string caption;                 // static 2010
    std::string firstTitle, secondTitle; // statics 2007, 2009 ("Time/Step", "Value" unless set)
    double entryTime = 0, entryValue = 0; // edits 2005, 2006
    double startTime = 0, endTime = 1.0;  // the allowed time range
    PairTable table;                      // times in `first`, values in `second`

    // With `table.count` already n: room for n pairs.
    void Reserve(int n) { table.Reserve(n); }

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void RefreshList();
    void OnListSelect();
    // "<- Add/Update": an entry outside the range is refused with its message.
    void OnAddUpdate();
    void OnDeleteSelected();
    void OnDeleteAll();

  private:
    ui::ListBox list_;
};

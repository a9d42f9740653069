// Two small table editors and the lookups of the multiplier variables:
// - `CDependdlg` ("Nonlinear Property Multiplier Editor", template 352) edits the multiplier
//   records of one material property: piecewise-linear pairs, polynomial coefficients or an
//   exponential law over one analysis variable;
// - `glistboxdlg` ("Piecewise Linear Data Control", template 2243) edits a sorted list of
//   (time, value) pairs inside a time range;
// - `GetResultItemKeyword` and `GetMultiplierVariableShortName` name a variable code.
#pragma once

#include "addin/features/fv_material.h"
#include "ui/controls.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

// One row of the multiplier-variable table (in combo order).
struct MultiplierVariable {
    const char* longName;
    const char* shortName;
    const char* keyword;
    int code;
};
constexpr int kMultiplierVariableCount = 6;
extern const MultiplierVariable kMultiplierVariables[kMultiplierVariableCount];

// The model-file keyword of variable `code`; "" for a code not in the table.
std::string GetResultItemKeyword(int code);
// The short name of variable `code`; "????" for a code not in the table.
std::string GetMultiplierVariableShortName(int code);

// A sorted two-column table of doubles with the capacity rule of the editors: 6 at first,
// doubled when an insertion would fill it.
struct PairTable {
    std::vector<double> first, second; // both hold `capacity` entries
    int count = 0;
    int capacity = 0;
    PairTable() { Reserve(6); }
    // Enlarges both arrays to hold at least n entries.
    void Reserve(int n);
    // Updates the row whose first column equals `a` exactly, else inserts (a, b) after the
    // last row whose first column is smaller (at the front when none is).
    void AddOrUpdate(double a, double b);
    void Remove(int row);
};

class CDependdlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 352;
    CDependdlg();

    // Set by the caller.
    std::string propertyName;
    double baseValue = 0;
    std::string baseUnit;
    std::vector<MaterialMultiplier> records; // edited in place; at least one

    // Working state.
    int current = 0;
    PairTable table;
    double entryFirst = 0, entrySecond = 1;
    int variableRow = 0, variableCode = 0, unitCode = 0, format = 0, disabled = 0;
    double vmin = 0, vmax = 1.0;
    std::string firstTitle, secondTitle;
    int dataChanged = 0;
    double deletedFirst, deletedSecond;

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override; // as "OK" (2445)

    void ShowMultiplier(int k);
    void FillUnitCombo();
    void RefreshList();
    void OnFormatChanged();
    void OnVariableChanged();
    void OnListSelect();
    void OnAddUpdate();
    void OnDeleteSelected();
    void OnClearAll();
    // False when the user cancelled the action.
    bool ConfirmPendingEntry();
    void StoreMultiplier();
    void OnNext(int step);
    void OnDelete();
    void OnAddAnother();
    // "Plot Factor" (false) or "Plot Value" (true).
    void PlotMultiplier(bool value);

  protected:
    void OnClose() override;

  private:
    ui::ListBox list_;
    ui::ComboBox variables_, units_;
};

class glistboxdlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2243;
    glistboxdlg();

    std::string caption;                 // static 2010
    std::string firstTitle, secondTitle; // statics 2007, 2009 (3535, 3536 by default)
    double entryTime = 0, entryValue = 0;
    double startTime = 0, endTime = 1.0;
    PairTable table; // times in `first`, values in `second`

    // With `table.count` already n: room for n pairs.
    void Reserve(int n) { table.Reserve(n); }

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void RefreshList();
    void OnListSelect();
    void OnAddUpdate();
    void OnDeleteSelected();
    void OnDeleteAll();

  private:
    ui::ListBox list_;
};

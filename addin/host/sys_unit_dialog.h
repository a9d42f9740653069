// The "Custom Units" dialog (template 2339): edits the current unit system with a symbol, a
// factor and a preset combo per quantity (temperature: the combo only), a quick-default combo
// of the four standard systems, the Gc line and the "Derived Constants" box.
//
// Use (the model pane): `UnitSystem::ToGlobal` on the case's record, run the dialog, on OK
// `CSysUnit::SaveGlobals`, `UnitSystem::CopyFromGlobal` and `UnitSystem::FixZeroScales` (a
// replaced zero shows 4067). `RunUnitDialog` does exactly that. The dialog writes the current
// unit system whenever the Gc line is recomputed, so after Cancel the current system may hold
// edited values; the case's record changes only on OK.
#pragma once

#include "addin/host/unit_system.h"
#include "ui/dialog.h"

#include <string>

class CSysUnit : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2339;
    static constexpr unsigned kHelpTopic = 0x20000 + kTemplate; // 133411

    // Copies the current unit system into the members.
    explicit CSysUnit(ui::Window* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Refuses a negative factor (a box naming the quantity; the dialog stays open).
    void OnOK() override;
    bool OnCommandHelp(unsigned context) override { return OnHelpInfo(context); }

    // Copies type and each slot's factor, symbol and code into the current unit system.
    void SaveGlobals();

    // Handlers.
    void OnUnitTextChange();
    void OnUnitComboChange();
    void OnQuickDefaultChange();
    void OnDerivedConstants();
    // Opens the help topic 133411; true.
    bool OnHelpInfo(unsigned context);

    // Steps the handlers are made of.
    // Fills `combo` with the rows of `table` for the dialog's system type and selects the
    // row of `code`; false when nothing could be selected (not for temperature).
    bool FillUnitCombo(ui::ComboBox& combo, const PresetTable& table, int code, bool temperature);
    void FillUnitCombos();
    void ReadUnitCombos();
    void EnablePresetFields();
    void UpdateGcText();

    // The group of a slot: factor, symbol, preset combo, code (temperature has no edits).
    struct Group {
        double factor = 1.0;
        std::string symbol;
        ui::ComboBox combo;
        int code = 0;
    };
    Group& GroupOf(int slot) { return groups_[slot]; }
    int SystemType() const { return type_; }

  private:
    // Members to controls without the change handlers reading half-written controls.
    void membersToControls();
    Group groups_[kUnitSlotCount];
    ui::ComboBox quickDefault_;
    int type_ = kMetricMks;
    bool writingControls_ = false;
};

// Control ids of a slot's symbol edit, factor edit and preset combo (0: none).
struct UnitControlIds {
    int symbol;
    int factor;
    int combo;
};
UnitControlIds UnitControlsOfSlot(int slot);

// The whole edit of a case's unit system: current system from `record`, the dialog, and on OK
// the record from the current system with zero factors replaced (box 4067). Returns the
// dialog's result (IDOK, IDCANCEL, -1 without template).
int RunUnitDialog(UnitSystem& record, ui::Window* parent = nullptr);

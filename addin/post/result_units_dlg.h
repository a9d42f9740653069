// The "Result Units" dialog (template 2300): the display unit of one result class of the
// active case (unit combo, per-length combo, "FEA units:"), which it can also store as the
// default for new cases.
#pragma once

#include "ui/dialog.h"

#include <string>

class CFeaTreeDlg;

// The unit codes a result class offers (US case order when `us`), 0-terminated in `out` (at
// most 11 codes); the class's default code (0: the case's length unit, -1 none). Returns the
// count; 0 for classes without alternate units.
int ResultClassUnitCodes(int resultClass, bool us, int out[12], int* defaultCode);
// How a class's unit is combined with a length: 0 none, 1 per length, 2 per length squared,
// 3 times length.
int ResultClassLengthPart(int resultClass);
// The time power shown beside the unit of classes without a length part (0, 1 or 2).
int ResultClassTimePower(int resultClass);

class DlgResultUnits : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2300;
    // The active case; FEA units from it.
    explicit DlgResultUnits(ui::Window* parent = nullptr);

    // Stores the name and, when the result quantity table knows it, its class. Classes 0,
    // 17, 18 and 23 show "No alternate units" and return 0; an unknown name returns 0
    // silently; other classes return 1 (run the dialog only then).
    int SetQuantity(const std::string& name);
    int SetQuantityByCode(int item);
    int SetIntegrateLength();

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillUnitCombos();
    void OnAccept();
    void OnSaveDefaults();

    CFeaTreeDlg* tree; // lent: the active case (may be null)
    std::string quantity;
    int resultClass = -1;
    int useDefault = 1;
    int unitIndex = 0, perLengthIndex = 0;
    int feaUnits = 0;
    int initialUse = 0, initialUnit = 0, initialPerLength = 0;

  private:
    void enableUnits();
    int lastUnitIndex_ = -1, lastPerLengthIndex_ = -1;
};

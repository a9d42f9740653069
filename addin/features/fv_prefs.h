// The model preferences dialog (program-wide switches and the document's symbol scale) and the
// About box of the analysis, both reached from the case's "Sim" menu.
#pragma once

#include "ui/dialog.h"

#include <string>

class CFeaDocument;

// "Model Preferences" (template 2240). The six switches are bound straight to the program
// preferences: taking the controls changes them at once; the case restores them on Cancel.
class CModelPrefDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2240;
    static constexpr int kBcScale = 2005, kAdvConstraint = 2483, kConstraint = 2484,
                         kLoad = 2485, kReset = 2278, kSaveDefaults = 2279;

    CModelPrefDlg();

    int openingAdvanced = 0; // "AdvancedResults" when the dialog opened
    int bcScale = 100;       // the document's symbol scale in percent
    int advConstraint = 0, constraint = 0, load = 0;

    // The symbol category mask of the three boxes: 1 advanced constraints, 2 constraints,
    // 4 loads.
    int Mask() const;
    // The three boxes from a mask.
    void SetMask(int mask);
    // "Reset": scale 100, every switch its default, mask 6; nothing written.
    void OnReset();
    // "Save as Defaults": the eight values into the profile, the options read again, and the
    // outcome shown ("Could not save defaults." when any write failed).
    void OnSaveDefaults();

    void DoDataExchange(ui::DataExchange& dx) override;
};

// "About Analysis" (template 2299): one text in 2455.
class CSimAboutDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2299;
    CSimAboutDlg() : ui::Dialog(kTemplate) {}
    std::string text;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// The About text: date, version, build, settings-file version, model-database version, resource
// version and the resource text 2015.
std::string BuildAboutText();

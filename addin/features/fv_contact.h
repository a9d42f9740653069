// The contact constraint: everywhere except on the listed entities, or only on them, optionally
// against geometric planes that may move in time; with its advanced dialog (per-physics
// options and penetration tracking) and its plane dialog, which previews its planes through
// the contact's symbol while it is open.
//
// The pane keeps its data twice (`saved`, `edit`); `currentList` points at `edit.geometry`.
// `previewIndex` is -1 unless a plane dialog is open.
#pragma once

#include "addin/features/fv_base.h"
#include "addin/features/time_table.h"
#include "addin/viewer/bc_symbols.h"

#include <string>
#include <vector>

// The option part: ten ints and eleven floats in settings order.
struct ContactOptions {
    int ints[10] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    float floats[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0};
    bool operator==(const ContactOptions&) const = default;
};

struct ContactData {
    ContactOptions options;
    std::vector<GeoRef> geometry;
    std::vector<ContactPlane> planes;
    TimeTable movement; // plane displacements in the case's length unit
};

class CFvcContact;

// "Advanced Settings Surface Contact" (template 2020).
class CFvcContactAdv : public ui::Dialog {
  public:
    CFvcContactAdv() : ui::Dialog(2020) {}
    ContactOptions options;
    void DoDataExchange(ui::DataExchange& dx) override;
};

// "Contact Planes" (template 2221).
class CDlgContactPlane : public ui::Dialog {
  public:
    static constexpr int kPlanes = 2075, kAdd = 2163, kUpdate = 2158, kDelete = 2159,
                         kMoveAll = 2165, kChangeTime = 2073;
    CDlgContactPlane();
    CFeaTreeDlg* tree = nullptr;    // lent
    CFvcContact* contact = nullptr; // lent
    std::vector<ContactPlane> planes;
    TimeTable movement;
    ContactPlane current = {0, 0, 0, 0, 0, 1, 0};
    int selected = -1;
    int moveAll = 0;

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnPaint(ui::PaintContext& dc) override;
    void UpdatePlaneList();
    void Preview();
    void OnSelectPlane();
    void OnAdd();
    void OnUpdate();
    void OnDelete();
    void OnChangeMovementTime();
    // "P=(%.3g,%.3g,%.3g) N=(%.2f,%.2f,%.2f)%s" with " R" for the opposite side.
    static std::string PlaneText(const ContactPlane& plane);

  private:
    // False (after the message) for a zero normal.
    bool normalIsValid();
};

class CFvcContact : public CFvBase {
  public:
    static constexpr int kAllExcept = 2106, kOnlySelected = 2107, kFriction = 2154, kHeating = 2155,
                         kAdvancedSettings = 2079, kGeometricPlanes = 2018;
    CFvcContact();

    ContactData saved, edit;
    std::vector<ContactPlane> previewPlanes;
    int previewIndex = -1;
    std::string addButtonCaption;

    // "S", "T", "E", "M" of the solid, thermal, electrical and magnetic options.
    static std::string FormatPhysicsLetters(const ContactOptions& options);
    std::string ComposeText() const;
    void UpdatePhysicsText();
    void UpdatePlaneCount();
    void OnAdvancedSettings();
    void OnGeometricPlanes();
    void ScaleLengths(double factor) override;

    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitialUpdate() override;
    void OnPaint(ui::PaintContext& dc) override;
    bool HasSymbol() const override { return true; }
    void RedrawSymbol() override;
    void UpdateDisplay() override;
    void WriteSettings(SettingsWriter& writer) override;
    void ReadSettings(SettingsReader& reader) override;
    void OnShowPane(bool shown) override;
    void UpdateControls() override;
    void SaveData() override;
    void CancelChanges() override;
    void OnSemiModalOK(FeaLeaf*) override {}
    int SyncGeometry(bool remove) override;
    std::string GetAddButtonCaption() override { return addButtonCaption; }
    void OnPickSelectionChanged() override;
    void OnPickEnded(bool cancelled) override;
    // An empty list is marked "?0 " only when contact is limited to the listed entities.
    void PrefixItemText(std::string& text) const override;

  protected:
    void OnAddGeometry() override;

  private:
    ui::ListBox* listBox();
};

// The model pane (see fv_model.h) and the case operations it drives.
#include "addin/features/fv_model.h"

#include "addin/features/fv_panes.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/host/sys_unit_dialog.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/case_files.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <cstdio>

// Edits the case's unit system and shell option in the pane's own members and carries them into
// the tree's settings when SaveData runs. The unit handlers change `edit` and then call
// OnComboChanged, while CancelChanges reloads the members from the settings. SaveData compares the
// new settings with the old ones to decide which panes, lengths and meshes must follow. The
// material and body buttons bypass this cycle and act on the tree at once. The tree operations at
// the end walk the leaves and pick their work by the type of each leaf's pane.
CFvModel::CFvModel() : CFvBase(kTemplate) {
    // A first value from the active tree, if there is one; CancelChanges later replaces it with
    // the units of the pane's own tree.
    if (CFeaTreeDlg* current = GetActiveFeaTree())
        edit = current->settings.unitSystem;
    ui::MessageMap& map = Map();
    map.Control(kUnitSystem, ui::CBN_SELCHANGE, [this] { OnUnitSystemChanged(); });
    map.Command(kShell, [this] { OnComboChanged(); });
    map.Command(kCustomUnits, [this] { OnCustomUnits(); });
    map.Command(kEnableVisible, [this] {
        if (tree)
            tree->EnableVisibleBodiesOnly();
    });
    map.Command(kAddMaterial, [this] {
        if (tree)
            tree->AddMaterial();
    });
    map.Command(kRemoveUnused, [this] {
        if (tree)
            tree->DeleteEmptyMaterials();
    });
}

// Types other than the two named ones serve as the combo index unchanged.
int CFvModel::IndexOfType(int type) {
    return type == kMetricMks ? 1 : type == kUsUnits ? 0 : type;
}

// Standard system numbers differ from combo indices: index 0 gives system 2, index 1 gives 1 and
// index 2 gives 3. An index outside 0 to 3, such as an empty selection, falls back to system 1.
int CFvModel::SystemOfIndex(int index) {
    static const int systems[4] = {2, 1, 3, 4};
    return index >= 0 && index < 4 ? systems[index] : 1;
}

void CFvModel::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.ComboIndex(kUnitSystem, unitIndex);
    dx.Check(kShell, shell);
}

void CFvModel::OnInitialUpdate() {
    if (ui::Window* combo = GetDlgItem(kUnitSystem); combo && dynamic_cast<ui::ComboBox*>(combo)) {
        auto* box = static_cast<ui::ComboBox*>(combo);
        // Filled only when empty, so a combo that already has items gets no duplicates. The order
        // of the names must match the table in SystemOfIndex.
        if (box->GetCount() == 0)
            for (const char* name : {"US", "Metric-MKS", "Metric-CGS", "Metric-mMKS"})
                box->AddString(name);
    }
    if (tree) {
        char text[128];
        std::snprintf(text, sizeof text, LoadAddinString(3335).c_str(),
                      GetUnitName(GetHostLengthUnitCode()).c_str());
        SetDlgItemText(kPartUnit, text);
    }
    // Must follow the filling of the combo, because it selects an item by index, and must precede
    // the label, which reads `edit`.
    CancelChanges();
    UpdateCustomLabel();
}

void CFvModel::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    const UnitSystem& units = tree->settings.unitSystem;
    // The name comes from the saved settings, not from `edit`. A type outside the table gives an
    // empty name instead of an out-of-range read.
    std::string name = units.type >= 0 && units.type < 4 ? g_UnitSystemShortNames[units.type] : "";
    if (units.IsUserDefined())
        name += LoadAddinString(4070);
    char text[128];
    std::snprintf(text, sizeof text, LoadAddinString(3334).c_str(), "", name.c_str());
    tree->SetLeafText(leaf, text);
}

void CFvModel::UpdateCustomLabel() {
    if (IsWindow() && GetDlgItem(kCustomNote))
        SetDlgItemText(kCustomNote, edit.IsUserDefined() ? LoadAddinString(4063) : "");
}

void CFvModel::OnUnitSystemChanged() {
    // Fetches the new selection first; otherwise the next line would apply the previous index.
    UpdateData(true);
    edit.SetStandard(SystemOfIndex(unitIndex));
    UpdateCustomLabel();
    OnComboChanged();
}

void CFvModel::OnCustomUnits() {
    // Keeps a shell check box the user has changed, since the UpdateData(false) at the end
    // rewrites the controls from the members.
    if (IsWindow())
        UpdateData(true);
    // The dialog works on the global unit state, so `edit` is copied there before it opens and
    // copied back only after OK.
    edit.ToGlobal();
    ResourceScope scope;
    CSysUnit dialog(this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    dialog.SaveGlobals();
    edit.CopyFromGlobal();
    if (edit.FixZeroScales())
        AddinMessageBox(4067, ui::MB_OK);
    UpdateCustomLabel();
    OnComboChanged();
    // The dialog may have changed the type, so the combo index is derived again before the
    // controls are refreshed.
    unitIndex = IndexOfType(edit.type);
    if (IsWindow())
        UpdateData(false);
}

void CFvModel::CancelChanges() {
    if (!tree)
        return;
    unitIndex = IndexOfType(tree->settings.unitSystem.type);
    shell = tree->settings.shellOption;
    if (IsWindow())
        UpdateData(false);
    edit = tree->settings.unitSystem;
    // The unit codes in the settings are derived values, computed again here from the restored
    // system.
    tree->settings.lengthUnit = edit.NearestUnit();
    tree->settings.secondUnit = edit.TemperatureUnitIndex();
    UpdateDisplay();
}

void CFvModel::SaveData() {
    if (!tree)
        return;
    // 1. The controls; what the case had.
    if (IsWindow())
        UpdateData(true);
    AnalysisSettings& s = tree->settings;
    // Read before the assignments below overwrite them; steps 5 to 7 compare against these.
    const int oldMetric = s.metric, oldShell = s.shellOption, oldLength = s.lengthUnit;
    // 2. Unit codes, family and shell option.
    s.lengthUnit = edit.NearestUnit();
    s.secondUnit = edit.TemperatureUnitIndex();
    // Only index 0, "US", counts as non-metric. Going from index 1 to 2 leaves this at 1, so step
    // 5 is skipped, but step 6 can still rescale lengths.
    s.metric = unitIndex != 0 ? 1 : 0;
    s.shellOption = shell;
    // 3-4. The root pane's copy and the unit system.
    s.unitSystem = edit;
    if (tree->rootPane)
        tree->rootPane->settings.Assign(s);
    UpdateDisplay();
    // 5. Every pane re-expresses its values when the family changed.
    if (s.metric != oldMetric)
        tree->UpdateAllUnits();
    // 6. Stored lengths follow a change of the length unit.
    s.lengthUnit = tree->NearestLengthUnit();
    if (s.lengthUnit != oldLength) {
        // The factor is the ratio of what 1.0 becomes in each unit: 1000 for the old and 1 for the
        // new gives 1000. The check on the new scale prevents a division by zero.
        const double oldScale = ToUserUnit(oldLength, 1.0), newScale = ToUserUnit(s.lengthUnit, 1.0);
        if (newScale > 0)
            tree->ScaleFeatureLengths(oldScale / newScale);
    }
    // 7. A changed shell option: the panes that depend on it, and a mesh no longer current.
    if (s.shellOption != oldShell) {
        tree->RefreshForShellMode();
        // Moves the counter away from the stamp of the last mesh; this must happen before the
        // panes refresh.
        s.meshCounter++;
        tree->RefreshMeshAndResultPanes();
    }
}

// ---------------------------------------------------------------------------------------------
// Case operations

void CFeaTreeDlg::RefreshForShellMode() {
    if (!modelPane)
        return;
    for (FeaLeaf* leaf : leaves) {
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane)) {
            material->UpdateDisplay();
        } else if (auto* body = dynamic_cast<CFvBody*>(leaf->pane)) {
            body->UpdateEnableState();
        } else if (auto* result = dynamic_cast<CFvResult*>(leaf->pane)) {
            result->UpdateStepControls();
        }
    }
}

void CFeaTreeDlg::EnableVisibleBodiesOnly() {
    if (!modelPane)
        return;
    int bodies = 0, hidden = 0;
    // Loops over a copy of the list, so a toggle that alters `leaves` cannot disturb the
    // iteration.
    for (FeaLeaf* leaf : std::vector<FeaLeaf*>(leaves)) {
        auto* body = dynamic_cast<CFvBody*>(leaf->pane);
        if (!body)
            continue;
        ++bodies;
        const bool visible = IsEntityEnabled(body->body);
        // The call flips the state, so it is made only when the state disagrees with the host's
        // visibility.
        if (visible && body->disabled) {
            ToggleLeafDisabled(leaf);
        } else if (!visible) {
            // Counts bodies that were already disabled too. With 5 bodies, 2 of them hidden and 1
            // of those already disabled, one leaf is toggled and the message says 2 of 5.
            ++hidden;
            if (!body->disabled)
                ToggleLeafDisabled(leaf);
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "Of %d parts %d are disabled.", bodies, hidden);
    ui::AfxMessageBox(text, ui::MB_OK);
}

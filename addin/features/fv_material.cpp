// The material pane (see fv_material.h).
#include "addin/features/fv_material.h"

#include "addin/features/fv_body.h"
#include "addin/features/material_dialogs.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/case_files.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cstdio>

// SetDefaults copies these into a record; SetDefaultMaterial replaces them if the library's first
// category has a material.
const StandardValues kDefaultStandardValues = {2.0e11, 0.32,   7835, 6.894e8, 0,   0, 2.0e10, 51.9,
                                               0.486,  6.6e-6, 0,    0,       1.0, 0, 0};

namespace {

// `format` must hold exactly one %s. Results longer than 599 characters are cut off.
std::string printfText(const char* format, const std::string& argument) {
    char text[600];
    std::snprintf(text, sizeof text, format, argument.c_str());
    return text;
}

// The letters follow the order in which DoDataExchange binds the flags: stress, thermal, electro,
// fluid. Flags {1, 1, 0, 0} give "st".
std::string physicsLetters(const int physics[4]) {
    static const char letters[] = "stef";
    std::string text;
    for (int i = 0; i < 4; i++)
        if (physics[i])
            text += letters[i];
    return text;
}

// "Contact Marvane. Invalid Material." is shown once while the add-in stays loaded.
int g_invalidMaterialShown = 0;

} // namespace

// ---------------------------------------------------------------------------------------------
// The record.

void MaterialData::SetDefaults() {
    // Assigns the numeric base part alone. `multipliers` lies outside it, so OnSourceChanged
    // clears that list separately.
    static_cast<MaterialNumeric&>(*this) = MaterialNumeric{};
    standard = kDefaultStandardValues;
    thickness = 0.1f;
    // These are the codes SetCaseUnits uses for US units, so a caller that wants the case's units
    // has to call it afterwards.
    temperatureUnit = 39;
    heatUnit = 49;
    source = 0;
    for (int axes = 0; axes < 3; axes++) {
        // Each orthotropic block starts with its axis pair a = (1, 0, 0), b = (0, 1, 0).
        static const int starts[3] = {0, 15, 27};
        // For the block at 15, entries 15 to 20 are cleared and then 15 and 19 set to 1, the first
        // component of a and the second of b.
        double* pair = orthoValues + starts[axes];
        std::fill(pair, pair + 6, 0.0);
        pair[0] = 1;
        pair[4] = 1;
    }
}

// Takes the units from the active case, or without one from the host's length unit, where codes 7
// to 10 count as US.
void MaterialData::SetCaseUnits() {
    if (CFeaTreeDlg* tree = GetActiveFeaTree()) {
        temperatureUnit = tree->settings.secondUnit;
        heatUnit = tree->IsMetricUnits() ? 48 : 49;
        return;
    }
    int length = GetHostLengthUnitCode();
    bool us = length >= 7 && length <= 10;
    temperatureUnit = us ? 39 : 37;
    heatUnit = us ? 49 : 48;
}

// Compares kind and id but not `third`, and removes the first match only, so a duplicate stays in
// the list. Returns false if nothing matched.
bool RemoveGeoRef(std::vector<GeoRef>& refs, const GeoRef& ref) {
    auto it = std::find_if(refs.begin(), refs.end(),
                           [&](const GeoRef& r) { return r.kind == ref.kind && r.id == ref.id; });
    if (it == refs.end())
        return false;
    refs.erase(it);
    return true;
}

// Answers 1 or 0 for a condition code on the active case; without a case, or for an unknown code,
// the answer is 0. Codes 1 and 2 share one answer, and 5 and 6 exclude each other.
int IsPhysicsActive(int code) {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree)
        return 0;
    const AnalysisSettings& s = tree->settings;
    switch (code) {
    case 0:
        return s.thermal != 0;
    case 1:
    case 2:
        return s.stress != 0 || s.fluid != 0;
    case 3:
        return s.electric != 0;
    case 4:
        return s.fluid != 0;
    case 5:
        return s.type != kFrequency;
    case 6:
        return s.type == kFrequency;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The pane.

CFvMaterial::CFvMaterial() : CFvBase(kTemplate) {
    // The order matters: SetDefaults writes fixed units and standard values, which the next two
    // calls then replace with those of the case and the library.
    edit.SetDefaults();
    edit.SetCaseUnits();
    SetDefaultMaterial(edit);
    edit.physics[0] = 1;
    saved = edit;
    BindBaseControls();
    ui::MessageMap& map = Map();
    map.Command(kEditMaterials, [this] { OnEditMaterials(); });
    map.Command(kStress, [this] { OnPhysicsClicked(kStress); });
    map.Command(kFluid, [this] { OnPhysicsClicked(kFluid); });
    // The check is read first because the associated text shows temperature and heat according to
    // `edit.physics[1]`.
    map.Command(kThermal, [this] {
        UpdateData(true);
        UpdateAssociatedText();
        OnComboChanged();
    });
    map.Command(kElectro, [this] { OnComboChanged(); });
    map.Control(kCategory, ui::CBN_SELCHANGE, [this] { OnCategoryChanged(); });
    map.Control(kName, ui::CBN_SELCHANGE, [this] { OnComboChanged(); });
    map.Control(kSource, ui::CBN_SELCHANGE, [this] { OnSourceChanged(); });
    map.Command(kNonlinear, [this] { OnNonlinearToggled(); });
    map.Command(kSetAssociated, [this] { OnSetAssociated(); });
    // Posted by OnPickEnded. The bodies are selected in the host again only if this pane is
    // visible, so a hidden one does not take over the selection.
    map.Message(kRefreshMessage, [this](uintptr_t, intptr_t) {
        UpdateCountText();
        if (IsWindowVisible())
            OnShowPane(true);
        return intptr_t(0);
    });
}

// Exchanges the checks and the source. Category and name are not exchanged here; ReadLibraryChoice
// fetches them from the combos.
void CFvMaterial::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Check(kStress, edit.physics[0]);
    dx.Check(kThermal, edit.physics[1]);
    dx.Check(kElectro, edit.physics[2]);
    dx.Check(kFluid, edit.physics[3]);
    // The combo object is attached once; later exchanges find it already has a window and skip
    // this.
    if (GetDlgItem(kCategory) && !categoryCombo_.IsWindow())
        dx.Control(kCategory, categoryCombo_);
    if (GetDlgItem(kName) && !nameCombo_.IsWindow())
        dx.Control(kName, nameCombo_);
    if (GetDlgItem(kSource)) {
        // The combo has entries for sources 0 and 1. Source 3 is shown at index 1, and the test on
        // `edit.source` below keeps saving from turning it into 1.
        int source = std::min(edit.source, 1);
        dx.ComboIndex(kSource, source);
        if (dx.IsSaving() && source >= 0 && edit.source <= 1)
            edit.source = source;
    }
    dx.Check(kNonlinear, edit.nonlinear[0]);
}

void CFvMaterial::OnInitialUpdate() {
    addButtonCaption = GetDlgItem(kAddButton) ? GetDlgItemText(kAddButton) : "";
    if (ui::Window* cancel = GetDlgItem(kCancelAdd))
        cancel->ShowWindow(ui::SW_HIDE);
    UpdateData(false);
    MaterialLibrary& library = MaterialLibrary::Instance();
    if (library.missing) {
        // The flag is cleared before the message, so the next material pane does not repeat it.
        library.missing = 0;
        ui::AfxMessageBox(printfText("Cannot open Material Library File:\n%s\nCheck that it is "
                                     "installed correctly.",
                                     library.path),
                          ui::MB_OK);
    }
    LibraryMaterial row;
    // A library material that the library lacks is added with the values held here. This has to
    // precede FillLibraryCombos, which can then list and select it.
    if (edit.source == 0 && !library.Lookup(edit.category, edit.name, row))
        library.AddMaterial(edit.category, edit.name, edit.standard, 1);
    UpdateDisplay();
    UpdateCountText();
    UpdateAssociatedText();
    FillLibraryCombos(false);
}

// True for dimension kinds 0 and 2 if the model has no solids or they are meshed as shells.
// Without a tree it is false.
bool CFvMaterial::ShellThicknessApplies() const {
    if (!tree)
        return false;
    int dimension = GetDimensionKind();
    return (dimension == 0 || dimension == 2) && (!tree->hasKind2 || tree->settings.shellOption);
}

// Composes the leaf's text from `saved`, so unsaved edits do not show. Two bodies of "Steel" with
// stress and thermal, source 0 and the shell option on give "(2) (Sh) st-Steel", followed by the
// thickness where it applies.
void CFvMaterial::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    std::string letters = physicsLetters(saved.physics);
    if (saved.nonlinear[0])
        letters = "NL " + letters;
    static const char* const sources[] = {"", " E ", " A ", " U "};
    // The range check keeps the index within the table; any other source gets no mark.
    if (saved.source >= 1 && saved.source <= 3)
        letters = sources[saved.source] + letters;
    char text[700];
    std::snprintf(text, sizeof text, "(%d) %s %s-%s", static_cast<int>(saved.bodies.size()),
                  tree->settings.shellOption ? "(Sh)" : "", letters.c_str(), saved.name.c_str());
    std::string shown = text;
    if (ShellThicknessApplies()) {
        double value =
            FormatSignificant(FromUserUnit(tree->settings.lengthUnit, saved.thickness), 7);
        std::snprintf(text, sizeof text, " t=%g", static_cast<float>(value));
        shown += text;
    }
    tree->SetLeafText(leaf, shown);
}

void CFvMaterial::OnShowPane(bool shown) {
    // Hiding the pane ends a running pick, but only one that this pane requested; a pick of
    // another pane goes on.
    if (CTabDial* pane = GetPaneWnd();
        !shown && pane && pane->running && pane->requestingPane == this)
        EndPick(true);
    if (CTabDial* pane = EnsurePaneWnd()) {
        // Uses `edit`, so bodies added but not yet saved are selected as well.
        if (shown)
            SelectGeoRefsInHostLazy(*pane, edit.bodies);
        else
            ClearHostSelection();
    }
    CFvBase::OnShowPane(shown);
}

// Sets the first material of the first library category. With an empty library both fallback names
// stay, and with an empty first category the fallback material name stays; `standard` then keeps
// the caller's values.
void CFvMaterial::SetDefaultMaterial(MaterialData& data) {
    data.category = "Steel";
    data.name = "Steel (No VFEMaterials.csv)";
    const MaterialLibrary& library = MaterialLibrary::Instance();
    if (!library.categories.empty()) {
        const LibraryCategory& first = library.categories.front();
        data.category = first.name;
        if (!first.materials.empty()) {
            data.name = first.materials.front().name;
            data.standard = first.materials.front().values;
        }
    }
}

void CFvMaterial::FillLibraryCombos(bool selectDefault) {
    if (!IsWindow())
        return;
    const MaterialLibrary& library = MaterialLibrary::Instance();
    // An edited material is not in the library, so each combo gets a single entry. AddString
    // returns its index, which is selected at once.
    if (edit.source == 1) {
        edit.category = LoadAddinString(3301);
        if (categoryCombo_.IsWindow()) {
            categoryCombo_.ResetContent();
            categoryCombo_.SetCurSel(categoryCombo_.AddString(edit.category));
        }
        if (nameCombo_.IsWindow()) {
            nameCombo_.ResetContent();
            nameCombo_.SetCurSel(nameCombo_.AddString(edit.name));
        }
    } else {
        if (categoryCombo_.IsWindow()) {
            categoryCombo_.ResetContent();
            for (const LibraryCategory& category : library.categories)
                categoryCombo_.AddString(category.name);
        }
        // Changes `edit` before the two selections below, so the combos show the default and not
        // the previous material.
        if (selectDefault)
            SetDefaultMaterial(edit);
        if (categoryCombo_.IsWindow())
            categoryCombo_.SelectString(-1, edit.category);
        if (nameCombo_.IsWindow())
            library.FillNameCombo(nameCombo_, edit.category, edit.name);
    }
    UpdateModelText();
}

// Copies the combo choice and its library values into `edit`. An edited material returns true
// untouched, so its own values are not overwritten. The result says whether both combos had a
// selection; a failed lookup just leaves `standard` as it was.
bool CFvMaterial::ReadLibraryChoice() {
    if (edit.source != 0)
        return true;
    bool found = true;
    if (categoryCombo_.IsWindow() && categoryCombo_.GetCurSel() >= 0)
        edit.category = categoryCombo_.GetLBText(categoryCombo_.GetCurSel());
    else
        found = false;
    if (nameCombo_.IsWindow() && nameCombo_.GetCurSel() >= 0)
        edit.name = nameCombo_.GetLBText(nameCombo_.GetCurSel());
    else
        found = false;
    LibraryMaterial row;
    if (MaterialLibrary::Instance().Lookup(edit.category, edit.name, row))
        edit.standard = row.values;
    return found;
}

void CFvMaterial::UpdateModelText() {
    if (!IsWindow() || !GetDlgItem(kModelText))
        return;
    int model = edit.nonlinear[2];
    std::string text;
    // Models 1 to 4 use strings 3307 to 3310. In any other case the empty text clears what was
    // shown before.
    if (edit.nonlinear[0] && model >= 1 && model <= 4)
        text = LoadAddinString(3306 + model);
    SetDlgItemText(kModelText, text);
}

// Counts the bodies in `edit`, whereas the tree text counts those in `saved`; the two differ while
// added bodies wait to be saved.
void CFvMaterial::UpdateCountText() {
    if (IsWindow() && GetDlgItem(kCountText))
        SetDlgItemText(kCountText, "Count: " + std::to_string(edit.bodies.size()));
}

// Lists the shell thickness where it applies, and the reference temperature and heat if thermal is
// checked. With neither, a fixed text says so.
void CFvMaterial::UpdateAssociatedText() {
    if (!IsWindow() || !GetDlgItem(kAssociatedText))
        return;
    std::string text;
    char line[300];
    bool thickness = ShellThicknessApplies();
    if (thickness) {
        int unit = tree ? tree->settings.lengthUnit : kUnitMeter;
        double value = FormatSignificant(FromUserUnit(unit, edit.thickness), 7);
        std::snprintf(line, sizeof line, "Shell Thickness = %g %s", static_cast<float>(value),
                      GetUnitName(unit).c_str());
        text += line;
    }
    if (edit.physics[1]) {
        // The leading line break is added only if a thickness line comes before it.
        std::snprintf(line, sizeof line, "%sTref = %g %s\nHeat = %g %s", thickness ? "\n" : "",
                      edit.referenceTemperature, GetUnitName(edit.temperatureUnit).c_str(),
                      edit.heatGeneration, GetUnitName(edit.heatUnit).c_str());
        text += line;
    }
    SetDlgItemText(kAssociatedText, text.empty() ? "No Associated Values" : text);
}

// Reads the body pane's `saved` copy, so OnSemiModalOK has to call that pane's SaveData first.
void CFvMaterial::TakeAssociatedValues(const CFvBody& body) {
    edit.referenceTemperature = body.saved.referenceTemperature;
    edit.heatGeneration = body.saved.heatGeneration;
    edit.thickness = body.saved.thickness;
    edit.temperatureUnit = body.saved.temperatureUnit;
    edit.heatUnit = body.saved.heatUnit;
}

// ---------------------------------------------------------------------------------------------
// Handlers.

void CFvMaterial::OnCategoryChanged() {
    OnComboChanged();
    if (!categoryCombo_.IsWindow() || categoryCombo_.GetCurSel() < 0)
        return;
    edit.category = categoryCombo_.GetLBText(categoryCombo_.GetCurSel());
    const MaterialLibrary& library = MaterialLibrary::Instance();
    // The old name belongs to the previous category, so the new one's first material is taken. An
    // empty or unknown category leaves the name. The material's values are fetched later, by
    // ReadLibraryChoice.
    int index = library.FindCategory(edit.category);
    if (index >= 0 && !library.categories[index].materials.empty())
        edit.name = library.categories[index].materials.front().name;
    if (nameCombo_.IsWindow())
        library.FillNameCombo(nameCombo_, edit.category, edit.name);
}

void CFvMaterial::OnSourceChanged() {
    int chosen = -1;
    if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kSource)))
        chosen = combo->GetCurSel();
    auto setCombo = [this](int index) {
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kSource)))
            combo->SetCurSel(index);
    };
    // Going back to the library discards the edited values, so it is confirmed first; refusing
    // puts the combo back to "edited" and leaves the data alone.
    if (chosen == 0 && edit.source != 0) {
        std::string question =
            printfText("Discard edited '%s' and allow VFE library materials?", edit.name);
        if (ui::AfxMessageBox(question, ui::MB_OKCANCEL) != ui::IDOK) {
            setCombo(1);
            return;
        }
        // The physics checks are carried over the reset, as they belong to the use of the material
        // and not to its edited values.
        int physics[4];
        std::copy(edit.physics, edit.physics + 4, physics);
        edit.SetDefaults();
        std::copy(physics, physics + 4, edit.physics);
        edit.multipliers.clear();
        UpdateData(false);
        // SetDefaults has set the source to 0, so this fills the library lists and picks the
        // default material.
        FillLibraryCombos(true);
        UpdateAssociatedText();
        OnComboChanged();
    } else if (chosen == 1 && edit.source == 0) {
        // The combo goes back to the library entry before the question. The source becomes 1 only
        // if the editor is accepted, and that path updates the combo itself.
        setCombo(0);
        if (ui::AfxMessageBox(printfText("Edit '%s'?", edit.name), ui::MB_OKCANCEL) == ui::IDOK)
            OnEditMaterials();
    }
}

// Reads the dialog and the library choice first, so the editor starts from the selected material.
// If nothing is selected, it still opens, with the values `edit` already holds. A nonlinear
// material goes to OnEditNonlinear instead.
void CFvMaterial::OnEditMaterials() {
    UpdateData(true);
    if (!ReadLibraryChoice())
        ui::AfxMessageBox("Not found in library", ui::MB_OK);
    CancelRunningPick(this);
    if (edit.nonlinear[0]) {
        OnEditNonlinear();
        return;
    }
    ResourceScope scope;
    CMatEdit dialog;
    CMatPropertyDialog::ResetRows(dialog.rows, edit.standard);
    dialog.name = edit.name;
    std::copy(edit.physics, edit.physics + 4, dialog.physics);
    // 0 for a case that is not metric, otherwise 1, also without a tree.
    dialog.unitSystem = tree && !tree->IsMetricUnits() ? 0 : 1;
    // The dialog works on its own copies, so leaving it by Cancel changes nothing here.
    if (dialog.DoModal() != ui::IDOK)
        return;
    OnComboChanged();
    dialog.TakeChangedRows(edit.standard);
    // From here the material counts as edited: FillLibraryCombos lists just its name, and
    // ReadLibraryChoice no longer replaces its values from the library.
    edit.source = 1;
    edit.name = dialog.name;
    UpdateData(false);
    FillLibraryCombos(false);
}

void CFvMaterial::OnEditNonlinear() {
    ResourceScope scope;
    CMatNLedit dialog;
    dialog.numeric = static_cast<const MaterialNumeric&>(edit);
    dialog.multipliers = edit.multipliers;
    CMatPropertyDialog::ResetRows(dialog.rows, edit.standard);
    dialog.name = edit.name;
    dialog.unitSystem = tree && !tree->IsMetricUnits() ? 0 : 1;
    if (dialog.DoModal() != ui::IDOK)
        return;
    OnComboChanged();
    // The base part is assigned as a whole before the single fields, so the lines after it have
    // the last word.
    static_cast<MaterialNumeric&>(edit) = dialog.numeric;
    dialog.TakeChangedRows(edit.standard);
    edit.source = 1;
    edit.name = dialog.name;
    edit.multipliers = dialog.multipliers;
    UpdateData(false);
    FillLibraryCombos(false);
}

void CFvMaterial::OnNonlinearToggled() {
    // Reads the check first, since UpdateModelText decides by `edit.nonlinear[0]`.
    UpdateData(true);
    UpdateModelText();
    OnComboChanged();
}

// Keeps stress and fluid from being checked together. It looks at the buttons and not at `edit`,
// and unchecks the one just clicked, so the earlier choice stands and no change is reported.
void CFvMaterial::OnPhysicsClicked(int id) {
    auto checked = [this](int control) {
        auto* button = dynamic_cast<ui::Button*>(GetDlgItem(control));
        return button && button->GetCheck() != 0;
    };
    int other = id == kStress ? kFluid : kStress;
    if (checked(id) && checked(other)) {
        if (auto* button = dynamic_cast<ui::Button*>(GetDlgItem(id)))
            button->SetCheck(0);
        ui::AfxMessageBox("Both Stress and Fluid physics not allowed.", ui::MB_OK);
        return;
    }
    OnComboChanged();
}

void CFvMaterial::OnAddGeometry() {
    // Picks go to a separate list, because they are added to the material's bodies and do not
    // replace them. OnPickEnded merges the two.
    pickList.clear();
    BeginGeometryPick(pickList, "Select Bodies to add to this material", 16, 0);
}

void CFvMaterial::OnPickEnded(bool cancelled) {
    if (!cancelled) {
        bool appended = false;
        for (const GeoRef& picked : pickList) {
            // Kind 1 is kept and any other kind becomes 0, with `third` at 0. The comparison below
            // needs this form to recognise a body already listed.
            GeoRef ref{picked.kind == 1 ? 1 : 0, picked.id, 0};
            bool listed = std::any_of(edit.bodies.begin(), edit.bodies.end(), [&](const GeoRef& r) {
                return r.third == 0 && r.kind == ref.kind && r.id == ref.id;
            });
            if (!listed) {
                edit.bodies.push_back(ref);
                appended = true;
            }
        }
        if (appended)
            OnComboChanged();
    }
    // Also sent after a cancelled pick, so that the count and the host's selection return to the
    // bodies in `edit`. The handler ignores the 101.
    if (IsWindow())
        PostMessage(kRefreshMessage, 101, 0);
}

void CFvMaterial::OnSetAssociated() {
    if (!tree)
        return;
    UpdateData(true);
    OnShowPane(false);
    CancelRunningPick(this);
    auto* body = static_cast<CFvBody*>(tree->CreatePane(
        [] { return new CFvBody; }, "Associated Values", this, CFvBody::kTemplate));
    if (!body)
        return;
    // Marks the pane as a sub-pane of this material; CheckMaterialAssignments leaves such panes
    // out of its list of bodies.
    body->materialMode = 1;
    body->material = this;
    body->edit.referenceTemperature = edit.referenceTemperature;
    body->edit.heatGeneration = edit.heatGeneration;
    body->edit.thickness = edit.thickness;
    body->edit.temperatureUnit = edit.temperatureUnit;
    body->edit.heatUnit = edit.heatUnit;
    // Both copies start equal, so cancelling the sub-pane returns to the values passed in.
    body->saved = body->edit;
    tree->ActivateCurrentPane();
}

void CFvMaterial::OnSemiModalOK(FeaLeaf* subPane) {
    auto* body = subPane ? dynamic_cast<CFvBody*>(subPane->pane) : nullptr;
    if (!body)
        return;
    body->SaveData();
    TakeAssociatedValues(*body);
    UpdateAssociatedText();
    OnComboChanged();
}

// ---------------------------------------------------------------------------------------------
// Saving, cancelling, geometry.

void CFvMaterial::SaveData() {
    if (IsWindow())
        UpdateData(true);
    ReadLibraryChoice();
    // Counted before the assignment. With 3 saved and 5 edited bodies the loop handles indices 3
    // and 4, which relies on new bodies standing at the end, where OnPickEnded puts them.
    size_t n = saved.bodies.size();
    saved = edit;
    for (size_t i = n; i < saved.bodies.size();) {
        GeoRef ref = saved.bodies[i];
        CFvBody* body = tree ? tree->FindBodyPane(ref) : nullptr;
        // A body without a pane is dropped from both lists. Erasing moves the next entry to index
        // i, so the loop continues without counting up.
        if (!body) {
            if (tree) {
                tree->needsSync = 1;
                tree->UpdateApplyButton();
            }
            RemoveGeoRef(edit.bodies, ref);
            saved.bodies.erase(saved.bodies.begin() + static_cast<long>(i));
            UpdateCountText();
            UpdateDisplay();
            char text[200];
            std::snprintf(text, sizeof text,
                          "Invalid body number found (%d)\nUse Sync Sim/Part\nThen Repeat "
                          "Material Changes",
                          ref.id);
            ui::AfxMessageBox(text, ui::MB_OK);
            continue;
        }
        if (CFvMaterial* other = body->material; other && other != this) {
            // Both copies of the other material give the body up; if one kept it, a later save or
            // cancel there would list it again.
            RemoveGeoRef(other->edit.bodies, ref);
            RemoveGeoRef(other->saved.bodies, ref);
            other->UpdateCountText();
            other->UpdateDisplay();
        } else if (!other && !g_invalidMaterialShown) {
            g_invalidMaterialShown = 1;
            ui::AfxMessageBox("Contact Marvane. Invalid Material.", ui::MB_OK);
        }
        // Must run before `body->material` is set below, as the test needs the former owner.
        if (body->material != this && body->leaf)
            tree->ReplaceLeafMaterial(body->leaf, this);
        body->material = this;
        body->newBody = 0;
        body->UpdateDisplay();
        body->UpdateEnableState();
        i++;
    }
    // Covers all bodies of this material and not just the new ones, since its properties may have
    // changed too.
    if (tree)
        tree->RefreshBodiesOfMaterial(this);
    UpdateDisplay();
    OnShowPane(true);
}

void CFvMaterial::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    UpdateData(false);
    UpdateAssociatedText();
    FillLibraryCombos(false);
    // If the combo shows another name than the one restored during loading, the material is
    // treated as edited. FillLibraryCombos then lists the restored name instead of a different
    // library entry.
    if (tree && (tree->loading || CFeaManager::Instance().loading) && nameCombo_.IsWindow() &&
        nameCombo_.GetCurSel() >= 0 &&
        !EqualsNoCase(nameCombo_.GetLBText(nameCombo_.GetCurSel()), edit.name)) {
        edit.source = 1;
        UpdateData(false);
        FillLibraryCombos(false);
    }
    UpdateDisplay();
    UpdateCountText();
    if (tree)
        tree->RefreshBodiesOfMaterial(this);
    // Hiding first ends a pick this pane still has running; showing again then selects the
    // restored bodies.
    OnShowPane(false);
    OnShowPane(true);
}

// Checks the saved bodies. If some are missing, they are either removed, with `edit` taking the
// cleaned list and losing unsaved picks, or the pane is starred. With none missing a star is
// cleared, while any other state stays.
int CFvMaterial::SyncGeometry(bool remove) {
    int missing = ValidateGeoRefs(saved.bodies, remove);
    if (missing && remove) {
        edit.bodies = saved.bodies;
        geometryState = kGeometryOk;
    } else if (missing) {
        geometryState = kGeometryStarred;
    } else if (geometryState == kGeometryStarred) {
        geometryState = kGeometryOk;
    }
    UpdateDisplay();
    return missing;
}

void CFvMaterial::ScaleLengths(double /*factor*/) {
    UpdateAssociatedText();
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Bodies listed by more than one material.

bool CFeaTreeDlg::CheckMaterialAssignments() {
    std::vector<CFvMaterial*> materials;
    std::vector<CFvBody*> bodies;
    for (FeaLeaf* leaf : leaves) {
        if (auto* material = dynamic_cast<CFvMaterial*>(leaf->pane))
            materials.push_back(material);
        else if (auto* body = dynamic_cast<CFvBody*>(leaf->pane); body && !body->materialMode)
            bodies.push_back(body);
    }
    // References name a body by its id here (body panes and lists may differ in kind 0 or 1).
    auto removeBody = [](std::vector<GeoRef>& refs, int id) {
        return std::erase_if(refs, [id](const GeoRef& r) { return r.id == id; }) > 0;
    };
    bool differences = false;
    std::vector<CFvMaterial*> touched;
    for (CFvBody* body : bodies) {
        // Every other material lets the body go, however often it lists it.
        for (CFvMaterial* material : materials) {
            if (material == body->material)
                continue;
            // The saved list decides. A body that another material has only among its unsaved
            // edits stays there until that material is saved.
            if (!removeBody(material->saved.bodies, body->body.id))
                continue;
            differences = true;
            removeBody(material->edit.bodies, body->body.id);
            touched.push_back(material);
            // The flag is set before the message, so many double assignments produce one warning.
            if (!GetTreeFlags().multipleMaterialWarning) {
                GetTreeFlags().multipleMaterialWarning = 1;
                ui::AfxMessageBox("Warning: Bodies assigned to multiple materials were\n"
                                  "assigned to first material only.",
                                  ui::MB_OK);
            }
        }
        // Its own material lists it exactly once.
        if (CFvMaterial* own = body->material) {
            auto count = std::count_if(own->saved.bodies.begin(), own->saved.bodies.end(),
                                       [&](const GeoRef& r) { return r.id == body->body.id; });
            // Covers both a missing and a repeated entry: with a count of 0 the body is appended,
            // and with 2 both entries go and one is put at the end.
            if (count != 1) {
                differences = true;
                removeBody(own->saved.bodies, body->body.id);
                removeBody(own->edit.bodies, body->body.id);
                own->saved.bodies.push_back(body->body);
                own->edit.bodies.push_back(body->body);
                touched.push_back(own);
            }
        } else {
            differences = true; // a body that no material lists
        }
    }
    // The texts are rebuilt after all lists are settled. A material can occur here more than once,
    // which merely repeats the update.
    for (CFvMaterial* material : touched) {
        material->UpdateCountText();
        material->UpdateDisplay();
    }
    return differences;
}

// The tie/glue pane and its advanced dialog (see fv_tieglue.h).
#include "addin/features/fv_tieglue.h"

#include "addin/features/fv_position.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/feature_records.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/bc_symbols.h"
#include "graphics/graphics.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include <cstdio>

namespace {

std::string format(const std::string& pattern, double a) {
    char text[256];
    std::snprintf(text, sizeof text, pattern.c_str(), a);
    return text;
}
std::string format3(const std::string& pattern, const float v[3]) {
    char text[256];
    std::snprintf(text, sizeof text, pattern.c_str(), double(v[0]), double(v[1]), double(v[2]));
    return text;
}

void showMasterAlone(const GeoRef& master) {
    if (master.id == -1)
        return;
    if (CTabDial* pane = GetPaneWnd())
        SelectGeoRefsInHost(*pane, {master});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Texts.

bool CFvcTieGlue::FormatDofText(const TieGlueOptions& o, std::string& text) {
    text.clear();
    if (o.tieAll)
        return false;
    if (o.dof[0] || o.dof[1] || o.dof[2]) {
        text += " D";
        for (int i = 0; i < 3; i++)
            if (o.dof[i])
                text += char('1' + i);
    }
    if (o.dof[3] || o.dof[4] || o.dof[5]) {
        text += " R";
        for (int i = 3; i < 6; i++)
            if (o.dof[i])
                text += char('1' + i - 3);
    }
    if (o.pressure)
        text += " P";
    if (o.thermal)
        text += " T";
    if (o.electro)
        text += " E";
    if (o.fourth)
        text += " M";
    return true;
}

std::string CFvcTieGlue::InfoText(const TieGlueOptions& o) {
    std::string text = LoadAddinString(3238);
    bool toleranceChanged = o.tolerance != 0.02f;
    if (o.scaleSlaves || o.transform || !o.tieAll || toleranceChanged) {
        std::string dof;
        if (FormatDofText(o, dof) && !dof.empty())
            text = LoadAddinString(3236) + dof + "\n";
        if (toleranceChanged)
            text += format(LoadAddinString(4020), o.tolerance);
        if (o.scaleSlaves)
            text += format(LoadAddinString(3237), o.slaveFactor);
        if (o.transform) {
            text += LoadAddinString(3239);
            text += format3(LoadAddinString(3240), o.translate);
            if (o.angle != 0) {
                text += format(LoadAddinString(3241), o.angle);
                text += format3(LoadAddinString(3242), o.origin);
                text += format3(LoadAddinString(3243), o.axis);
            }
        }
    }
    if (o.geometryBased)
        text += LoadAddinString(4071) + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------
// The pane.

CFvcTieGlue::CFvcTieGlue() : CFvBase(2022) {
    geometryState = kGeometryEmpty;
    advData = &edit.advanced;
    currentList = &edit.geometry;
    BindBaseControls();
    Map().Command(kAdvancedSettings, [this] { OnAdvancedSettings(); });
    Map().Control(kGeometryList, ui::LBN_SELCHANGE,
                  [this] { OnGeometryListSelect(edit.geometry, listBox()); });
}

ui::ListBox* CFvcTieGlue::listBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

void CFvcTieGlue::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
}

void CFvcTieGlue::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (GetDlgItem(kAddButton))
        addButtonCaption = GetDlgItemText(kAddButton);
    UpdateData(true);
    UpdateTimeTableLabels();
    UpdateInfoText();
}

void CFvcTieGlue::UpdateInfoText() {
    if (IsWindow() && GetDlgItem(kSummary))
        SetDlgItemText(kSummary, InfoText(edit.options));
}

void CFvcTieGlue::UpdateMasterText() {
    GeoRef& master = edit.options.master;
    if (edit.geometry.empty()) {
        master = g_NoGeoRef;
    } else {
        bool listed = false;
        for (const GeoRef& ref : edit.geometry)
            listed = listed || ref == master;
        if (!listed)
            master = edit.geometry.front();
    }
    if (!IsWindow() || !GetDlgItem(kMasterText))
        return;
    if (master.id == -1) {
        SetDlgItemText(kMasterText, LoadAddinString(4012));
    } else {
        std::string label;
        FormatEntityLabel(label, master);
        SetDlgItemText(kMasterText, LoadAddinString(4013) + label);
    }
}

void CFvcTieGlue::UpdateDisplay() {
    if (!IsWindow() || !tree || !leaf || !UpdateData(true))
        return;
    std::string text = LoadAddinString(3245) + " ";
    std::string dof;
    if (FormatDofText(edit.options, dof))
        text += dof;
    tree->SetLeafText(leaf, text);
}

void CFvcTieGlue::OnAdvancedSettings() {
    if (edit.geometry.empty()) {
        ui::AfxMessageBox(LoadAddinString(4011), ui::MB_OK);
        return;
    }
    busy = 1;
    if (CTabDial* pane = GetPaneWnd())
        StopInteractor(*pane);
    UpdateMasterText();
    showMasterAlone(edit.options.master);
    ResourceScope scope;
    CFvcTieGlueAdv dialog;
    dialog.options = edit.options;
    dialog.pane = this;
    dialog.unitText = GetUnitName(tree ? tree->settings.lengthUnit : 8);
    if (dialog.DoModal() == ui::IDOK) {
        edit.options = dialog.options;
        OnComboChanged();
        TieGlueOptions& o = edit.options;
        if (o.angle != 0 && o.transform && o.axis[0] == 0 && o.axis[1] == 0 && o.axis[2] == 0) {
            o.axis[2] = 1;
            ui::AfxMessageBox(LoadAddinString(3235), ui::MB_OK);
        }
        UpdateInfoText();
        UpdateMasterText();
    }
    if (CTabDial* pane = GetPaneWnd())
        pane->NotifyActivePage();
    busy = 0;
    if (tree)
        tree->DeferSelectionUpdate();
}

void CFvcTieGlue::RedrawSymbol() {
    if (!IsWindow())
        return;
    UpdateData(true);
    if (symbolKey != 0 && gfx::IsValidKey(symbolKey))
        gfx::DeleteByKey(symbolKey);
    symbolKey = 0;
    symbolNeedsRebuild = false;
    int64_t sim = GetSimSegment(tree);
    if (sim <= 0 || !leaf || !gfx::OpenSegmentByKey(sim))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "BC%2d", leaf->id);
    symbolKey = gfx::OpenSegment(name);
    SetHoopsColorRgb(0.9f, 0.9f, 0.9f);
    for (const GeoRef& ref : edit.geometry) {
        std::vector<EntitySample> samples;
        int shape = 0;
        if (ExtractEntityGeometry(ref, samples, shape))
            DrawBcPointSymbols(samples);
    }
    gfx::CloseSegment();
    gfx::CloseSegment();
    symbolVisible = 1;
}

void CFvcTieGlue::OnAddGeometry() {
    BeginGeometryPick(edit.geometry, LoadAddinString(3244), 15, 0);
}

void CFvcTieGlue::OnShowPane(bool shown) {
    CFvBase::OnShowPane(shown);
    if (shown) {
        if (tree && !tree->loading)
            tree->DeferSelectionUpdate();
    } else if (CTabDial* pane = GetPaneWnd();
               pane && pane->running && pane->requestingPane == this) {
        EndPick(true);
    }
}

void CFvcTieGlue::UpdateControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    UpdateTimeTableLabels();
}

void CFvcTieGlue::SaveData() {
    if (IsWindow())
        UpdateData(true);
    saved = edit;
    UpdateDisplay();
}

void CFvcTieGlue::CancelChanges() {
    edit = saved;
    if (!IsWindow())
        return;
    UpdateData(false);
    FillGeometryList(edit.geometry, listBox());
    RefreshSymbol();
    UpdateInfoText();
    UpdateMasterText();
    if (tree && !tree->loading)
        ShowGeometryInHost();
}

void CFvcTieGlue::OnSemiModalOK(FeaLeaf* subPane) {
    if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr)
        AcceptAdvData(advanced);
}

int CFvcTieGlue::SyncGeometry(bool remove) {
    int missing = SyncEditedGeometry(edit.geometry, saved.geometry, remove);
    if (remove)
        UpdateMasterText();
    return missing;
}

void CFvcTieGlue::OnPickSelectionChanged() {
    if (busy)
        return;
    TakePickedGeometry(edit.geometry);
}

void CFvcTieGlue::OnPickEnded(bool cancelled) {
    if (cancelled)
        return;
    FillGeometryList(edit.geometry, listBox());
    UpdateMasterText();
}

void CFvcTieGlue::ScaleLengths(double factor) {
    for (int i = 0; i < 3; i++) {
        saved.options.translate[i] = float(saved.options.translate[i] * factor);
        saved.options.origin[i] = float(saved.options.origin[i] * factor);
        edit.options.translate[i] = saved.options.translate[i];
        edit.options.origin[i] = saved.options.origin[i];
    }
    UpdateInfoText();
}

// "i1": tie-all, six freedoms, pressure, thermal, electro, the fourth field, the master's kind,
// id and third, scale, transform, geometry-based. "f1": slave factor, translation, origin,
// axis, angle, tolerance.
namespace {
void tieToRecord(const TieGlueData& d, FeatureRecord& record) {
    const TieGlueOptions& o = d.options;
    record.ints["i1"] = {o.tieAll,    o.dof[0],       o.dof[1],    o.dof[2],       o.dof[3],
                         o.dof[4],    o.dof[5],       o.pressure,  o.thermal,      o.electro,
                         o.fourth,    o.master.kind,  o.master.id, o.master.third, o.scaleSlaves,
                         o.transform, o.geometryBased};
    record.floats["f1"] = {o.slaveFactor, o.translate[0], o.translate[1], o.translate[2],
                           o.origin[0],   o.origin[1],    o.origin[2],    o.axis[0],
                           o.axis[1],     o.axis[2],      o.angle,        o.tolerance};
    record.geometry = d.geometry;
    AdvToRecord(d.advanced, record);
}

void tieFromRecord(const FeatureRecord& record, TieGlueData& d) {
    TieGlueOptions& o = d.options;
    const std::vector<int>& i = record.ints.at("i1");
    const std::vector<float>& f = record.floats.at("f1");
    o.tieAll = i.at(0);
    for (int k = 0; k < 6; k++)
        o.dof[k] = i.at(1 + k);
    o.pressure = i.at(7);
    o.thermal = i.at(8);
    o.electro = i.at(9);
    o.fourth = i.at(10);
    o.master = GeoRef{i.at(11), i.at(12), i.at(13)};
    o.scaleSlaves = i.at(14);
    o.transform = i.at(15);
    o.geometryBased = i.at(16);
    o.slaveFactor = f.at(0);
    for (int k = 0; k < 3; k++) {
        o.translate[k] = f.at(1 + k);
        o.origin[k] = f.at(4 + k);
        o.axis[k] = f.at(7 + k);
    }
    o.angle = f.at(10);
    o.tolerance = f.at(11);
    d.geometry = record.geometry;
    AdvFromRecord(record, d.advanced);
}
} // namespace

void CFvcTieGlue::WriteSettings(SettingsWriter& writer) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcTieGlue"))
        return;
    record.disabled = disabled;
    tieToRecord(saved, record);
    WriteFeatureRecord(writer, record);
}

// A record without a tolerance keeps 0.02.
void CFvcTieGlue::ReadSettings(SettingsReader& reader) {
    FeatureRecord record;
    if (!InitFeatureRecord(record, "CFvcTieGlue"))
        return;
    saved.options.tolerance = 0.02f;
    tieToRecord(saved, record);
    ReadFeatureRecord(reader, record);
    tieFromRecord(record, saved);
    edit = saved;
    if (IsWindow()) {
        UpdateData(false);
        FillGeometryList(edit.geometry, listBox());
        UpdateInfoText();
        UpdateMasterText();
    }
}

// ---------------------------------------------------------------------------------------------
// The advanced dialog.

void CFvcTieGlueAdv::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    TieGlueOptions& o = options;
    dx.Check(2014, o.tieAll);
    for (int k = 0; k < 6; k++)
        dx.Check(2052 + k, o.dof[k]);
    dx.Check(2058, o.pressure);
    dx.Check(2352, o.thermal);
    dx.Check(2353, o.electro);
    dx.Check(2534, o.geometryBased);
    dx.Check(2354, o.scaleSlaves);
    dx.Check(2355, o.transform);
    dx.Text(2351, o.slaveFactor);
    const int translate[3] = {2007, 2009, 2010}, origin[3] = {2011, 2064, 2065},
              axis[3] = {2066, 2067, 2068};
    for (int k = 0; k < 3; k++) {
        dx.Text(translate[k], o.translate[k]);
        dx.Text(origin[k], o.origin[k]);
        dx.Text(axis[k], o.axis[k]);
    }
    dx.Text(2069, o.angle);
    dx.Text(2479, o.tolerance);
    dx.ComboIndex(kMasterCombo, masterIndex);
}

CFvcTieGlueAdv::CFvcTieGlueAdv() : ui::Dialog(2019) {
    Map().Control(kMasterCombo, ui::CBN_SELCHANGE, [this] { OnMasterChanged(); });
}

bool CFvcTieGlueAdv::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    masterIndex = -1;
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kMasterCombo));
    ui::ListBox* box = pane ? pane->listBox() : nullptr;
    if (combo && box && pane && box->GetCount() == int(pane->edit.geometry.size())) {
        for (int i = 0; i < box->GetCount(); i++) {
            combo->AddString(box->GetText(i));
            if (pane->edit.geometry[size_t(i)] == options.master)
                masterIndex = i;
        }
        combo->SetCurSel(masterIndex);
    }
    UpdateData(true);
    takeMaster();
    SetDlgItemText(2462, "");
    SetDlgItemText(2460, unitText);
    SetDlgItemText(2461, unitText);
    return true;
}

// Without a selection (the list box and the geometry list differ) the master stays.
void CFvcTieGlueAdv::takeMaster() {
    if (!pane || masterIndex < 0 || masterIndex >= int(pane->edit.geometry.size()))
        return;
    options.master = pane->edit.geometry[size_t(masterIndex)];
    showMasterAlone(options.master);
}

void CFvcTieGlueAdv::OnMasterChanged() {
    UpdateData(true);
    takeMaster();
}

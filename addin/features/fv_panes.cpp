// MINIMAL FORM of the feature and folder panes and the analysis-type dialog (see fv_panes.h).
#include "addin/features/fv_panes.h"

#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/tree/tree.h"
#include "ui/msgbox.h"

void CFvaStatic::OnInitialUpdate() {
    CFvBase::OnInitialUpdate();
    if (leaf)
        SetDlgItemText(2100, leaf->label);
}

bool CSysAnalysisDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    static const int subTypeIds[] = {2461, 2462, 2463, 2464, 0};
    ShowDlgItems(*this, subTypeIds, typeChangeMode == 0);
    value = 0;
    return true;
}

void CSysAnalysisDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(2110, type);
    dx.Radio(2461, subType);
    if (dx.IsSaving()) {
        if (type < 0)
            type = 0;
        if (subType < 0)
            subType = 0;
        if (subType != 0 && !IsHostViewAxisAligned())
            ui::AfxMessageBox("Warning, 2D analysis requires surfaces in the XY plane.",
                              ui::MB_OK);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings records of the minimal panes: the fields the tree uses go through the record.

namespace {
// The material name a label shows: without its folder mark and leading blanks.
std::string materialName(const std::string& label) {
    std::string name = StripFolderMark(label);
    size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "" : name.substr(first);
}

bool hasAdvancedData(const FeatureRecord& record) {
    return record.name != "CFvAccel" && record.name != "CFvRotate" && record.name != "CFvcContact" &&
           record.name.rfind("CFvMesh", 0) != 0;
}
} // namespace

void CFvFeature::WriteSettings(SettingsWriter& writer) {
    if (record.name != recordName && !InitFeatureRecord(record, recordName))
        return;
    record.disabled = disabled;
    record.geometry = geometry;
    std::vector<double> table = timeTable.value_or(std::vector<double>());
    if (hasAdvancedData(record))
        record.advanced.time = table;
    else if (record.doubles.count("rdTime"))
        record.doubles["rdTime"] = table;
    if (auto* refine = dynamic_cast<CFvMeshRefine*>(this)) {
        record.floats["f1"] = {refine->size, refine->ratio, refine->minimumSize};
        record.ints["i1"] = {refine->curvature};
    }
    WriteFeatureRecord(writer, record);
}

void CFvFeature::ReadSettings(SettingsReader& reader) {
    if (record.name != recordName && !InitFeatureRecord(record, recordName))
        return;
    ReadFeatureRecord(reader, record);
    geometry = record.geometry;
    const std::vector<double>* table = hasAdvancedData(record) ? &record.advanced.time
                                       : record.doubles.count("rdTime")
                                           ? &record.doubles["rdTime"]
                                           : nullptr;
    if (table && !table->empty())
        timeTable = *table;
    else
        timeTable.reset();
    if (auto* refine = dynamic_cast<CFvMeshRefine*>(this)) {
        refine->size = record.Float("f1", 0);
        refine->ratio = record.Float("f1", 1);
        refine->minimumSize = record.Float("f1", 2);
        refine->curvature = record.Int("i1", 0);
    }
}

void CFvMaterial::WriteSettings(SettingsWriter& writer) {
    if (record.name.empty())
        InitFeatureRecord(record, "CFvMaterial");
    record.disabled = disabled;
    record.geometry = bodies;
    // The name the tree shows, until the material pane keeps a name of its own.
    if (record.texts["s2name"].empty() && leaf)
        record.texts["s2name"] = materialName(leaf->label);
    record.Float("f3heat", 2) = thickness;
    for (size_t i = 0; i < 4; i++)
        record.Int("i4phy", i) = physics[i];
    WriteFeatureRecord(writer, record);
}

void CFvMaterial::ReadSettings(SettingsReader& reader) {
    if (record.name.empty())
        InitFeatureRecord(record, "CFvMaterial");
    record.Float("f3heat", 2) = thickness;
    for (size_t i = 0; i < 4; i++)
        record.Int("i4phy", i) = physics[i];
    ReadFeatureRecord(reader, record);
    const std::string& name = record.texts["s2name"];
    std::string defaultLabel = LoadAddinString(3028);
    if (leaf && !name.empty())
        leaf->label = name == materialName(defaultLabel) ? defaultLabel : name;
    bodies = record.geometry;
    savedBodies = bodies;
    thickness = record.Float("f3heat", 2);
    for (size_t i = 0; i < 4; i++)
        savedPhysics[i] = physics[i] = record.Int("i4phy", i);
}

void CFvBody::WriteSettings(SettingsWriter& writer) {
    if (record.name.empty())
        InitFeatureRecord(record, "CFvBody");
    record.disabled = disabled;
    record.ints["i1keid"] = {body.kind, body.id, body.third};
    record.Int("i2Ovr", 0) = ownThickness;
    record.Float("f3heat", 2) = thickness;
    WriteFeatureRecord(writer, record);
}

void CFvBody::ReadSettings(SettingsReader& reader) {
    if (record.name.empty())
        InitFeatureRecord(record, "CFvBody");
    record.ints["i1keid"] = {body.kind, body.id, body.third};
    record.Int("i2Ovr", 0) = ownThickness;
    record.Float("f3heat", 2) = thickness;
    ReadFeatureRecord(reader, record);
    body = {record.Int("i1keid", 0), record.Int("i1keid", 1), record.Int("i1keid", 2)};
    if (leaf) {
        // The label a body leaf of a new case gets.
        std::string text;
        FormatEntityLabel(text, body);
        leaf->label = text;
    }
    ownThickness = record.Int("i2Ovr", 0);
    thickness = record.Float("f3heat", 2);
}

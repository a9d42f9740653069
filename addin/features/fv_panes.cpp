// The minimal feature panes (see fv_panes.h).
#include "addin/features/fv_panes.h"

#include "addin/features/fv_subpanes.h"
#include "addin/host/entity_geometry.h"
#include "addin/tree/tree.h"
#include "graphics/graphics.h"
#include "ui/msgbox.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------
// MINIMAL FORM of the factory's features (see fv_panes.h).

CFvFeature::CFvFeature(int templateId, std::string record, bool symbol, bool meshGroup,
                       int category)
    : CFvBase(templateId), recordName(std::move(record)), symbol_(symbol), meshGroup_(meshGroup),
      category_(category) {
    // The base class receives pointers to this object's own members, so they are valid only while
    // the pane lives and would point at the wrong object in a copy.
    advData = &adv;
    currentList = &geometry;
    geometryState = kGeometryEmpty;
    BindBaseControls();
    Map().Control(kGeometryList, ui::LBN_SELCHANGE, [this] {
        OnGeometryListSelect(geometry, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    });
}

void CFvFeature::UpdateDisplay() {
    if (!tree || !leaf)
        return;
    // The state depends only on whether the list has entries; whether these still exist in the
    // host is checked in SyncGeometry.
    geometryState = geometry.empty() ? kGeometryEmpty : kGeometryOk;
    tree->SetLeafText(leaf, StripFolderMark(leaf->label));
}

void CFvFeature::RedrawSymbol() {
    // The stored key may belong to a segment that is already gone, hence the validity check before
    // deleting.
    if (symbolKey != 0 && gfx::IsValidKey(symbolKey))
        gfx::DeleteByKey(symbolKey);
    // Cleared before the early return below, so a pane that cannot draw does not keep the key of a
    // deleted segment.
    symbolKey = 0;
    symbolNeedsRebuild = false;
    int64_t sim = GetSimSegment(tree);
    // The symbol is drawn inside the simulation segment; without that segment or a leaf there is
    // none.
    if (sim <= 0 || !leaf || !gfx::OpenSegmentByKey(sim))
        return;
    char name[32];
    // The id is padded to two places: 7 gives "BC 7" with a space, 12 gives "BC12".
    std::snprintf(name, sizeof name, "BC%2d", leaf->id);
    symbolKey = gfx::OpenSegment(name);
    gfx::SetColor("markers = red, lines = red");
    for (const GeoRef& ref : geometry) {
        std::vector<EntitySample> samples;
        int shape = 0;
        // An entity whose geometry cannot be extracted gets no markers, and the others are still
        // drawn.
        if (ExtractEntityGeometry(ref, samples, shape))
            for (const EntitySample& sample : samples)
                gfx::InsertMarker({sample.x, sample.y, sample.z});
    }
    // Two closes match the two opens: first the symbol's segment, then the simulation segment
    // around it.
    gfx::CloseSegment();
    gfx::CloseSegment();
    symbolVisible = 1;
}

void CFvFeature::OnSemiModalOK(FeaLeaf* subPane) {
    // Only an advanced-data sub-pane is accepted; a null leaf or another kind of pane is ignored.
    if (auto* advanced = subPane ? dynamic_cast<CFvsAdvanced*>(subPane->pane) : nullptr)
        AcceptAdvData(advanced);
}

int CFvFeature::SyncGeometry(bool remove) {
    int missing = ValidateGeoRefs(geometry, remove);
    FillGeometryList(geometry, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    // The symbol is refreshed only when entries were missing and removal was asked for; a mere
    // check leaves it alone.
    if (remove && missing)
        RefreshSymbol();
    return missing;
}

void CFvFeature::OnPickSelectionChanged() {
    OnComboChanged();
    // The list must take the selection first, because the list box and the symbol are both rebuilt
    // from it.
    TakeHostSelection(geometry);
    FillGeometryList(geometry, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
    RefreshSymbol();
}

void CFvFeature::OnPickEnded(bool cancelled) {
    // The list itself was updated during the pick by OnPickSelectionChanged, so only the list box
    // is refilled here.
    if (!cancelled)
        FillGeometryList(geometry, dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList)));
}

void CFvFeature::OnAddGeometry() {
    BeginGeometryPick(geometry, "Select geometry", 15, GetDimensionKind());
}

void CFvFeature::OnShowPane(bool shown) {
    if (shown) {
        if (tree && HasSymbol())
            tree->DeferSelectionUpdate();
    } else if (CTabDial* pane = GetPaneWnd();
               pane && pane->running && pane->requestingPane == this) {
        // Ends the pick only if this pane asked for it; hiding this pane must not stop a pick that
        // another pane is running.
        EndPick(true);
    }
    CFvBase::OnShowPane(shown);
}

// ---------------------------------------------------------------------------------------------
// Settings records of the factory's features: the pane's fields go through its record.

namespace {
bool hasAdvancedData(const FeatureRecord& record) {
    // The rfind test with position 0 is a prefix test, so it excludes all record names that begin
    // with "CFvMesh".
    return record.name != "CFvAccel" && record.name != "CFvRotate" &&
           record.name != "CFvcContact" && record.name.rfind("CFvMesh", 0) != 0;
}
} // namespace

// The pane's fields into its record and back.
void CFvFeature::FieldsToRecord() {
    record.disabled = disabled;
    record.geometry = geometry;
    if (hasAdvancedData(record)) {
        BcAdvancedData& out = record.advanced;
        out.time = adv.time.values;
        out.timeOffsets = adv.activeTimes.values;
        out.activeTime = adv.activeTime;
        out.arcLength[0] = adv.arcLenSwitch;
        out.arcLength[1] = adv.arcLenMethod;
        for (size_t i = 0; i < 5; i++)
            out.arcValues[i] = adv.arcLen[i];
    } else if (record.doubles.count("rdTime")) {
        // Reached only by records without advanced data. The count test keeps operator[] from
        // adding an "rdTime" entry to a record that has none.
        record.doubles["rdTime"] = adv.time.values;
    }
    if (auto* refine = dynamic_cast<CFvMeshRefine*>(this)) {
        // The order size, ratio, minimum size is fixed by the indices 0, 1 and 2 in
        // FieldsFromRecord. These are the saved values in metres, not the edited ones.
        record.floats["f1"] = {refine->size, refine->ratio, refine->minimumSize};
        record.ints["i1"] = {refine->curvature};
    }
}

void CFvFeature::FieldsFromRecord() {
    geometry = record.geometry;
    if (hasAdvancedData(record)) {
        const BcAdvancedData& in = record.advanced;
        adv.time.values = in.time;
        adv.activeTimes.values = in.timeOffsets;
        adv.activeTime = in.activeTime;
        adv.arcLenSwitch = in.arcLength[0];
        adv.arcLenMethod = in.arcLength[1];
        for (size_t i = 0; i < 5; i++)
            adv.arcLen[i] = in.arcValues[i];
    } else if (record.doubles.count("rdTime")) {
        adv.time.values = record.doubles["rdTime"];
    }
    if (auto* refine = dynamic_cast<CFvMeshRefine*>(this)) {
        refine->size = record.Float("f1", 0);
        refine->ratio = record.Float("f1", 1);
        refine->minimumSize = record.Float("f1", 2);
        refine->curvature = record.Int("i1", 0);
    }
}

void CFvFeature::WriteSettings(SettingsWriter& writer) {
    // The record is set up on first use and again when `recordName` has changed. If the setup
    // fails, nothing is written.
    if (record.name != recordName && !InitFeatureRecord(record, recordName))
        return;
    FieldsToRecord();
    WriteFeatureRecord(writer, record);
}

// Values the file lacks keep what the pane held.
void CFvFeature::ReadSettings(SettingsReader& reader) {
    if (record.name != recordName && !InitFeatureRecord(record, recordName))
        return;
    // The fields go into the record before reading because FieldsFromRecord copies back whole
    // groups of values. If "f1" is absent from the file, a size of 0.002 goes in, stays untouched
    // and comes back as 0.002 instead of a default.
    FieldsToRecord();
    ReadFeatureRecord(reader, record);
    FieldsFromRecord();
}


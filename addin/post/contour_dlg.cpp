// The contour, legend-position and displacement-settings dialogs (see contour_dlg.h).
#include "addin/post/contour_dlg.h"

#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/post/result_units.h"
#include "addin/post/result_units_dlg.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/app.h"
#include "ui/msgbox.h"
#include "win/profile.h"

#include <cmath>

namespace {

// Drives three dialogs that choose how results are drawn. The contour dialog keeps its choices in
// a record that UpdateData moves to and from the controls; handlers change the record, push it
// back, and hand it to the view, which draws. The range the document holds afterwards is converted
// to display units for the limit boxes. The legend dialog edits fractions that are stored as whole
// thousandths in the viewer options shared with the contour dialog. The displacement dialog takes
// its settings from the document when built and writes them back only when Apply is called.
constexpr int kCombo = 1019, kUnitLabel = 2220, kMax = 2005, kMin = 2006, kAutomatic = 2014,
              kWithin = 2016, kSlider = 2532, kShowLow = 2533, kFormatLabel = 2269;

// The name of an element result component of `group` (2 shell, else rod or beam).
std::string ElementName(int group, int component) {
    const ResultTables& t = GetResultTables();
    // Anything but 2 resolves to group 1 when that group has components, otherwise to group 0, so
    // a caller may pass 0 for both.
    if (group != 2)
        group = t.groupCount[1] > 0 ? 1 : 0;
    if (component < 0 || component >= t.groupCount[group])
        return "";
    // The names of all groups lie in one list, so a group start of 8 and component 3 read entry
    // 11. The size check covers a name list shorter than the group counts promise.
    const size_t at = size_t(t.groupStart[group] + component);
    return at < t.elementNames.size() ? t.elementNames[at] : "";
}

int ElementCount(int group) {
    const ResultTables& t = GetResultTables();
    // This must resolve the group exactly as ElementName does, or the count would belong to a
    // different group than the names listed with it.
    if (group != 2)
        group = t.groupCount[1] > 0 ? 1 : 0;
    return t.groupCount[group];
}

CFeaTreeDlg* CaseOf(CSVView* view) {
    return view ? view->Tree() : nullptr;
}

} // namespace

LegendSettings CurrentLegendSettings() {
    const ViewerOptionsRegistry& o = GetViewerOptions();
    // The fields are filled by position: right, up, length, text colour. The first three are in
    // thousandths, so 40 stands for 0.04.
    return {o.legendRight, o.legendUp, o.legendLen, o.legendModeColor};
}

void StoreLegendSettings(const LegendSettings& s) {
    ViewerOptionsRegistry& o = GetViewerOptions();
    o.legendRight = s.right;
    o.legendUp = s.up;
    o.legendLen = s.length;
    o.legendModeColor = s.textColor;
}

// ---------------------------------------------------------------------------------------------
// Contour dialog

CContourSelectDlg::CContourSelectDlg(CSVDoc* doc, CSVView* view, ui::Window* parent)
    : ui::Dialog(kTemplate, parent), doc_(doc), view_(view) {
    // The record must take the new selection first, because ReadRange finds the unit through
    // record.component. The hidden percentage is cleared after that read, which would otherwise
    // bring the old slider position back.
    Map().Control(kCombo, ui::CBN_SELCHANGE, [this] {
        UpdateData(true);
        ReadRange();
        clearHide();
        record.automatic = 1;
        UpdateData(false);
    });
    // Entering either limit box means a typed range, so automatic goes off at once. Box and record
    // are set directly, without a full exchange that would rewrite the other controls.
    for (int edit : {kMax, kMin})
        Map().Control(unsigned(edit), ui::EN_SETFOCUS, [this] {
            CheckDlgButton(kAutomatic, 0);
            record.automatic = 0;
        });
    // Automatic and within-range exclude each other when clicked, though both may be off. These
    // two handlers change only the buttons; the record follows at the next UpdateData(true).
    Map().Command(kAutomatic, [this] {
        if (IsDlgButtonChecked(kAutomatic))
            CheckDlgButton(kWithin, 0);
    });
    Map().Command(kWithin, [this] {
        if (IsDlgButtonChecked(kWithin))
            CheckDlgButton(kAutomatic, 0);
    });
    Map().Command(2458, [this] {
        UpdateData(true);
        DlgResultUnits units(this);
        if (!units.SetQuantity(componentName()))
            return;
        if (units.DoModal() != ui::IDOK)
            return;
        // A new unit changes scale and offset, so the limits are converted again from the
        // document's range, and a captured full range is dropped.
        ReadRange();
        clearHide();
        record.automatic = 1;
        UpdateData(false);
    });
    Map().Command(2270, [this] { OnValues(); });
    Map().Command(2343, [this] { OnUpdateScreen(); });
    Map().Command(2025, [this] { OnPosition(); });
    // With the slider at 0 nothing is hidden, so switching the end to hide needs no redraw.
    Map().Command(kShowLow, [this] {
        if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider)))
            if (slider->GetPos() != 0)
                HidePercentStep();
    });
}

std::string CContourSelectDlg::componentName() const {
    // Kind 1 names shell components and kind 2 rod or beam components; any other kind is looked up
    // among the nodal result items.
    if (record.kind == 1 || record.kind == 2)
        return ElementName(record.kind == 1 ? 2 : 0, record.component);
    return ResultItemName(record.component);
}

void CContourSelectDlg::clearHide() {
    record.hidePercent = 0;
    // Both being zero is the mark that no full range is captured; HidePercentStep then draws with
    // the automatic range and captures it anew.
    fullMinimum = fullMaximum = 0;
    if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider)))
        slider->SetPos(0);
}

bool CContourSelectDlg::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // 1.
    if (record.kind == 1) {
        ResourceScope resources;
        SetWindowText(LoadAddinString(3528));
    }
    // 2.
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kCombo));
    // Without a loaded model the combo is not refilled and the record keeps the values it came
    // with.
    if (doc_ && doc_->modelLoaded) {
        record.automatic = doc_->contour.automatic ? 1 : 0;
        record.withinRangeOnly = doc_->contour.clipToRange ? 1 : 0;
        record.rangeSource = doc_->contour.visibleOnly ? 1 : 0;
        if (combo)
            combo->ResetContent();
        if (record.kind == 0) {
            record.component = view_ && view_->nodeComponent >= 0 ? view_->nodeComponent : 0;
            // Entries are added in component order because DoDataExchange uses the combo index
            // directly as record.component; skipping or reordering one would select the wrong
            // result.
            for (int i = 0; combo && i < ResultItemCount(); ++i) {
                std::string label;
                double scale = 1, offset = 0;
                ResultUnitLabelById(i, CaseOf(view_), &label, &scale, &offset);
                combo->AddString(GetResultQuantityLabel(ResultItemName(i)) + " " + label);
            }
        } else {
            const int group = record.kind == 1 ? 2 : 0;
            const int count = ElementCount(group);
            record.component = view_ ? view_->shellComponent : 0;
            // The view's component may lie outside this group's list, for example 7 when the group
            // has 6 entries; it then falls back to the first.
            if (record.component < 0 || record.component >= count)
                record.component = 0;
            if (view_)
                record.side = view_->shellSide;
            if (record.kind == 1)
                record.visibleSideOnly = doc_->contour.oneSide ? 1 : 0;
            for (int i = 0; combo && i < count; ++i)
                combo->AddString(record.kind == 1
                                     ? GetResultQuantityLongLabel(ElementName(group, i))
                                     : ElementName(group, i));
        }
    }
    // 3.
    SetDlgItemText(kFormatLabel, CDlgFormat::DescribeFormat(g_LegendFormat));
    // 4.
    ReadRange();
    // 5.
    if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(kSlider))) {
        slider->SetRange(0, 100);
        slider->SetPageSize(10);
        slider->SetPos(record.hidePercent);
    }
    // No full range is captured yet. The last slider and check box states start equal to the
    // record, so HidePercentStep acts only on a real change.
    fullMinimum = fullMaximum = 0;
    lastSlider = record.hidePercent;
    lastShowLow = record.showLowRange;
    // 6.
    if (record.kind == 0)
        for (int id : {2022, 2015, 2109, 2108})
            if (ui::Window* w = GetDlgItem(id))
                w->ShowWindow(ui::SW_HIDE);
    // 7.
    UpdateData(false);
    return result;
}

// Each Radio call names the first button of its group, and the record holds the chosen button's
// index.
void CContourSelectDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.ComboIndex(kCombo, record.component);
    dx.Radio(2106, record.colorMode);
    dx.Radio(2108, record.side);
    dx.Radio(2207, record.rangeSource);
    dx.Check(kAutomatic, record.automatic);
    dx.Check(kWithin, record.withinRangeOnly);
    dx.Check(2017, record.accumulate);
    dx.Check(2015, record.visibleSideOnly);
    dx.Text(kMax, record.maximum);
    dx.Text(kMin, record.minimum);
    dx.SliderPos(kSlider, record.hidePercent);
    dx.Check(kShowLow, record.showLowRange);
}

// Converts the document's current range to display units and refreshes unitLabel, unitScale and
// unitOffset, which HidePercentStep uses later. It calculates no new range and fills only the
// record and the unit label; the caller must push the limits with UpdateData(false). With scale
// 1000 and offset 0, a stored 0.002 shows as 2.
void CContourSelectDlg::ReadRange(bool plainArithmetic) {
    BuildResultUnitLabel(componentName(), CaseOf(view_), &unitLabel, &unitScale, &unitOffset);
    const double lo = doc_ ? doc_->contour.minimum : 0.0;
    const double hi = doc_ ? doc_->contour.maximum : 0.0;
    if (plainArithmetic) {
        record.minimum = FormatSignificant(lo * unitScale + unitOffset, 6);
        record.maximum = FormatSignificant(hi * unitScale + unitOffset, 6);
    } else {
        record.minimum = FormatSignificant(ScaleAndOffset(lo, unitScale, unitOffset), 6);
        record.maximum = FormatSignificant(ScaleAndOffset(hi, unitScale, unitOffset), 6);
    }
    SetDlgItemText(kUnitLabel, unitLabel);
}

void CContourSelectDlg::OnUpdateScreen() {
    // If the controls hold a value that cannot be read, nothing is drawn and the record is not
    // pushed back over the user's input.
    if (!UpdateData(true))
        return;
    if (view_)
        view_->ShowContour(record);
    // With automatic on, the limits are read again after drawing, so the boxes show the range the
    // document then holds. Typed limits are left alone.
    if (record.automatic)
        ReadRange(true);
    UpdateData(false);
    if (ui::Window* combo = GetDlgItem(kCombo))
        combo->SetFocus();
}

void CContourSelectDlg::OnValues() {
    CDlgFormat format(this);
    format.SetFormat(g_LegendFormat);
    if (format.DoModal() != ui::IDOK)
        return;
    // The shared legend format changes only on OK. The description is refreshed here, but the view
    // is not redrawn.
    format.GetFormat(&g_LegendFormat);
    SetDlgItemText(kFormatLabel, CDlgFormat::DescribeFormat(g_LegendFormat));
}

void CContourSelectDlg::OnPosition() {
    // No legend exists yet, so the contour is drawn first to give the position dialog something to
    // move.
    if (view_ && view_->legendKey <= 0)
        OnUpdateScreen();
    // The old settings are kept because the position dialog can store and draw new ones while it
    // is still open; Cancel has to put them back.
    const LegendSettings before = CurrentLegendSettings();
    CContourPosition position(view_, this);
    position.right = before.right / 1000.0f;
    position.up = before.up / 1000.0f;
    position.length = before.length / 1000.0f;
    position.textColor = before.textColor;
    if (position.DoModal() == ui::IDOK) {
        // Adding 0.5 before floor rounds to the nearest thousandth, also below zero: -40.6 becomes
        // -41, where a plain cast of the sum would give -40.
        StoreLegendSettings({int(std::floor(position.right * 1000 + 0.5)),
                             int(std::floor(position.up * 1000 + 0.5)),
                             int(std::floor(position.length * 1000 + 0.5)), position.textColor});
    } else {
        StoreLegendSettings(before);
    }
    // This runs after Cancel too, so that a legend moved from within the position dialog returns
    // to its old place.
    if (view_ && view_->legendKey > 0) {
        view_->DrawLegend(false);
        if (HMyBaseView* wrapper = view_->Wrapper())
            wrapper->Update();
    }
}

void CContourSelectDlg::OnHScroll(unsigned code, int pos, ui::Window* bar) {
    ui::Dialog::OnHScroll(code, pos, bar);
    if (bar && bar->GetDlgCtrlID() == kSlider)
        HidePercentStep();
}

// Turns the slider percentage into a clipped range. The percentage is always taken from the
// captured full range, not from the limits now shown, so repeated steps do not add up.
void CContourSelectDlg::HidePercentStep() {
    // 1.
    if (!UpdateData(true))
        return;
    // The full range is known only after an automatic drawing. Automatic is pushed to its check
    // box first, because OnUpdateScreen reads the controls back into the record and would
    // otherwise undo it.
    if (fullMinimum == 0 && fullMaximum == 0) {
        record.automatic = 1;
        UpdateData(false);
        OnUpdateScreen();
        UpdateData(true);
        if (doc_) {
            fullMinimum = float(doc_->contour.minimum);
            fullMaximum = float(doc_->contour.maximum);
        }
    }
    // 2.
    if (fullMinimum == fullMaximum && record.showLowRange == lastShowLow)
        return;
    const int d = record.hidePercent;
    // Scroll messages can repeat the same position; without this test each one would redraw the
    // contour.
    if (d == lastSlider && record.showLowRange == lastShowLow)
        return;
    lastSlider = d;
    lastShowLow = record.showLowRange;
    if (d > 0) {
        // 3.
        record.withinRangeOnly = 1;
        record.automatic = 0;
        // With a full range of 0 to 200, 25 percent gives g = 50: the view keeps 50 to 200, or 0
        // to 150 when the low range is shown. At 100 percent g is 199, not 200, which leaves a
        // narrow band instead of an empty range.
        const double g = (double(fullMaximum) - fullMinimum) * (d == 100 ? 0.995 : d / 100.0);
        double lo = fullMinimum, hi = fullMaximum;
        if (record.showLowRange)
            hi = fullMaximum - g;
        else
            lo = fullMinimum + g;
        // The captured range is in the document's units while the record holds display units, so
        // the limits are converted with the scale and offset of the last ReadRange.
        record.minimum = FormatSignificant(ScaleAndOffset(lo, unitScale, unitOffset), 6);
        record.maximum = FormatSignificant(ScaleAndOffset(hi, unitScale, unitOffset), 6);
    } else {
        // 4.
        record.automatic = 1;
        record.withinRangeOnly = 0;
    }
    // 5.
    UpdateData(false);
    // The preceding push to the controls is needed, since OnUpdateScreen starts by reading them
    // back and would draw the old limits.
    OnUpdateScreen();
}

void CContourSelectDlg::OnOK() {
    if (!UpdateData(true))
        return;
    // Limits matter unless the range is automatic and unclipped. Otherwise the minimum must be
    // below the maximum; equal limits keep the dialog open and show the message.
    if ((record.automatic && !record.withinRangeOnly) || record.minimum < record.maximum) {
        EndDialog(ui::IDOK);
        return;
    }
    ResourceScope resources;
    AddinMessageBox(3526, ui::MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Legend position dialog

CContourPosition::CContourPosition(CSVView* view, ui::Window* parent)
    : ui::Dialog(kTemplate, parent), view_(view) {
    // Fills in the default values only; nothing is stored or drawn until another command or OK
    // does it.
    Map().Command(2276, [this] {
        right = 0.04f;
        up = 0.95f;
        length = 0.3f;
        textColor = 2;
        UpdateData(false);
    });
    Map().Command(1979, [this] {
        // The freshly built settings serve as fallback for each key missing from the profile, and
        // for all four when there is no application object.
        LegendSettings fromProfile;
        if (CTollenApp* app = GetTollenApp()) {
            const win::Profile& p = app->GetProfile();
            fromProfile.right = p.GetInt(g_ContoursSection, "LegendRight", fromProfile.right);
            fromProfile.up = p.GetInt(g_ContoursSection, "LegendUp", fromProfile.up);
            fromProfile.length = p.GetInt(g_ContoursSection, "LegendLen", fromProfile.length);
            fromProfile.textColor =
                p.GetInt(g_ContoursSection, "LegendModeColor", fromProfile.textColor);
        }
        right = fromProfile.right / 1000.0f;
        up = fromProfile.up / 1000.0f;
        length = fromProfile.length / 1000.0f;
        textColor = fromProfile.textColor;
        UpdateData(false);
    });
    Map().Command(1978, [this] {
        if (!UpdateData(true))
            return;
        // Storing first rounds the fields to thousandths, so the profile receives the same whole
        // numbers as the viewer options.
        store();
        const LegendSettings s = CurrentLegendSettings();
        if (CTollenApp* app = GetTollenApp()) {
            win::Profile& p = app->GetProfile();
            p.WriteInt(g_ContoursSection, "LegendRight", s.right);
            p.WriteInt(g_ContoursSection, "LegendUp", s.up);
            p.WriteInt(g_ContoursSection, "LegendLen", s.length);
            p.WriteInt(g_ContoursSection, "LegendModeColor", s.textColor);
        }
        ResourceScope resources;
        AddinMessageBox(3529, ui::MB_OK);
    });
    // Stores and draws the legend while the dialog stays open. OnPosition undoes this if the user
    // then cancels.
    Map().Command(2158, [this] {
        if (!UpdateData(true))
            return;
        store();
        if (view_ && view_->legendKey > 0) {
            view_->DrawLegend(false);
            if (HMyBaseView* wrapper = view_->Wrapper())
                wrapper->Update();
        }
    });
}

void CContourPosition::store() {
    StoreLegendSettings({int(std::floor(right * 1000 + 0.5)), int(std::floor(up * 1000 + 0.5)),
                         int(std::floor(length * 1000 + 0.5)), textColor});
}

bool CContourPosition::OnInitDialog() {
    return ui::Dialog::OnInitDialog();
}

void CContourPosition::DoDataExchange(ui::DataExchange& dx) {
    // Each limit check follows the exchange of its own field, so that it tests the value just
    // read.
    dx.Text(2344, right);
    dx.MinMax(right, -100.0f, 100.0f);
    dx.Text(1002, up);
    dx.MinMax(up, -100.0f, 100.0f);
    dx.Text(1003, length);
    dx.MinMax(length, 0.1f, 1.0f);
    dx.ComboIndex(2277, textColor);
}

// ---------------------------------------------------------------------------------------------
// Displacement settings

CDlgSetDispScale::CDlgSetDispScale(CSVDoc* doc, float automatic, ui::Window* parent)
    : ui::Dialog(kTemplate, parent), automaticScale(automatic) {
    if (doc) {
        // Scale mode 3 has no radio button of its own here and is shown as mode 0.
        mode = doc->deformation.scaleMode == 3 ? 0 : doc->deformation.scaleMode;
        userScale = float(doc->deformation.userScale);
        unityForDynamic = doc->deformation.unityForDynamic;
        showUndisplaced = doc->deformation.undisplacedShown ? 1 : 0;
        doc->displayState = 2;
    }
    // Typing in a scale box selects the mode that uses it. The initialised_ test matters because
    // filling the boxes also counts as a change and would otherwise switch the mode before the
    // user touches anything.
    Map().Control(2005, ui::EN_CHANGE, [this] {
        if (initialised_ && mode != 0) {
            mode = 0;
            checkMode();
        }
    });
    Map().Control(2298, ui::EN_CHANGE, [this] {
        if (initialised_ && mode != 1) {
            mode = 1;
            checkMode();
        }
    });
}

void CDlgSetDispScale::checkMode() {
    // The mode radios are 2201, 2107 and 2108, in that order (not in id order).
    const int ids[3] = {2201, 2107, 2108};
    // Only the buttons are set. A full UpdateData(false) would rewrite the edit box while the user
    // is typing in it.
    for (int k = 0; k < 3; ++k)
        CheckDlgButton(ids[k], k == mode ? 1 : 0);
}

bool CDlgSetDispScale::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // The unity box serves dynamic results only.
    bool dynamic = false;
    // The test uses the active tree's document, not the one given to the constructor. The header
    // must have been read before the type is asked for, and the sum matches only when
    // AnalysisType() is 2.
    if (CFeaTreeDlg* tree = GetActiveFeaTree())
        if (CSVDoc* doc = tree->resultDoc.get())
            dynamic =
                doc->reader.HeaderRead() && doc->reader.AnalysisType() + 0x4000002E == 0x40000030;
    if (ui::Window* box = GetDlgItem(2475))
        box->EnableWindow(dynamic);
    // Set last, after the base class has set up the dialog, so that the edit handlers react from
    // here on.
    initialised_ = true;
    return result;
}

void CDlgSetDispScale::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2005, automaticScale);
    dx.Text(2298, userScale);
    dx.Radio(2201, mode);
    dx.Check(2310, showUndisplaced);
    dx.Check(2475, unityForDynamic);
}

// Writes the dialog's choices into the document and reports the scale to show. shownScale is set
// in every mode, while *scale changes only in mode 1 and otherwise keeps the caller's value.
void CDlgSetDispScale::Apply(CSVDoc* doc, double* scale, double* shownScale) {
    if (!doc)
        return;
    doc->deformation.scaleMode = mode;
    // A user scale of 0 would flatten the deformed shape onto the original, so 1 is stored
    // instead.
    doc->deformation.userScale = userScale == 0 ? 1.0 : double(userScale);
    doc->deformation.unityForDynamic = unityForDynamic;
    if (mode == 0) {
        *shownScale = automaticScale;
    } else if (mode == 1) {
        *scale = *shownScale = doc->deformation.userScale;
    } else {
        *shownScale = 1.0;
    }
    // The mesh call is made only when the choice differs from the document's flag, and the flag is
    // updated after it.
    if (doc->deformation.undisplacedShown != (showUndisplaced != 0)) {
        doc->ShowOriginalMesh(false);
        doc->deformation.undisplacedShown = showUndisplaced != 0;
    }
}

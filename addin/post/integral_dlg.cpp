// The integral inquiry window.
#include "addin/post/integral_dlg.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/post/pick.h"
#include "addin/post/result_units.h"
#include "addin/post/result_units_dlg.h"
#include "addin/post/xyplot.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "core/inp.h"
#include "ui/controls.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The fixed rows: name, first and second unit (metric and US), unit kind.
struct QuantityRow {
    const char* name;
    int metric, us, kind;
};
// The row position is the quantity code from 0 to 6, used directly as an index by FillQuantities
// and UpdateUnits. The order must therefore follow the quantity list.
const QuantityRow kCurrentRows[7] = {
    {"Area/Side", 5, 8, 27},
    {"Heat Flow(SurfaceNormal)", 35, 59, 7},
    {"Heat Flow(UserDir)", 35, 59, 7},
    {"Electric Current", 56, 56, 22},
    {"CoulombForce(UserDir)", 11, 14, 2},
    {"Normal Force(SurfaceNormal))", 11, 14, 2},
    {"Shear Force(UsrDir)", 11, 14, 2},
};

const char* UnitName(int id) {
    // An id outside the unit table gives an empty name, so labels can be built without checking
    // first.
    return id >= 0 && id < kUnitTableSize ? g_UnitTable[id].name : "";
}

// The picked faces of the view's selection: element faces of a 3-D model as (element, local
// face), element sides of a 2-D model as (element, side).
std::vector<PickedFace> CollectIntegralFaces(CSVView* view) {
    std::vector<PickedFace> faces;
    if (!view)
        return faces;
    // The collectors leave their picks in the view's sets: sides in the node set with the side
    // number as the fourth attached int, faces in the element set with the face number as the
    // first. Entries with too few ints are skipped.
    if (ModelDimension >= 1 && ModelDimension <= 2) {
        if (view->CollectPickedSides(false, false))
            for (const InquiryBitSet::Entry& e : view->NodeSet().Entries())
                if (e.data.size() >= 4)
                    faces.push_back({e.number, e.data[3]});
    } else if (CollectPickedFaces(view, false, false, true, false)) {
        for (const InquiryBitSet::Entry& e : view->ElementSet().Entries())
            if (!e.data.empty())
                faces.push_back({e.number, e.data[0]});
    }
    return faces;
}

// The control after `from` among the dialog's children that can take the focus (wrapping
// round); null when there is none.
ui::Window* NextFocusControl(ui::Window& dialog, ui::Window* from) {
    const std::vector<ui::Window*> children = dialog.GetChildren();
    const int count = int(children.size());
    // When `from` is not a child, -1 makes the search begin at the first one. With five children
    // and `from` the last, the first step gives (4 + 1 + 5) % 5 = 0. The final step comes back to
    // `from` itself.
    int start = -1;
    for (int i = 0; i < count; ++i)
        if (children[size_t(i)] == from)
            start = i;
    for (int k = 1; k <= count; ++k) {
        ui::Window* w = children[size_t((start + k + count) % count)];
        const ui::WindowKind kind = w->Kind();
        if (kind != ui::WindowKind::Static && kind != ui::WindowKind::GroupBox &&
            w->IsWindowVisible() && w->IsWindowEnabled())
            return w;
    }
    return nullptr;
}

} // namespace

IntegralInq::IntegralInq(CSVView* view, int mode) : ui::Dialog(kTemplate, nullptr), view_(view), mode_(mode) {
    CFeaTreeDlg* tree = view ? view->Tree() : nullptr;
    // Settled once, at construction; the captions, unit texts and area unit depend on it.
    planar = tree && (tree->settings.subType == 1 || tree->settings.subType == 2);
}

IntegralInq::~IntegralInq() {
    // The view's pointer is cleared only while it still refers to this window, so another window
    // registered there is left alone.
    if (view_ && view_->integralInquiry == this)
        view_->integralInquiry = nullptr;
}

bool IntegralInq::Create(ui::Window* parent) {
    if (view_)
        view_->integralInquiry = this;
    ResourceScope resources;
    return ui::Dialog::Create(kTemplate, parent);
}

void IntegralInq::OnOK() {
    // OK, which is also what Enter triggers, moves the focus to the next usable control and leaves
    // the window open.
    if (ui::Window* next = NextFocusControl(*this, ui::Window::GetFocus()))
        GotoDlgCtrl(next);
}

void IntegralInq::OnCancel() {
    // A modal window ends through the base class. A modeless one is destroyed, which leads to
    // PostNcDestroy and the deletion of the object.
    if (IsModal())
        ui::Dialog::OnCancel();
    else
        DestroyWindow();
}

// A modeless window owns itself and is deleted here, so no pointer to it may be used after its
// destruction. A modal one belongs to whoever created it.
void IntegralInq::PostNcDestroy() {
    if (IsModal())
        return;
    if (view_ && view_->integralInquiry == this)
        view_->integralInquiry = nullptr;
    delete this;
}

void CSVView::ShowIntegralInquiry(int mode) {
    // A view has one such window at a time. An existing one is brought up again with its own mode,
    // and the `mode` given here is ignored.
    if (integralInquiry) {
        integralInquiry->ShowWindow(ui::SW_SHOWNORMAL);
        return;
    }
    auto* window = new IntegralInq(this, mode);
    // Create registers the window in the view before the dialog exists, so a failure must clear
    // that pointer as well as free the object.
    if (!window->Create(nullptr)) {
        integralInquiry = nullptr;
        delete window;
        return;
    }
    window->ShowWindow(ui::SW_SHOWNORMAL);
}

bool IntegralInq::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    if (planar) {
        if (ui::Window* w = GetDlgItem(kTotalLabel))
            w->SetWindowText("Tot Length");
        if (ui::Window* w = GetDlgItem(kPerAreaLabel))
            w->SetWindowText("Result/Len");
    }
    // The list comes first because filling it resets the quantity to 0, and the units are worked
    // out from that quantity.
    FillQuantities();
    UpdateUnits();
    showResults();
    return result;
}

void IntegralInq::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(kSelected, over);
    dx.Text(kDirX, direction[0]);
    dx.Text(kDirY, direction[1]);
    dx.Text(kDirZ, direction[2]);
}

void IntegralInq::FillQuantities() {
    auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(kQuantity));
    if (!list)
        return;
    list->ResetContent();
    CSVDoc* doc = view_ ? view_->Document() : nullptr;
    if (!doc || !doc->modelLoaded)
        return;
    const bool dielectric = view_->Tree() && view_->Tree()->settings.dielectric != 0;
    const bool results = doc->reader.HeaderRead();
    // The six physical quantities need results in the file, a nonzero mode and no scale animation.
    // Otherwise "Area/Side" is the one fixed row.
    const int rows = mode_ != 0 && results && view_->scaleAnimation == 0 ? 7 : 1;
    for (int i = 0; i < rows; ++i) {
        const int at =
            list->AddString(i == 3 && dielectric ? "Electric Charge" : kCurrentRows[i].name);
        // The quantity code travels as item data because the row position may differ from it: with
        // a single fixed row, node item 0 sits at position 1 but has code 7.
        list->SetItemData(at, uintptr_t(i));
    }
    if (mode_ != 0)
        for (int item = 0; item < ResultItemCount(); ++item) {
            const int at = list->AddString(GetResultUnitByCode(item));
            list->SetItemData(at, uintptr_t(7 + item));
        }
    list->SetCurSel(0);
    quantity = 0;
}

void IntegralInq::UpdateUnits() {
    CFeaTreeDlg* tree = view_ ? view_->Tree() : nullptr;
    const int L = IntegrationLengthUnit(tree);
    const std::string lengthName = UnitName(L);
    // The area unit and its label differ for quantities 1 to 6 of a planar model. With length "m"
    // and force "N", the normal force reads "N per m^2", its integral "N / m", and the label
    // beside the total is "m".
    areaUnit = lengthName + "^2";
    if (planar && !(quantity >= 1 && quantity <= 6))
        areaUnit = lengthName;
    const std::string areaLabel = planar && quantity >= 1 && quantity <= 6 ? lengthName : areaUnit;
    // These defaults remain when no quantity is selected, or for a node item without a tree.
    unitsLabel = "Unknown per Area";
    integratedUnit = "Unknown";
    scale = 1;
    offset = 0;
    if (quantity >= 0 && quantity <= 6) {
        const bool metric = !tree || tree->IsMetricUnits();
        const QuantityRow& row = kCurrentRows[quantity];
        const int u = metric ? row.metric : row.us;
        if (row.kind == 27) {
            unitsLabel.clear();
            integratedUnit = planar ? lengthName : lengthName + "^2";
        } else {
            integratedUnit = UnitName(u);
            unitsLabel = std::string(UnitName(u)) + " per " + areaUnit;
            if (planar)
                integratedUnit = std::string(UnitName(u)) + " / " + lengthName;
            // The table converts from a unit to the stored value, so this is the inverse, (v -
            // offset) / scale. With scale 2 and offset 10, a stored 30 becomes 30 x 0.5 - 5 = 10.
            // A zero scale would divide by zero, and the values then stay unconverted.
            if (u >= 0 && u < kUnitTableSize && g_UnitTable[u].scale != 0) {
                scale = 1 / g_UnitTable[u].scale;
                offset = -g_UnitTable[u].offset / g_UnitTable[u].scale;
            }
        }
    } else if (quantity >= 7 && tree) {
        ResultUnitLabelById(quantity - 7, tree, &unitsLabel, &scale, &offset);
        integratedUnit = unitsLabel + " * " + areaUnit;
    }
    // The members above are set even without a window, since Compute reads the scale and offset
    // from them.
    if (!IsWindow())
        return;
    SetDlgItemText(kUnitsLabel, unitsLabel);
    SetDlgItemText(kAreaLabel, areaLabel);
    SetDlgItemText(kIntegratedUnit, integratedUnit);
}

void IntegralInq::OnQuantityChange() {
    if (auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(kQuantity)))
        quantity = list->GetCurSel() >= 0 ? GetComboSelData(*list) : -1;
    // The integral and its average belong to the previous quantity and are cleared. The total and
    // the face count describe the faces alone and stay.
    result.integrated = result.perArea = 0;
    showResults();
    UpdateUnits();
}

void IntegralInq::showResults() {
    if (!IsWindow())
        return;
    SetDlgItemText(kTotal, FormatNumber(result.total, 15));
    SetDlgItemText(kPerArea, FormatNumber(result.perArea, 15));
    SetDlgItemText(kIntegrated, FormatNumber(result.integrated, 15));
    char text[64];
    std::snprintf(text, sizeof text, "%d FEA Faces", result.faces);
    SetDlgItemText(kFaces, text);
}

void IntegralInq::Compute() {
    // Input that fails the data exchange stops the computation before any member is replaced by a
    // result.
    if (IsWindow() && !UpdateData(true))
        return;
    CSVDoc* doc = view_ ? view_->Document() : nullptr;
    CFeaTreeDlg* tree = view_ ? view_->Tree() : nullptr;
    if (quantity == 4 && tree && !(tree->settings.electric && tree->settings.dielectric)) {
        ui::AfxMessageBox("Coulomb force only valid for Electro:Dielectric analysis");
        return;
    }
    IntegralRequest rq;
    // No selection (-1) is computed as quantity 0, the plain area.
    rq.quantity = std::max(quantity, 0);
    rq.cuttingPlane = over == 1;
    rq.history = history_;
    rq.scale = scale;
    rq.offset = offset;
    for (int i = 0; i < 3; ++i)
        rq.direction[i] = direction[i];
    // Only the selection mode collects faces again; for the cutting plane the earlier list is
    // passed along unchanged.
    if (!rq.cuttingPlane)
        pickedFaces = CollectIntegralFaces(view_);
    IntegralResult r;
    const bool ok = ComputeIntegral(doc, pickedFaces, &rq, &r);
    if (ok) {
        result = r;
        // The direction in the request may have been changed by the computation. It is copied back
        // before the controls are refreshed, so that the window shows the one that was used.
        if (rq.quantity == 2 || rq.quantity == 4 || rq.cuttingPlane)
            for (int i = 0; i < 3; ++i)
                direction[i] = rq.direction[i];
    } else if (rq.cuttingPlane) {
        result = IntegralResult(); // a missing or ambiguous plane shows zeros
    } else if (pickedFaces.empty()) {
        // Nothing picked shows zeros. When faces were picked but the computation failed, the
        // previous result stays on display.
        result.integrated = result.total = 0;
        result.faces = 0;
    }
    if (ok && history_)
        lastHistory = r.perStep;
    if (IsWindow())
        UpdateData(false);
    showResults();
    // Cleared on success alone: PlotHistory sets this flag before calling Compute and takes a flag
    // that is still set as failure.
    if (ok)
        history_ = false;
}

void IntegralInq::PlotHistory() {
    // Compute overwrites `result` and the controls with the history run. The single result shown
    // before is kept here and put back once the totals have been copied.
    const IntegralResult shown = result;
    history_ = true;
    lastHistory.clear();
    Compute();
    const bool failed = history_;
    const std::vector<double> totals = result.perStep;
    result = shown;
    showResults();
    if (failed) {
        history_ = false;
        return;
    }
    const int points = int(totals.size());
    if (points < 1)
        return;
    std::vector<double> x(size_t(points), 0.0);
    for (int i = 0; i < points; ++i)
        x[size_t(i)] = GetResultStepTime(i);
    double xRange[3], yRange[3];
    // Each range holds the start, the end and a tick step of one sixth of the span. A single point
    // would have no width, so it is centred: a time of 0.5 gives -0.5 to 1.5.
    if (points > 1) {
        xRange[0] = x.front();
        xRange[1] = x.back();
    } else {
        const double w = std::max(std::fabs(x[0]), 1.0);
        xRange[0] = x[0] - w;
        xRange[1] = x[0] + w;
    }
    xRange[2] = (xRange[1] - xRange[0]) / 6;
    double lo = *std::min_element(totals.begin(), totals.end());
    double hi = *std::max_element(totals.begin(), totals.end());
    // A flat curve is widened by its own magnitude, or by 1 at zero, so that the axis has a
    // height. A constant -4 gives -8 to 0.
    if (!(lo < hi)) {
        const double w = lo != 0 ? std::fabs(lo) : 1.0;
        lo -= w;
        hi += w;
    }
    yRange[0] = lo, yRange[1] = hi, yRange[2] = (hi - lo) / 6;
    std::string entry;
    if (auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(kQuantity)))
        entry = list->GetItemText(list->GetCurSel());
    const std::string yLabel = entry + " " + integratedUnit;
    // The plot receives pointers into local vectors, which stay valid because DoModal returns only
    // after the plot is closed.
    const double* ys[1] = {totals.data()};
    const char* names[1] = {"Integral"};
    const uint32_t colors[1] = {CurveColor(0)};
    CXYPlotdlg plot(this, x.data(), ys, names, 1, points, "time/step", yLabel.c_str(), colors,
                    xRange, yRange);
    ResourceScope resources;
    plot.DoModal();
}

void IntegralInq::onUnits(bool length) {
    DlgResultUnits dialog(this);
    // The dialog is prepared either for the length unit or for the selected node item, and is not
    // shown when that preparation fails.
    if (!(length ? dialog.SetIntegrateLength() : dialog.SetQuantityByCode(quantity - 7)))
        return;
    ResourceScope resources;
    if (dialog.DoModal() != ui::IDOK)
        return;
    // The numbers on display were computed in the former units, so they are cleared until the next
    // Compute.
    result.integrated = result.total = result.perArea = 0;
    UpdateUnits();
    showResults();
}

bool IntegralInq::OnCommand(unsigned id, unsigned code) {
    switch (id) {
    case kSelected:
    case kCuttingPlane:
        // Brings the radio choice into `over` first, because the history button is enabled only
        // for picked faces (0).
        UpdateData(true);
        if (ui::Window* w = GetDlgItem(kPlotHistory))
            w->EnableWindow(over == 0);
        return true;
    case kQuantity:
        if (code == ui::CBN_SELCHANGE)
            OnQuantityChange();
        return true;
    case kCompute: Compute(); return true;
    case kPlotHistory: PlotHistory(); return true;
    case kUnits:
        // The fixed quantities take their units from the row table, so there is no item to open
        // the dialog for. The length unit can be changed for any quantity through its own button.
        if (quantity < 7) {
            ResourceScope resources;
            ui::AfxMessageBox("Only default (SI or USA) units supported for this result");
            return true;
        }
        onUnits(false);
        return true;
    case kLengthUnits: onUnits(true); return true;
    default: return ui::Dialog::OnCommand(id, code);
    }
}

// Cutting planes of the result view: the plane arithmetic, the view's plane commands and the
// cut-plane and step dialogs.
#include "addin/post/plane.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"
#include "ui/controls.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The position in this array is the plane index stored in CDlgCutPlane, and GetCuttingPlane counts
// the existing planes in this order.
const char* const kCuttingPlaneNames[3] = {"plane1", "plane2", "plane3"};

namespace {

bool g_ShiftDown = false;

// The segment path of a plane of the host view.
std::string PlanePath(gfx::View* host, const char* name) {
    return gfx::SegmentPath(host->GetCuttingPlanesKey()) + "/" + name;
}

// The "cp" subsegment's own modelling matrix; false when it has none.
bool ReadCpMatrix(gfx::Key planeSegment, gfx::Matrix* m) {
    // The segment opened here must be closed again on the way out, so the result is kept in a
    // variable instead of being returned directly.
    const gfx::Key cp = gfx::CuttingPlaneObject(planeSegment);
    if (cp == -1 || !gfx::OpenSegmentByKey(cp))
        return false;
    const bool has = gfx::ShowModellingMatrix(m);
    gfx::CloseSegment();
    return has;
}

void SetSegmentMatrix(gfx::Key segment, const gfx::Matrix& m) {
    if (gfx::OpenSegmentByKey(segment)) {
        gfx::SetModellingMatrix(m);
        gfx::CloseSegment();
    }
}

} // namespace

bool IsShiftKeyDown() { return g_ShiftDown; }
void SetShiftKeyDown(bool down) { g_ShiftDown = down; }

// One record shared by all views. AlignCuttingPlane sets it after a successful move, and
// EditCuttingPlane resets it before its dialog opens.
PlaneRecord& LastAlignedPlane() {
    static PlaneRecord last;
    return last;
}

void TransformPlaneNormal(PlaneRecord* out, const gfx::Matrix& planeMatrix, const gfx::Matrix& cp) {
    // Points are rows here, so cp acts first and the plane's matrix second. Entries 4 to 6 are the
    // image of the y axis, which serves as the plane normal, and entries 12 to 14 are the
    // translation. Two identity matrices give normal (0, 1, 0) and origin (0, 0, 0).
    const gfx::Matrix m = gfx::MatrixProduct(cp, planeMatrix);
    for (int i = 0; i < 3; ++i) {
        const double n = m[size_t(4 + i)];
        // Rounding noise becomes a plain 0, so the edit dialog shows 0 instead of a tiny or
        // negative zero value.
        out->normal[i] = std::fabs(n) < 0.0000001 ? 0.0f : float(n);
        out->origin[i] = float(m[size_t(12 + i)]);
    }
}

// Works in the opposite direction to TransformPlaneNormal: it builds the plane segment's matrix
// from a normal and an origin. A zero normal returns false, yet out is still filled, using the
// direction (0, -1, 0), so callers must test the result.
bool PlaneFromMatrix(const PlaneRecord& record, gfx::Matrix* out, const gfx::Matrix& cp) {
    const float* nr = record.normal;
    const float d = std::sqrt(nr[0] * nr[0] + nr[1] * nr[1] + nr[2] * nr[2]);
    bool ok = true;
    double f = 0, g = -1, e = 0;
    if (d != 0) {
        f = nr[0] / d;
        g = nr[1] / d;
        e = nr[2] / d;
    } else {
        ok = false;
    }
    // The length of the unit normal's projection on the xy plane. The max keeps rounding from
    // putting a negative number under the root.
    const double h = std::sqrt(std::max(0.0, 1 - e * e));
    double l = 1, m = 0;
    // A normal along z has no xy direction to divide by, so the x axis is kept as it is. For
    // normal (0, 0, 2) the rows become (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    if (h != 0) {
        l = std::clamp(g / h, -1.0, 1.0);
        m = -(f / h);
    }
    gfx::Matrix r{};
    // The three rows are perpendicular unit vectors: a horizontal one, the normal, and their cross
    // product. For normal (1, 0, 0) they are (0, -1, 0), (1, 0, 0) and (0, 0, 1).
    r[0] = l, r[1] = m;
    r[4] = f, r[5] = g, r[6] = e;
    r[8] = m * e, r[9] = -(l * e), r[10] = h;
    r[15] = 1;
    // r has no translation yet, so p is cp's own offset after the rotation. Subtracting it makes
    // the combined matrix end exactly at the record's origin; without this a shifted cp would
    // displace the plane.
    const gfx::Point p = gfx::TransformPoint(r, {cp[12], cp[13], cp[14]});
    r[12] = record.origin[0] - p.x;
    r[13] = record.origin[1] - p.y;
    r[14] = record.origin[2] - p.z;
    *out = r;
    return ok;
}

// --- The view's plane commands ---------------------------------------------------------------

void CSVView::OnCuttingPlaneCommand() {
    if (!hostView)
        return;
    // A plain click switches the first plane on or off. With Shift the plane is created when it is
    // missing and then opened for editing, so the command never removes it.
    if (!IsShiftKeyDown()) {
        ToggleCuttingPlane(kCuttingPlaneNames[0]);
        return;
    }
    if (!hostView->GetCuttingPlanesExist(kCuttingPlaneNames[0]))
        ToggleCuttingPlane(kCuttingPlaneNames[0]);
    EditCuttingPlane();
}

void CSVView::ToggleCuttingPlane(const char* name) {
    if (!hostView)
        return;
    if (hostView->GetCuttingPlanesExist(name)) {
        gfx::ClearAllHandles();
        // The path ends in "/..." so that the plane's subsegments are emptied along with it.
        gfx::FlushContents(PlanePath(hostView, name) + "/...", "geometry");
    } else {
        StopOperator();
        const gfx::Key plane = gfx::CreateCuttingPlane(hostView, name, true);
        gfx::SetupCuttingPlaneManipulator(plane, hostView, nullptr, false);
        // Gives the new plane the view's current outline and face settings.
        hostView->SetCPGeomVisibility(cpOutline, cpFace);
    }
    hostView->Update();
}

bool CSVView::AlignCuttingPlane(const char* name, const PlaneRecord& plane) {
    if (!hostView)
        return false;
    ui::WaitCursor wait;
    const gfx::Key segment = gfx::FindSegment(PlanePath(hostView, name));
    gfx::Matrix cp;
    // cp must be read first, because its offset enters the new matrix. A plane without a matrix of
    // its own there cannot be aligned.
    if (segment == -1 || !ReadCpMatrix(segment, &cp))
        return false;
    gfx::Matrix m;
    if (!PlaneFromMatrix(plane, &m, cp) || m[15] == 0)
        return false;
    SetSegmentMatrix(segment, m);
    // Recorded only after the move, so a refused alignment leaves the earlier record in place.
    LastAlignedPlane() = plane;
    hostView->Update();
    return true;
}

// Returns the number of existing planes, whatever index asks for, and fills out only for the plane
// at that position. With planes 1 and 3 present, index 1 means plane 3. When index is not below
// the returned count, out is untouched.
int CSVView::GetCuttingPlane(PlaneRecord* out, int index) {
    if (!hostView)
        return 0;
    int count = 0;
    for (const char* name : kCuttingPlaneNames) {
        if (!hostView->GetCuttingPlanesExist(name))
            continue;
        if (count == index) {
            const gfx::Key segment = gfx::FindSegment(PlanePath(hostView, name));
            const gfx::Matrix m = gfx::ModellingMatrixOf(segment);
            gfx::Matrix cp;
            if (ReadCpMatrix(segment, &cp))
                TransformPlaneNormal(out, m, cp);
        }
        ++count;
    }
    return count;
}

void CSVView::RemoveCuttingPlanes() {
    if (!hostView)
        return;
    // The view is not updated here, unlike in ToggleCuttingPlane.
    for (const char* name : kCuttingPlaneNames)
        if (hostView->GetCuttingPlanesExist(name)) {
            gfx::ClearAllHandles();
            gfx::FlushContents(PlanePath(hostView, name) + "/...", "geometry");
        }
}

void CSVView::EditCuttingPlane() {
    if (!hostView)
        return;
    ResourceScope resources;
    CDlgCutPlane dialog;
    LastAlignedPlane() = PlaneRecord();
    dialog.view = this;
    const CFeaTreeDlg* tree = Tree();
    const int unit = tree ? tree->settings.lengthUnit : kUnitMeter;
    if (unit >= 0 && unit < kUnitTableSize) {
        dialog.unitName = g_UnitTable[unit].name;
        dialog.unitScale = g_UnitTable[unit].scale;
    }
    gfx::Key segment = -1;
    gfx::Matrix planeMatrix = gfx::IdentityMatrix(), cp;
    bool haveCp = false;
    // Stops at the first plane that exists and has a cp matrix. segment, planeMatrix and
    // dialog.plane then all describe that plane, which the restore after a cancel depends on.
    for (int i = 0; i < 3 && !haveCp; ++i) {
        if (!hostView->GetCuttingPlanesExist(kCuttingPlaneNames[i]))
            continue;
        segment = gfx::FindSegment(PlanePath(hostView, kCuttingPlaneNames[i]));
        planeMatrix = gfx::ModellingMatrixOf(segment);
        haveCp = ReadCpMatrix(segment, &cp);
        dialog.plane = i;
    }
    if (!haveCp) {
        ui::AfxMessageBox("You must have a visible cutting plane to edit.");
        return;
    }
    PlaneRecord record;
    TransformPlaneNormal(&record, planeMatrix, cp);
    for (int i = 0; i < 3; ++i) {
        dialog.direction[i] = record.normal[i];
        dialog.location[i] = record.origin[i];
    }
    if (dialog.DoModal() == ui::IDOK) {
        PlaneRecord typed;
        bool allZero = true;
        for (int i = 0; i < 3; ++i) {
            typed.normal[i] = dialog.direction[i];
            typed.origin[i] = dialog.location[i];
            allZero = allZero && typed.normal[i] == 0 && typed.origin[i] == 0;
        }
        // When all six fields are zero the plane is left where it is.
        if (!allZero)
            AlignCuttingPlane(kCuttingPlaneNames[dialog.plane], typed);
    } else if (dialog.changed) {
        // The dialog moves the plane while it is open. After a cancel the matrix saved before
        // DoModal puts it back; changed is set only when at least one such move succeeded.
        SetSegmentMatrix(segment, planeMatrix);
    }
    hostView->Update();
}

// --- CDlgCutPlane ----------------------------------------------------------------------------

bool CDlgCutPlane::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    if (ui::Window* label = GetDlgItem(2220))
        label->SetWindowText("(" + unitName + ")");
    return result;
}

void CDlgCutPlane::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2131, direction[0]);
    dx.Text(1003, direction[1]);
    dx.Text(2132, direction[2]);
    const int ids[3] = {1006, 1009, 1011};
    // Locations are held in base units and shown in the case's unit: with scale 0.001 a stored
    // 0.025 appears as 25, and a typed 25 is stored as 0.025. A zero scale is treated as 1 to
    // avoid a division by zero.
    const double scale = unitScale != 0 ? unitScale : 1.0;
    for (int i = 0; i < 3; ++i) {
        double shown = dx.IsSaving() ? 0.0 : FormatSignificant(location[i] / scale, 6);
        dx.Text(ids[i], shown);
        // A failed read keeps the previous location instead of storing a half-read number.
        if (dx.IsSaving() && !dx.Failed())
            location[i] = float(shown * scale);
    }
}

void CDlgCutPlane::OnUpdatePlane() {
    // Reads the controls first; when that fails the plane stays as it is.
    if (!UpdateData(true))
        return;
    if (direction[0] == 0 && direction[1] == 0 && direction[2] == 0) {
        ui::AfxMessageBox("One Direction component must be non-zero.");
        return;
    }
    PlaneRecord record;
    for (int i = 0; i < 3; ++i) {
        record.normal[i] = direction[i];
        record.origin[i] = location[i];
    }
    if (view && view->AlignCuttingPlane(kCuttingPlaneNames[std::clamp(plane, 0, 2)], record))
        changed = true;
    else
        ui::AfxMessageBox("Could Not Update Cutting Plane.");
}

void CDlgCutPlane::SetQuickDirection(float x, float y, float z) {
    // Fetches the typed location before the direction is replaced. Otherwise UpdateData(false)
    // would overwrite the user's unsaved entries with old values.
    UpdateData(true);
    direction[0] = x;
    direction[1] = y;
    direction[2] = z;
    UpdateData(false);
    OnUpdatePlane();
}

void CDlgCutPlane::OnReverse() {
    UpdateData(true);
    // A zero component stays +0: "-0" written into the edit would be refused as no number
    // when the controls are read back.
    for (float& d : direction)
        d = d == 0 ? 0.0f : -d;
    UpdateData(false);
    OnUpdatePlane();
}

bool CDlgCutPlane::OnCommand(unsigned id, unsigned code) {
    switch (id) {
    case 2136: OnUpdatePlane(); return true;
    case 2468: SetQuickDirection(1, 0, 0); return true;
    case 2469: SetQuickDirection(0, -1, 0); return true;
    case 2470: SetQuickDirection(0, 0, 1); return true;
    case 2037: OnReverse(); return true;
    default: return ui::Dialog::OnCommand(id, code);
    }
}

// --- CTimeStepDlg ----------------------------------------------------------------------------

bool CTimeStepDlg::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // steps_ maps list positions to step numbers. The two differ as soon as a step is left out, so
    // both are filled in the same loop and must stay in the same order.
    steps_.clear();
    if (!doc_)
        return result;
    doc_->OnInitStepDialog();
    current_ = doc_->currentStep;
    auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(2075));
    const int last = GetLastResultStep();
    // For a single-step result the shown number is one higher, so step 0 is listed as 1; steps_
    // keeps the unshifted number.
    const int shift = GetResultTables().singleStep ? 1 : 0;
    for (int i = 0; i <= last; ++i) {
        const double time = GetResultStepTime(i);
        // A step whose time equals exactly this value gets no entry, neither in the list nor in
        // steps_.
        if (time == -1.23456789e-39)
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "%d: %g", i + shift, time);
        if (list)
            list->AddString(text);
        steps_.push_back(i);
    }
    // When the current step has no entry, the first one is preselected.
    int position = 0;
    for (size_t k = 0; k < steps_.size(); ++k)
        if (steps_[k] == current_)
            position = int(k);
    if (list)
        list->SetCurSel(position);
    if (last <= 0)
        for (int id : {2337, 2340, 2338})
            if (ui::Window* button = GetDlgItem(id))
                button->EnableWindow(false);
    if (ui::Window* label = GetDlgItem(2302))
        label->SetWindowText(BuildStepLabel(doc_->reader.HeaderRead() ? doc_->reader.AnalysisType() : 0));
    return result;
}

void CTimeStepDlg::OnOK() {
    auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(2075));
    const int position = list ? list->GetCurSel() : -1;
    // Translates the list position back to a step number. Without a valid selection the current
    // step stays, and the dialog still closes with OK.
    if (doc_ && position >= 0 && position < int(steps_.size()))
        doc_->currentStep = steps_[size_t(position)];
    EndDialog(ui::IDOK);
}

void CTimeStepDlg::selectAndClose(int position) {
    if (auto* list = dynamic_cast<ui::ComboBox*>(GetDlgItem(2075)))
        list->SetCurSel(position);
    // Ends through OnOK, so the buttons store the step in the same way as a manual choice, and a
    // position outside steps_ is ignored there.
    OnOK();
}

void CTimeStepDlg::OnFirst() { selectAndClose(0); }
void CTimeStepDlg::OnMiddle() { selectAndClose(EntryCount() / 2); }
void CTimeStepDlg::OnLast() { selectAndClose(EntryCount() - 1); }

bool CTimeStepDlg::OnCommand(unsigned id, unsigned code) {
    switch (id) {
    case 2337: OnFirst(); return true;
    case 2340: OnMiddle(); return true;
    case 2338: OnLast(); return true;
    default: return ui::Dialog::OnCommand(id, code);
    }
}

void CSVView::OnSelectTimeStep() {
    CSVDoc* doc = Document();
    if (!doc)
        return;
    ResourceScope resources;
    CTimeStepDlg dialog(doc);
    // By now OnOK has already written the chosen step to the document, so ShowStep has only to
    // display it; a cancel leaves both the step and the view alone.
    if (dialog.DoModal() == ui::IDOK)
        ShowStep(true);
}

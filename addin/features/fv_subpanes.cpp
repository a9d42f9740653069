// The coordinate-system, direction, point and advanced sub-panes (see fv_subpanes.h).
#include "addin/features/fv_subpanes.h"

#include "addin/features/fv_analysis.h"
#include "addin/features/time_entry.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "ui/msgbox.h"
#include "ui/paint.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void cross(const float a[3], const float b[3], float out[3]) {
    // The product is built in a local array first, so `out` may be the same array as `a` or `b`.
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, c, sizeof c);
}

// The scale of the case's length unit (its size in metres; 1 without a case).
double lengthScale(const CFeaTreeDlg* tree) {
    // Divides base-unit lengths for display: with inches the scale is 0.0254, so a stored 0.0508
    // is shown as 2.
    return tree ? ToUserUnit(tree->settings.lengthUnit, 1) : 1;
}

std::string lengthName(const CFeaTreeDlg* tree) {
    return GetUnitName(tree ? tree->settings.lengthUnit : kUnitMeter);
}

// Exchanges three edits with consecutive ids, from firstId on. The factor turns a stored value
// into the shown one and its inverse turns it back, so it must not be 0.
void exchangeVector(ui::DataExchange& dx, int firstId, float v[3], double factor) {
    for (int i = 0; i < 3; i++) {
        float shown = static_cast<float>(v[i] * factor);
        dx.Text(firstId + i, shown);
        // The component is replaced just when the field was read without an error; after a failed
        // read the stored value remains. Components accepted before the failure keep their new
        // values.
        if (dx.IsSaving() && !dx.Failed())
            v[i] = static_cast<float>(shown / factor);
    }
}

} // namespace

void CoordTypeCaption(std::string& text, int type) {
    // The captions lie in sequence around 3367: type -1 gives 3366, type 2 gives 3369, type 3
    // gives 3370. Any other type gets 3371.
    int id = type >= -1 && type <= 3 ? 3367 + type : 3371;
    text = LoadAddinString(id);
}

// ---------------------------------------------------------------------------------------------
// Coordinate system.

CFvsCylSph::CFvsCylSph() : CFvBase(kTemplate) {
    // The first three edits show `first`, the last three `second`. Their meaning depends on the
    // system: origin and axis when cylindrical, otherwise the vectors a and b.
    static const int edits[] = {2005, 2006, 2007, 2009, 2010, 2011, 0};
    BindEdits(edits);
    ui::MessageMap& map = Map();
    // For a cylindrical system this button picks the origin point, otherwise the direction of a.
    // OnPickPoint makes the same distinction when the pick comes back.
    map.Command(2008, [this] {
        if (IsCylindrical())
            BeginPointPick(kPickPoint, 2008, LoadAddinString(3364));
        else
            BeginPointPick(kPickDirection, 2008, LoadAddinString(4005));
    });
    map.Command(2028, [this] { BeginPointPick(kPickDirection, 2028, LoadAddinString(4005)); });
    map.Command(2114, [this] { BeginPointPick(kPickAxis, 2114, LoadAddinString(4006)); });
    map.Command(2038, [this] { reverse(first); });
    map.Command(2037, [this] { reverse(second); });
}

void CFvsCylSph::SetCoord(const Coord& source) {
    // The whole system is stored first, since the fields not edited here must come back unchanged
    // from GetCoord.
    coord = source;
    const float* f = IsCylindrical() ? coord.origin : coord.a;
    const float* s = IsCylindrical() ? coord.axis : coord.b;
    std::memcpy(first, f, sizeof first);
    std::memcpy(second, s, sizeof second);
}

// Checks the input and hands it out. Work is done on a copy, so after a message and false neither
// `coord` nor `destination` has changed.
bool CFvsCylSph::GetCoord(Coord& destination) {
    if (IsWindow())
        UpdateData(true);
    Coord result = coord;
    if (IsCylindrical()) {
        std::memcpy(result.origin, first, sizeof first);
        std::memcpy(result.axis, second, sizeof second);
        // An axis of zero length gives no direction, so it is refused with a message.
        if (!NormalizeVec3f(result.axis)) {
            ui::AfxMessageBox(LoadAddinString(3374), ui::MB_OK);
            return false;
        }
    } else {
        std::memcpy(result.a, first, sizeof first);
        std::memcpy(result.b, second, sizeof second);
        if (result.type == 0 || result.type == 1) {
            // Makes the axes perpendicular while keeping the direction of a. With a = (2, 0, 0)
            // and b = (1, 1, 0), c becomes (0, 0, 1), b is rebuilt as c x a = (0, 2, 0) and scaled
            // to (0, 1, 0), and a ends as (1, 0, 0).
            cross(result.a, result.b, result.c);
            // A null product means that a and b are parallel or one of them is zero; they span no
            // plane, so the system is refused.
            if (!NormalizeVec3f(result.c)) {
                ui::AfxMessageBox(LoadAddinString(3365), ui::MB_OK);
                return false;
            }
            cross(result.c, result.a, result.b);
            NormalizeVec3f(result.b);
            NormalizeVec3f(result.a);
        }
    }
    coord = result;
    destination = result;
    return true;
}

void CFvsCylSph::OnInitialUpdate() {
    // A negative type skips the setup of labels and buttons; the values are still written to the
    // controls.
    if (coord.type >= 0) {
        bool cylindrical = IsCylindrical();
        if (ui::Window* w = GetDlgItem(2038))
            w->ShowWindow(cylindrical ? ui::SW_HIDE : ui::SW_SHOW);
        if (ui::Window* w = GetDlgItem(2114))
            w->ShowWindow(cylindrical ? ui::SW_SHOW : ui::SW_HIDE);
        if (!cylindrical) {
            static const char* const labels[] = {"aX", "aY", "aZ", "bX", "bY", "bZ"};
            for (int i = 0; i < 6; i++)
                if (GetDlgItem(2116 + i))
                    SetDlgItemText(2116 + i, labels[i]);
            if (GetDlgItem(2008))
                SetDlgItemText(2008, LoadAddinString(3372));
            if (GetDlgItem(2028))
                SetDlgItemText(2028, LoadAddinString(3373));
        }
        // A caption given by the caller takes precedence over the text derived from the type.
        std::string text = caption;
        if (text.empty())
            CoordTypeCaption(text, coord.type);
        if (GetDlgItem(2036))
            SetDlgItemText(2036, text);
        // The three unit labels belong to the origin's coordinates. The vectors a and b have no
        // unit, so the labels are blanked for them.
        for (int id = 2466; id <= 2468; id++)
            if (GetDlgItem(id))
                SetDlgItemText(id, cylindrical ? lengthName(tree) : "");
    }
    UpdateData(false);
}

void CFvsCylSph::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    // Just the cylindrical origin is a length and is converted to the case's unit; direction
    // vectors go through with factor 1.
    exchangeVector(dx, 2005, first, IsCylindrical() ? 1 / lengthScale(tree) : 1);
    exchangeVector(dx, 2009, second, 1);
}

void CFvsCylSph::reverse(float v[3]) {
    // Reads typed but not yet stored values first, so that the reversal applies to what the user
    // sees.
    UpdateData(true);
    for (int i = 0; i < 3; i++)
        NegateIfNonZero(v[i]);
    OnComboChanged();
    UpdateData(false);
}

void CFvsCylSph::OnPickPoint(bool cancelled) {
    if (cancelled)
        return;
    float point[3], direction[3];
    GetPickedPointAndDirection(point, direction);
    // pickButton tells which button began the pick: 2008 fills the first vector, 2028 the second,
    // and 2114 takes point and direction of a picked axis together. Other ids change nothing.
    switch (pickButton) {
    case 2008:
        std::memcpy(first, IsCylindrical() ? point : direction, sizeof first);
        break;
    case 2028:
        std::memcpy(second, direction, sizeof second);
        break;
    case 2114:
        std::memcpy(first, point, sizeof first);
        std::memcpy(second, direction, sizeof second);
        break;
    default:
        return;
    }
    OnComboChanged();
    if (IsWindow())
        UpdateData(false);
}

// ---------------------------------------------------------------------------------------------
// Direction.

CFvsDirection::CFvsDirection() : CFvBase(kTemplate) {
    static const int edits[] = {2005, 2006, 2007, 0};
    BindEdits(edits);
    ui::MessageMap& map = Map();
    // The axis is captured by value, because each handler needs its own number after the loop
    // variable has gone.
    for (int axis = 0; axis < 3; axis++)
        map.Command(2086 + axis, [this, axis] { OnAxis(axis); });
    map.Command(2037, [this] {
        UpdateData(true);
        for (float& value : vector)
            NegateIfNonZero(value);
        UpdateData(false);
        OnComboChanged();
    });
    map.Command(2008, [this] { BeginPointPick(kPickDirection, 2008, LoadAddinString(4005)); });
    map.Command(2014, [this] { OnComboChanged(); });
}

void CFvsDirection::OnInitialUpdate() {
    static const char* const cylindrical[] = {"R", "Th", "H"};
    static const char* const spherical[] = {"R", "Th", "Az"};
    // Types 2 and 3 rename the three components after the coordinate system, on labels and axis
    // buttons alike. The edge pick is hidden, as a picked direction is given in x, y, z and not in
    // these components.
    if (type == 2 || type == 3) {
        const char* const* names = type == 2 ? cylindrical : spherical;
        static const int labels[] = {2027, 2029, 2125};
        for (int i = 0; i < 3; i++) {
            if (GetDlgItem(labels[i]))
                SetDlgItemText(labels[i], names[i]);
            if (GetDlgItem(2086 + i))
                SetDlgItemText(2086 + i, names[i]);
        }
        if (ui::Window* edge = GetDlgItem(2008))
            edge->ShowWindow(ui::SW_HIDE);
    }
    // Exactly one of the two controls is hidden: the magnitude check box when just a direction is
    // wanted, the reverse button otherwise.
    if (ui::Window* hidden = GetDlgItem(directionOnly ? 2014 : 2037))
        hidden->ShowWindow(ui::SW_HIDE);
    UpdateData(false);
}

void CFvsDirection::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Check(2014, updateMagnitude);
    exchangeVector(dx, 2005, vector, 1);
}

void CFvsDirection::OnAxis(int axis) {
    if (IsWindow())
        UpdateData(true);
    // Length 1 is the default; with updateMagnitude set, the present length is kept. From (3, 4,
    // 0), the third button then gives (0, 0, 5) instead of (0, 0, 1).
    float length = 1;
    if (updateMagnitude)
        length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    for (int i = 0; i < 3; i++)
        vector[i] = i == axis ? length : 0.0f;
    if (IsWindow())
        UpdateData(false);
    OnComboChanged();
    // An axis button completes the choice, so the pane is confirmed at once. This must be the last
    // step, after the vector and its change mark are set.
    if (tree)
        tree->OnOK();
}

void CFvsDirection::OnPickPoint(bool cancelled) {
    if (cancelled || pickButton != 2008)
        return;
    float point[3], direction[3];
    GetPickedPointAndDirection(point, direction);
    if (IsWindow())
        UpdateData(true);
    float h = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                        direction[2] * direction[2]);
    // Rejects a pick of zero length before the division below; written this way, the test also
    // rejects a NaN.
    if (!(h > 0))
        return;
    float d = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    float scale = 1 / h;
    // With updateMagnitude the old length is carried over: vector (3, 4, 0) and a picked (0, 0, 2)
    // give scale 5 / 2 and the result (0, 0, 5). If the old vector is null there is no length to
    // keep, and the picked one is taken as it is.
    if (updateMagnitude)
        scale = d > 0 ? d / h : 1;
    for (int i = 0; i < 3; i++)
        vector[i] = direction[i] * scale;
    OnComboChanged();
    if (IsWindow())
        UpdateData(false);
}

// ---------------------------------------------------------------------------------------------
// Point.

CFvsPoint::CFvsPoint() : CFvBase(kTemplate) {
    static const int edits[] = {2005, 2006, 2007, 0};
    BindEdits(edits);
    Map().Command(2008, [this] { BeginPointPick(kPickPoint, 2008, prompt); });
}

void CFvsPoint::OnInitialUpdate() {
    if (GetDlgItem(2220))
        SetDlgItemText(2220, lengthName(tree));
    UpdateData(false);
}

void CFvsPoint::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    // The point is stored in the base unit and shown in the case's unit, the name of which
    // OnInitialUpdate puts beside the fields.
    exchangeVector(dx, 2005, point, 1 / lengthScale(tree));
}

void CFvsPoint::OnPickPoint(bool cancelled) {
    if (cancelled || pickButton != 2008)
        return;
    GetPickedPoint(point);
    OnComboChanged();
    if (IsWindow())
        UpdateData(false);
}

// ---------------------------------------------------------------------------------------------
// Advanced data.

CFvsAdvanced::CFvsAdvanced() : CFvBase(kTemplate) {
    ui::MessageMap& map = Map();
    map.Command(2358, [this] {
        UpdateData(true);
        OnComboChanged();
    });
    map.Command(2357, [this] { OnArcLengthParameters(); });
    map.Command(2073, [this] { OnChangeTimeDependence(); });
    map.Command(2356, [this] { OnActiveTimeToggled(); });
    map.Command(2495, [this] { OnChangeActiveTime(); });
}

void CFvsAdvanced::OnInitialUpdate() {
    static const int timeGroup[] = {2139, 2073, 2314, 2438, 0};
    static const int activeGroup[] = {2356, 2145, 2147, 0};
    static const int arcGroup[] = {2358, 2357, 0};
    // The bits of hideMask remove control groups that the calling pane does not need: 1 the time
    // table, 2 the active time, 4 the arc length. They add up, so 5 leaves just the active time
    // group.
    if (hideMask & 1)
        ShowDlgItems(*this, timeGroup, false);
    if (hideMask & 2)
        ShowDlgItems(*this, activeGroup, false);
    if (hideMask & 4)
        ShowDlgItems(*this, arcGroup, false);
    UpdateData(false);
}

void CFvsAdvanced::DoDataExchange(ui::DataExchange& dx) {
    CFvBase::DoDataExchange(dx);
    dx.Check(2358, data.arcLenSwitch);
    dx.Check(2356, data.activeTime);
}

// The graphs are drawn from `data` at each paint, which is why a handler that changes a table
// calls Invalidate. The labels at 2314 and 2438 get the range found while drawing the time table.
void CFvsAdvanced::OnPaint(ui::PaintContext& dc) {
    GraphRanges ranges;
    const AnalysisSettings* settings = tree ? &tree->settings : nullptr;
    if (!(hideMask & 1)) {
        DrawTimeTableInControl(*this, 2139, dc, data.time, ranges, settings);
        char text[64];
        std::snprintf(text, sizeof text, "%g", ranges.yMax);
        if (GetDlgItem(2314))
            SetDlgItemText(2314, text);
        std::snprintf(text, sizeof text, "%g", ranges.yMin);
        if (GetDlgItem(2438))
            SetDlgItemText(2438, text);
    }
    if (data.activeTime)
        DrawTimeTableInControl(*this, 2140, dc, data.activeTimes, ranges, settings);
}

void CFvsAdvanced::OnChangeTimeDependence() {
    ResourceScope scope;
    CDlgTimeEntry dialog;
    // The dialog works on a copy of the table, so leaving it without OK changes nothing.
    dialog.table = data.time;
    if (dialog.DoModal() != ui::IDOK)
        return;
    data.time = dialog.table;
    Invalidate(true);
    OnComboChanged();
}

void CFvsAdvanced::OnActiveTimeToggled() {
    // The default table is provided before the switch is read, so that a table exists when the
    // next paint draws it.
    data.activeTimes.EnsureActiveDefault();
    UpdateData(true);
    OnComboChanged();
    Invalidate(true);
}

void CFvsAdvanced::OnChangeActiveTime() {
    data.activeTimes.EnsureActiveDefault();
    ResourceScope scope;
    CDlgTimeEntry dialog;
    dialog.noInitial = 1;
    dialog.table = data.activeTimes;
    if (dialog.DoModal() != ui::IDOK)
        return;
    data.activeTimes = dialog.table;
    // Confirming a table also switches the active time on; the exchange below ticks the check box
    // to match.
    data.activeTime = 1;
    UpdateData(false);
    Invalidate(true);
    OnComboChanged();
}

void CFvsAdvanced::OnArcLengthParameters() {
    ArcLenDlg dialog;
    dialog.arcLenSwitch = data.arcLenSwitch;
    dialog.method = data.arcLenMethod;
    std::memcpy(dialog.values, data.arcLen, sizeof dialog.values);
    if (dialog.DoModal() != ui::IDOK)
        return;
    // Confirming the dialog without a difference does not mark the pane as changed. The values are
    // compared byte by byte.
    if (dialog.arcLenSwitch == data.arcLenSwitch && dialog.method == data.arcLenMethod &&
        std::memcmp(dialog.values, data.arcLen, sizeof dialog.values) == 0)
        return;
    OnComboChanged();
    data.arcLenSwitch = dialog.arcLenSwitch;
    data.arcLenMethod = dialog.method;
    std::memcpy(data.arcLen, dialog.values, sizeof data.arcLen);
}

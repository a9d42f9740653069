// The time-entry and time-graph dialogs (see time_entry.h). CSV files are read whole line by
// line and their numbers parsed with the file's own decimal rule: the process's numeric locale
// is never switched (other threads format numbers meanwhile).
#include "addin/features/time_entry.h"

#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/settings.h"
#include "ui/filedialog.h"
#include "ui/msgbox.h"
#include "ui/paint.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

constexpr int kRadioInitial = 2106, kStart = 2123, kEnd = 2124, kStartFactor = 2128,
              kEndFactor = 2129, kEditTime = 2005, kEditFactor = 2006, kFactor = 2130,
              kPeriod = 2131, kPhase = 2132, kList = 2077, kAddUpdate = 2008, kDelete = 2028,
              kSaveCsv = 2136, kLoadCsv = 2137, kShowGraph = 2138, kFactorCaption = 2133;

const char* const kCsvFilter = "CSV File (*.csv)|*.csv||";
constexpr unsigned kCsvFlags =
    ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST;

std::string format2(const char* format, double a, double b) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

CDlgTimeEntry::CDlgTimeEntry() : ui::Dialog(kTemplate) {
    ui::MessageMap& map = Map();
    // The four type radios have consecutive ids, and their index is the table kind.
    for (int id = kRadioInitial; id <= kRadioInitial + 3; id++)
        map.Command(id, [this] { UpdateTypeControls(); });
    map.Command(kAddUpdate, [this] { OnAddUpdate(); });
    map.Command(kDelete, [this] { OnDeleteSelected(); });
    map.Control(kList, ui::LBN_DBLCLK, [this] { OnListDoubleClick(); });
    map.Command(kSaveCsv, [this] { OnSaveCsv(); });
    map.Command(kLoadCsv, [this] { OnLoadCsv(); });
    map.Command(kShowGraph, [this] { OnShowGraph(); });
}

bool CDlgTimeEntry::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The list must be attached before LoadTable, because FillList does nothing while list_ has no
    // window.
    if (GetDlgItem(kList))
        list_.SubclassDlgItem(kList, this);
    LoadTable();
    return true;
}

// UpdateData(true) runs this from the controls to the members, UpdateData(false) the other way. A
// handler that writes back has to read first, or it would overwrite what the user has typed with
// older member values.
void CDlgTimeEntry::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Radio(kRadioInitial, kind);
    DdxDouble(dx, kStart, startTime);
    DdxDouble(dx, kEnd, endTime);
    DdxDouble(dx, kStartFactor, startFactor);
    DdxDouble(dx, kEndFactor, endFactor);
    DdxDouble(dx, kFactor, factor);
    DdxDouble(dx, kPeriod, period);
    DdxDouble(dx, kPhase, phase);
    dx.Text(kEditTime, editTime);
    dx.Text(kEditFactor, editFactor);
}

void CDlgTimeEntry::LoadTable() {
    if (table.empty())
        table.SetRamp();
    kind = linearOnly ? kTableLinear : table.Kind();
    if (noInitial && table.Kind() == kTableInitial)
        table.SetRamp();
    std::vector<double>& v = table.values;
    times.clear();
    factors.clear();
    switch (kind) {
    case kTableInitial:
        factor = v.size() >= 3 ? v[2] : 1.0;
        break;
    case kTableLinear:
    // The layout is kind, 0, then time and factor pairs. In {1, 0, 0, 0, 2, 5, 10, 1} the first
    // pair (0, 0) is the start, the last (10, 1) the end, and (2, 5) goes into the list.
    case kTableStep: {
        // Six values are the least that hold both a start and an end pair; the indexing below
        // depends on it.
        if (v.size() < 6)
            table.SetRamp();
        // A time without its factor at the end is dropped. Otherwise the end pair would be read
        // one value off.
        if (v.size() % 2 != 0)
            v.pop_back();
        startTime = v[2], startFactor = v[3];
        endTime = v[v.size() - 2], endFactor = v[v.size() - 1];
        // The bound leaves out the last pair, which is the end point: with 8 values only i = 4 is
        // visited, with 6 none.
        for (size_t i = 4; i + 2 < v.size(); i += 2) {
            times.push_back(v[i]);
            factors.push_back(v[i + 1]);
        }
        FillList();
        break;
    }
    case kTableSine:
        // A short table leaves the remaining fields at their previous values.
        if (v.size() > 2)
            factor = v[2];
        if (v.size() > 3)
            period = v[3];
        if (v.size() > 4)
            phase = v[4];
        break;
    default:
        break;
    }
    if (IsWindow()) {
        if (noInitial)
            if (ui::Window* radio = GetDlgItem(kRadioInitial))
                radio->EnableWindow(false);
        if (linearOnly)
            for (int id : {kRadioInitial + 2, kRadioInitial + 3})
                if (ui::Window* radio = GetDlgItem(id))
                    radio->EnableWindow(false);
        // The order matters: UpdateTypeControls starts by reading the controls, so without this
        // write the values just loaded would be replaced by the old contents of the dialog.
        UpdateData(false);
        UpdateTypeControls();
    }
}

// The inverse of LoadTable: three values for an initial table, five for a sine, and six plus two
// per list row for a linear or step table. The order of the times is not checked here; callers
// that need it use CheckEndTime.
TimeTable CDlgTimeEntry::BuildTable() {
    if (IsWindow())
        UpdateData(true);
    TimeTable built;
    built.values = {static_cast<double>(kind), 0};
    switch (kind) {
    case kTableInitial:
        built.values.push_back(factor);
        break;
    case kTableLinear:
    case kTableStep:
        built.values.insert(built.values.end(), {startTime, startFactor});
        for (size_t i = 0; i < times.size(); i++)
            built.values.insert(built.values.end(), {times[i], factors[i]});
        built.values.insert(built.values.end(), {endTime, endFactor});
        break;
    case kTableSine:
        built.values.insert(built.values.end(), {factor, period, phase});
        break;
    default:
        break;
    }
    return built;
}

void CDlgTimeEntry::UpdateTypeControls() {
    if (!IsWindow())
        return;
    UpdateData(true);
    // Each id list ends with 0, so a new control has to go before it.
    static const int sine[] = {2131, 2132, 2134, 2135, 0};
    static const int points[] = {2122, 2027, 2029, 2125, 2126, 2123, 2124, 2128, 2129,
                                 2005, 2006, 2008, 2028, 2077, 2136, 2137, 0};
    // The factor edit serves two kinds, which is why its caption is switched below.
    static const int single[] = {2130, 2133, 0};
    ShowDlgItems(*this, sine, kind == kTableSine);
    ShowDlgItems(*this, points, kind == kTableLinear || kind == kTableStep);
    ShowDlgItems(*this, single, kind == kTableInitial || kind == kTableSine);
    if (GetDlgItem(kFactorCaption))
        SetDlgItemText(kFactorCaption, kind == kTableSine ? "Amplitude" : "Factor");
}

void CDlgTimeEntry::FillList() {
    if (!IsWindow() || !list_.IsWindow())
        return;
    list_.ResetContent();
    list_.SetTabStops({0, 1, 2, 3});
    // Inserting at an explicit position keeps list row i equal to index i of `times`. Deleting and
    // double-clicking rely on that.
    for (size_t i = 0; i < times.size(); i++)
        list_.InsertString(static_cast<int>(i), format2("\t%g \t \t%g", times[i], factors[i]));
    UpdateData(false);
}

bool CDlgTimeEntry::CheckEndTime() {
    if (IsWindow())
        UpdateData(true);
    if (endTime <= startTime) {
        ui::AfxMessageBox("Time end must be greater than time start!", ui::MB_OK);
        return false;
    }
    // `times` is kept in rising order, so its last element is the largest. An equal end time is
    // refused too, which keeps two points from sharing one time.
    if (!times.empty() && endTime <= times.back()) {
        ui::AfxMessageBox("Time end not greater than last intermediate data time!", ui::MB_OK);
        return false;
    }
    return true;
}

void CDlgTimeEntry::OnAddUpdate() {
    if (IsWindow())
        UpdateData(true);
    // Both limits are excluded, as the start and end points have their own edits and are not in
    // the list.
    if (editTime <= startTime || editTime >= endTime) {
        ui::AfxMessageBox("The specified time is either smaller than the start time or larger "
                          "than the end time!",
                          ui::MB_OK);
        if (IsWindow())
            UpdateData(false);
        return;
    }
    // An exactly equal time updates its factor, any other is inserted before the first later one.
    // With times {2, 5, 8}, entering 5 changes the second factor, while 6 goes in at index 2 and
    // gives {2, 5, 6, 8}. With no later time it is appended.
    auto same = std::find(times.begin(), times.end(), editTime);
    if (same != times.end()) {
        factors[same - times.begin()] = editFactor;
    } else {
        auto later =
            std::find_if(times.begin(), times.end(), [&](double t) { return t > editTime; });
        size_t at = static_cast<size_t>(later - times.begin());
        times.insert(times.begin() + static_cast<long>(at), editTime);
        factors.insert(factors.begin() + static_cast<long>(at), editFactor);
    }
    FillList();
}

void CDlgTimeEntry::OnDeleteSelected() {
    if (IsWindow())
        UpdateData(true);
    // With no selection the row is negative and nothing is erased; the list is merely filled
    // again.
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row >= 0 && row < static_cast<int>(times.size())) {
        times.erase(times.begin() + row);
        factors.erase(factors.begin() + row);
    }
    FillList();
}

void CDlgTimeEntry::OnListDoubleClick() {
    UpdateData(true);
    int row = list_.IsWindow() ? list_.GetCurSel() : -1;
    if (row < 0 || row >= static_cast<int>(times.size()))
        return;
    // The pair goes into the edits so that Add/Update with the same time changes its factor. A
    // changed time adds a second point and leaves the old one in place.
    editTime = times[row];
    editFactor = factors[row];
    UpdateData(false);
}

void CDlgTimeEntry::OnOK() {
    UpdateData(true);
    // Two zeros count as empty edits. A pair that equals a stored row, as after a double-click,
    // does not raise the question either.
    if (editTime != 0 || editFactor != 0) {
        bool stored = false;
        for (size_t i = 0; i < times.size(); i++)
            stored |= times[i] == editTime && factors[i] == editFactor;
        if (!stored && ui::AfxMessageBox("Edit Values changed and not saved.\nDo Add/Update "
                                         "before closing?",
                                         ui::MB_YESNO) == ui::IDYES)
            OnAddUpdate();
    }
    // The table is replaced only after this check, so a refused end time keeps the dialog open
    // with the former table intact.
    if (!CheckEndTime())
        return;
    table = BuildTable();
    EndDialog(ui::IDOK);
}

void CDlgTimeEntry::OnSaveCsv() {
    TimeTable built = BuildTable();
    if (!CheckEndTime())
        return;
    ui::FileDialog dialog(false, "*.csv", "", kCsvFlags, kCsvFilter, this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    std::string path = dialog.GetPathName();
    bool comma = IsDecimalComma();
    // A decimal comma needs another separator. The header carries it as well, because ReadCsv
    // decides by the first line which form a file has.
    std::string text = comma ? "Time;Factor\n" : "Time,Factor\n";
    // Starts at 2 to skip the kind and the 0 after it; the start and end points are written like
    // the others.
    for (size_t i = 2; i + 1 < built.values.size(); i += 2)
        text += format2(comma ? "%g;%g\n" : "%g,%g\n", built.values[i], built.values[i + 1]);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out << text;
    // Buffered text may fail to reach the disk only when flushed, for example when it is full, so
    // the flush comes before success is reported.
    if (!out || !out.flush()) {
        ui::AfxMessageBox("Could not create:\n" + path, ui::MB_OK);
        return;
    }
    out.close();
    ui::AfxMessageBox("Created CSV Time,Factor file:\n" + path, ui::MB_OK);
}

bool CDlgTimeEntry::ReadCsv(const std::string& path, TimeTable& out, std::string& message) {
    const bool semicolon = FileFirstLineHasSemicolon(path);
    const char separator = semicolon ? ';' : ',';
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "Could not open:\n" + path;
        return false;
    }
    // The file holds no kind, so it comes from the current selection: linear stays linear, any
    // other kind becomes a step table.
    out.values = {kind == kTableLinear ? 1.0 : 2.0, 0};
    std::string line;
    std::getline(in, line); // the header
    // Blanks separate fields too, and the '\r' of a Windows line end is removed this way. Since
    // empty fields are not stored, "1, 5\r" gives "1" and "5", and so does "1,,5".
    const std::string delimiters = std::string(1, separator) + " \t\r\n";
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find_first_of(delimiters, start);
            if (end == std::string::npos)
                end = line.size();
            if (end > start)
                fields.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        // Blank lines and lines with a single field are passed over; fields after the second are
        // ignored.
        if (fields.size() < 2)
            continue;
        double time = ParseFileNumber(fields[0], semicolon);
        double value = ParseFileNumber(fields[1], semicolon);
        // From four values on there is a previous pair, whose time is the last but one value.
        // Times must rise strictly, so 3 after 3 aborts the import.
        if (out.values.size() >= 4 && time <= out.values[out.values.size() - 2]) {
            message = "**Aborted **\nTime in wrong order\n" +
                      format2("%g follows %g", time, out.values[out.values.size() - 2]);
            return false;
        }
        out.values.push_back(time);
        out.values.push_back(value);
    }
    // Two points are needed, one for the start and one for the end.
    if (out.values.size() < 6) {
        message = "**Aborted **\nNot enough data in:\n" + path;
        return false;
    }
    return true;
}

void CDlgTimeEntry::OnLoadCsv() {
    ui::FileDialog dialog(true, "*.csv", "", kCsvFlags, kCsvFilter, this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    // ReadCsv takes the table kind from `kind`, so the radio buttons have to be read before it
    // runs.
    if (IsWindow())
        UpdateData(true);
    // Read into a local table because ReadCsv fills its output before it can fail; an aborted
    // import leaves the dialog's table unchanged.
    TimeTable read;
    std::string message;
    if (!ReadCsv(dialog.GetPathName(), read, message)) {
        ui::AfxMessageBox(message, ui::MB_OK);
        return;
    }
    table = read;
    LoadTable();
}

void CDlgTimeEntry::OnShowGraph() {
    // Declared before the dialog and therefore destroyed after it, so the scope covers the
    // dialog's whole life.
    ResourceScope scope;
    CDlgTimeGraph graph;
    // The graph shows the current entries, including those not yet accepted with OK; the dialog's
    // own `table` is not changed.
    graph.table = BuildTable();
    graph.DoModal();
}

void CDlgTimeGraph::OnPaint(ui::PaintContext& dc) {
    ui::Window* frame = GetDlgItem(2139);
    if (!frame)
        return;
    // The frame control only marks the drawing area. Its window rectangle is in screen
    // coordinates, while painting needs client coordinates.
    ui::Rect rect = ScreenToClient(frame->GetWindowRect());
    dc.SelectPen({ui::PenStyle::Solid, 2, ui::Rgb(255, 0, 0)});
    // The clip area is 2 units larger on each side, so that the pen of width 2 is not cut where
    // the curve runs along the border.
    dc.IntersectClipRect(rect.Inflate(2, 2));
    DrawTimeTableGraph(dc, rect, table, ranges, settings);
    auto write = [this](int id, double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        if (GetDlgItem(id))
            SetDlgItemText(id, text);
    };
    // Written after the drawing call, which is handed the same `ranges`. A label missing from the
    // template is skipped.
    write(2142, ranges.xMin);
    write(2143, ranges.xMax);
    write(2140, ranges.yMin);
    write(2141, ranges.yMax);
}

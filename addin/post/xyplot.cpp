// XY plots: the plot window over the built-in graph, the CSV export and the plot builders.
//
// The graph is part of the add-in (platform/xygraph): there is nothing to find, register or
// load, so a plot window always has its graph.
#include "addin/post/xyplot.h"

#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/unit_tables.h"
#include "addin/post/pick.h"
#include "addin/post/result_units.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "ui/app.h"
#include "ui/filedialog.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// The screen the plot windows cascade on, and the icon size kept free at its edges.
constexpr int kScreenWidth = 1920, kScreenHeight = 1080, kIconSize = 32;

// The pattern comes from the add-in's string table and must hold exactly one integer conversion.
// The result is cut at 255 characters, because the buffer also needs room for the terminating
// zero.
std::string Format(const std::string& pattern, int value) {
    char text[256];
    std::snprintf(text, sizeof text, pattern.c_str(), value);
    return text;
}

// "%g" with a '.' whatever the process locale.
std::string G(double v) {
    // snprintf follows the locale's decimal sign, so a decimal comma is turned back into a point
    // below. "%g" writes no thousands separators, which means a comma can only be the decimal
    // sign. It keeps six significant digits: 1234567 becomes 1.23457e+06.
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

// y range of the values: minimum to maximum, widened by |minimum| (1 when 0) when empty.
void RangeOf(const std::vector<double>& values, double divisions, double range[3]) {
    // An empty list counts as the single value 0 and so ends as -1 to 1. The three results are
    // minimum, maximum and tick step, the form the plot window expects.
    double lo = values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    double hi = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    // Equal values would give an axis of no height and a tick step of 0. If all values are 5, the
    // range becomes 0 to 10, and with 5 divisions the step is 2.
    if (!(lo < hi)) {
        const double widen = lo != 0 ? std::fabs(lo) : 1.0;
        lo -= widen;
        hi += widen;
    }
    range[0] = lo;
    range[1] = hi;
    range[2] = (hi - lo) / divisions;
}

// Keeps the nodes that have a value in the current step.
void PruneNodes(CSVDoc* doc, std::vector<int>* nodes) {
    // The survivors keep their pick order, which decides the order of the curves and which node
    // BuildNodeXyPlot takes. The test reads item 0, whichever item the plot shows.
    std::vector<int> kept;
    for (int n : *nodes) {
        double v = 0;
        if (doc->GetNodeValue(&v, n, 0))
            kept.push_back(n);
    }
    *nodes = std::move(kept);
}

// Opens a modeless plot over the builder's arrays (which it copies).
CXYPlotdlg* OpenPlot(const std::vector<double>& x, const std::vector<std::vector<double>>& y,
                     const std::vector<std::string>& names, const std::string& xLabel,
                     const std::string& yLabel, const double xRange[3], const double yRange[3],
                     int points) {
    // These pointer tables live only until this function returns. That is enough, because
    // CreatePlot copies everything they point to before it creates the window. `points` may be
    // smaller than the length of the arrays, in which case only the front part is copied.
    std::vector<const double*> ys;
    std::vector<const char*> ns;
    std::vector<uint32_t> colors;
    for (size_t s = 0; s < y.size(); ++s) {
        ys.push_back(y[s].data());
        // An empty name is passed as null, and CXYPlotdlg::Name turns null back into an empty
        // text.
        ns.push_back(names[s].empty() ? nullptr : names[s].c_str());
        colors.push_back(CurveColor(int(s)));
    }
    // The plot has to live on the heap: once its window exists it deletes itself in PostNcDestroy,
    // so callers must not delete the returned pointer.
    auto* plot = new CXYPlotdlg(nullptr, x.data(), ys.data(), ns.data(), int(y.size()), points,
                                xLabel.c_str(), yLabel.c_str(), colors.data(), xRange, yRange);
    ui::Window* parent = GetHostMainWnd();
    ResourceScope resources;
    if (!plot->CreatePlot(parent)) {
        delete plot;
        return nullptr;
    }
    plot->ShowWindow(ui::SW_SHOWNORMAL);
    return plot;
}

// The string is returned by value, so it stays valid after the resource scope has ended. Callers
// that pass its c_str() straight into a call rely on the temporary living until that full
// expression is done.
std::string AddinString(int id) {
    ResourceScope resources;
    return LoadAddinString(id);
}

} // namespace

// Traced from the start: index 0 is (255, 0, 0), index 1 is (127, 0, 0), index 2 is (1, 255, 0),
// index 3 is (1, 127, 0) and index 4 is (1, 1, 255). The colour is recomputed from red on each
// call, so the same index gives the same colour in each plot.
uint32_t CurveColor(int index) {
    int channel[3] = {255, 0, 0};
    int active = 0;
    for (int i = 0; i < index; ++i) {
        int& c = channel[active];
        if (c >= 128) {
            c -= 128;
        } else {
            // 127 becomes 1 here, not 0, so a channel that was used once leaves a trace in the
            // later colours. After blue the turn goes back to red: index 6 is (255, 1, 1).
            c = 128 - c;
            active = (active + 1) % 3;
            channel[active] = 255;
        }
    }
    // Red goes into the lowest byte, so index 2 packs to 0x0000FF01.
    return uint32_t(channel[0]) | uint32_t(channel[1]) << 8 | uint32_t(channel[2]) << 16;
}

// Returns a reference to the static counter so that OnInitDialog can increment it in place.
int& PlotWindowCount() {
    static int count = 0;
    return count;
}

// --- The plot window -------------------------------------------------------------------------

CXYPlotdlg::CXYPlotdlg(ui::Window* parent, const double* x, const double* const* y,
                       const char* const* names, int series, int points, const char* xLabel,
                       const char* yLabel, const uint32_t* colors, const double xRange[3],
                       const double yRange[3])
    : ui::Dialog(2238, parent), x_(x), y_(y), names_(names), colors_(colors),
      series_(std::max(series, 0)), points_(std::max(points, 0)), xLabel_(xLabel ? xLabel : ""),
      yLabel_(yLabel ? yLabel : "") {
    // Only the ranges and the two labels are copied here. x, y, names and colors stay the caller's
    // memory until CreatePlot, so for modal use they must outlive the dialog. A missing range
    // becomes three zeros, and negative counts were already raised to 0.
    for (int i = 0; i < 3; ++i) {
        xRange_[i] = xRange ? xRange[i] : 0;
        yRange_[i] = yRange ? yRange[i] : 0;
    }
}

bool CXYPlotdlg::CreatePlot(ui::Window* parent) {
    // The copies are taken from the borrowed pointers, so this must come before x_, y_, names_ and
    // colors_ are redirected further down.
    xCopy_.assign(x_, x_ + points_);
    yCopy_.clear();
    yPointers_.clear();
    nameCopy_.clear();
    namePointers_.clear();
    for (int s = 0; s < series_; ++s) {
        yCopy_.emplace_back(y_[s], y_[s] + points_);
        nameCopy_.push_back(names_ && names_[s] ? names_[s] : "");
    }
    // The pointers are collected in a second pass because growing nameCopy_ in the first pass can
    // move its strings, and a c_str() taken then could dangle. A missing name stays null, although
    // an empty copy holds its place.
    for (int s = 0; s < series_; ++s) {
        yPointers_.push_back(yCopy_[size_t(s)].data());
        namePointers_.push_back(names_ && names_[s] ? nameCopy_[size_t(s)].c_str() : nullptr);
    }
    colorCopy_.clear();
    if (colors_)
        colorCopy_.assign(colors_, colors_ + series_);
    // From here on the members point into this object's own vectors, so those vectors must not be
    // resized while the window is open.
    x_ = xCopy_.data();
    y_ = yPointers_.data();
    names_ = namePointers_.data();
    colors_ = colors_ ? colorCopy_.data() : nullptr;
    // Set before Create, so that the ownership is known by the time any window message arrives.
    // PostNcDestroy reads it to decide whether to delete the object.
    ownsData_ = true;
    return Create(2238, parent);
}

bool CXYPlotdlg::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // The count is raised for modal and modeless plots alike, since both pass through here. The
    // first window keeps the template's place.
    const int k = ++PlotWindowCount();
    if (k > 1) {
        ui::Rect r = GetPlacement();
        const int shift = 20 * (k - 1);
        // The third window is shifted by 40 pixels. The cap keeps the corner on the screen: left
        // stops at 1920 - 32 - 30 = 1858 and top at 1080 - 32 - 30 = 1018, so windows that reach
        // both caps lie on top of each other.
        const int left = std::min(r.left + shift, kScreenWidth - kIconSize - 30);
        const int top = std::min(r.top + shift, kScreenHeight - kIconSize - 30);
        MoveWindow(r.Offset(left - r.left, top - r.top), false);
    }
    return result;
}

void CXYPlotdlg::OnPaint(ui::PaintContext& dc) {
    // The graph is loaded afresh on each paint, so changed ranges or a changed grid need no more
    // than an Invalidate to show. The arrays are handed over as pointers, which are the caller's
    // for a modal plot and the plot's own copies for a modeless one.
    graph_.ClearRequest();
    graph_.SetData(points_, x_, series_, y_);
    graph_.SetColors(series_, colors_);
    graph_.SetNames(series_, names_);
    graph_.SetAxisLabels(xLabel_, yLabel_);
    graph_.SetXRange(xRange_[0], xRange_[1], xRange_[2]);
    graph_.SetYRange(yRange_[0], yRange_[1], yRange_[2]);
    graph_.SetIntOption(0);
    graph_.SetGrid(grid_);
    graph_.SetLegend(true);
    graph_.SetMarkers(true);
    graph_.Draw(dc, GetClientRect());
}

void CXYPlotdlg::OnSize(unsigned type, int cx, int cy) {
    ui::Dialog::OnSize(type, cx, cy);
    // The graph is drawn to fit the client rectangle, so a new size needs a full repaint and not
    // just the uncovered strip.
    Invalidate(true);
}

void CXYPlotdlg::OnPlotSettings() {
    // The dialog works on its own fields, so leaving it without OK changes nothing in the plot.
    // The repaint at the end happens either way.
    CXyPlotOptDlg options(this);
    options.xInitial = xRange_[0], options.xEnd = xRange_[1], options.xIncrement = xRange_[2];
    options.yInitial = yRange_[0], options.yEnd = yRange_[1], options.yIncrement = yRange_[2];
    // grid_ holds 1 or 2 while the check box needs 0 or 1: 2 is ticked and 1 is not. The reverse
    // mapping follows after OK.
    options.grid = grid_ == 2 ? 1 : 0;
    if (options.DoModal() == ui::IDOK) {
        xRange_[0] = options.xInitial, xRange_[1] = options.xEnd, xRange_[2] = options.xIncrement;
        yRange_[0] = options.yInitial, yRange_[1] = options.yEnd, yRange_[2] = options.yIncrement;
        grid_ = options.grid ? 2 : 1;
    }
    Invalidate(true);
}

bool CXYPlotdlg::SaveCsv(const std::string& path) const {
    // The text goes to a neighbouring ".part" file first and takes the final name only when
    // complete, so a failed write does not leave a half-written file under the chosen name.
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return false;
    // Numbers are written with a point in any case; the separator alone follows the locale. With
    // two curves a line reads "0.5,1,2" or "0.5;1;2".
    const char sep = IsDecimalComma() ? ';' : ',';
    std::string text = "title: " + yLabel_ + " vs " + xLabel_ + " data\n";
    text += xLabel_;
    for (int s = 0; s < series_; ++s)
        text += sep + Name(s);
    text += '\n';
    for (int i = 0; i < points_; ++i) {
        text += G(x_[i]);
        for (int s = 0; s < series_; ++s)
            text += sep + G(y_[s][i]);
        text += '\n';
    }
    // fwrite may only fill a buffer, and a full disk can show up as late as fclose, so both
    // results count. fclose is also called after a short write, so the handle is released on each
    // path.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Removes the partial file after any failure, including a failed rename.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void CXYPlotdlg::OnSaveCsv() {
    ui::FileDialog dialog(false, "*.csv", "xyplot.csv",
                          ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT | ui::OFN_PATHMUSTEXIST,
                          "CSV File xyplot.csv|*.csv|*.csv|", this);
    if (dialog.DoModal() != ui::IDOK)
        return;
    const std::string path = dialog.GetPathName();
    // Any failure in SaveCsv gives this message, whether in opening, writing, closing or renaming.
    if (!SaveCsv(path)) {
        char text[1024];
        std::snprintf(text, sizeof text, AddinString(3401).c_str(), path.c_str());
        ui::AfxMessageBox(text);
    }
}

bool CXYPlotdlg::OnCommand(unsigned id, unsigned code) {
    // The two plot commands are handled here, and other ids go on to the base dialog.
    switch (id) {
    case 32987: OnPlotSettings(); return true;
    case 32988: OnSaveCsv(); return true;
    default: return ui::Dialog::OnCommand(id, code);
    }
}

void CXYPlotdlg::PostNcDestroy() {
    // This is the last call for a destroyed window, so the object may free itself. A plot in modal
    // use belongs to its caller and is left alone. No member may be touched after the delete.
    if (ownsData_)
        delete this;
}

// OnPlotSettings fills these fields before DoModal and reads them back after OK, so a field
// without a line here would not take part in the exchange.
void CXyPlotOptDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2005, xInitial);
    dx.Text(2006, xEnd);
    dx.Text(2007, xIncrement);
    dx.Text(2009, yInitial);
    dx.Text(2010, yEnd);
    dx.Text(2011, yIncrement);
    dx.Check(2014, grid);
}

// --- Units -----------------------------------------------------------------------------------

namespace {

// A node result item on a plot: its display text, its unit label, and value x scale + offset
// gives the shown value.
struct PlotItemUnit {
    std::string text;
    std::string label;
    double scale = 1, offset = 0;
    // The scale is applied before the offset. With scale 1.8 and offset 32, a stored 100 is shown
    // as 212.
    double Shown(double value) const { return value * scale + offset; }
    // "<text> (<unit>)"
    std::string Title() const { return text + " (" + label + ")"; }
};

PlotItemUnit UnitOfItem(int item, CFeaTreeDlg* tree) {
    PlotItemUnit unit;
    // The builders ask for the unit before they check the item, so a negative item has to be
    // accepted here. It yields empty texts and an identity conversion.
    if (item < 0)
        return unit;
    unit.text = GetResultUnitByCode(item);
    ResultUnitLabelById(item, tree, &unit.label, &unit.scale, &unit.offset);
    return unit;
}

} // namespace

// --- Plot builders ---------------------------------------------------------------------------

CXYPlotdlg* BuildNodeHistoryPlot(CSVView* view, CSVDoc* doc, int item, std::vector<int> nodes,
                                 bool sum) {
    if (!doc)
        return nullptr;
    const std::string xLabel = AddinString(3546);
    ui::WaitCursor wait;
    const PlotItemUnit unit = UnitOfItem(item, view ? view->Tree() : nullptr);
    // Nodes are checked before the item, so with no usable node the function returns without the
    // message about a missing item.
    PruneNodes(doc, &nodes);
    if (nodes.empty())
        return nullptr;
    if (item < 0) {
        ResourceScope resources;
        AddinMessageBox(3394, ui::MB_OK);
        return nullptr;
    }
    // Steps are numbered from 0, so the count is the last step plus 1. `points` can shrink below
    // when values are missing, while the arrays keep their first length.
    int points = GetLastResultStep() + 1;
    if (points < 1)
        return nullptr;
    std::vector<double> x(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        x[size_t(i)] = GetResultStepTime(i);
    std::vector<std::vector<double>> y;
    std::vector<std::string> names;
    if (sum) {
        names.push_back(Format(AddinString(3545), int(nodes.size())));
        y.emplace_back(size_t(points), 0.0);
        for (int i = 0; i < points; ++i) {
            double total = 0;
            bool ok = true;
            for (int n : nodes) {
                double v = 0;
                // A total needs a value from each node. At the first step where one is missing the
                // curve ends, so no partial sum is plotted: if a node fails at step 6, steps 0 to
                // 5 remain.
                if (!doc->ReadNodeValueAt(&v, i, n, item)) {
                    ok = false;
                    break;
                }
                total += unit.Shown(v);
            }
            if (!ok) {
                points = i;
                break;
            }
            y[0][size_t(i)] = total;
        }
    } else {
        // All curves share one x array and one point count, so the plot is cut to the shortest
        // curve. Nodes with 10, 7 and 9 readable steps give 7 points. Each node is read up to its
        // first missing step.
        int smallest = points;
        for (int n : nodes) {
            names.push_back(Format(AddinString(3547), n));
            y.emplace_back(size_t(points), 0.0);
            int read = 0;
            for (int i = 0; i < points; ++i) {
                double v = 0;
                if (!doc->ReadNodeValueAt(&v, i, n, item))
                    break;
                y.back()[size_t(i)] = unit.Shown(v);
                ++read;
            }
            smallest = std::min(smallest, read);
        }
        points = smallest;
    }
    if (points < 1)
        return nullptr;
    double xRange[3], yRange[3];
    if (points >= 2) {
        xRange[0] = x[0];
        xRange[1] = x[size_t(points) - 1];
    } else {
        // A single point has no extent, so the axis is widened around it: a time of 4 gives 0 to
        // 8, and a time of 0 gives -1 to 1.
        const double widen = std::max(std::fabs(x[0]), 1.0);
        xRange[0] = x[0] - widen;
        xRange[1] = x[0] + widen;
    }
    xRange[2] = (xRange[1] - xRange[0]) / 5;
    // Only the plotted part of each series counts. Values read beyond the common length, and the
    // zeros that fill unread places, would otherwise stretch the y axis.
    std::vector<double> all;
    for (const auto& series : y)
        all.insert(all.end(), series.begin(), series.begin() + points);
    RangeOf(all, 5, yRange);
    const std::string yLabel = unit.Title();
    return OpenPlot(x, y, names, xLabel, yLabel, xRange, yRange, points);
}

CXYPlotdlg* BuildNodeXyPlot(CSVView* view, CSVDoc* doc, int yItem, int xItem,
                            std::vector<int> nodes) {
    if (!doc)
        return nullptr;
    ui::WaitCursor wait;
    CFeaTreeDlg* tree = view ? view->Tree() : nullptr;
    const PlotItemUnit yUnit = UnitOfItem(yItem, tree), xUnit = UnitOfItem(xItem, tree);
    PruneNodes(doc, &nodes);
    if (nodes.empty())
        return nullptr;
    if (yItem < 0) {
        ResourceScope resources;
        AddinMessageBox(3394, ui::MB_OK);
        return nullptr;
    }
    // Only the first picked node is used; further picks are ignored.
    const int node = nodes[0];
    std::vector<double> x, y, yAll;
    // The loop has no step count: the first step that cannot be read for either item ends it. x
    // and y are extended together and so have equal length. yAll, which sets the y range, can hold
    // one value more, from a step where only y was readable.
    for (int i = 0;; ++i) {
        double vy = 0, vx = 0;
        if (!doc->ReadNodeValueAt(&vy, i, node, yItem))
            break;
        yAll.push_back(yUnit.Shown(vy));
        if (!doc->ReadNodeValueAt(&vx, i, node, xItem))
            break;
        y.push_back(yAll.back());
        x.push_back(xUnit.Shown(vx));
    }
    if (x.empty())
        return nullptr;
    double xRange[3], yRange[3];
    RangeOf(x, 5, xRange);
    RangeOf(yAll, 5, yRange);
    const std::vector<std::vector<double>> series = {y};
    const std::vector<std::string> names = {Format(AddinString(3544), node)};
    return OpenPlot(x, series, names, xUnit.Title(), yUnit.Title(), xRange, yRange, int(x.size()));
}

CXYPlotdlg* BuildDirectionPlot(CSVView* view, CSVDoc* doc, int item, double d[3],
                               std::vector<int> nodes) {
    if (!doc)
        return nullptr;
    ui::WaitCursor wait;
    CFeaTreeDlg* tree = view ? view->Tree() : nullptr;
    const PlotItemUnit unit = UnitOfItem(item, tree);
    std::string timeText;
    const double time = GetResultStepTime(doc->currentStep);
    if (doc->reader.StepCount() > 0 && time != -1.23456789e-39)
        timeText = " " + AddinString(3541) + " " + FormatNumber(time, 7);
    PruneNodes(doc, &nodes);
    if (nodes.empty())
        return nullptr;
    if (item < 0) {
        ResourceScope resources;
        AddinMessageBox(3394, ui::MB_OK);
        return nullptr;
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that a NaN length is refused as well as a zero vector,
    // before the division.
    if (!(length > 0)) {
        ResourceScope resources;
        AddinMessageBox(3542, ui::MB_OK);
        return nullptr;
    }
    // Normalises the caller's array in place. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8),
    // and these are the components the axis label shows.
    for (int i = 0; i < 3; ++i)
        d[i] /= length;
    double lengthFactor = 1;
    std::string unitName;
    if (tree) {
        const int u = tree->settings.lengthUnit;
        // Without a tree, or with a unit index outside the table or a zero scale, coordinates stay
        // as stored and the label gets no unit name. Otherwise a scale of 0.001 gives the factor
        // 1000, so 0.025 is shown as 25.
        if (u >= 0 && u < kUnitTableSize && g_UnitTable[u].scale != 0) {
            lengthFactor = 1 / g_UnitTable[u].scale;
            unitName = g_UnitTable[u].name;
        }
    }
    char label[512];
    std::snprintf(label, sizeof label, AddinString(3543).c_str(), d[0], d[1], d[2],
                  unitName.c_str());
    std::vector<std::pair<double, double>> pts;
    for (int n : nodes) {
        int count = 0;
        const double* c = MdbGetDoublesLen(db_node, n, 0, &count);
        // Coordinates that the record does not supply count as 0, so a short or absent record
        // still gives a point.
        double p[3] = {0, 0, 0};
        for (int i = 0; c && i < std::min(count, 3); ++i)
            p[i] = c[i];
        double v = 0;
        doc->GetNodeValue(&v, n, item);
        // The x value is the node's projection on the unit direction. For (0.6, 0, 0.8) and a node
        // at (10, 5, 0) it is 6 before the length factor is applied.
        pts.push_back({(d[0] * p[0] + d[1] * p[1] + d[2] * p[2]) * lengthFactor, unit.Shown(v)});
    }
    // The curve must run along the direction, not in pick order. Nodes with the same projection
    // keep their pick order because the sort is stable.
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> x, y;
    for (const auto& p : pts) {
        x.push_back(p.first);
        y.push_back(p.second);
    }
    double xRange[3], yRange[3];
    // After the sort, front and back are the minimum and maximum. When they coincide, as for nodes
    // in a plane normal to the direction, the axis is widened: a common 3 gives 0 to 6 with a tick
    // step of 3.
    if (x.size() < 2 || x.front() == x.back()) {
        const double widen = std::max(std::fabs(x[0]), 1.0);
        xRange[0] = x[0] - widen;
        xRange[1] = x[0] + widen;
        xRange[2] = (xRange[1] - xRange[0]) / 2;
    } else {
        xRange[0] = x.front();
        xRange[1] = x.back();
        xRange[2] = (xRange[1] - xRange[0]) / 5;
    }
    RangeOf(y, 5, yRange);
    const std::string yLabel = unit.Title() + " " + timeText;
    return OpenPlot(x, {y}, {""}, label, yLabel, xRange, yRange, int(x.size()));
}

std::vector<int> PickedNodesForPlot(CSVView* view, bool messages) {
    std::vector<int> nodes;
    // An empty result covers both a missing view and a failed collection, and the builders return
    // null for an empty list.
    if (!view || !CollectPickedNodes(view, messages))
        return nodes;
    for (const InquiryBitSet::Entry& e : view->NodeSet().Entries())
        nodes.push_back(e.number);
    return nodes;
}

CXYPlotdlg* PlotFromResultPane(CFeaTreeDlg* tree, int kind, bool sum, int yItem, int xItem,
                               const float direction[3]) {
    if (!tree || !tree->resultDoc)
        return nullptr;
    CSVView* view = tree->resultView.get();
    CSVDoc* doc = tree->resultDoc.get();
    // A missing view is tolerated here: the node list is then empty and the builder finds nothing
    // to plot.
    std::vector<int> nodes = PickedNodesForPlot(view, kind != 1);
    switch (kind) {
    case 0: return BuildNodeHistoryPlot(view, doc, yItem, nodes, sum);
    case 1: return BuildNodeXyPlot(view, doc, yItem, xItem, nodes);
    case 2: {
        // BuildDirectionPlot normalises its argument in place, so it is given a local copy.
        // `direction` is read for kind 2 only.
        double d[3] = {direction[0], direction[1], direction[2]};
        return BuildDirectionPlot(view, doc, yItem, d, nodes);
    }
    default: return nullptr;
    }
}

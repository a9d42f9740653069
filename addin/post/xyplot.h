// XY plots of results: the plot window `CXYPlotdlg` over the built-in graph (xy::Graph), its
// options dialog, the CSV export, and the plot builders of node histories, one node result
// against another, and a result along a direction.
#pragma once

#include "ui/dialog.h"
#include "xygraph/xygraph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFeaTreeDlg;
class CSVDoc;
class CSVView;

// Curve colours (0x00BBGGRR): the first is red; after each curve the active channel c becomes
// c - 128 when c >= 128, else 128 - c with the next channel (red, green, blue, red, ...)
// taking 255. `index` counts from 0.
uint32_t CurveColor(int index);

// The plot window (template 2238 "XY Plot"). It either lends the caller's arrays (modal use)
// or holds copies of its own (CreatePlot, modeless use).
class CXYPlotdlg : public ui::Dialog {
  public:
    // Keeps the pointers; `names` and `colors` may be null. The ranges are minimum, maximum
    // and the step between tick marks.
    CXYPlotdlg(ui::Window* parent, const double* x, const double* const* y,
               const char* const* names, int series, int points, const char* xLabel,
               const char* yLabel, const uint32_t* colors, const double xRange[3],
               const double yRange[3]);
    // Copies every array and text, then creates the window modeless (the caller shows it).
    // A modeless plot deletes itself when its window is destroyed.
    bool CreatePlot(ui::Window* parent);

    bool OnInitDialog() override;
    // Paints through the graph: data, colours, names, labels, x range, y range, the int
    // option 0, grid, the two flags, draw.
    void OnPaint(ui::PaintContext& dc) override;
    void OnSize(unsigned type, int cx, int cy) override;
    // "Plot Setting...": the options dialog; on OK its values become the ranges and grid.
    void OnPlotSettings();
    // "Save Curve Data to a CSV File...": asks for the file, then SaveCsv; a file that cannot
    // be created gives 3401 with the path.
    void OnSaveCsv();
    // Writes the curves: "title: <y label> vs <x label> data", the x label and the names,
    // then one line per point ("%g"), fields separated by ',' or, under a decimal-comma
    // locale, ';'. False when the file cannot be created.
    bool SaveCsv(const std::string& path) const;

    xy::Graph& Graph() { return graph_; }
    int GridMode() const { return grid_; }
    const double* XRange() const { return xRange_; }
    const double* YRange() const { return yRange_; }
    int PointCount() const { return points_; }
    int SeriesCount() const { return series_; }
    double X(int i) const { return x_[i]; }
    double Y(int s, int i) const { return y_[s][i]; }
    std::string Name(int s) const { return names_ && names_[s] ? names_[s] : ""; }
    uint32_t Color(int s) const { return colors_ ? colors_[s] : 0; }
    const std::string& XLabel() const { return xLabel_; }
    const std::string& YLabel() const { return yLabel_; }

  protected:
    bool OnCommand(unsigned id, unsigned code) override;
    void PostNcDestroy() override;

  private:
    const double* x_;
    const double* const* y_;
    const char* const* names_;
    const uint32_t* colors_;
    int series_, points_;
    std::string xLabel_, yLabel_;
    double xRange_[3], yRange_[3];
    int grid_ = 1;
    bool ownsData_ = false;
    // The copies of modeless use.
    std::vector<double> xCopy_;
    std::vector<std::vector<double>> yCopy_;
    std::vector<const double*> yPointers_;
    std::vector<std::string> nameCopy_;
    std::vector<const char*> namePointers_;
    std::vector<uint32_t> colorCopy_;
    xy::Graph graph_;
};

// The options dialog (template 2239 "XY PLot Options").
class CXyPlotOptDlg : public ui::Dialog {
  public:
    explicit CXyPlotOptDlg(ui::Window* parent = nullptr) : ui::Dialog(2239, parent) {}
    void DoDataExchange(ui::DataExchange& dx) override;
    double xInitial = 0, xEnd = 0, xIncrement = 0;
    double yInitial = 0, yEnd = 0, yIncrement = 0;
    int grid = 0;
};

// How many plot windows the process opened; the k-th (k > 1) sits 20 (k - 1) pixels right
// and down of its template place. Never decreases.
int& PlotWindowCount();

// The plot builders. `nodes` are the picked nodes in pick order (PickedNodesForPlot gives
// them); nodes without a value in the current step are left out. Values and labels are in
// the case's result units (the item's own unit without a case). Each opens a modeless plot
// (its window is returned, owned by itself) or returns null when there is nothing to plot.
CXYPlotdlg* BuildNodeHistoryPlot(CSVView* view, CSVDoc* doc, int item, std::vector<int> nodes,
                                 bool sum);
CXYPlotdlg* BuildNodeXyPlot(CSVView* view, CSVDoc* doc, int yItem, int xItem,
                            std::vector<int> nodes);
CXYPlotdlg* BuildDirectionPlot(CSVView* view, CSVDoc* doc, int item, double direction[3],
                               std::vector<int> nodes);

// The picked nodes a plot uses, in pick order: the pick collection fills the view's node set
// from the current selection (with `messages`, 3433 or 3434 when it stays empty). None
// without a view.
std::vector<int> PickedNodesForPlot(CSVView* view, bool messages);
// The result plot pane's "Plot": kind 0 node history (with the sum flag), 1 one result
// against another (y item, x item), 2 a result along `direction`, over the case's picked
// nodes (collected with messages for kinds 0 and 2, silently for kind 1).
CXYPlotdlg* PlotFromResultPane(CFeaTreeDlg* tree, int kind, bool sum, int yItem, int xItem,
                               const float direction[3]);

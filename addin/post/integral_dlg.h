// The integral inquiry window (template 312, "FE Result Integral Inquirer"): integrates a
// quantity over the picked faces or the cutting plane's section and shows the integrated
// result, the total area (or length) and the result per area; plots the per-step history.
#pragma once

#include "addin/post/integral_inq.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

class CSVView;

class IntegralInq : public ui::Dialog {
  public:
    static constexpr int kTemplate = 312;
    static constexpr int kSelected = 2295, kCuttingPlane = 2296, kQuantity = 1019, kDirX = 2007,
                         kDirY = 2009, kDirZ = 2010, kTotal = 2005, kPerArea = 1002,
                         kFaces = 2391, kIntegrated = 2047, kUnitsLabel = 2220,
                         kAreaLabel = 2392, kIntegratedUnit = 2393, kCompute = 2049,
                         kPlotHistory = 2057, kUnits = 2458, kLengthUnits = 2459,
                         kTotalLabel = 2462, kPerAreaLabel = 2463;
    // `mode` 0 offers only "Area/Side".
    explicit IntegralInq(CSVView* view, int mode = 1);
    ~IntegralInq() override;
    // Records the window in the view and creates it modeless.
    bool Create(ui::Window* parent);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Fills the quantity list from the case and the result items.
    void FillQuantities();
    void OnQuantityChange();
    void UpdateUnits();
    void Compute();
    // Computes every step and shows the history in a modal plot; the shown results stay.
    void PlotHistory();

    // The faces of the last "Selected" computation, from the view's selection: (element,
    // local face) pairs in a 3-D model, (element, side) in a 2-D one.
    std::vector<PickedFace> pickedFaces;

    int over = 0; // 0 "Selected", 1 "Cutting Plane"
    int quantity = -1;
    double direction[3] = {1, 0, 0};
    IntegralResult result;
    std::string unitsLabel = "Unknown per Area", integratedUnit = "Unknown", areaUnit;
    double scale = 1, offset = 0;
    bool planar = false;
    // The last history plot's per-step totals (kept for readers after the modal plot).
    std::vector<double> lastHistory;

  protected:
    bool OnCommand(unsigned id, unsigned code) override;
    // Enter moves the focus to the next control; the window stays.
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

  private:
    void showResults();
    // "Units" (node items only) and "Length Units": the result-units dialog; on OK the
    // results are cleared and the units rebuilt.
    void onUnits(bool length);
    CSVView* view_; // lent
    int mode_;
    bool history_ = false;
};

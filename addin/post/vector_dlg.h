// The vector and streamline dialogs: "Vector and Streamline Options" (template 2294), the
// choice of user components (template 316) and the advanced streamline options (template 379).
// The choices travel in one VectorOptions record that the result view takes
// (CSVView::SetVectorOptions).
#pragma once

#include "addin/post/vector_state.h"
#include "ui/dialog.h"

#include <string>
#include <vector>

class CSVDoc;
class CSVView;

// Slider position (0 densest factor 10 .. 100 factor 0.1) of a spacing factor, and back.
int StreamlineSliderPosition(double spacingFactor);
double StreamlineSpacingOfPosition(int position);
// The density shown for a spacing factor: 1 / factor to 4 significant digits (a factor of
// exactly 0 counts as 1).
double StreamlineDensityOfSpacing(double spacingFactor);
// The spacing factor of a density: 1 / density; a density that is not above 0 (or not a
// number) counts as 1, so that the spacing never turns negative.
double StreamlineSpacingOfDensity(double density);
// The density label: "Streamline Density: %g", or the selected-nodes text for seed modes
// other than 0.
std::string StreamlineDensityLabel(int seedMode, double spacingFactor);

class CVecStreamDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2294;
    // `view`: the active result view (lent; may be null: then the slider traces nothing).
    explicit CVecStreamDlg(CSVView* view, ui::Window* parent = nullptr)
        : ui::Dialog(kTemplate, parent), view_(view) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnHScroll(unsigned code, int pos, ui::Window* bar) override;

    VectorOptions options;
    // The codes of the combo's items, in order.
    const std::vector<int>& Codes() const { return codes_; }

  protected:
    bool OnCommand(unsigned id, unsigned code) override;

  private:
    void writeLabel();
    void openUserComponents();
    void openAdvanced();
    void placeSlider();
    CSVView* view_;
    std::vector<int> codes_;
};

class CUserVectorDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 316;
    // `document`: the result document whose items are offered (lent; may be null).
    explicit CUserVectorDlg(CSVDoc* document, ui::Window* parent = nullptr)
        : ui::Dialog(kTemplate, parent), doc_(document) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    int components[3] = {0, 1, 2};
    int neglectThird = 0;

  protected:
    bool OnCommand(unsigned id, unsigned code) override;

  private:
    CSVDoc* doc_;
};

class CDlgStreamline : public ui::Dialog {
  public:
    static constexpr int kTemplate = 379;
    // `view`: the active result view; `caller`: the record of the calling dialog, given to
    // the view by "Update Streamlines" (both lent; may be null).
    CDlgStreamline(CSVView* view, const VectorOptions* caller, ui::Window* parent = nullptr)
        : ui::Dialog(kTemplate, parent), view_(view), caller_(caller) {}
    void DoDataExchange(ui::DataExchange& dx) override;

    double density = 0.3333;
    double vmaxDivisor = 40.0;
    int seedMode = 0;
    int colourMode = 0;
    int fullRange = 0;

  protected:
    bool OnCommand(unsigned id, unsigned code) override;

  private:
    void updateStreamlines();
    CSVView* view_;
    const VectorOptions* caller_;
};

// The contour, legend-position and displacement-settings dialogs of the result view.
//
// `CContourSelectDlg` ("Contour Display", template 134) edits a `ContourOptions` record that
// the caller presets and applies on OK; "Update Screen" applies it at once. `CContourPosition`
// (template 403) edits the legend settings (right, up and length in thousandths of the view,
// text colour). `CDlgSetDispScale` ("Displacement Settings", template 378) chooses the
// deformation factor: automatic, user entered or unity.
#pragma once

#include "addin/post/contour_options.h"
#include "ui/dialog.h"

#include <string>

class CSVDoc;
class CSVView;

// Legend placement and text colour, in thousandths of the view; the view's profile values.
struct LegendSettings {
    int right = 40, up = 950, length = 300;
    int textColor = 2; // 0 "White", 1 "Black", 2 "Auto"
};
// The legend settings in force (the viewer options' "Contours" values).
LegendSettings CurrentLegendSettings();
// Stores them into the viewer options (the legend reads them from there).
void StoreLegendSettings(const LegendSettings& settings);

class CContourSelectDlg : public ui::Dialog {
  public:
    static constexpr int kTemplate = 134;
    // Takes the result document and view (lent; either may be null).
    CContourSelectDlg(CSVDoc* doc, CSVView* view, ui::Window* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnHScroll(unsigned code, int pos, ui::Window* bar) override;

    // Reads the document's range into "Min" and "Max" in display units (6 significant
    // digits) and the unit label into 2220.
    void ReadRange(bool plainArithmetic = false);
    // The slider and "Show Low Range": hides the bottom (or top) part of the full range.
    void HidePercentStep();
    // "Update Screen": applies the controls through the view.
    void OnUpdateScreen();
    // "Values": the legend's number format in "Format Values"; on OK it becomes the legend's
    // and its description shows beside the button.
    void OnValues();
    void OnPosition();

    ContourOptions record;
    // The full range last read (stored units; (0, 0) until read) and the last slider state.
    float fullMinimum = 0, fullMaximum = 0;
    int lastShowLow = 0, lastSlider = 0;
    double unitScale = 1.0, unitOffset = 0.0;
    std::string unitLabel;

  private:
    std::string componentName() const;
    void clearHide();
    CSVDoc* doc_;
    CSVView* view_;
};

class CContourPosition : public ui::Dialog {
  public:
    static constexpr int kTemplate = 403;
    explicit CContourPosition(CSVView* view, ui::Window* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // Values as fractions of the view (thousandths / 1000).
    float right = 0.04f, up = 0.95f, length = 0.3f;
    int textColor = 2;

  private:
    void store();
    CSVView* view_;
};

class CDlgSetDispScale : public ui::Dialog {
  public:
    static constexpr int kTemplate = 378;
    // Takes the document's scale memories (lent document; may be null).
    CDlgSetDispScale(CSVDoc* doc, float automaticScale, ui::Window* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // After OK: stores the choice into the document; *scale (left as it was for unity) and
    // *shownScale the factor to apply and to show.
    void Apply(CSVDoc* doc, double* scale, double* shownScale);

    float automaticScale;
    float userScale = 1.0f;
    int mode = 0;
    int showUndisplaced = 0;
    int unityForDynamic = 0;

  private:
    void checkMode();
    bool initialised_ = false;
};

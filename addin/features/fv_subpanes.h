// The small sub-panes that feature panes open under themselves: a local coordinate system
// (`CFvsCylSph`), a direction (`CFvsDirection`), a point (`CFvsPoint`) and the advanced data
// of a feature (`CFvsAdvanced`). The creating pane fills one after `CFeaTreeDlg::CreatePane`,
// shows it with `CFeaTreeDlg::ActivateCurrentPane` and takes the result back in its
// `OnSemiModalOK`.
#pragma once

#include "addin/features/fv_base.h"

#include <string>

// A local coordinate system: axes A, B, C (= A x B), origin and axis, then the type: -1 world
// XYZ, 0 surface normal, 1 fixed coordinates, 2 cylindrical, 3 spherical.
struct Coord {
    float a[3] = {1, 0, 0};
    float b[3] = {0, 1, 0};
    float c[3] = {0, 0, 1};
    float origin[3] = {0, 0, 0};
    float axis[3] = {0, 0, 1};
    int type = -10; // no type until set
    bool operator==(const Coord&) const = default;
};

// The caption of a coordinate type ("XYZ (world)" ... "Unknown Coordinates").
void CoordTypeCaption(std::string& text, int type);

class CFvsCylSph : public CFvBase {
  public:
    static constexpr int kTemplate = 2015;
    CFvsCylSph();

    std::string caption; // shown instead of the type's caption when set
    Coord coord;
    float first[3] = {0, 0, 0};  // origin (types 2, 3) or axis A
    float second[3] = {0, 0, 0}; // axis (types 2, 3) or axis B

    void SetCoord(const Coord& source);
    // Takes the controls, writes the vectors back and orthonormalises. False (after its message,
    // `destination` unchanged) when the axis is zero or the directions are zero or collinear.
    bool GetCoord(Coord& destination);
    bool IsCylindrical() const { return coord.type == 2 || coord.type == 3; }

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPickPoint(bool cancelled) override;

  private:
    void reverse(float v[3]);
};

class CFvsDirection : public CFvBase {
  public:
    static constexpr int kTemplate = 2014;
    CFvsDirection();

    int directionOnly = 0;   // 1 hides "Update Magnitude also", 0 hides "Reverse Direction"
    int type = 0;            // coordinate type
    int updateMagnitude = 0; // check box 2014
    float vector[3] = {0, 0, 0};

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPickPoint(bool cancelled) override;
    // "X", "Y", "Z": the vector along axis 0, 1 or 2, then the sub-pane closes.
    void OnAxis(int axis);
};

class CFvsPoint : public CFvBase {
  public:
    static constexpr int kTemplate = 2302;
    CFvsPoint();

    std::string prompt;
    float point[3] = {0, 0, 0}; // model length units

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPickPoint(bool cancelled) override;
};

class CFvsAdvanced : public CFvBase {
  public:
    static constexpr int kTemplate = 2016;
    CFvsAdvanced();

    AdvData data;
    int hideMask = 0; // 1 time-dependence group, 2 active-time check box, 4 arc-length controls

    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnPaint(ui::PaintContext& dc) override;

    void OnChangeTimeDependence();
    void OnChangeActiveTime();
    void OnActiveTimeToggled();
    void OnArcLengthParameters();
};

// Cutting-plane arithmetic and the two small dialogs of the result view: the cut-plane editor
// (`CDlgCutPlane`) and the step picker (`CTimeStepDlg`).
//
// A cutting plane of the host view is a segment "planeN" below the view's cutting-planes
// segment with a subsegment "cp" that holds the plane y = 0 and that the plane manipulator
// moves. The plane's place is the "cp" matrix followed by the plane segment's matrix (row
// vectors): the unit Y axis becomes the normal and the origin of "cp" the plane's origin.
#pragma once

#include "addin/post/section.h"
#include "graphics/graphics.h"
#include "ui/dialog.h"

#include <string>

class CSVDoc;
class CSVView;

// The plane names, in their order.
extern const char* const kCuttingPlaneNames[3];

// The plane of the product "cp" x plane matrix: its normal is the product's second row
// (components below 1e-7 in magnitude become 0), its origin the translation row.
void TransformPlaneNormal(PlaneRecord* out, const gfx::Matrix& planeMatrix, const gfx::Matrix& cp);
// The plane segment's matrix that, after the "cp" matrix `cp`, puts the plane y = 0 through
// the record's origin with the record's normal. False for a zero normal (the matrix is then
// built from the normal (0, -1, 0)).
bool PlaneFromMatrix(const PlaneRecord& record, gfx::Matrix* out, const gfx::Matrix& cp);

// The physical state of the Shift key as the cutting-plane command reads it (the key's
// state at that moment, not the message queue's). A stand-in the host and tests set.
bool IsShiftKeyDown();
void SetShiftKeyDown(bool down);

// The last plane aligned by CSVView::AlignCuttingPlane (process-wide).
PlaneRecord& LastAlignedPlane();

class CDlgCutPlane : public ui::Dialog {
  public:
    explicit CDlgCutPlane(ui::Window* parent = nullptr) : ui::Dialog(2232, parent) {}
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // "Update Plane/View": reads the controls; refuses a zero direction with "One Direction
    // component must be non-zero."; else aligns the plane in the view (changed on success,
    // "Could Not Update Cutting Plane." on failure).
    void OnUpdatePlane();
    // Quick directions YZ (1,0,0), XZ (0,-1,0), XY (0,0,1); Reverse flips all three signs.
    void SetQuickDirection(float x, float y, float z);
    void OnReverse();

    float direction[3] = {0, 0, 0};
    float location[3] = {0, 0, 0}; // internal units
    CSVView* view = nullptr;       // lent
    int plane = 0;                 // 0, 1, 2: "plane1" .. "plane3"
    bool changed = false;
    double unitScale = 1.0; // internal units per user unit of length
    std::string unitName;

  protected:
    bool OnCommand(unsigned id, unsigned code) override;
};

class CTimeStepDlg : public ui::Dialog {
  public:
    explicit CTimeStepDlg(CSVDoc* doc, ui::Window* parent = nullptr)
        : ui::Dialog(294, parent), doc_(doc) {}
    bool OnInitDialog() override;
    // The selected entry becomes the document's current step.
    void OnOK() override;
    void OnFirst();
    void OnMiddle();
    void OnLast();
    int EntryCount() const { return int(steps_.size()); }

  protected:
    bool OnCommand(unsigned id, unsigned code) override;

  private:
    void selectAndClose(int position);
    CSVDoc* doc_; // lent
    std::vector<int> steps_; // the document step of each entry
    int current_ = 0;
};

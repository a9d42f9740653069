// The node inquiry: a modeless window ("FE Node Inquirer", template 295) that shows one node
// result item at the node under the mouse or at a typed node, the node's coordinates, and the
// sum of the item over the selected nodes; and its hover operator "DNodeInq", which marks the
// node under the cursor and selects it on a click (plain: only it; Shift: add; Control:
// toggle).
#pragma once

#include "addin/viewer/hoops.h"
#include "ui/dialog.h"

#include <string>

class CSVDoc;
class CSVView;

class CDynInq : public HMyBaseOperator {
  public:
    using HoverFn = void (*)(double x, double y, double z, int node);
    using EndFn = void (*)();
    using ClickFn = void (*)(gfx::EventInfo& event);
    // Takes the document of the viewer's view and becomes the active operator.
    CDynInq(HMyBaseView* viewer, const char* name, HoverFn hover, EndFn end, int option,
            int repeat, int capture, ClickFn click);
    // Flushes the marker, updates the viewer and calls the end call-back.
    ~CDynInq() override;
    int OnLButtonDown(gfx::EventInfo& event) override;
    const char* GetName() override { return name_; }
    // Marks the node under the cursor and reports it (its world point and number).
    int OnHoverMove(gfx::EventInfo& event) override;

  private:
    HoverFn hover_;
    EndFn end_;
    ClickFn click_;
    int option_;
    CSVDoc* doc_ = nullptr;
    int lastVertex_ = -1;
    char name_[11] = {};
};

class NodeInq : public ui::Dialog {
  public:
    explicit NodeInq(CSVView* view);
    ~NodeInq() override;
    // Records the window in the view and creates it modeless.
    bool Create(ui::Window* parent);
    // Attaches the hover operator (the viewer's, when it is already one).
    void Activate();
    // A node reported by the hover (negative: a point of the cutting-plane section).
    void SetPickedNode(double x, double y, double z, int node);
    void ComputeValue();
    // Inquires the typed node (clamped to the model's nodes) and selects it.
    void InquireNode(bool shift, bool control);
    void ShowSum();
    void UpdateUnitLabel();
    // "Units": the result-units dialog for the item; on OK the label, and the typed node
    // inquired again.
    void OnUnits();
    // Writes the state into the controls.
    void Refresh();

    CSVView* view;
    CSVDoc* doc;
    HMyBaseView* viewer;
    CDynInq* op = nullptr;
    std::string name;
    int mode = 1;
    int resultIndex = -1;
    double X = 0, Y = 0, Z = 0; // base length units
    int node = 0;
    double value = 0;
    int valid = 0; // 1 after a value; the node count after a sum
    double lengthFactor = 1;
    bool sumMode = false;
    std::string valueLabel = "Val=", countLabel;
    double scale = 1, offset = 0;

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnIdleUpdate() override;
    void PostNcDestroy() override;

  private:
    // Reads the node number typed in its control.
    void readNode();
};

// The live node inquiry window, or null.
extern NodeInq* g_NodeInquiry;

// The sum of item `item` over the picked nodes (count in *count), in display units.
double SumSelectedNodes(CSVView* view, CSVDoc* doc, int item, int* count);

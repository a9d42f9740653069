// The element inquiry: a modeless window ("FE Element Inquirer", template 296) that lists the
// nodes of the element under the mouse or of a typed element and shows the chosen rod, beam
// or shell result at its picked corner node; and its hover operator "DElemInq", which labels
// the element's nodes in the view.
#pragma once

#include "addin/viewer/hoops.h"
#include "ui/dialog.h"

#include <string>

class CSVDoc;
class CSVView;

class CElDynInq : public HMyBaseOperator {
  public:
    using PickFn = void (*)(int element, int node, int count, int type, const int* nodes);
    using EndFn = void (*)();
    // Greys the scene's edges, lines and markers (the colour is kept for the end) and becomes
    // the active operator.
    CElDynInq(HMyBaseView* viewer, const char* name, PickFn pick, EndFn end, int option,
              int repeat, int capture);
    // Flushes the labels, restores the scene colour, updates and calls the end call-back.
    ~CElDynInq() override;
    const char* GetName() override { return name_; }
    // Reports the element and vertex under the cursor when they change.
    int OnHoverMove(gfx::EventInfo& event) override;

  private:
    PickFn pick_;
    EndFn end_;
    int option_;
    CSVView* view_ = nullptr;
    CSVDoc* doc_ = nullptr;
    int lastElement_ = -1, lastNode_ = -1;
    char name_[11] = {};
    bool hadColor_ = false;
    std::string savedColor_;
};

class ElemInq : public ui::Dialog {
  public:
    explicit ElemInq(CSVView* view);
    ~ElemInq() override;
    bool Create(ui::Window* parent);
    void Activate();
    // Shows the element's nodes and, when the chosen item belongs to its kind, the result at
    // `node` (-1: the first corner). A node that is no corner keeps the result text.
    void ShowResult(int element, int node, int count, int type, const int* nodes);
    void Refresh();

    CSVView* view;
    CSVDoc* doc;
    HMyBaseView* viewer;
    CElDynInq* op = nullptr;
    int mode = 1;
    std::string name = "FE Elem Inquirer";
    int resultIndex = -1;
    int element = 0;
    std::string nodeText, resultText, header;
    int blackText = 0;
    double scale = 1, offset = 0;

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(unsigned id, unsigned code) override;
    void OnIdleUpdate() override;
    void PostNcDestroy() override;

  private:
    void buildUnitLabel();
};

extern ElemInq* g_ElemInquiry;

// The corner positions of an element type in its node list (the points its results are
// given at); 0 for types without element results.
int ElementResultCorners(int type, const int** positions);

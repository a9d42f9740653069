// The node inquiry window and its hover operator (see inquiry_node.h).
#include "addin/post/inquiry_node.h"

#include "addin/host/resource_dll.h"
#include "addin/post/inquiry_operator.h"
#include "addin/post/pick.h"
#include "addin/post/result_units.h"
#include "addin/post/result_units_dlg.h"
#include "addin/post/shell_select.h"
#include "addin/post/xyplot.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/driver.h"
#include "ui/messages.h"

#include "core/mdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lets the user read a node's coordinates and chosen result, either by hovering over the model or
// by typing a number, and sums that result over the selected nodes. The hover operator turns the
// picked vertex into a node number and hands it to the window through plain call-backs, which find
// the window by the global pointer below. The window then looks up coordinates and value, stores
// them in its fields and copies these to the controls in Refresh. A click or the inquire button
// reads the node back from the edit field and also changes the selection. The window and the
// operator can each end first, so both clear the pointers that link them.
NodeInq* g_NodeInquiry = nullptr;

namespace {

constexpr int kTemplate = 295;
constexpr int kCombo = 1019, kX = 2346, kY = 2347, kZ = 2348, kNode = 2349, kValueLabel = 2235,
              kValue = 2047, kCount = 2236, kUnits = 2220, kLengthUnit = 2467, kSum = 2049,
              kPlot = 2057, kActivate = 2048, kInquire = 2345, kUnitsButton = 2458;

std::string Text(int id) {
    ResourceScope resources;
    return LoadAddinString(id);
}

void OnHover(double x, double y, double z, int node) {
    if (g_NodeInquiry)
        g_NodeInquiry->SetPickedNode(x, y, z, node);
}

// The click carries no node of its own: hovering has already written the node into the edit field,
// and InquireNode reads it from there.
void OnClick(gfx::EventInfo& event) {
    if (g_NodeInquiry)
        g_NodeInquiry->InquireNode(event.GetFlags() & gfx::kEventShift,
                                   event.GetFlags() & gfx::kEventControl);
}

// Runs from the operator's destructor, so that the window does not keep a pointer to a deleted
// operator.
void OnEnd() {
    if (g_NodeInquiry)
        g_NodeInquiry->op = nullptr;
}

constexpr const char* kOperatorName = "DNodeInq";

bool IsNodeOperator(HMyBaseOperator* op) {
    return IsInquiryOperator(op, kOperatorName);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CDynInq

CDynInq::CDynInq(HMyBaseView* viewer, const char* name, HoverFn hover, EndFn end, int option,
                 int repeat, int capture, ClickFn click)
    : HMyBaseOperator(viewer, repeat, capture), hover_(hover), end_(end), click_(click),
      option_(option) {
    if (viewer && viewer->Owner())
        doc_ = viewer->Owner()->Document();
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    HMyBaseOperator::Activate(this);
    (void)option_;
}

CDynInq::~CDynInq() {
    HMyBaseOperator::ClearActive();
    if (HMyBaseView* viewer = Wrapper()) {
        if (viewer->QuickTextKey() > 0)
            gfx::FlushContents(gfx::SegmentPath(viewer->QuickTextKey()), "geometry");
        viewer->Update();
    }
    if (end_)
        end_();
}

// The position of the click is not used here; the call-back acts on the node last reported by
// hovering.
int CDynInq::OnLButtonDown(gfx::EventInfo& event) {
    if (click_)
        click_(event);
    return 3;
}

// Picks the geometry under the cursor, marks the hit vertex in the quick-text segment and reports
// its node number. A miss, an unchanged vertex or a hit that is neither shell nor marker leaves
// the previous mark and the window's values as they are.
int CDynInq::OnHoverMove(gfx::EventInfo& event) {
    HMyBaseView* viewer = Wrapper();
    gfx::View* host = viewer ? viewer->HostView() : nullptr;
    if (!host || !doc_)
        return 3;
    const gfx::Point at = event.GetMouseWindowPos();
    const auto hits = gfx::ComputeSelection(host->GetViewKey(), "v", at.x, at.y);
    if (hits.empty()) {
        viewer->Update();
        return 3;
    }
    const gfx::SelectionHit& hit = hits.front();
    const std::string type = gfx::KeyType(hit.key);
    int vertex = -1, other = -1;
    OrderHitVertices(hit, &vertex, &other);
    if (vertex == lastVertex_ || (type != "shell" && type != "marker")) {
        viewer->Update();
        return 3;
    }
    // The vertex's (or marker's) world point.
    gfx::Point object, world;
    if (type == "shell") {
        float p[3];
        if (vertex < 0 || !gfx::ShowShellPoints(hit.key, vertex, 1, p)) {
            viewer->Update();
            return 3;
        }
        object = {p[0], p[1], p[2]};
    } else {
        gfx::ShowMarker(hit.key, &object);
    }
    // The point read from the shell or marker is in object coordinates, so it is taken through the
    // transforms along the hit path before it is drawn or reported.
    gfx::ConvertCoordinatesAlong(hit.path, "object", object, "world", &world);
    const gfx::Key quick = viewer->QuickTextKey();
    if (quick > 0 && gfx::OpenSegmentByKey(quick)) {
        // Flushing first keeps a single marker, at the current vertex, instead of a trail of old
        // ones.
        gfx::FlushContents(gfx::SegmentPath(quick), "geometry");
        // Without this the marker just drawn under the cursor could itself be hit by the next
        // selection.
        gfx::SetSelectability("everything = off");
        gfx::SetColor("marker=white");
        gfx::SetVisibility("markers = on");
        gfx::SetMarkerSize(viewer->selectedNodeSize);
        gfx::SetMarkerSymbol("(*)");
        gfx::InsertMarker(world);
        gfx::CloseSegment();
    }
    lastVertex_ = vertex;
    // The node number: through the vertex table of the shell or rod mesh; the main mesh's
    // vertices are the nodes.
    const MeshDisplay& m = doc_->mesh;
    // Vertex indices equal node numbers only in the main mesh; the shell and rod meshes have their
    // own vertices and need their tables.
    int nodeNumber = vertex;
    auto through = [&](const OwnVertexMesh& own) {
        return vertex >= 0 && vertex < int(own.vertexNode.size()) ? own.vertexNode[size_t(vertex)]
                                                                  : -1;
    };
    if (hit.key == m.shellShell && m.shellShell > 0)
        nodeNumber = through(m.shellMesh);
    else if (hit.key == m.rodShell && m.rodShell > 0)
        nodeNumber = through(m.rodMesh);
    else if (hit.key == doc_->sectionShell && doc_->sectionShell != -1)
        nodeNumber = -(vertex + 1); // a point of the cutting-plane section
    if (hover_)
        hover_(world.x, world.y, world.z, nodeNumber);
    viewer->Update();
    return 3;
}

// ---------------------------------------------------------------------------------------------
// NodeInq

NodeInq::NodeInq(CSVView* v)
    : ui::Dialog(kTemplate), view(v), doc(v ? v->Document() : nullptr),
      viewer(v ? v->Wrapper() : nullptr) {
    // Set before Activate, because the operator's call-backs reach the window only through this
    // pointer.
    g_NodeInquiry = this;
    name = Text(3390);
    Activate();
}

NodeInq::~NodeInq() {
    // Cleared before the operator is deleted, so that the end call-back, which runs inside that
    // delete, no longer reaches this half-destroyed window.
    if (g_NodeInquiry == this)
        g_NodeInquiry = nullptr;
    if (op) {
        CDynInq* mine = op;
        op = nullptr;
        delete mine;
    }
}

bool NodeInq::Create(ui::Window* parent) {
    if (view)
        view->nodeInquiry = this;
    ResourceScope resources;
    return ui::Dialog::Create(kTemplate, parent);
}

void NodeInq::Activate() {
    op = static_cast<CDynInq*>(AttachInquiryOperator(viewer, kOperatorName, op, [this] {
        return new CDynInq(viewer, kOperatorName, OnHover, OnEnd, 16, 0, 0, OnClick);
    }));
}

void NodeInq::SetPickedNode(double x, double y, double z, int n) {
    if (n < 0) {
        X = FormatSignificant(x, 6);
        Y = FormatSignificant(y, 6);
        Z = FormatSignificant(z, 6);
    } else {
        int length = 0;
        const double* c = MdbIsInitialized() ? MdbGetDoublesLen(1, n, 0, &length) : nullptr;
        if (!c) {
            valueLabel = "???";
            Refresh();
            return;
        }
        X = c[0];
        Y = length > 1 ? c[1] : 0;
        Z = length > 2 ? c[2] : 0;
    }
    node = n;
    ComputeValue();
    Refresh();
}

// Computes the value of the current node or section point in display units. `valid` is 0 when no
// result is chosen or a lookup fails; in that case the labels and sum mode keep their former
// state.
void NodeInq::ComputeValue() {
    if (resultIndex < 0 || !doc) {
        valid = 0;
        return;
    }
    bool ok = false;
    std::string label;
    double s = 1, o = 0;
    if (node < 0) {
        // A section point: its cut edge's nodes, weighted by distance.
        int a = -1, b = -1;
        double wa = 0, wb = 0;
        if (!doc->SectionPointNodes(-node - 1, &a, &b, &wa, &wb)) {
            valid = 0;
            return;
        }
        double va = 0, vb = 0;
        ok = doc->GetNodeValue(&va, a, resultIndex);
        // A point with no second node has b = -1 and takes its value from node a alone; otherwise
        // both lookups must succeed.
        if (b >= 0)
            ok = doc->GetNodeValue(&vb, b, resultIndex) && ok;
        ResultUnitLabelById(resultIndex, view ? view->Tree() : nullptr, &label, &s, &o);
        // Interpolation comes first, then scale and offset. With values 10 and 20, weights 0.75
        // and 0.25, scale 2 and offset 5, the result is 12.5 * 2 + 5 = 30.
        value = FormatSignificant((wa * va + wb * vb) * s + o, 6);
    } else {
        double raw = 0;
        ok = doc->GetNodeValue(&raw, node, resultIndex);
        ResultUnitLabelById(resultIndex, view ? view->Tree() : nullptr, &label, &s, &o);
        value = ok ? FormatSignificant(ScaleAndOffset(raw, s, o), 6) : 0;
    }
    if (!ok) {
        valid = 0;
        return;
    }
    valid = 1;
    valueLabel = Text(3391);
    countLabel.clear();
    // A successful single-node value ends sum mode, so a later change of the result item
    // recomputes this node and not the sum.
    sumMode = false;
}

void NodeInq::readNode() {
    if (!IsWindow())
        return;
    const std::string text = GetDlgItemText(kNode);
    node = int(std::strtol(text.c_str(), nullptr, 10));
}

// Serves the inquire button, clicks in the view and the refresh after a unit change. It shows the
// typed node and then updates the selection according to the modifier keys.
void NodeInq::InquireNode(bool shift, bool control) {
    // 1. The typed node, clamped to the model's nodes.
    readNode();
    const int highest = MdbIsInitialized() ? MdbLastIndex(1, nullptr, 0) : 0;
    // Text that is not a number parses as 0, so empty, zero and negative input all become node 1.
    // With a highest node of 120, typing 500 gives 120; if the highest is unknown (0), there is no
    // upper limit.
    if (node <= 0)
        node = 1;
    if (highest > 0 && node > highest)
        node = highest;
    if (IsWindow())
        SetDlgItemText(kNode, std::to_string(node));
    // 2-3. Its coordinates and value.
    ShellPick record;
    InitPickRecord(&record, doc, node);
    SetPickedNode(0, 0, 0, node);
    // 4-5. The selection: Control toggles, Shift adds, a plain inquiry replaces.
    CShellSelectionSet* set = viewer ? viewer->ShellSelection(1) : nullptr;
    if (!set)
        return;
    bool add = false;
    if (control || shift) {
        // A node already selected is removed with Control and left alone with Shift only; in both
        // cases no new pick is started. An unselected node is added with either key.
        if (set->IsSelected(record)) {
            if (control)
                set->DeSelect(record);
            return;
        }
        add = true;
    }
    StartPick(view, node, add);
}

// Returns the sum in display units and the number of nodes that went into it. Nodes without a
// value for the item are left out of both. `view` must not be null.
double SumSelectedNodes(CSVView* view, CSVDoc* doc, int item, int* count) {
    *count = 0;
    double sum = 0;
    CollectPickedNodes(view, true);
    const InquiryBitSet& nodes = view->NodeSet();
    if (!nodes.Empty() && item >= 0 && doc) {
        const bool results = doc->reader.HeaderRead();
        for (const InquiryBitSet::Entry& e : nodes.Entries()) {
            double v = 0;
            // With no results read, every selected node is still counted, so the button can serve
            // as a node counter.
            if (!results) {
                ++*count;
            } else if (doc->GetNodeValue(&v, e.number, item)) {
                ++*count;
                sum += v;
            }
        }
    }
    std::string label;
    double scale = 1, offset = 0;
    ResultUnitLabelById(item, view->Tree(), &label, &scale, &offset);
    // The offset belongs to each value, so it is added once per counted node. Values 10 and 20
    // with scale 2 and offset 5 give 2 * 5 + 2 * 30 = 70, the same as 25 + 45.
    return *count * offset + scale * sum;
}

void NodeInq::ShowSum() {
    int count = 0;
    value = FormatSignificant(SumSelectedNodes(view, doc, resultIndex, &count), 6);
    valid = count;
    X = Y = Z = 0;
    // Node 0 stands for "no single node": OnUnits then does not repeat an inquiry that would
    // replace the sum and the selection.
    node = 0;
    sumMode = true;
    valueLabel = Text(3392);
    char text[64];
    std::snprintf(text, sizeof text, Text(3393).c_str(), count);
    countLabel = text;
    Refresh();
}

void NodeInq::UpdateUnitLabel() {
    std::string label;
    ResultUnitLabelById(resultIndex, view ? view->Tree() : nullptr, &label, &scale, &offset);
    if (IsWindow())
        SetDlgItemText(kUnits, label);
}

void NodeInq::OnUnits() {
    DlgResultUnits dialog(this);
    if (!dialog.SetQuantityByCode(resultIndex))
        return;
    ResourceScope resources;
    if (dialog.DoModal() != ui::IDOK)
        return;
    UpdateUnitLabel();
    Refresh();
    // The stored value is still in the old unit, so the node is inquired again to recompute it.
    // This goes through the same path as the button, including the selection change and the
    // detaching of the operator.
    if (node > 0)
        OnOK();
}

void NodeInq::Refresh() {
    // The operator is activated in the constructor, before Create, so a call can arrive while
    // there are no controls yet.
    if (!IsWindow())
        return;
    auto number = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    SetDlgItemText(kX, number(X * lengthFactor));
    SetDlgItemText(kY, number(Y * lengthFactor));
    SetDlgItemText(kZ, number(Z * lengthFactor));
    SetDlgItemText(kNode, std::to_string(node));
    SetDlgItemText(kValueLabel, valueLabel);
    SetDlgItemNumber(*this, kValue, value, 15);
    SetDlgItemText(kCount, countLabel);
}

bool NodeInq::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // `mode` is read here, during creation, so it has to be set before Create is called. With mode
    // 0 the combo stays unfilled.
    if (doc && doc->modelLoaded && mode != 0) {
        if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kCombo)))
            resultIndex = FillResultComponentCombo(
                *combo, view && view->nodeComponent >= 0 ? view->nodeComponent : 0, nullptr,
                view ? view->Tree() : nullptr);
    }
    Refresh();
    UpdateUnitLabel();
    SetDlgItemText(kCount, "");
    CFeaTreeDlg* tree = view ? view->Tree() : nullptr;
    const int unit = tree ? tree->settings.lengthUnit : 5;
    SetDlgItemText(kLengthUnit, GetUnitName(unit));
    const double base = UnitToBase(unit, 1);
    // Turns stored coordinates into the display unit. If one unit equals 0.001 base units, the
    // factor is 1000 and a coordinate of 0.25 is shown as 250. The second Refresh is needed
    // because the first ran before this factor was known.
    lengthFactor = base != 0 ? 1 / base : 1;
    Refresh();
    return true;
}

// The modifier keys are read from the keyboard, so Shift and Control work with the button just as
// they do with a click in the view.
void NodeInq::OnOK() {
    InquireNode(ui::IsKeyDown(ui::VK_SHIFT), ui::IsKeyDown(ui::VK_CONTROL));
    DetachInquiryOperator(viewer, kOperatorName);
}

// The operator is released while the window still exists; DestroyWindow leads to PostNcDestroy,
// which deletes the object.
void NodeInq::OnCancel() {
    ReleaseInquiryOperator(viewer, op);
    DestroyWindow();
}

bool NodeInq::OnCommand(unsigned id, unsigned code) {
    switch (id) {
    case kActivate:
        Activate();
        return true;
    case kInquire:
        OnOK();
        return true;
    case kSum:
        ShowSum();
        return true;
    case kPlot:
        BuildNodeHistoryPlot(view, doc, resultIndex, PickedNodesForPlot(view, true), false);
        return true;
    case kUnitsButton:
        OnUnits();
        return true;
    case kCombo:
        if (code == ui::CBN_SELCHANGE) {
            if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kCombo)))
                resultIndex = GetComboSelData(*combo);
            // The new item applies to whatever is on show, the sum over the selection or the
            // single node.
            if (sumMode) {
                ShowSum();
            } else {
                ComputeValue();
                Refresh();
            }
            UpdateUnitLabel();
            return true;
        }
        break;
    default:
        break;
    }
    return ui::Dialog::OnCommand(id, code);
}

void NodeInq::OnIdleUpdate() {
    ui::Dialog::OnIdleUpdate();
    const bool model = doc && doc->modelLoaded;
    const bool results = model && doc->reader.HeaderRead();
    auto enable = [this](int id, bool on) {
        if (ui::Window* w = GetDlgItem(id))
            w->EnableWindow(on);
    };
    // Activate is offered only while another operator, or none, is current in the view.
    enable(kActivate, !(viewer && IsNodeOperator(viewer->GetOperator())));
    enable(kCombo, results);
    enable(kPlot, results);
    // The sum needs only a loaded model, not results, because it also counts nodes.
    enable(kSum, model);
}

void NodeInq::PostNcDestroy() {
    if (view && view->nodeInquiry == this)
        view->nodeInquiry = nullptr;
    // The window owns itself once created with new, so no member may be touched after this.
    delete this;
}

// Keeps one node inquiry per view: an existing window is shown again and keeps its own mode,
// whatever is passed here.
void CSVView::ShowNodeInquiry(int mode) {
    if (nodeInquiry) {
        nodeInquiry->ShowWindow(ui::SW_SHOW);
        return;
    }
    auto* window = new NodeInq(this);
    window->mode = mode;
    if (!window->Create(nullptr)) {
        // Create stores the window in the view before the dialog is made, so a failure has to take
        // that pointer back before the object is deleted.
        nodeInquiry = nullptr;
        delete window;
    }
}

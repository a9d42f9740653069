// The element inquiry window and its hover operator (see inquiry_elem.h).
#include "addin/post/inquiry_elem.h"

#include "addin/host/resource_dll.h"
#include "addin/host/user_expr.h"
#include "addin/post/inquiry_operator.h"
#include "addin/post/result_units.h"
#include "addin/post/result_units_dlg.h"
#include "addin/post/shell_select.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/msgbox.h"

#include "core/fdb.h"
#include "core/mdb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ElemInq* g_ElemInquiry = nullptr;

namespace {

constexpr int kTemplate = 296;
constexpr int kCombo = 1019, kActivate = 2048, kInquire = 2345, kBlack = 2293, kUnitsButton = 2458,
              kElement = 2321, kNodes = 2072, kResult = 2047, kHeader = 2272, kUnits = 2220;
constexpr int kFdbElementResults = 1;

void OnPick(int element, int node, int count, int type, const int* nodes) {
    if (g_ElemInquiry)
        g_ElemInquiry->ShowResult(element, node, count, type, nodes);
}

void OnEnd() {
    if (g_ElemInquiry)
        g_ElemInquiry->op = nullptr;
}

constexpr const char* kOperatorName = "DElemInq";

std::string Text(int id) {
    ResourceScope resources;
    return LoadAddinString(id);
}

} // namespace

int ElementResultCorners(int type, const int** positions) {
    static const int line[] = {0, 1}, shell3[] = {0, 1, 2}, shell6[] = {0, 2, 5},
                     shell4[] = {0, 1, 3, 2}, shell9[] = {0, 2, 8, 6}, shell16[] = {0, 3, 15, 12};
    switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
        *positions = line;
        return 2;
    case 18:
        *positions = shell3;
        return 3;
    case 19:
        *positions = shell6;
        return 3;
    case 21:
        *positions = shell4;
        return 4;
    case 22:
        *positions = shell9;
        return 4;
    case 23:
        *positions = shell16;
        return 4;
    default:
        *positions = nullptr;
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// CElDynInq

CElDynInq::CElDynInq(HMyBaseView* viewer, const char* name, PickFn pick, EndFn end, int option,
                     int repeat, int capture)
    : HMyBaseOperator(viewer, repeat, capture), pick_(pick), end_(end), option_(option) {
    (void)option_;
    if (viewer && viewer->Owner()) {
        view_ = viewer->Owner();
        doc_ = view_->Document();
    }
    gfx::View* host = viewer ? viewer->HostView() : nullptr;
    if (host && gfx::OpenSegmentByKey(host->GetSceneKey())) {
        hadColor_ = gfx::HasAttribute(gfx::Attribute::Color);
        savedColor_ = gfx::ShowAttribute(gfx::Attribute::Color);
        const float grey = 0.6f;
        gfx::SetColorByValue("edges, lines, markers", {grey, grey, grey});
        gfx::CloseSegment();
    }
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
    HMyBaseOperator::Activate(this);
}

CElDynInq::~CElDynInq() {
    HMyBaseOperator::ClearActive();
    if (HMyBaseView* viewer = Wrapper()) {
        if (viewer->QuickTextKey() > 0)
            gfx::FlushContents(gfx::SegmentPath(viewer->QuickTextKey()), "geometry");
        gfx::View* host = viewer->HostView();
        if (host && gfx::OpenSegmentByKey(host->GetSceneKey())) {
            gfx::UnsetAttribute(gfx::Attribute::Color);
            if (hadColor_)
                gfx::SetColor(savedColor_);
            gfx::CloseSegment();
        }
        viewer->Update();
    }
    if (end_)
        end_();
}

int CElDynInq::OnHoverMove(gfx::EventInfo& event) {
    HMyBaseView* viewer = Wrapper();
    gfx::View* host = viewer ? viewer->HostView() : nullptr;
    if (!host || !doc_)
        return 3;
    const gfx::Point at = event.GetMouseWindowPos();
    const auto hits = gfx::ComputeSelection(host->GetViewKey(), "v", at.x, at.y);
    const MeshDisplay& m = doc_->mesh;
    int e = -1;
    if (!hits.empty()) {
        const gfx::SelectionHit& hit = hits.front();
        int a = -1, b = -1;
        OrderHitVertices(hit, &a, &b);
        int f = hit.face;
        auto rodElement = [&]() {
            // The element of the first rod segment holding nodes a and b.
            const OwnVertexMesh& rod = m.rodMesh;
            if (rod.faceCount <= 0)
                return -1;
            int ordinal = 0;
            for (size_t p = 0; p < rod.faceList.size(); ++ordinal) {
                const int n = rod.faceList[p];
                bool hasA = false, hasB = false;
                for (int k = 0; k < n && p + 1 + size_t(k) < rod.faceList.size(); ++k) {
                    const int v = rod.faceList[p + 1 + size_t(k)];
                    const int node = v >= 0 && v < int(rod.vertexNode.size())
                                         ? rod.vertexNode[size_t(v)]
                                         : -1;
                    hasA = hasA || node == a;
                    hasB = hasB || node == b;
                }
                if (hasA && hasB)
                    return ordinal < int(rod.faceElement.size()) ? rod.faceElement[size_t(ordinal)]
                                                                 : -1;
                p += size_t(n) + 1;
            }
            return -1;
        };
        if (f >= 0 && hit.key == m.meshShell) {
            const int rod = rodElement();
            if (rod >= 0 && 2 * rod + 1 < int(m.elementFaces.size()))
                f = m.elementFaces[size_t(2 * rod)];
            e = f < int(m.faceElement.size()) ? m.faceElement[size_t(f)] : -1;
        } else if (f >= 0 && hit.key == m.shellShell && m.shellShell > 0) {
            e = f < int(m.shellMesh.faceElement.size()) ? m.shellMesh.faceElement[size_t(f)] : -1;
        } else if (f >= 0 && hit.key == m.rodShell && m.rodShell > 0) {
            e = f < int(m.rodMesh.faceElement.size()) ? m.rodMesh.faceElement[size_t(f)] : -1;
        } else if (f < 0 && hit.key == m.meshShell && m.rodMesh.faceCount > 0) {
            e = rodElement();
            int face = -1;
            if (e < 0 &&
                FaceListHasEdge(m.faceList.data(), int(m.faceList.size()), a, b, &face) &&
                face < int(m.faceElement.size()))
                e = m.faceElement[size_t(face)];
        }
        int node = a;
        if (hit.key == m.shellShell && m.shellShell > 0)
            node = a >= 0 && a < int(m.shellMesh.vertexNode.size())
                       ? m.shellMesh.vertexNode[size_t(a)]
                       : -1;
        else if (hit.key == m.rodShell && m.rodShell > 0)
            node = a >= 0 && a < int(m.rodMesh.vertexNode.size()) ? m.rodMesh.vertexNode[size_t(a)]
                                                                  : -1;
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (e >= 0 && !(e == lastElement_ && node == lastNode_) && MdbIsInitialized() &&
            MdbGetElement(e, type, count, nodes) > 0) {
            if (view_)
                view_->HighlightElement(e, false);
            // HighlightElement may read other records: take the list again.
            MdbGetElement(e, type, count, nodes);
            if (pick_)
                pick_(e, node, count, type, nodes);
            lastElement_ = e;
            lastNode_ = node;
        }
    }
    viewer->Update();
    return 3;
}

// ---------------------------------------------------------------------------------------------
// ElemInq

ElemInq::ElemInq(CSVView* v)
    : ui::Dialog(kTemplate), view(v), doc(v ? v->Document() : nullptr),
      viewer(v ? v->Wrapper() : nullptr) {
    g_ElemInquiry = this;
    Activate();
    blackText = doc && doc->blackText ? 1 : 0;
}

ElemInq::~ElemInq() {
    if (g_ElemInquiry == this)
        g_ElemInquiry = nullptr;
    if (op) {
        CElDynInq* mine = op;
        op = nullptr;
        delete mine;
    }
}

bool ElemInq::Create(ui::Window* parent) {
    if (view)
        view->elemInquiry = this;
    ResourceScope resources;
    return ui::Dialog::Create(kTemplate, parent);
}

void ElemInq::Activate() {
    op = static_cast<CElDynInq*>(AttachInquiryOperator(viewer, kOperatorName, op, [this] {
        return new CElDynInq(viewer, kOperatorName, OnPick, OnEnd, 16, 0, 1);
    }));
}

void ElemInq::ShowResult(int e, int node, int count, int type, const int* nodes) {
    // 1. The node list and the element.
    nodeText.clear();
    for (int k = 0; k < count && nodes; ++k)
        nodeText += std::to_string(nodes[k]) + " ";
    element = e;
    // 2-4. Corners of the type, element items, the chosen item in this element's group.
    const int* positions = nullptr;
    const int corners = ElementResultCorners(type, &positions);
    const ResultTables& tables = GetResultTables();
    int group = -1;
    if (type == 2)
        group = 0;
    else if (type == 3)
        group = 1;
    else if (type >= 18 && type <= 23)
        group = 2;
    const bool inGroup = group >= 0 && tables.groupStart[group] >= 0 &&
                         resultIndex >= tables.groupStart[group] &&
                         resultIndex < tables.groupStart[group] + tables.groupCount[group];
    if (corners == 0 || tables.elementNames.empty() || !inGroup) {
        Refresh();
        return;
    }
    const int k = resultIndex - tables.groupStart[group];
    // 5. The element block of the current step.
    if (doc)
        doc->reader.LoadElementStep(doc->currentStep);
    // 6. The corner picked (the first for -1).
    int place = -1;
    for (int j = 0; j < corners; ++j) {
        const int at = positions[j];
        if (at < count && (node == -1 || nodes[at] == node)) {
            place = j;
            break;
        }
    }
    if (place < 0) {
        Refresh(); // a mid-side node: the result text stays
        return;
    }
    // 7. The element's result record: values, then N, layers, points per layer.
    int length = 0;
    const double* record = FdbIsInitialized()
                               ? FdbGetDoublesLen(kFdbElementResults, e, &length, 0)
                               : nullptr;
    if (!record || length < 3) {
        Refresh();
        return;
    }
    const int values = length - 3;
    const int perPoint = int(record[values]);
    const int pointsPerLayer = int(record[values + 2]);
    resultText.clear();
    char text[128];
    std::snprintf(text, sizeof text, Text(3532).c_str(), nodes[positions[place]]);
    header = text;
    auto shown = [&](int at, std::string* out) {
        if (at < 0 || at >= values)
            return false;
        std::snprintf(text, sizeof text, "%g ", record[at] * scale + offset);
        *out += text;
        return true;
    };
    // 8. The value(s).
    if (group == 0) {
        shown(k, &resultText);
    } else if (group == 1) {
        shown(k + perPoint * place, &resultText);
    } else {
        resultText += Text(3533);
        shown(k + perPoint * place, &resultText);
        resultText += " " + Text(3534);
        shown(k + perPoint * (place + pointsPerLayer), &resultText);
    }
    Refresh();
}

void ElemInq::Refresh() {
    if (!IsWindow())
        return;
    SetDlgItemText(kElement, std::to_string(element));
    SetDlgItemText(kNodes, nodeText);
    if (GetDlgItem(kHeader)) {
        SetDlgItemText(kHeader, header);
        SetDlgItemText(kResult, resultText);
    } else {
        SetDlgItemText(kResult, header + resultText);
    }
    CheckDlgButton(kBlack, blackText);
}

void ElemInq::buildUnitLabel() {
    const ResultTables& tables = GetResultTables();
    const std::string item = resultIndex >= 0 && resultIndex < int(tables.elementNames.size())
                                 ? tables.elementNames[size_t(resultIndex)]
                                 : std::string();
    std::string label;
    BuildResultUnitLabel(item, view ? view->Tree() : nullptr, &label, &scale, &offset);
    if (IsWindow())
        SetDlgItemText(kUnits, label);
}

bool ElemInq::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const ResultTables& tables = GetResultTables();
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kCombo));
    if (combo && doc && doc->modelLoaded && !tables.elementNames.empty() && mode != 0) {
        // The view's node item; on a node contour, the element item of the same name.
        int start = view ? view->nodeComponent : 0;
        if (view && view->contourKind == 1 && start >= 0) {
            const std::string shown = ResultItemName(start);
            for (int i = 0; i < int(tables.elementNames.size()); ++i)
                if (tables.elementNames[size_t(i)] == shown) {
                    start = i;
                    break;
                }
        }
        static const char* const prefixes[3] = {"rod:", "beam:", "shell:"};
        for (int i = 0; i < int(tables.elementNames.size()); ++i) {
            int group = 0;
            for (int g = 0; g < 3; ++g)
                if (tables.groupStart[g] >= 0 && i >= tables.groupStart[g] &&
                    i < tables.groupStart[g] + tables.groupCount[g])
                    group = g;
            combo->AddString(std::string(prefixes[group]) +
                             GetResultQuantityLongLabel(tables.elementNames[size_t(i)]));
        }
        if (start < 0 || start >= combo->GetCount())
            start = 0;
        combo->SetCurSel(start);
        resultIndex = start;
    }
    Refresh();
    buildUnitLabel();
    return true;
}

void ElemInq::OnOK() {
    if (IsWindow()) {
        element = int(std::strtol(GetDlgItemText(kElement).c_str(), nullptr, 10));
        blackText = IsDlgButtonChecked(kBlack);
    }
    int type = 0, count = 0;
    int* nodes = nullptr;
    if (!MdbIsInitialized() || element < 0 || MdbGetElement(element, type, count, nodes) == 0) {
        ui::AfxMessageBox("Specified element does not exist!", ui::MB_OK);
        return;
    }
    const std::vector<int> list(nodes, nodes + count);
    ShowResult(element, -1, count, type, list.data());
    if (view)
        view->HighlightElement(element, true);
    if (viewer)
        viewer->Update();
    DetachInquiryOperator(viewer, kOperatorName);
}

void ElemInq::OnCancel() {
    ReleaseInquiryOperator(viewer, op);
    DestroyWindow();
}

bool ElemInq::OnCommand(unsigned id, unsigned code) {
    switch (id) {
    case kActivate:
        Activate();
        return true;
    case kInquire:
        OnOK();
        return true;
    case kBlack:
        blackText = IsDlgButtonChecked(kBlack);
        if (doc)
            doc->blackText = blackText != 0;
        return true;
    case kUnitsButton: {
        const ResultTables& tables = GetResultTables();
        if (resultIndex < 0 || resultIndex >= int(tables.elementNames.size()))
            return true;
        DlgResultUnits dialog(this);
        if (dialog.SetQuantity(tables.elementNames[size_t(resultIndex)])) {
            ResourceScope resources;
            if (dialog.DoModal() == ui::IDOK)
                buildUnitLabel(); // the shown value changes with the next pick
        }
        return true;
    }
    case kCombo:
        if (code == ui::CBN_SELCHANGE) {
            if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(kCombo)))
                resultIndex = combo->GetCurSel();
            buildUnitLabel();
            return true;
        }
        break;
    default:
        break;
    }
    return ui::Dialog::OnCommand(id, code);
}

void ElemInq::OnIdleUpdate() {
    ui::Dialog::OnIdleUpdate();
    if (ui::Window* w = GetDlgItem(kActivate))
        w->EnableWindow(!(viewer && op && viewer->GetOperator() == op));
    const bool items = doc && doc->modelLoaded && doc->reader.HeaderRead() &&
                       !GetResultTables().elementNames.empty();
    if (ui::Window* w = GetDlgItem(kCombo))
        w->EnableWindow(items);
}

void ElemInq::PostNcDestroy() {
    if (view && view->elemInquiry == this)
        view->elemInquiry = nullptr;
    delete this;
}

void CSVView::ShowElemInquiry(int mode) {
    if (elemInquiry) {
        elemInquiry->ShowWindow(ui::SW_SHOW);
        return;
    }
    auto* window = new ElemInq(this);
    window->mode = mode;
    if (!window->Create(nullptr)) {
        elemInquiry = nullptr;
        delete window;
    }
}

// The result view: viewer commands, display switches and sizes, step navigation, the symbol
// size and the viewer options.
//
// The view holds no geometry of its own: every switch is an attribute of the document's "FE"
// segment or of the host scene segment, so the host view's picture always shows the state.
#include "addin/viewer/viewer.h"

#include "addin/host/addin_module.h"
#include "addin/host/addin_profile.h"
#include "addin/host/edo.h"
#include "addin/host/resource_dll.h"
#include "addin/post/anim_dlg.h"
#include "addin/post/deform_dlg.h"
#include "addin/post/inquiry_elem.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/integral_dlg.h"
#include "addin/post/shell_select.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"
#include "addin/viewer/svdoc.h"
#include "ui/msgbox.h"

#include "core/msg.h"

#include <set>

int g_DestroyingCase = 0;
bool g_ShowLibraryMessages = false;

namespace {
// From the add-in's load on, the model-database library prints into the viewer's sink.
[[maybe_unused]] const bool SinkInstalled = (MsgTextHook = ViewerMessageSink, true);
} // namespace

namespace {

// Whether faces were hidden while coloured by material (the colouring comes back with them).
bool MaterialColoringSuspended = false;
// The node size and line weight in force the first time their dialog opened.
double DefaultNodeSize = -1, DefaultLineWeight = -1;
// Cutting-plane segments already turned to three axes (once per host document).
std::set<gfx::Key> RotatedPlanes;

} // namespace

CSVView::CSVView(CFeaTreeDlg* tree) : tree_(tree) {}

CSVView::~CSVView() {
    // The inquiry windows go with the view they read.
    if (nodeInquiry)
        nodeInquiry->DestroyWindow();
    if (elemInquiry)
        elemInquiry->DestroyWindow();
    if (integralInquiry)
        integralInquiry->DestroyWindow();
    if (!hostView)
        return;
    wrapper_.reset();
    // The handle operator points back at the view that made it, so it goes with that view
    // (and with any view while the whole case goes); the next view makes its own.
    gfx::Operator* handles = hostView->GetHandleOperator();
    const auto* made = dynamic_cast<HSOpMoveHandle*>(handles);
    if (handles && (g_DestroyingCase || (made && made->Owner() == this))) {
        delete handles;
        hostView->SetHandleOperator(nullptr);
    }
    if (tree_)
        tree_->DeleteViewSegment();
}

void CSVView::OnInitialUpdate() {
    hostView = GetSceneObject25();
    wrapper_.reset();
    wrapper_ = std::make_unique<HMyBaseView>(this);
    if (!hostView)
        return;
    const gfx::Key planes = hostView->GetCuttingPlanesKey();
    if (planes > 0 && RotatedPlanes.insert(planes).second && gfx::OpenSegmentByKey(planes)) {
        gfx::OpenSegment("plane2");
        gfx::RotateObject(0, 0, 180);
        gfx::CloseSegment();
        gfx::OpenSegment("plane3");
        gfx::RotateObject(90, 0, 0);
        gfx::CloseSegment();
        gfx::OpenSegment("plane1");
        gfx::RotateObject(0, 0, 270);
        gfx::CloseSegment();
        gfx::CloseSegment();
    }
    if (doc_ && doc_->FeSegment() > 0)
        wrapper_->SetupSceneAttributes(doc_->FeSegment(), nodesOn, facesOn, edgesOn);
}

bool CSVView::HidesInnerFaces() const {
    return ExteriorFacesOnlySetting() > 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

void CSVView::OnViewCommand(int id, int argument) {
    TreeJournal("view command " + std::to_string(id) + " " + std::to_string(argument));
    if (id >= 43102 && id <= 43107 && !doc_)
        return;
    auto select = [this](int level) {
        if (!wrapper_)
            return;
        StopOperator();
        wrapper_->SetOperator(new CShellSelect(wrapper_.get(), level, 0, 0, 1));
    };
    switch (id) {
    case 43090:
        if (wrapper_) {
            wrapper_->ShellSelection(1)->DeSelectAll();
            StopOperator();
            wrapper_->Update();
        }
        break;
    case 43091:
        select(4);
        break;
    case 43092:
        select(tree_ && (tree_->hasKind2 == 0 || tree_->settings.shellOption) ? 5 : 7);
        break;
    case 43093:
        select(9);
        break;
    case 43094:
        select(10);
        break;
    case 43095:
    case 43096:
    case 43097:
    case 43098:
        select(id - 43095);
        break;
    case 43099:
        ToggleFaces();
        break;
    case 43100:
        ToggleEdges();
        break;
    case 43101:
        ToggleNodes();
        break;
    case 43102:
        doc_->ToggleTransparency();
        break;
    case 43103:
        doc_->HidePickedElements();
        break;
    case 43104:
        doc_->HideUnpickedElements();
        break;
    case 43106:
        doc_->ShowAllFaces();
        if (hostView)
            hostView->Update();
        break;
    case 43107:
        doc_->ToggleOuterFaces();
        break;
    case 43108:
        SetNodeSize();
        break;
    case 43109:
        SetLineSize();
        break;
    case 43110:
        SetSelectedNodeSize();
        break;
    case 43116:
        OnCuttingPlaneCommand();
        break;
    case 43117:
        if (tree_)
            tree_->ShowRootPane();
        break;
    default:
        break; // 43105, 43111-43115 and every other number
    }
}

void CSVView::StopOperator() {
    if (!wrapper_)
        return;
    delete wrapper_->GetOperator();
    wrapper_->SetOperator(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Display switches

void CSVView::setFeVisibility(const char* text) {
    if (doc_ && doc_->FeSegment() > 0 && gfx::OpenSegmentByKey(doc_->FeSegment())) {
        gfx::SetVisibility(text);
        gfx::CloseSegment();
    }
    if (wrapper_)
        wrapper_->Update();
}

void CSVView::ToggleEdges() {
    edgesOn = !edgesOn;
    setFeVisibility(edgesOn ? "edges = on" : "edges = off");
}

void CSVView::ToggleNodes() {
    nodesOn = !nodesOn;
    setFeVisibility(nodesOn ? "markers = on" : "markers = off");
}

void CSVView::ToggleFaces() {
    if (doc_) {
        if (facesOn && doc_->mesh.colorByMaterial) {
            // Hidden faces are not coloured: the colouring returns with them.
            doc_->mesh.colorByMaterial = false;
            doc_->ApplyMaterialColors();
            MaterialColoringSuspended = true;
        } else if (!facesOn && MaterialColoringSuspended && !doc_->mesh.colorByMaterial) {
            doc_->mesh.colorByMaterial = true;
            doc_->ApplyMaterialColors();
            MaterialColoringSuspended = false;
        }
    }
    facesOn = !facesOn;
    setFeVisibility(facesOn ? "faces = on" : "faces = off");
}

bool CSVView::askValue(int title, int prompt, double current, double* value) {
    ResourceScope resources;
    CDeformDlg dialog;
    dialog.title = LoadAddinString(title);
    dialog.prompt = LoadAddinString(prompt);
    dialog.value = float(current);
    if (dialog.DoModal() != ui::IDOK)
        return false;
    *value = dialog.value;
    return true;
}

void CSVView::SetNodeSize() {
    if (!wrapper_)
        return;
    if (DefaultNodeSize < 0)
        DefaultNodeSize = wrapper_->nodeSize;
    double size = 0;
    if (!askValue(3443, 3444, wrapper_->nodeSize, &size))
        return;
    wrapper_->nodeSize = size <= 0 ? DefaultNodeSize : size;
    if (hostView && gfx::OpenSegmentByKey(hostView->GetSceneKey())) {
        gfx::SetVisibility("markers = off");
        gfx::SetMarkerSize(wrapper_->nodeSize);
        if (nodesOn)
            gfx::SetVisibility("markers = on");
        gfx::CloseSegment();
    }
    wrapper_->Update();
}

void CSVView::SetLineSize() {
    if (!wrapper_)
        return;
    if (DefaultLineWeight < 0)
        DefaultLineWeight = wrapper_->lineWeight;
    double weight = 0;
    if (!askValue(3446, 3445, wrapper_->lineWeight, &weight))
        return;
    wrapper_->lineWeight = weight <= 0 ? DefaultLineWeight : weight;
    if (hostView && gfx::OpenSegmentByKey(hostView->GetSceneKey())) {
        gfx::SetEdgeWeight(wrapper_->lineWeight);
        gfx::SetLineWeight(wrapper_->lineWeight);
        gfx::CloseSegment();
    }
    wrapper_->Update();
}

void CSVView::SetSelectedNodeSize() {
    if (!wrapper_)
        return;
    double size = 0;
    if (!askValue(3441, 3440, wrapper_->selectedNodeSize, &size))
        return;
    wrapper_->selectedNodeSize = size <= 0 ? 0.3 : size;
    ResourceScope resources;
    AddinMessageBox(3442, ui::MB_OK);
}

void CSVView::ShowOverlays(bool show) {
    (void)show; // the legend and label overlays are drawn by the contour display
}

// ---------------------------------------------------------------------------------------------
// Steps

void CSVView::OnFirstStep() {
    if (!doc_)
        return;
    doc_->currentStep = 0;
    ShowCurrentStep();
}

void CSVView::OnPrevStep() {
    if (!doc_)
        return;
    if (doc_->currentStep > 0)
        doc_->currentStep--;
    ShowCurrentStep();
}

void CSVView::OnNextStep() {
    if (!doc_)
        return;
    if (doc_->currentStep < GetLastResultStep())
        doc_->currentStep++;
    ShowCurrentStep();
}

void CSVView::OnLastStep() {
    if (!doc_)
        return;
    doc_->currentStep = std::max(0, GetLastResultStep());
    ShowCurrentStep();
}

void CSVView::ShowCurrentStep() {
    ShowStep(true);
}

void CSVView::ShowStep(bool redraw) {
    if (doc_)
        doc_->ShowStepText(doc_->currentStep);
    if (!hostView || GetSceneObject25() != hostView)
        return;
    // A new step moves the deformed shape and recolours the contour.
    if (doc_ && doc_->deformation.shown && doc_->deformation.currentScale > 0)
        doc_->SetDeformation(doc_->deformation.currentScale);
    if (doc_ && contourKind > 0)
        RefreshContour(false);
    // Shown streamlines follow the step.
    if (vectorView.streamlineSegment != 0)
        StreamlineTrace(doc_);
    if (redraw)
        hostView->Update();
    // The step-animation dialog's slider follows the shown step.
    if (tree_ && tree_->animStepDlg && doc_)
        tree_->animStepDlg->SetStepRange(doc_->currentStep);
}

bool CSVView::ResultsAreOld() {
    if (doc_ && !doc_->reader.InvalidResults())
        return false;
    ui::AfxMessageBox("Old results not usable.", ui::MB_OK);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Options and message sink

void LoadViewerOptions() {
    CTollenApp* app = GetTollenApp();
    if (!app)
        return;
    const win::Profile& profile = app->GetProfile();
    ReadViewerOptions(profile);
    LoadDefaultResultUnits();
}

void ViewerMessageSink(const char* text) {
    if (!g_ShowLibraryMessages || !text)
        return;
    ui::AfxMessageBox(text, ui::MB_OK);
}

// The feature factory and the tree's commands: showing panes, sub-panes, OK and Cancel, the
// pending-changes question, the leaves' context commands, the symbols, Sync and AutoSolve.
#include "addin/host/addin_profile.h"
#include "addin/tree/tree.h"

#include "addin/features/fv_accel.h"
#include "addin/features/fv_contact.h"
#include "addin/features/fv_fixed.h"
#include "addin/features/fv_mesh.h"
#include "addin/features/fv_panes.h"
#include "addin/features/fv_position.h"
#include "addin/features/fv_result.h"
#include "addin/features/fv_rotflow.h"
#include "addin/features/fv_tieglue.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/scene_parts.h"
#include "addin/viewer/svdoc.h"
#include "ui/driver.h"
#include "addin/tree/case_files.h"
#include "addin/tree/journal.h"
#include "ui/msgbox.h"

#include <algorithm>
#include <cstring>

namespace {

// Tells AddFeature which pane becomes the parent of a new leaf; kNone marks the row that creates
// no leaf at all.
enum Folder { kNone, kConstraints, kLoads, kModel, kMeshFolder };

// One creatable feature. Two rows may build the same class from the same template and differ just
// in name, label and image, as CFvcVelocity and CFvcVelocityF do, so the name and not the class is
// the key.
struct FactoryRow {
    const char* name;
    int labelId;
    int templateId;
    Folder folder;
    int image;
    int menu;
    PaneFactory make;
};

// The rows in match order. The fluid velocity pane shares the plain velocity template 2216 and
// the charge pane has its own template 2298, so both get their controls and help contexts.
const std::vector<FactoryRow>& factoryTable() {
    // Built on the first call and never changed, so a pointer to a row stays valid while
    // AddFeature works with it.
    static const std::vector<FactoryRow> rows = {
        {"CFvcPosition", 3035, 2024, kConstraints, 11, 2205, [] { return new CFvcPosition; }},
        {"CFvPressure", 3036, 2008, kLoads, 6, 2009, [] { return new CFvPressure; }},
        {"CFvMaterial", 3037, 2219, kModel, 23, 2202, [] { return new CFvMaterial; }},
        {"CFvBody", 3038, 2281, kModel, 5, 2202, [] { return new CFvBody; }},
        {"CFvForce", 3039, 2023, kLoads, 7, 2206,
         [] { return new CFvForce; }},
        {"CFvAccel", 3040, 2217, kLoads, 13, 2206, [] { return new CFvAccel; }},
        {"CFvRotate", 3041, 2220, kLoads, 14, 2206, [] { return new CFvRotate; }},
        {"CFvcContact", 3042, 2017, kConstraints, 16, 2205, [] { return new CFvcContact; }},
        {"CFvcTieGlue", 3043, 2022, kConstraints, 22, 2205, [] { return new CFvcTieGlue; }},
        {"CFvcFixRotate", 3044, 2286, kConstraints, 27, 2205, [] { return new CFvcFixRotate; }},
        {"CFvcTemperature", 3045, 2214, kConstraints, 12, 2205,
         [] { return new CFvcTemperature; }},
        {"CFvcVoltage", 3046, 2241, kConstraints, 21, 2205, [] { return new CFvcVoltage; }},
        {"CFvcVelocity", 3047, 2216, kConstraints, 15, 2205, [] { return new CFvcVelocity; }},
        {"CFvcVelocityF", 3048, 2216, kConstraints, 15, 2205, [] { return new CFvcVelocity; }},
        {"CFvPressureF", 3061, 2008, kLoads, 33, 2009, [] { return new CFvPressure; }},
        {"CFvMesh", 0, 0, kNone, 0, 0, nullptr},
        {"CFvMeshRefine", 3049, 2237, kMeshFolder, 20, 2009, [] { return new CFvMeshRefine; }},
        {"CFvLConvection", 3050, 2224, kLoads, 18, 2206,
         [] { return new CFvLConvection; }},
        {"CFvLRadiation", 3051, 2242, kLoads, 17, 2206,
         [] { return new CFvLRadiation; }},
        {"CFvLHeat", 3052, 2225, kLoads, 19, 2206,
         [] { return new CFvLHeat; }},
        {"CFvLCurrent", 3053, 2284, kLoads, 24, 2206,
         [] { return new CFvLCurrent; }},
        {"CFvLCharge", 3054, 2298, kLoads, 31, 2206,
         [] { return new CFvLCharge; }},
        {"CFvMeshGlue", 3055, 2285, kMeshFolder, 25, 2009,
         [] { return new CFvMeshGlue; }},
        {"CFvMeshSeparate", 3056, 2285, kMeshFolder, 26, 2009,
         [] { return new CFvMeshSeparate; }},
        {"CFvcNodalStiffness", 3057, 2287, kConstraints, 28, 2205,
         [] { return new CFvcNodalStiffness; }},
        {"CFvcNodalDamping", 3058, 2288, kConstraints, 29, 2205,
         [] { return new CFvcNodalDamping; }},
        {"CFvcNodalMass", 3059, 2289, kConstraints, 30, 2205, [] { return new CFvcNodalMass; }},
        {"CFvcInOutFlow", 3060, 2309, kConstraints, 32, 2205, [] { return new CFvcInOutFlow; }},
        {"CFvForcePerLen", 4069, 2340, kLoads, 34, 2205,
         [] { return new CFvForcePerLen; }},
    };
    return rows;
}

// Returns the raw button id. With a Yes/No/Cancel style that can be neither IDYES nor IDNO, and
// the caller has to test for it.
int yesNoAnswer(unsigned style, const std::string& text) {
    return ui::AfxMessageBox(text, style);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The factory.

CFvBase* CFeaTreeDlg::AddFeature(const char* className) {
    if (!className)
        return nullptr;
    const FactoryRow* row = nullptr;
    // The whole name has to match, case included, so "CFvPressure" never catches "CFvPressureF".
    for (const FactoryRow& r : factoryTable())
        if (std::strcmp(r.name, className) == 0) {
            row = &r;
            break;
        }
    if (!row)
        return nullptr;
    // The mesh row has no factory: asking for CFvMesh hands back the existing mesh pane, or null
    // when meshPane is no CFvBase.
    if (row->folder == kNone)
        return dynamic_cast<CFvBase*>(meshPane);
    // Acceleration and rotation exist at most once per tree; accelPane and rotatePane remember the
    // one pane of each.
    bool single = std::strcmp(row->name, "CFvAccel") == 0 || std::strcmp(row->name, "CFvRotate") == 0;
    // A reference, so the assignment further down stores straight into the member. For every class
    // other than CFvAccel it binds to rotatePane, so it may be used only when single is true.
    CFvBase*& singlePane = std::strcmp(row->name, "CFvAccel") == 0 ? accelPane : rotatePane;
    // A second request creates nothing; it brings the existing pane to the front and returns it.
    if (single && singlePane) {
        ShowLeaf(FindLeafOfPane(singlePane), ui::SW_SHOW);
        if (FeaLeaf* leaf = FindLeafOfPane(singlePane); leaf && leaf->item && treeCtrl.IsWindow())
            treeCtrl.SelectItem(leaf->item);
        return singlePane;
    }
    ui::Window* parent = row->folder == kConstraints ? constraintsPane
                         : row->folder == kLoads     ? loadsPane
                         : row->folder == kModel     ? modelPane
                                                     : meshPane;
    // Filling the new pane's controls is no edit of the leaf that is current meanwhile (the
    // folder whose button added it): that leaf keeps its modified state.
    FeaLeaf* previous = currentLeaf;
    int previousModified = previous ? previous->modified : 0;
    auto* pane = dynamic_cast<CFvBase*>(CreateFolderPane(row->make, LoadAddinString(row->labelId),
                                                         row->templateId, parent, row->image,
                                                         row->menu));
    // The leaf is looked up again because creating the pane can run other code; the pointer is
    // written through only if the leaf is still in the tree.
    if (previous && std::find(leaves.begin(), leaves.end(), previous) != leaves.end())
        previous->modified = previousModified;
    if (!pane)
        return nullptr;
    // The fluid rows build the plain class, so the variant has to be set on the finished pane,
    // before UpdateDisplay shows its state.
    if (std::strcmp(row->name, "CFvcVelocityF") == 0)
        static_cast<CFvcVelocity*>(pane)->SetFluidVariant();
    if (std::strcmp(row->name, "CFvPressureF") == 0)
        static_cast<CFvPressure*>(pane)->SetFluidVariant();
    pane->UpdateDisplay();
    if (single) {
        // Remembered from here on, so the next AddFeature call for this class takes the early
        // return above. DeleteLeaf resets it.
        singlePane = pane;
        RefreshFolders();
    } else if (row->folder == kConstraints || row->folder == kLoads) {
        RefreshFolders();
    }
    return pane;
}

namespace {
// Additions that count as an analysis change at once.
CFvBase* countedAddition(CFeaTreeDlg& tree, const char* name) {
    CFvBase* pane = tree.AddFeature(name);
    // Counted here because adding one of these features already changes the analysis. The refresh
    // comes after the count so that the mesh and result panes see the new value.
    tree.settings.analysisCounter++;
    tree.RefreshMeshAndResultPanes();
    return pane;
}
} // namespace

// This group down to AddMeshSeparate leaves analysisCounter alone; for these features the count
// rises when applyCurrent finds bit 1 set in the leaf's modified value. Each returns null if no
// pane could be made.
CFvBase* CFeaTreeDlg::AddForce() { return AddFeature("CFvForce"); }
CFvBase* CFeaTreeDlg::AddForcePerLen() { return AddFeature("CFvForcePerLen"); }
CFvBase* CFeaTreeDlg::AddPressure() { return AddFeature("CFvPressure"); }
CFvBase* CFeaTreeDlg::AddFluidPressure() { return AddFeature("CFvPressureF"); }
CFvBase* CFeaTreeDlg::AddFixPosition() { return AddFeature("CFvcPosition"); }
CFvBase* CFeaTreeDlg::AddFixTemperature() { return AddFeature("CFvcTemperature"); }
CFvBase* CFeaTreeDlg::AddFixVoltage() { return AddFeature("CFvcVoltage"); }
CFvBase* CFeaTreeDlg::AddCurrent() { return AddFeature("CFvLCurrent"); }
CFvBase* CFeaTreeDlg::AddCharge() { return AddFeature("CFvLCharge"); }
CFvBase* CFeaTreeDlg::AddConvection() { return AddFeature("CFvLConvection"); }
CFvBase* CFeaTreeDlg::AddRadiation() { return AddFeature("CFvLRadiation"); }
CFvBase* CFeaTreeDlg::AddSurfaceHeat() { return AddFeature("CFvLHeat"); }
CFvBase* CFeaTreeDlg::AddInOutFlow() { return AddFeature("CFvcInOutFlow"); }
CFvBase* CFeaTreeDlg::AddMeshRefine() { return AddFeature("CFvMeshRefine"); }
CFvBase* CFeaTreeDlg::AddMeshGlue() { return AddFeature("CFvMeshGlue"); }
CFvBase* CFeaTreeDlg::AddMeshSeparate() { return AddFeature("CFvMeshSeparate"); }
// From here to AddFixRotate the addition is counted at once, without waiting for OK.
CFvBase* CFeaTreeDlg::AddAccel() { return countedAddition(*this, "CFvAccel"); }
CFvBase* CFeaTreeDlg::AddRotate() { return countedAddition(*this, "CFvRotate"); }
CFvBase* CFeaTreeDlg::AddContact() { return countedAddition(*this, "CFvcContact"); }
CFvBase* CFeaTreeDlg::AddTieGlue() { return countedAddition(*this, "CFvcTieGlue"); }
CFvBase* CFeaTreeDlg::AddFixRotate() { return countedAddition(*this, "CFvcFixRotate"); }

// Both rows create a CFvcVelocity; a nonzero fluid picks the row that AddFeature then switches to
// the fluid variant.
CFvBase* CFeaTreeDlg::AddFixVelocity(int fluid) {
    return AddFeature(fluid ? "CFvcVelocityF" : "CFvcVelocity");
}

CFvMaterial* CFeaTreeDlg::AddMaterial() {
    auto* material = dynamic_cast<CFvMaterial*>(AddFeature("CFvMaterial"));
    if (!material)
        return nullptr;
    // The order stress, thermal, electric, fluid is the index order of the physics array and has
    // to stay the same in both.
    int flags[4] = {settings.stress, settings.thermal, settings.electric, settings.fluid};
    // The flags go into the edited and the saved copy alike, so a new material starts with no
    // difference between the two.
    std::copy(flags, flags + 4, material->edit.physics);
    std::copy(flags, flags + 4, material->saved.physics);
    material->UpdateDisplay();
    // The controls can be filled only once the window exists.
    if (material->IsWindow()) {
        material->UpdateData(false);
        material->UpdateAssociatedText();
    }
    return material;
}

// Kind 1 is damping, 2 stiffness and 3 mass; any other value adds nothing and gives null.
CFvBase* CFeaTreeDlg::AddNodalSpring(int kind) {
    switch (kind) {
    case 1:
        return AddFeature("CFvcNodalDamping");
    case 2:
        return AddFeature("CFvcNodalStiffness");
    case 3:
        return AddFeature("CFvcNodalMass");
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Showing panes.

void CFeaTreeDlg::ShowLeaf(FeaLeaf* leaf, int command) {
    // Null is accepted because callers pass currentLeaf or a lookup result without testing it.
    if (!leaf)
        return;
    // Cleared first and set again at the end. The hiding path returns before that, so a hidden
    // pane leaves the caption empty.
    if (captionBar.IsWindow())
        captionBar.SetWindowText("");
    bool show = command != ui::SW_HIDE;
    if (leaf->pane) {
        // The window is made on the first show; hiding a pane that never had one does not create
        // it.
        if (!leaf->pane->IsWindow() && show && CreateLeafWindow(leaf)) {
            leaf->pane->PlaceAfter(&treeCtrl);
            leaf->pane->MoveWindow(paneRect);
            // Kind 1 is a form view, which needs its initial update called by hand here since no
            // frame does it; dialogs are kind 0.
            if (leaf->kind == 1)
                static_cast<ui::FormView*>(leaf->pane)->OnInitialUpdate();
        }
        if (CFvBase* feature = leaf->Feature()) {
            // Sub-panes carry id -1 and are no leaves of the tree, so the current tree leaf is
            // recorded in their place. This also happens when hiding.
            lastShownLeaf = leaf->id < 0 ? currentLeaf : leaf;
            feature->OnShowPane(show);
        }
        if (leaf->pane->IsWindow())
            leaf->pane->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
        if (!show)
            return;
        if (leaf->pane->IsWindow())
            leaf->pane->SetFocus();
        // A sub-pane must not become currentLeaf: closing it relies on currentLeaf still naming
        // the tree leaf it was opened from.
        if (leaf->id >= 0) {
            if (treeCtrl.IsWindow()) {
                auto it = itemMap.find(leaf->pane);
                if (it != itemMap.end())
                    treeCtrl.SelectItem(it->second);
            }
            // currentLeaf changes only after the selection and the symbol update, so code run by
            // those calls still sees the previous leaf.
            UpdateSymbolVisibility(leaf);
            currentLeaf = leaf;
        }
    } else {
        if (!show)
            return;
        if (leaf->id >= 0)
            currentLeaf = leaf;
    }
    std::string caption = StripFolderMark(leaf->label);
    if (captionBar.IsWindow())
        captionBar.SetWindowText(caption);
    // The leaf's own bits are used, so coming back to a leaf with unsaved edits brings its OK and
    // Cancel back.
    UpdateOkCancel(leaf->modified);
}

ui::TemplateWindow* CFeaTreeDlg::CreatePane(const PaneFactory& factory, const std::string& text,
                                            ui::Window* parent, int templateId) {
    // Builds a sub-pane on top of the current one. Its leaf lives only in leafStack, never in
    // leaves, and PopSubPane deletes it. No window is made yet; ActivateCurrentPane does that
    // through ShowLeaf.
    auto* leaf = new FeaLeaf;
    leaf->pane = factory();
    if (!leaf->pane) {
        delete leaf;
        return nullptr;
    }
    // The kind decides how ShowLeaf and the destroy queue treat the pane: 0 for a dialog, 1 for
    // anything else.
    leaf->kind = dynamic_cast<ui::Dialog*>(leaf->pane) ? 0 : 1;
    leaf->templateId = templateId;
    leaf->parent = parent;
    leaf->label = text;
    leaf->image = 0;
    leaf->menu = 0;
    leaf->id = -1;
    if (auto* feature = dynamic_cast<CFvBase*>(leaf->pane)) {
        feature->tree = this;
        feature->leaf = leaf;
        leaf->isFeature = 1;
    }
    // Hides what is visible now. This has to come before the push, since afterwards
    // leafStack.back() would be the new leaf itself.
    ShowLeaf(!leafStack.empty() ? leafStack.back() : currentLeaf, ui::SW_HIDE);
    leafStack.push_back(leaf);
    return leaf->pane;
}

void CFeaTreeDlg::ActivateCurrentPane() {
    if (leafStack.empty())
        return;
    FeaLeaf* top = leafStack.back();
    // The mode is set before ShowLeaf because that ends in UpdateOkCancel, which reads okMode. An
    // activation id of 0 leaves the mode as it is.
    if (CFvBase* feature = top->Feature(); feature && feature->ActivationId() != 0)
        SetOkMode(feature->ActivationId());
    ShowLeaf(top, ui::SW_SHOW);
}

bool CFeaTreeDlg::PopSubPane(bool apply) {
    // False means that nothing was closed: either there was no sub-pane, or its controls refused
    // the data.
    if (leafStack.empty())
        return false;
    FeaLeaf* top = leafStack.back();
    auto* parentFeature = dynamic_cast<CFvBase*>(top->parent);
    CFvBase* own = top->Feature();
    // With activation id 1 the parent is told while the sub-pane is still on the stack; in the
    // next branch it is popped first. OnSemiModalOK therefore finds a different stack top in the
    // two cases.
    if (parentFeature && own && own->ActivationId() == 1) {
        parentFeature->OnSemiModalOK(top);
        leafStack.pop_back();
    } else if (parentFeature) {
        // Controls are read only when applying an edited sub-pane with a window. With apply false,
        // or with modified cleared, the pop cannot be refused, and callers that loop until the
        // stack is empty depend on that.
        if (apply && top->modified && top->pane->IsWindow() && !top->pane->UpdateData(true))
            return false; // the sub-pane stays open on the refused control
        leafStack.pop_back();
        parentFeature->OnSemiModalOK(top);
    } else {
        leafStack.pop_back();
    }
    // The pane goes to the destroy queue and outlives its leaf for a while, so the leaf gives up
    // its pointer before it is deleted.
    DestroyPaneLater(top);
    top->pane = nullptr;
    delete top;
    // What lay beneath comes back: the next sub-pane down, or the tree leaf once the stack is
    // empty.
    FeaLeaf* shown = !leafStack.empty() ? leafStack.back() : currentLeaf;
    CFvBase* feature = shown ? shown->Feature() : nullptr;
    SetOkMode(feature ? feature->ActivationId() : 0);
    ShowLeaf(shown, ui::SW_SHOW);
    return true;
}

void CFeaTreeDlg::SetOkMode(int mode) {
    if (mode == okMode)
        return;
    ui::Window* ok = GetDlgItem(kOk);
    ui::Window* cancel = GetDlgItem(kCancel);
    // okMode is left unchanged when a button is missing, so a later call with the same mode tries
    // again.
    if (!ok || !cancel)
        return;
    okMode = mode;
    // Mode 1 gives a single button with its own text and no Cancel; every other mode shows the
    // usual pair.
    if (mode == 1) {
        ok->SetWindowText(LoadAddinString(3086));
        cancel->ShowWindow(ui::SW_HIDE);
    } else {
        ok->SetWindowText(LoadAddinString(3087));
        cancel->ShowWindow(ui::SW_SHOW);
    }
}

void CFeaTreeDlg::UpdateOkCancel(int bits) {
    // The id lists end with 0.
    static const int both[] = {kOk, kCancel, 0};
    static const int okOnly[] = {kOk, 0};
    static const int cancelOnly[] = {kCancel, 0};
    if (!IsWindow())
        return;
    // On a tree leaf both buttons appear only with unsaved edits. Over a sub-pane in mode 1 OK is
    // always there; in other modes Cancel is always there and OK waits for an edit. With a
    // sub-pane open, mode 0 and bits 0, only Cancel shows.
    if (leafStack.empty()) {
        ShowDlgItems(*this, both, bits != 0);
    } else if (okMode == 1) {
        ShowDlgItems(*this, okOnly, true);
    } else {
        ShowDlgItems(*this, okOnly, bits != 0);
        ShowDlgItems(*this, cancelOnly, true);
    }
}

void CFeaTreeDlg::MarkCurrentModified(int bits) {
    FeaLeaf* top = !leafStack.empty() ? leafStack.back() : currentLeaf;
    if (top) {
        // Nonzero bits add up and zero clears them all: a leaf at 2 that is marked with 1 ends at
        // 3, and applyCurrent then counts it as an analysis change because bit 1 is set.
        if (bits != 0)
            top->modified |= bits;
        else
            top->modified = 0;
    }
    UpdateOkCancel(bits);
}

void CFeaTreeDlg::applyCurrent(bool selectFolder) {
    FeaLeaf* leaf = currentLeaf;
    if (!leaf)
        return;
    if (CFvBase* feature = leaf->Feature()) {
        // Refused input stops here, before anything is saved or cleared, so the leaf stays
        // modified and keeps its buttons.
        if (feature->IsWindow() && !feature->UpdateData(true))
            return;
        feature->SaveData();
    }
    // Only bit 1 stands for a change to the analysis; a leaf whose value is 2 is saved without
    // raising the counter.
    if (leaf->modified & 1)
        settings.analysisCounter++;
    leaf->modified = 0;
    UpdateOkCancel(0);
    modifiedFlag = 1;
    if (CFvBase* feature = leaf->Feature())
        feature->UpdateDisplay();
    RefreshFolders();
    UpdateAnalyzeButton();
    // After OK the selection returns to the folder, but only for loads, constraints and mesh
    // controls; children of the model pane stay selected. ConfirmPendingChanges passes false so
    // that the selection does not move under its caller.
    if (selectFolder && leaf->parent &&
        (leaf->parent == loadsPane || leaf->parent == constraintsPane ||
         leaf->parent == meshPane))
        SelectLeafOfPane(leaf->parent);
}

void CFeaTreeDlg::OnOK() {
    // An open sub-pane takes the button first; the tree leaf beneath is applied only when the
    // stack is empty.
    if (!leafStack.empty()) {
        PopSubPane(true);
        return;
    }
    applyCurrent(true);
}

void CFeaTreeDlg::OnCancel() {
    if (!leafStack.empty()) {
        PopSubPane(false);
        return;
    }
    FeaLeaf* leaf = currentLeaf;
    if (!leaf)
        return;
    if (CFvBase* feature = leaf->Feature()) {
        // The feature's data is restored first and then written to the controls; the other way
        // round they would keep the rejected values.
        feature->CancelChanges();
        if (feature->IsWindow())
            feature->UpdateData(false);
        if (feature->advData)
            feature->Invalidate(true);
    }
    leaf->modified = 0;
    UpdateOkCancel(0);
}

int CFeaTreeDlg::ConfirmPendingChanges(FeaLeaf* leaf, int form) {
    // Returns 1 only when the user backs out of the question, in which case nothing has been
    // changed. 0 means the caller may go on, with the changes applied or dropped.
    if (!leaf)
        return 0;
    std::string list;
    auto add = [&](const std::string& text) { list += (list.empty() ? "" : ", ") + text; };
    // Lists the edited panes from the top of the stack down, then the leaf itself: sub-pane B
    // opened over A on leaf L gives "B, A, L".
    for (auto it = leafStack.rbegin(); it != leafStack.rend(); ++it)
        if ((*it)->modified)
            add((*it)->label);
    if (leaf->modified && std::find(leafStack.begin(), leafStack.end(), leaf) == leafStack.end())
        add(leaf->label);
    // IDNO is the starting answer, so a form other than 0 or 1 drops the edits without asking.
    // Form 0 offers Cancel, form 1 only Yes and No.
    int answer = ui::IDNO;
    if (!list.empty() && (form == 0 || form == 1)) {
        answer = yesNoAnswer(form == 0 ? ui::MB_YESNOCANCEL : ui::MB_YESNO,
                             FormatAddinString(3033, list.c_str()));
        if (answer != ui::IDYES && answer != ui::IDNO)
            return 1;
    }
    // Refusing to keep the edits while the tree is closing is passed on to the document.
    if (GetTreeFlags().closing && answer == ui::IDNO && !list.empty() && document)
        document->discard = 1;
    // All sub-panes are closed whatever the answer. On No the modified mark is cleared first, so
    // PopSubPane does not read the controls.
    while (!leafStack.empty()) {
        FeaLeaf* top = leafStack.back();
        if (top->modified && answer == ui::IDNO)
            top->modified = 0;
        // If the controls refuse the data, that sub-pane's edit is given up: with modified cleared
        // the second call skips the check and succeeds, which keeps the loop from running forever.
        // The leaf is still valid here because a refused pop deletes nothing.
        if (!PopSubPane(true)) {
            top->modified = 0;
            PopSubPane(true);
        }
    }
    // Both calls work on currentLeaf, so the leaf passed in has to be the current one. The stack
    // is empty by now, so OnCancel reaches the leaf instead of popping a sub-pane.
    if (leaf->modified) {
        if (answer == ui::IDYES)
            applyCurrent(false);
        else
            OnCancel();
    }
    return 0;
}

bool CFeaTreeDlg::ConfirmCurrentChanges(int form) {
    // True tells the caller to stop. Without a current leaf there is nothing to ask about.
    if (!currentLeaf)
        return false;
    return ConfirmPendingChanges(currentLeaf, form) != 0;
}

void CFeaTreeDlg::DestroyPaneLater(FeaLeaf* leaf) {
    if (!leaf || !leaf->pane)
        return;
    // The pane may be the very one whose handler is running, so it is destroyed from a posted
    // message after that handler has returned. The leaf's pointer is not touched; callers clear it
    // themselves.
    pendingDestroys.push_back({leaf->kind, leaf->pane});
    PostMessage(ui::WM_COMMAND, ui::MakeWParam(kDestroyQueued, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Context commands.

bool CFeaTreeDlg::RemoveLeaf(FeaLeaf* leaf) {
    auto at = std::find(leaves.begin(), leaves.end(), leaf);
    if (!leaf || at == leaves.end())
        return false;
    // Leaves hung under this one (bodies under a material) go first, so that none keeps an item
    // of the deleted subtree.
    for (bool found = true; found && leaf->pane;) {
        found = false;
        // The recursive call erases from leaves and so invalidates this iteration. The scan
        // therefore starts over after each removed child, until one pass finds none.
        for (FeaLeaf* child : leaves)
            if (child->parent == leaf->pane) {
                RemoveLeaf(child);
                found = true;
                break;
            }
    }
    // Noted now because currentLeaf is cleared below. The sub-panes opened over this leaf are
    // closed first, without applying, so that none is left with a parent that is gone.
    bool wasCurrent = leaf == currentLeaf;
    if (wasCurrent)
        while (!leafStack.empty())
            PopSubPane(false);
    if (leaf->item && treeCtrl.IsWindow()) {
        // Deleting an item can make the tree control report a new selection; the flag is up for
        // just that call so that handlers can tell.
        removingLeaf_ = 1;
        treeCtrl.DeleteItem(leaf->item);
        removingLeaf_ = 0;
    }
    if (leaf->pane)
        itemMap.erase(leaf->pane);
    // Compared afresh instead of using wasCurrent, since the calls above may have moved
    // currentLeaf.
    if (currentLeaf == leaf)
        currentLeaf = nullptr;
    if (lastShownLeaf == leaf)
        lastShownLeaf = nullptr;
    // Looked up again: removing children has shifted the vector, so the iterator from the start is
    // no longer valid.
    leaves.erase(std::find(leaves.begin(), leaves.end(), leaf));
    // The current feature's pane may still be handling the command that led here, so it is hidden
    // and queued. Clearing the pointer keeps freeLeaf from handling that pane a second time.
    if (wasCurrent && leaf->isFeature && leaf->pane && leaf->pane->IsWindow()) {
        leaf->pane->ShowWindow(ui::SW_HIDE);
        DestroyPaneLater(leaf);
        leaf->pane = nullptr;
    }
    freeLeaf(leaf, true);
    return true;
}

void CFeaTreeDlg::DeleteLeaf(FeaLeaf* leaf) {
    if (!leaf)
        return;
    std::string text = LeafText(leaf);
    if (ui::AfxMessageBox(FormatAddinString(3088, text.c_str()), ui::MB_OKCANCEL) != ui::IDOK)
        return;
    // All of this is read before RemoveLeaf, which frees the leaf; afterwards only the three flags
    // may be used.
    CFvBase* feature = leaf->Feature();
    bool meshControl = feature && feature->IsMeshGroup();
    bool wasAccel = feature && feature == accelPane;
    bool wasRotate = feature && feature == rotatePane;
    if (!RemoveLeaf(leaf)) {
        AddinMessageBox(3089, ui::MB_OK);
        return;
    }
    // A mesh control changes the mesh as well as the analysis, so both counters rise.
    if (meshControl)
        settings.meshCounter++;
    // Without this reset AddFeature would go on returning the deleted pane instead of creating a
    // new one.
    if (wasAccel)
        accelPane = nullptr;
    if (wasRotate)
        rotatePane = nullptr;
    settings.analysisCounter++;
    RefreshMeshAndResultPanes();
    RefreshFolders();
    modifiedFlag = 1;
    RedrawHostScene();
}

void CFeaTreeDlg::ToggleLeafDisabled(FeaLeaf* leaf) {
    CFvBase* feature = leaf ? leaf->Feature() : nullptr;
    if (!feature)
        return;
    feature->disabled = !feature->disabled;
    feature->UpdateDisplay();
    feature->ShowSymbol(!feature->disabled);
    RedrawHostScene();
    settings.analysisCounter++;
    // Materials, bodies and mesh controls also affect the mesh; for other features only the
    // analysis falls out of date.
    if (dynamic_cast<CFvMaterial*>(feature) || dynamic_cast<CFvBody*>(feature) ||
        feature->IsMeshGroup())
        settings.meshCounter++;
    RefreshMeshAndResultPanes();
    modifiedFlag = 1;
    UpdateAnalyzeButton();
}

void CFeaTreeDlg::IncreaseLeafPriority(FeaLeaf* leaf) {
    auto at = std::find(leaves.begin(), leaves.end(), leaf);
    if (!leaf || at == leaves.end())
        return;
    // Only leaves with the same parent count as neighbours; the last one has no successor and
    // stays put.
    auto next = std::find_if(at + 1, leaves.end(),
                             [&](const FeaLeaf* other) { return other->parent == leaf->parent; });
    if (next == leaves.end())
        return;
    FeaLeaf* other = *next;
    // Exchanges the two places and leaves what lies between alone: A, X, B with siblings A and B
    // becomes B, X, A.
    std::iter_swap(at, next);
    if (leaf->item && other->item && treeCtrl.IsWindow()) {
        removingLeaf_ = 1;
        // The item is moved by deleting it and inserting it again behind its neighbour, in step
        // with the order in leaves.
        treeCtrl.DeleteItem(leaf->item);
        removingLeaf_ = 0;
        InsertLeafItemAfter(leaf, other->item);
        if (CFvBase* feature = leaf->Feature())
            feature->UpdateDisplay();
        // The deleted item may have held the selection, so the current leaf is selected again.
        if (currentLeaf)
            SelectLeafOfPane(currentLeaf->pane);
    }
    settings.analysisCounter++;
    modifiedFlag = 1;
    RefreshFolders();
}

void CFeaTreeDlg::CopyLeaf(FeaLeaf* leaf) {
    CFvBase* source = leaf ? leaf->Feature() : nullptr;
    if (!source)
        return;
    // Open edits are settled first, so the copy is not made from a half-edited feature; Cancel
    // stops the copy.
    if (ConfirmCurrentChanges(0))
        return;
    if (!CopyFeature(source)) {
        AddinMessageBox(3090, ui::MB_OK);
        return;
    }
    modifiedFlag = 1;
}

void CFeaTreeDlg::SelectLeafOfPane(ui::Window* pane) {
    // A pane without a tree item, such as a sub-pane, is passed over silently.
    auto it = itemMap.find(pane);
    if (it != itemMap.end() && treeCtrl.IsWindow())
        treeCtrl.SelectItem(it->second);
}

void CFeaTreeDlg::ShowRootPane() {
    // The first leaf is the root of the tree.
    if (!leaves.empty())
        SelectLeafOfPane(leaves[0]->pane);
}

void CFeaTreeDlg::NotifyCurrentPaneShown(bool shown) {
    CFvBase* feature = currentLeaf ? currentLeaf->Feature() : nullptr;
    // Reaches materials, bodies, and other features whose currentList holds something.
    // NotifyCurrentPaneHidden below covers just the first two.
    if (feature && (dynamic_cast<CFvMaterial*>(feature) || dynamic_cast<CFvBody*>(feature) ||
                    (feature->currentList && !feature->currentList->empty())))
        feature->OnShowPane(shown);
}

void CFeaTreeDlg::NotifyCurrentPaneHidden() {
    CFvBase* feature = currentLeaf ? currentLeaf->Feature() : nullptr;
    if (feature && (dynamic_cast<CFvMaterial*>(feature) || dynamic_cast<CFvBody*>(feature)))
        feature->OnShowPane(false);
}

void CFeaTreeDlg::OnLeafCommand(int command, FeaLeaf* leaf) {
    switch (command) {
    case kDelete:
        DeleteLeaf(leaf);
        break;
    case kToggleDisabled:
        ToggleLeafDisabled(leaf);
        break;
    case kIncreasePriority:
        IncreaseLeafPriority(leaf);
        break;
    case kCopy:
        CopyLeaf(leaf);
        break;
    case kExpand:
        ExpandAll();
        break;
    case kCollapse:
        // Collapsing would hide the selected leaf, so the root is selected first. That means
        // leaving the current leaf, so its edits are settled before, and Cancel there leaves the
        // tree expanded.
        if (treeCtrl.IsWindow() && !leaves.empty() &&
            treeCtrl.GetSelectedItem() != leaves[0]->item) {
            if (currentLeaf && ConfirmPendingChanges(currentLeaf, 0) != 0)
                break;
            ShowRootPane();
        }
        CollapseAll();
        break;
    case kToggleSymbols:
        OnBcSymbolCommand();
        break;
    // From here on the commands concern the whole case and ignore the leaf; each is journalled
    // before it runs.
    case kCopySim:
        TreeJournal("case command " + std::to_string(command));
        CFeaManager::Instance().CopyCurrentCase();
        break;
    case kDeleteSim:
        TreeJournal("case command " + std::to_string(command));
        CFeaManager::Instance().ConfirmDeleteCase();
        break;
    case kChangeAnalysis:
        TreeJournal("case command " + std::to_string(command));
        ChangeAnalysisType();
        break;
    case kAbout:
        TreeJournal("case command " + std::to_string(command));
        OnAbout();
        break;
    case kModelPreferences:
        TreeJournal("case command " + std::to_string(command));
        if (CFeaManager::Instance().current)
            OnModelPreferences(CFeaManager::Instance().current);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Symbols.

void CFeaTreeDlg::UpdateCurrentSymbols() {
    UpdateSymbolVisibility(currentLeaf);
}

void CFeaTreeDlg::UpdateSymbolVisibility(FeaLeaf* leaf) {
    if (!GetTreeFlags().paneVisible || symbolsOff) {
        HideAllSymbols();
        return;
    }
    bool redraw = false;
    // The result pane decides for itself whether symbols show. If they do, the scene is redrawn
    // even when no symbol changed its state.
    if (leaf && resultPane && leaf->pane == resultPane) {
        if (!resultPane->ShowsBcSymbols()) {
            HideAllSymbols();
            return;
        }
        redraw = true;
    }
    // A current feature with a symbol is shown alone. For any other leaf, such as a folder, all
    // features but the mesh controls show theirs.
    CFvBase* only = leaf ? leaf->Feature() : nullptr;
    if (only && !only->HasSymbol())
        only = nullptr;
    bool changed = false;
    for (CFvBase* feature : FeaturePanes()) {
        bool show = only ? feature == only : !feature->IsMeshGroup();
        // With |= ShowSymbol runs for every feature; a short-circuiting || would stop at the first
        // change.
        changed |= feature->ShowSymbol(show);
    }
    if (changed || redraw)
        RedrawHostScene();
}

void CFeaTreeDlg::HideAllSymbols() {
    bool changed = false;
    for (CFvBase* feature : FeaturePanes())
        changed |= feature->ShowSymbol(false);
    if (changed || (currentLeaf && resultPane && currentLeaf->pane == resultPane))
        RedrawHostScene();
}

void CFeaTreeDlg::RedrawAllSymbols() {
    // Counts afresh the features that have a symbol. Each one is left hidden after its redraw, so
    // the caller has to follow with UpdateCurrentSymbols.
    GetTreeFlags().symbolCount = 0;
    for (CFvBase* feature : FeaturePanes()) {
        if (!feature->HasSymbol())
            continue;
        feature->RedrawSymbol();
        GetTreeFlags().symbolCount++;
        feature->ShowSymbol(false);
    }
}

void CFeaTreeDlg::OnBcSymbolCommand() {
    TreeFlags& flags = GetTreeFlags();
    // Shift, Ctrl and Alt are tested in this order and the first one held wins; only the plain
    // command toggles visibility.
    if (ui::IsKeyDown(ui::VK_SHIFT)) {
        // Has to be cleared before UpdateCurrentSymbols, which would otherwise hide everything
        // that was just redrawn.
        symbolsOff = 0;
        RedrawAllSymbols();
        UpdateCurrentSymbols();
        ui::AfxMessageBox("BC Symbols Redrawn.\n\n" + std::to_string(flags.symbolCount) +
                              " BC Symbols",
                          ui::MB_OK);
        return;
    }
    if (ui::IsKeyDown(ui::VK_CONTROL)) {
        flags.sparseSymbols = !flags.sparseSymbols;
        ui::AfxMessageBox(std::string("Sparse BC Symbol: ") + (flags.sparseSymbols ? "On" : "Off"),
                          ui::MB_OK);
        return;
    }
    if (ui::IsKeyDown(ui::VK_MENU)) {
        flags.symbolRedrawOption = !flags.symbolRedrawOption;
        ui::AfxMessageBox(std::string("Redraw BC if size change: ") +
                              (flags.symbolRedrawOption ? "On" : "Off"),
                          ui::MB_OK);
        return;
    }
    symbolsOff = !symbolsOff;
    UpdateCurrentSymbols();
    RedrawHostScene();
    if (FeaLeaf* folder = FindLeafOfPane(constraintsPane); folder && folder->item) {
        // The folder text is built from the resource string each time, so repeated toggling never
        // piles up the suffix.
        std::string text = LoadAddinString(3023);
        if (symbolsOff)
            text += " " + LoadAddinString(4019);
        SetLeafText(folder, text);
        RefreshFolders();
    }
}

// ---------------------------------------------------------------------------------------------
// Sync and AutoSolve.

void CFeaTreeDlg::OnSync() {
    // Raised only when level with the last sync, so repeated calls do not run it up: 5 against 5
    // becomes 6, while 6 against 5 stays.
    if (settings.geometryCounter == sync.geometrySync)
        settings.geometryCounter++;
    if (ConfirmCurrentChanges(0))
        return;
    if (document) {
        double diagonal = 0;
        // The symbol scale is a twenty-fifth of the model diagonal: 250 gives 10. Without a
        // diagonal the size is taken as 1, giving 0.04; a diagonal of zero or less keeps the old
        // scale.
        if (!::GetModelDiagonal(diagonal))
            document->symbolScale = 1.0 / 25;
        else if (diagonal > 0)
            document->symbolScale = diagonal / 25;
    }
    needsSync = 0;
    RefreshMeshAndResultPanes();
    if (ui::Window* button = GetDlgItem(kSync))
        button->EnableWindow(false);
    UpdateAnalyzeButton();
    if (!modelPane)
        return;
    // The first pass runs with false and only gathers what would change; the pass with true
    // follows below, after the user agrees or when there is nothing to ask.
    int invalid = 0;
    for (CFvBase* feature : FeaturePanes())
        invalid |= feature->SyncGeometry(false);
    int removed = 0, added = 0;
    SyncBodiesWithHost(false, removed, added);
    if (GetTreeFlags().structuredPart)
        AddinMessageBox(4052, ui::MB_OK);
    if (invalid || added || removed) {
        int answer;
        // Bodies alone give message 3095, invalid references together with bodies 3093, and
        // invalid references alone 3094, which takes no counts.
        if (!invalid)
            answer = AddinMessageBoxF(3095, ui::MB_OKCANCEL, added, removed);
        else if (added || removed)
            answer = AddinMessageBoxF(3093, ui::MB_OKCANCEL, added, removed);
        else
            answer = AddinMessageBox(3094, ui::MB_OKCANCEL);
        if (answer == ui::IDOK) {
            for (CFvBase* feature : FeaturePanes())
                feature->SyncGeometry(true);
            SyncBodiesWithHost(true, removed, added);
        } else {
            // Declining leaves the sync pending, so a later OnAutoSolve will run it again.
            needsSync = 1;
            UpdateApplyButton();
        }
        modifiedFlag = 1;
    } else {
        for (CFvBase* feature : FeaturePanes())
            feature->SyncGeometry(true);
    }
    if (document)
        settings.modelStamp = document->modelChangeCount;
    // With the set of bodies unchanged the mesh may still be usable. The question comes only if
    // the mesh is up to date and no auto-solve is running; otherwise the answer stays Yes.
    if (!added && !removed) {
        CheckMaterialAssignments();
        int answer = ui::IDYES;
        if (settings.meshCounter == sync.meshSync && !autoSolving)
            answer = AddinMessageBox(3096, ui::MB_YESNO);
        modifiedFlag = 1;
        if (answer == ui::IDNO) {
            // No means that the geometry counts as unchanged: the counter returns to the synced
            // value, 6 back to 5, so the existing mesh is not taken as outdated.
            settings.geometryCounter = sync.geometrySync;
            RefreshMeshAndResultPanes();
            UpdateAnalyzeButton();
            return;
        }
    }
    for (CFvBase* feature : FeaturePanes()) {
        // Marked before ShowSymbol, so the symbols are due for a rebuild on the new geometry when
        // they are shown.
        feature->symbolNeedsRebuild = true;
        feature->ShowSymbol(!feature->disabled);
    }
    if (!currentLeaf || currentLeaf->pane != meshPane)
        SelectLeafOfPane(meshPane);
    RedrawHostScene();
    RefreshFolders();
}

void CFeaTreeDlg::OnAutoSolve() {
    // A call while the flag is still up only switches it off.
    if (autoSolving) {
        autoSolving = 0;
        ui::AfxMessageBox("Auto Solve turned off", ui::MB_OK);
        return;
    }
    if (ConfirmCurrentChanges(0))
        return;
    // Set before OnSync and the mesh run because both depend on it: OnSync then leaves out its
    // question about the mesh.
    autoSolving = 1;
    if (needsSync)
        OnSync();
    // The mesh command shows the new mesh; the result display goes back to what it was.
    const int keptDisplay = resultDoc ? resultDoc->displayState : 0;
    bool goOn = true;
    // The mesh is made anew only if the geometry or mesh counter has moved past its synced value;
    // otherwise goOn stays true and the existing mesh is used.
    if (settings.geometryCounter != sync.geometrySync || settings.meshCounter != sync.meshSync) {
        SelectLeafOfPane(meshPane);
        // With the auto-solve flag set the mesh command applies its settings without asking.
        auto* mesh = dynamic_cast<CFvMesh*>(meshPane);
        goOn = mesh && mesh->OnMeshGeneration();
    }
    SelectLeafOfPane(resultPane);
    Invalidate(true);
    // Cleared before the early return, so a failed mesh run does not leave auto-solve switched on.
    autoSolving = 0;
    if (!goOn)
        return;
    if (resultDoc)
        resultDoc->displayState = keptDisplay;
    // Nothing is solved when the results already match the settings, unless the viewer option asks
    // for solving again.
    if (resultPane && (!IsInSync() || GetViewerOptions().testReSolving))
        resultPane->OnAnalyze();
}

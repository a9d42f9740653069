// An analysis case: construction, the case dialog and its tree, leaves and their panes, counters,
// the case key and files, and the layout of the dialog (see tree.h).
#include "addin/host/addin_profile.h"
#include "addin/tree/tree.h"
#include "win/process.h"

#include "addin/features/fv_panes.h"
#include "addin/host/connection.h"
#include "addin/host/host_access.h"
#include "addin/host/resource_dll.h"
#include "addin/host/scene_parts.h"
#include "addin/host/unit_tables.h"
#include "addin/tree/case_files.h"
#include "addin/tree/journal.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/graphics.h"
#include "ui/msgbox.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

namespace {

// The tree's images, in image-list order (image n is the n-th bitmap).
constexpr int kTreeBitmaps[] = {2012, 2013, 2014, 2015, 2016, 2017, 2018, 2019, 2020,
                                2203, 2204, 2210, 2213, 2214, 2216, 2222, 2223, 2225,
                                2226, 2227, 2239, 2242, 2275, 2281, 2285, 2287, 2288,
                                2289, 2290, 2291, 2292, 2294, 2336, 2337, 2338};

// The layout tables shared by all cases: the base client size, the recorded rectangles of the
// controls that move, in this order.
constexpr int kLayoutIds[] = {2000, 2001, 2493, 2004, 2003, 2002, 2026, 2027, 2274, 2152};
// Each layout starts from these recorded rectangles, not from where the controls stand now, so
// repeated resizing cannot add up rounding or drift. A base width of 0 means that no size has been
// taken yet.
struct LayoutTables {
    ui::Size base{0, 0};
    bool recorded = false;
    std::map<int, ui::Rect> rects;
};
// One static instance serves all cases, so the first dialog to be sized or laid out sets the base
// for the later ones.
LayoutTables& layoutTables() {
    static LayoutTables tables;
    return tables;
}

} // namespace

std::string StripFolderMark(const std::string& label) {
    return !label.empty() && label[0] == '?' ? label.substr(std::min<size_t>(2, label.size()))
                                             : label;
}

// The static_cast holds because CreateLeaf sets isFeature only after a dynamic_cast to CFvBase has
// succeeded. Folder and other plain panes give null, which callers use as a filter.
CFvBase* FeaLeaf::Feature() const {
    return isFeature ? static_cast<CFvBase*>(pane) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction.

CFeaTreeDlg::CFeaTreeDlg(CFeaDocument* owner, ui::Window* parent)
    : ui::Dialog(2005, parent), document(owner), parentWindow(parent) {
    int code = GetHostLengthUnitCode();
    settings.lengthUnit = code;
    if (code < 7) {
        settings.secondUnit = 37;
        settings.metric = 1;
    } else {
        settings.secondUnit = 39;
        settings.metric = 0;
    }
    // The standard unit system of the host's length unit.
    int system = 2;
    // Codes 1 to 3 give system 4, 4 gives 3 and 6 gives 1. The last branch catches what is left
    // below 7, such as 0 or 5, and gives 1; codes such as 8 or 10 match no branch and keep the
    // initial 2.
    if (code >= 1 && code <= 3)
        system = 4;
    else if (code == 4)
        system = 3;
    else if (code == 6)
        system = 1;
    else if (code == 7 || code == 9)
        system = 2;
    else if (code < 7)
        system = 1;
    settings.unitSystem.SetStandard(system);
    // The code is used as an index into g_UnitTable, so a code outside the table must skip this
    // step and keep the standard system as it is.
    if (code >= 0 && code < kUnitTableSize)
        ::NearestLengthUnit(settings.unitSystem, g_UnitTable[code].scale);
    resultView = std::make_unique<CSVView>(this);
    resultDoc = std::make_unique<CSVDoc>(this);
    // The shared counter gives each case's result document its own number; the document and the
    // view are then linked in both directions.
    resultDoc->id = GetResultViewerState().documentCounter++;
    resultDoc->view = resultView.get();
    resultView->SetDocument(resultDoc.get());
    std::copy(std::begin(g_ResultUnitDefaults), std::end(g_ResultUnitDefaults),
              std::begin(settings.resultUnits));
    settings.resultUnitSystem = g_ResultFeaUnits;
    ::GetModelDiagonal(modelSize);
    // The tree control sees only an opaque item value. It is the FeaLeaf pointer stored by
    // InsertLeafItemAfter, so an item's context menu is found without the control knowing about
    // leaves.
    treeCtrl.menuOfLeaf = [](uintptr_t data) {
        return data ? reinterpret_cast<FeaLeaf*>(data)->menu : 0;
    };
}

// Frees a leaf and, as a rule, its pane. A pane with a live window is destroyed only if
// destroyWindow is set; otherwise the pane object is left alive and only the leaf goes. A pane
// that never got a window is deleted directly, whatever its kind.
void CFeaTreeDlg::freeLeaf(FeaLeaf* leaf, bool destroyWindow) {
    if (leaf->pane) {
        if (leaf->pane->IsWindow() && destroyWindow) {
            bool form = leaf->kind == 1;
            leaf->pane->DestroyWindow(); // a form view deletes itself
            // Only dialogs are deleted here. Deleting a form view after its window has gone would
            // free it twice.
            if (!form)
                delete leaf->pane;
        } else if (!leaf->pane->IsWindow()) {
            delete leaf->pane;
        }
        leaf->pane = nullptr;
    }
    delete leaf;
}

// Takes the case down from the outside in: running animation and timers first, then leaves and
// queued panes, graphics segments, the tab, the window, and last the result document and view.
CFeaTreeDlg::~CFeaTreeDlg() {
    if (resultView && (animDlg || animStepDlg || resultView->animationTimerId))
        resultView->StopAnimation();
    CloseChildDialogs();
    if (selectionTimer)
        KillTimer(kSelectionTimer);
    // Leaves on the stack and leaves in the main list are freed separately, so a leaf must never
    // be in both lists at once.
    for (FeaLeaf* leaf : leafStack)
        freeLeaf(leaf, true);
    leafStack.clear();
    // Panes whose removal was queued but whose kDestroyQueued command has not yet run are in
    // neither leaf list, so they are released here by the same ownership rule as in freeLeaf.
    for (auto& [kind, pane] : pendingDestroys) {
        bool form = kind == 1;
        if (pane->IsWindow())
            pane->DestroyWindow();
        else if (form)
            delete pane;
        if (!form)
            delete pane;
    }
    pendingDestroys.clear();
    for (FeaLeaf* leaf : leaves)
        freeLeaf(leaf, true);
    leaves.clear();
    // Both pointers referred to leaves that have just been freed, and the steps below can still
    // send messages to this dialog.
    currentLeaf = lastShownLeaf = nullptr;
    DeleteViewSegment();
    if (segmentKey > 0)
        gfx::DeleteByKey(segmentKey);
    segmentKey = 0;
    if (CTabDial* pane = GetPaneWnd())
        pane->RemoveTreeTab(this);
    DestroyWindow();
    // The whole case goes: its result view also deletes the handle operator it gave the host
    // view, which points back at the view (document first, as the members would go).
    ++g_DestroyingCase;
    resultDoc.reset();
    resultView.reset();
    --g_DestroyingCase;
}

bool CFeaTreeDlg::CreateTreeWindow() {
    bool made;
    {
        // The resource scope covers only the creation of the dialog and ends before the tree is
        // expanded.
        ResourceScope scope;
        made = Create(2005, parentWindow);
    }
    // Creation runs OnInitDialog, which inserts the tree items, so there is something to expand
    // only from here on.
    if (made)
        ExpandAll();
    return made;
}

bool CFeaTreeDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (auto* ok = static_cast<ui::Button*>(GetDlgItem(kOk)))
        ok->SetBitmap(2331);
    if (auto* cancel = static_cast<ui::Button*>(GetDlgItem(kCancel)))
        cancel->SetBitmap(2333);
    // The pane area is the frame control's rectangle drawn in by 2 on each side. It must be known
    // before ShowLeaf below, because form views are created with this rectangle.
    if (ui::Window* frame = GetDlgItem(kPaneFrameId))
        paneRect = frame->GetPlacement().Inflate(-2, -2);
    SetWindowText(title);
    captionBar.SubclassDlgItem(kCaptionId, this);
    captionBar.faceName = "Verdana";
    captionBar.height = 14;
    captionBar.weight = 700;
    captionBar.caption = title;
    treeCtrl.SubclassDlgItem(kTreeId, this);
    treeCtrl.notifyWindow = this;
    // The images are loaded once per case. The order of kTreeBitmaps is the numbering that
    // leaf->image relies on, so new bitmaps belong at the end of the table.
    if (imageList.GetImageCount() == 0) {
        imageList.Create(16, 18, 7, 4);
        ResourceScope scope;
        for (int bitmap : kTreeBitmaps)
            imageList.Add(bitmap, 0xFFFFFF);
    }
    treeCtrl.SetImageList(&imageList);
    // Leaves can be created before the dialog has a window; they have no tree item until this call
    // catches up.
    InsertAllLeafItems();
    if (!leaves.empty())
        ShowLeaf(leaves[0], ui::SW_SHOW);
    // While sub-panes are stacked, the top of the stack is the pane being edited, otherwise it is
    // the current leaf. Filling the controls is not a user's edit, so its modified mark is
    // cleared.
    FeaLeaf* top = !leafStack.empty() ? leafStack.back() : currentLeaf;
    if (top)
        top->modified = 0;
    UpdateOkCancel(0);
    UpdateApplyButton();
    if (!splitter.Attach(kSplitterId, this, 2, 0x787878))
        ui::AfxMessageBox("Splitter create failed", ui::MB_OK);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Leaves and tree items.

FeaLeaf* CFeaTreeDlg::CreateLeaf(const PaneFactory& factory, const std::string& text,
                                 int templateId, ui::Window* parent, int image, int menu) {
    // The leaf is owned by the leaves list from here on. Its parent is the pane of the folder, not
    // the folder's leaf, and no window or tree item is made yet.
    auto* leaf = new FeaLeaf;
    leaf->pane = factory();
    // Kind 0 is a dialog and kind 1 a form view. The value decides both how the window is created
    // and who deletes the pane object, so it must match the pane's real class.
    leaf->kind = dynamic_cast<ui::Dialog*>(leaf->pane) ? 0 : 1;
    leaf->templateId = templateId;
    leaf->parent = parent;
    leaf->label = text;
    leaf->image = image;
    leaf->menu = menu;
    leaf->id = nextLeafId++;
    leaves.push_back(leaf);
    // The back pointers let a feature pane reach its case and its own leaf, and isFeature is what
    // Feature() relies on.
    if (auto* feature = dynamic_cast<CFvBase*>(leaf->pane)) {
        feature->tree = this;
        feature->leaf = leaf;
        leaf->isFeature = 1;
    }
    return leaf;
}

ui::TemplateWindow* CFeaTreeDlg::CreateFolderPane(const PaneFactory& factory,
                                                  const std::string& text, int templateId,
                                                  ui::Window* parent, int image, int menu) {
    FeaLeaf* leaf = CreateLeaf(factory, text, templateId, parent, image, menu);
    // Before the dialog exists only the leaf is recorded, and OnInitDialog inserts its item later.
    // Afterwards the item is inserted and selected at once, and the selection notice shows the
    // pane.
    if (IsWindow()) {
        InsertLeafItem(leaf);
        if (leaf->item)
            treeCtrl.SelectItem(leaf->item);
    }
    return leaf->pane;
}

ui::TreeItem CFeaTreeDlg::InsertLeafItemAfter(FeaLeaf* leaf, ui::TreeItem previous) {
    if (!treeCtrl.IsWindow())
        return 0;
    // An item goes under its folder only if the folder's pane is already in itemMap; otherwise it
    // lands at the root. Folders must therefore come before their children in the leaves list.
    ui::TreeItem parentItem = ui::TVI_ROOT;
    if (leaf->parent) {
        auto it = itemMap.find(leaf->parent);
        if (it != itemMap.end())
            parentItem = it->second;
    }
    // With the text callback the control asks for the label through TVN_GETDISPINFO, until
    // SetLeafText or RefreshFolders sets a text of its own. The item value carries the leaf
    // pointer back to OnNotify.
    ui::TreeItem item =
        treeCtrl.InsertItem(ui::kTextCallback, leaf->image >= 0 ? leaf->image : -1,
                            leaf->image >= 0 ? leaf->image : -1, parentItem, previous,
                            reinterpret_cast<uintptr_t>(leaf));
    leaf->item = item;
    if (leaf->pane)
        itemMap[leaf->pane] = item;
    return item;
}

ui::TreeItem CFeaTreeDlg::InsertLeafItem(FeaLeaf* leaf) {
    return InsertLeafItemAfter(leaf, ui::TVI_LAST);
}

void CFeaTreeDlg::InsertAllLeafItems() {
    treeCtrl.notifyWindow = this;
    for (FeaLeaf* leaf : leaves)
        if (!leaf->item)
            InsertLeafItem(leaf);
    // A second pass, so that each item already exists when the features write their display texts.
    for (FeaLeaf* leaf : leaves)
        if (CFvBase* feature = leaf->Feature())
            feature->UpdateDisplay();
    RefreshFolders();
}

// Creates the pane's window on demand. False means either that creation failed or that there was
// nothing to create, because the pane is missing or already has a window.
bool CFeaTreeDlg::CreateLeafWindow(FeaLeaf* leaf) {
    if (!leaf || !leaf->pane || leaf->pane->IsWindow())
        return false;
    // The count is shared by all cases and serves only the failure message below.
    static int windowsCreated = 0;
    bool made = false;
    {
        ResourceScope scope;
        if (leaf->kind == 0) {
            auto* dialog = static_cast<ui::Dialog*>(leaf->pane);
            // A leaf without a template id falls back on the one the dialog object was built with.
            made = dialog->Create(leaf->templateId ? leaf->templateId : dialog->GetTemplateId(),
                                  this);
            if (made)
                dialog->ModifyStyle(ui::WS_CAPTION, 0);
        } else {
            auto* form = static_cast<ui::FormView*>(leaf->pane);
            made = form->Create(this, &paneRect, 0xE900,
                                ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER);
            if (made)
                form->ModifyStyle(ui::WS_BORDER | ui::WS_THICKFRAME, 0);
        }
    }
    if (made && !leaf->pane->IsWindow()) {
        ui::AfxMessageBox("Could Not create window", ui::MB_OK);
        return false;
    }
    if (!made) {
        ui::AfxMessageBox("Cound not create window number " + std::to_string(windowsCreated),
                          ui::MB_OK);
        return false;
    }
    windowsCreated++;
    return true;
}

std::string CFeaTreeDlg::LeafText(const FeaLeaf* leaf) const {
    if (leaf && leaf->item && treeCtrl.IsWindow())
        return treeCtrl.GetItemText(leaf->item);
    return leaf ? leaf->label : "";
}

// Changes only what the tree shows; leaf->label keeps its old value, so nothing happens while the
// leaf has no item.
void CFeaTreeDlg::SetLeafText(FeaLeaf* leaf, const std::string& text) {
    if (!leaf)
        return;
    std::string shown = text;
    // Marks are added from the inside out, so the disabled mark always stands first: a disabled
    // feature with an initial time shows "*D* (Ini) " and then the text from PrefixItemText.
    if (CFvBase* feature = leaf->Feature()) {
        feature->PrefixItemText(shown);
        if (feature->advData && feature->advData->time.IsInitial())
            shown = "(Ini) " + shown;
        if (feature->disabled)
            shown = "*D* " + shown;
    }
    if (leaf->item && treeCtrl.IsWindow())
        treeCtrl.SetItemText(leaf->item, shown);
}

bool CFeaTreeDlg::FolderHasLeaves(ui::Window* folder) const {
    if (!folder)
        return false;
    for (const FeaLeaf* leaf : leaves)
        if (leaf->parent == folder)
            return true;
    return false;
}

void CFeaTreeDlg::RefreshFolders() {
    auto mark = [&](ui::Window* folder, int argument) {
        FeaLeaf* leaf = FindLeafOfPane(folder);
        if (!leaf || !leaf->item || !treeCtrl.IsWindow())
            return;
        std::string text = treeCtrl.GetItemText(leaf->item);
        if (FolderHasLeaves(folder) || argument != 0) {
            if (!text.empty() && text[0] != ' ')
                treeCtrl.SetItemText(leaf->item, text.substr(std::min<size_t>(2, text.size())));
        } else if (text.empty() || text[0] != '?') {
            treeCtrl.SetItemText(leaf->item, "??" + text);
        }
    };
    mark(constraintsPane, 0);
    mark(loadsPane, loadsNotNeeded);
    if (resultPane && resultPane->IsWindow())
        resultPane->UpdateDisplay();
    // The mesh pane is refreshed only once it has a leaf with a tree item, since its display is
    // written to that item.
    if (auto* mesh = dynamic_cast<CFvBase*>(meshPane); mesh && FindLeafOfPane(mesh) &&
                                                     FindLeafOfPane(mesh)->item)
        mesh->UpdateDisplay();
    UpdateAnalyzeButton();
}

void CFeaTreeDlg::ExpandAll() {
    if (!treeCtrl.IsWindow())
        return;
    // The loop walks the siblings and the recursion goes down to the children, so a null item ends
    // both.
    std::function<void(ui::TreeItem)> expand = [&](ui::TreeItem item) {
        for (; item; item = treeCtrl.GetNextSiblingItem(item)) {
            treeCtrl.Expand(item, ui::TreeCtrl::TVE_EXPAND);
            expand(treeCtrl.GetChildItem(item));
        }
    };
    expand(treeCtrl.GetRootItem());
    if (ui::TreeItem selected = treeCtrl.GetSelectedItem())
        treeCtrl.EnsureVisible(selected);
}

void CFeaTreeDlg::CollapseAll() {
    if (!treeCtrl.IsWindow())
        return;
    std::function<void(ui::TreeItem)> collapse = [&](ui::TreeItem item) {
        for (; item; item = treeCtrl.GetNextSiblingItem(item)) {
            // Children are folded before their parent, so that opening a folder again later shows
            // its subfolders closed.
            collapse(treeCtrl.GetChildItem(item));
            treeCtrl.Expand(item, ui::TreeCtrl::TVE_COLLAPSE);
        }
    };
    collapse(treeCtrl.GetRootItem());
    if (ui::TreeItem selected = treeCtrl.GetSelectedItem())
        treeCtrl.EnsureVisible(selected);
}

FeaLeaf* CFeaTreeDlg::FindLeafOfPane(const ui::Window* pane) const {
    if (!pane)
        return nullptr;
    for (FeaLeaf* leaf : leaves)
        if (leaf->pane == pane)
            return leaf;
    return nullptr;
}

std::vector<CFvBase*> CFeaTreeDlg::FeaturePanes() const {
    std::vector<CFvBase*> panes;
    for (FeaLeaf* leaf : leaves)
        if (CFvBase* feature = leaf->Feature())
            panes.push_back(feature);
    return panes;
}

// ---------------------------------------------------------------------------------------------
// Key, files and counters.

void CFeaTreeDlg::UpdateCaseKey() {
    char letter = GetAnalysisTypeLetter(settings);
    key = std::to_string(caseNumber) + letter;
    label = std::string("Sim ") + letter + std::to_string(caseNumber);
}

// The base path is the first one that is not empty: the argument, the document's model path, then
// the current model path from the tree flags. The case key in the file name keeps the cases of one
// model apart.
std::string CFeaTreeDlg::GetModelFilePath(const std::string& ext, const std::string& base) const {
    std::string path = base;
    if (path.empty() && document)
        path = document->modelPath;
    if (path.empty())
        path = GetTreeFlags().currentModelPath;
    return CaseFilePath(path, key, ext);
}

// Writes the sync counters to the ZSync file that belongs to the given base path. The base is used
// only to form the path and is not stored; false means no path or a failed write.
bool CFeaTreeDlg::SetModelFileName(const std::string& base) {
    modifiedFlag = 1;
    std::string path = GetModelFilePath("ZSync", base);
    if (path.empty())
        return false;
    return sync.Write(path);
}

// After this no counter is below the sync value it is compared with. A counter that was behind
// moves one past it and so reads as changed, while an equal one stays and reads as up to date.
void CFeaTreeDlg::RaiseCountersAboveSync() {
    if (settings.geometryCounter < sync.geometrySync)
        settings.geometryCounter = sync.geometrySync + 1;
    if (settings.meshCounter < sync.meshSync)
        settings.meshCounter = sync.meshSync + 1;
    // The second test works on the result of the first: with a counter of 3, a mesh sync of 5 and
    // an analysis mesh sync of 7, it goes to 6 and then to 8.
    if (settings.meshCounter < sync.analysisMeshSync)
        settings.meshCounter = sync.analysisMeshSync + 1;
    if (settings.analysisCounter < sync.analysisSync)
        settings.analysisCounter = sync.analysisSync + 1;
}

// The results are current when the settings have not changed since the analysis, the analysis used
// the latest mesh, and the geometry is the one last synced. A changed mesh counter alone does not
// count here, though UpdateAnalyzeButton does look at it.
bool CFeaTreeDlg::IsInSync() const {
    return sync.analysisSync == settings.analysisCounter &&
           sync.analysisMeshSync == sync.meshSync &&
           sync.geometrySync == settings.geometryCounter;
}

void CFeaTreeDlg::UpdateAnalyzeButton() {
    bool changed = sync.analysisSync != settings.analysisCounter ||
                   sync.analysisMeshSync != sync.meshSync ||
                   sync.geometrySync != settings.geometryCounter ||
                   settings.meshCounter != sync.meshSync;
    // Without a single constraint or load the button stays off, whatever else has changed.
    bool hasConditions = FolderHasLeaves(constraintsPane) || FolderHasLeaves(loadsPane);
    bool enable = hasConditions && (GetViewerOptions().testReSolving || needsSync || changed);
    if (ui::Window* button = GetDlgItem(kAutoSolve))
        button->EnableWindow(enable);
}

void CFeaTreeDlg::UpdateApplyButton() {
    if (ui::Window* button = GetDlgItem(kSync))
        button->EnableWindow(needsSync != 0);
    UpdateAnalyzeButton();
}

void CFeaTreeDlg::CheckHostModelChange() {
    // The stamp is kept in the document, so the first case to notice a change records it and marks
    // the cases; later checks with the same stamp return at once.
    int counter = GetSceneChangeStamp();
    if (!document || counter == document->hostChangeCount)
        return;
    document->hostChangeCount = counter;
    document->modelChangeCount++;
    document->MarkCasesNeedingSync();
}

// The answer is 2 when there is a constraint or a load and 1 when there is neither. It is never 0,
// so it must not be tested as a boolean.
int CFeaTreeDlg::CheckHasBoundaryConditions(bool ask) {
    if (FolderHasLeaves(constraintsPane) || FolderHasLeaves(loadsPane))
        return 2;
    if (ask)
        AddinMessageBox(3121, ui::MB_OK);
    return 1;
}

// Expects settings.type to hold the new type already and takes the old one as argument. The return
// value tells the caller that settings were written.
bool CFeaTreeDlg::ApplyTypeDefaults(int previousType) {
    bool changed = false;
    // Frequency runs use the start, end and increment for another range than time, so entering the
    // type sets 1000, 2000 and 100. Staying in it keeps what the user entered.
    if (settings.type == kFrequency) {
        if (previousType == kFrequency)
            return false;
        settings.startTime = 1000;
        settings.endTime = 2000;
        settings.timeIncrement = 100;
        settings.timeSteps.clear();
        return true;
    }
    // Leaving the frequency type must undo that range, or a run would take 1000 to 2000 as its
    // times.
    if (previousType == kFrequency) {
        settings.startTime = 0;
        settings.endTime = 1.0f;
        settings.timeIncrement = 0.1f;
        settings.timeSteps.clear();
        changed = true;
    }
    if (settings.type == kModal || settings.type == kBuckling) {
        settings.multiStep = 0;
        // The eigenvalue count is reset only on entry into buckling, so a count set later by the
        // user survives further calls.
        if (settings.type == kBuckling && previousType != kBuckling)
            settings.eigenvalueCount = 1;
        changed = true;
    }
    return changed;
}

void CFeaTreeDlg::RefreshMeshAndResultPanes() {
    if (auto* mesh = dynamic_cast<CFvBase*>(meshPane))
        mesh->UpdateDisplay();
    if (resultPane)
        resultPane->UpdateDisplay();
}

bool CFeaTreeDlg::HasDocumentData() const {
    return document && document->HasAnalysisData();
}

// Picks the unit whose scale has the smallest absolute difference from the force scale in use. The
// negative start distance means "none yet", and on a tie the earlier candidate in the list wins.
int CFeaTreeDlg::NearestForceUnit() const {
    double force = settings.unitSystem.scale[kSlotForce];
    int best = 11;
    double bestDistance = -1;
    for (int candidate : {11, 12, 13, 73, 14}) {
        double distance = std::fabs(g_UnitTable[candidate].scale - force);
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

int CFeaTreeDlg::NearestLengthUnit() const {
    return settings.unitSystem.NearestUnit();
}

bool CFeaTreeDlg::IsMetricUnits() const {
    return settings.unitSystem.type != kUsUnits;
}

void CFeaTreeDlg::ScaleFeatureLengths(double factor) {
    // Refinement sizes are kept in metres: a change of the model's length unit changes only
    // how they show, so they are not scaled (their panes redisplay them).
    for (CFvBase* feature : FeaturePanes()) {
        if (dynamic_cast<CFvMeshRefine*>(feature)) {
            feature->UpdateDisplay();
            continue;
        }
        // Of the remaining features only materials, bodies, glue and contact are scaled; others,
        // such as forces, are passed over. Contact also redraws its symbol after scaling.
        if (dynamic_cast<CFvMaterial*>(feature) || dynamic_cast<CFvBody*>(feature))
            feature->ScaleLengths(factor);
        else if (auto* f = dynamic_cast<CFvFeature*>(feature);
                 f && (f->recordName == "CFvcTieGlue" || f->recordName == "CFvcContact")) {
            f->ScaleLengths(factor);
            if (f->recordName == "CFvcContact")
                f->RedrawSymbol();
        }
    }
}

void CFeaTreeDlg::UpdateAllControls() {
    // Panes that were never opened have no controls to update, so only those with a window are
    // visited. UpdateAllUnits follows the same rule.
    for (CFvBase* feature : FeaturePanes())
        if (feature->IsWindow())
            feature->UpdateControls();
}

void CFeaTreeDlg::UpdateAllUnits() {
    for (CFvBase* feature : FeaturePanes())
        if (feature->IsWindow())
            feature->UpdateUnits();
}

int CFeaTreeDlg::ResolveBodyId(const GeoRef& ref) {
    // Clearing the lowest bit treats two kinds that differ only in that bit alike. Their id is
    // already the body id; other references need the document, and without one the answer is 0.
    if ((ref.kind & ~1) == kRefPart)
        return ref.id;
    return document ? document->ResolveBodyId(ref) : 0;
}

void CFeaTreeDlg::DisableAllForces() {
    bool changed = false;
    for (FeaLeaf* leaf : leaves) {
        auto* force = dynamic_cast<CFvForce*>(leaf->pane);
        if (!force || force->disabled)
            continue;
        force->disabled = 1;
        force->UpdateDisplay();
        // The results are gathered so that the host scene is redrawn once at the end, and not at
        // all if no symbol changed.
        changed |= force->ShowSymbol(false);
    }
    if (changed)
        RedrawHostScene();
}

void CFeaTreeDlg::CloseChildDialogs() {
    // The inquiry windows join here with the result viewer.
}

void CFeaTreeDlg::CancelTools() {
    CloseChildDialogs();
}

void CFeaTreeDlg::DeleteViewSegment() {
    // Keys are valid only above 0. The key is reset after the deletion, so calling this twice does
    // no harm.
    if (viewSegmentKey <= 0)
        return;
    if (gfx::OpenSegmentByKey(viewSegmentKey)) {
        gfx::UnsetAttribute(gfx::Attribute::Camera);
        gfx::FlushContents(".", "everything");
        gfx::CloseSegment();
    }
    gfx::DeleteByKey(viewSegmentKey);
    viewSegmentKey = 0;
}

// Creates the case's graphics segment on first use and caches its key; 0 means that there is no
// case, no document or no document segment to put it in.
int64_t GetSimSegment(CFeaTreeDlg* tree) {
    if (!tree)
        return 0;
    if (tree->segmentKey > 0)
        return tree->segmentKey;
    CFeaDocument* doc = tree->document;
    if (!doc || doc->segmentKey <= 0 || !gfx::OpenSegmentByKey(doc->segmentKey))
        return 0;
    char name[32];
    // The number is padded to two places, so case 3 gives "Sim 3" with a blank and case 12 gives
    // "Sim12". The segment is opened inside the document's, which is why two closes follow.
    std::snprintf(name, sizeof name, "Sim%2d", tree->caseId);
    gfx::Key key = gfx::OpenSegment(name);
    gfx::SetSelectability("everything = off");
    gfx::CloseSegment();
    gfx::CloseSegment();
    tree->segmentKey = key;
    return key;
}

// ---------------------------------------------------------------------------------------------
// Messages, timers and layout.

intptr_t CFeaTreeDlg::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == kSymbolScaleMessage || (msg >= ui::WM_USER + 10 && msg <= ui::WM_USER + 16))
        TreeJournal("case message " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                    std::to_string(lParam));
    switch (msg) {
    case kLeafCommandMessage: {
        auto* leaf = reinterpret_cast<FeaLeaf*>(lParam);
        // A leaf removed since the menu was shown is no leaf any more.
        if (leaf && std::find(leaves.begin(), leaves.end(), leaf) == leaves.end())
            leaf = nullptr;
        OnLeafCommand(static_cast<int>(wParam), leaf);
        return 0;
    }
    case kRepaintMessage:
        Invalidate(true);
        return 0;
    case kSymbolScaleMessage:
        if (document)
            for (auto& other : document->cases)
                other->RedrawAllSymbols();
        UpdateCurrentSymbols();
        return 0;
    case kSelectTabMessage:
        CFeaManager::Instance().SelectCaseByTab(static_cast<int>(wParam));
        return 0;
    default:
        break;
    }
    // The seven mouse messages are passed on with WM_USER taken off, so the receiver sees 10 to
    // 16.
    if (msg >= ui::WM_USER + 10 && msg <= ui::WM_USER + 16) {
        // The host's mouse callbacks go to the result view's wrapper.
        ForwardViewMouseMessage(resultView ? resultView->Wrapper() : nullptr, msg - ui::WM_USER,
                                wParam, lParam);
        return 0;
    }
    if (msg == ui::WM_COMMAND && ui::HighWord(wParam) == ui::BN_CLICKED) {
        switch (ui::LowWord(wParam)) {
        case kOk:
            OnOK();
            return 0;
        case kCancel:
            OnCancel();
            return 0;
        case kSync:
            OnSync();
            return 0;
        case kAutoSolve:
            OnAutoSolve();
            return 0;
        case kExpandButton:
            ExpandAll();
            return 0;
        case kCollapseButton:
            OnLeafCommand(kCollapse, nullptr);
            return 0;
        case kAddPressure:
            AddPressure();
            return 0;
        case kDestroyQueued: {
            // The queue is emptied before anything is destroyed, so a pane queued during the loop
            // goes into a fresh list and cannot disturb the iterators. The latest queued pane is
            // destroyed first.
            auto queued = std::move(pendingDestroys);
            pendingDestroys.clear();
            for (auto it = queued.rbegin(); it != queued.rend(); ++it) {
                auto [kind, pane] = *it;
                if (pane->IsWindow())
                    pane->DestroyWindow(); // a form view deletes itself
                else if (kind == 1)
                    delete pane;
                if (kind == 0)
                    delete pane;
            }
            return 0;
        }
        default:
            break;
        }
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}

bool CFeaTreeDlg::OnCommandHelp(unsigned context) {
    // Help without a context is opened for the pane being edited, numbered by its template id
    // above the common base.
    if (context == 0) {
        FeaLeaf* top = !leafStack.empty() ? leafStack.back() : currentLeaf;
        if (top)
            context = ui::kHelpContextBase + static_cast<unsigned>(top->templateId);
    }
    return ui::Dialog::OnCommandHelp(context);
}

bool CFeaTreeDlg::OnNotify(int id, ui::NotifyHeader* hdr, intptr_t* result) {
    if (id == kTreeId) {
        if (hdr->code == ui::TVN_GETDISPINFO) {
            auto* info = reinterpret_cast<ui::TreeDispInfo*>(hdr);
            if (info->item.text)
                *info->item.text = reinterpret_cast<FeaLeaf*>(info->item.lParam)
                                       ? reinterpret_cast<FeaLeaf*>(info->item.lParam)->label
                                       : "";
            *result = 0;
            return true;
        }
        if (hdr->code == ui::TVN_SELCHANGING) {
            auto* change = reinterpret_cast<ui::TreeNotify*>(hdr);
            // A nonzero result makes the tree refuse the new selection, which keeps the user on a
            // leaf whose pending changes were not settled. While a leaf is being removed the
            // question is skipped.
            auto* old = reinterpret_cast<FeaLeaf*>(change->itemOld.lParam);
            *result = (old && !removingLeaf_ && ConfirmPendingChanges(old, 0) != 0) ? 1 : 0;
            return true;
        }
        if (hdr->code == ui::TVN_SELCHANGED) {
            auto* change = reinterpret_cast<ui::TreeNotify*>(hdr);
            auto* fresh = reinterpret_cast<FeaLeaf*>(change->itemNew.lParam);
            if (fresh) {
                // The flag marks the whole exchange of panes, and the old pane is hidden before
                // the new one is shown. Selecting the current leaf again only shows it.
                selectionChanging = 1;
                if (currentLeaf && currentLeaf != fresh)
                    ShowLeaf(currentLeaf, ui::SW_HIDE);
                ShowLeaf(fresh, ui::SW_SHOW);
                selectionChanging = 0;
            }
            *result = 0;
            return true;
        }
    }
    if (id == kSplitterId && hdr->code == CSplitterControl::kSplitterMoved) {
        auto* notify = reinterpret_cast<SplitterNotify*>(hdr);
        // The offset adds up the splitter's movements and never goes below 0, so the tree cannot
        // be dragged smaller than its recorded layout.
        splitterOffset_ = std::max(0, splitterOffset_ + notify->delta);
        ui::Rect client = GetClientRect();
        LayoutControls(client.Width(), client.Height());
        Invalidate(true);
        *result = 0;
        return true;
    }
    return ui::Dialog::OnNotify(id, hdr, result);
}

void CFeaTreeDlg::OnSize(unsigned type, int cx, int cy) {
    ui::Dialog::OnSize(type, cx, cy);
    // A client area without width or height, as when the window is minimized, must not become the
    // base or be laid out.
    if (cx == 0 || cy == 0)
        return;
    LayoutTables& tables = layoutTables();
    if (tables.base.cx == 0) {
        tables.base = {cx, cy};
        return;
    }
    if (cx == tables.base.cx && cy == tables.base.cy && splitterOffset_ == 0)
        return;
    LayoutControls(cx, cy);
}

void CFeaTreeDlg::LayoutControls(int width, int height) {
    LayoutTables& tables = layoutTables();
    if (tables.base.cx == 0)
        tables.base = GetClientRect().Width() > 0
                          ? ui::Size{GetClientRect().Width(), GetClientRect().Height()}
                          : ui::Size{width, height};
    // The rectangles are recorded once, before any control is moved. The extra 14 on the frame's
    // right edge is thus added once and not at each layout.
    if (!tables.recorded && width > 0) {
        for (int id : kLayoutIds)
            if (ui::Window* control = GetDlgItem(id))
                tables.rects[id] = control->GetPlacement();
        if (tables.rects.count(kPaneFrameId))
            tables.rects[kPaneFrameId].right += 14;
        tables.recorded = true;
    }
    // The splitter offset acts like extra height: with a base height of 400, a height of 420 and
    // an offset of 30, dy is 50. The tree grows by 50 at the bottom and the other controls move
    // down by 50.
    int dy = height + splitterOffset_ - tables.base.cy;
    int dx = width - tables.base.cx;
    ui::Rect frame = paneRect;
    for (int id : kLayoutIds) {
        ui::Window* control = GetDlgItem(id);
        auto it = tables.rects.find(id);
        if (!control || it == tables.rects.end())
            continue;
        ui::Rect r = it->second;
        if (id == kTreeId) {
            r.bottom += dy;
            // The tree gets wider with the dialog but never narrower than recorded.
            if (dx > 0)
                r.right += dx;
        } else {
            r = r.Offset(0, dy);
        }
        if (id == kPaneFrameId)
            frame = r;
        control->MoveWindow(r);
    }
    // The frame has moved down by the offset, so the same amount comes off its bottom to keep the
    // pane area from running past the dialog. The pane area loses the height that the tree gained.
    frame.bottom -= splitterOffset_;
    paneRect = frame.Inflate(-2, -2);
    auto place = [&](FeaLeaf* leaf) {
        if (leaf->pane && leaf->pane->IsWindow())
            leaf->pane->MoveWindow(paneRect);
    };
    // Hidden panes and those under the stack are moved too, so they are already in place when they
    // are shown again.
    for (FeaLeaf* leaf : leaves)
        place(leaf);
    for (FeaLeaf* leaf : leafStack)
        place(leaf);
}

void CFeaTreeDlg::OnTimer(unsigned id) {
    if (id == kSelectionTimer) {
        // The timer serves as a one-shot delay. Clearing selectionTimer lets DeferSelectionUpdate
        // start it again.
        KillTimer(kSelectionTimer);
        selectionTimer = 0;
        if (currentLeaf && currentLeaf->Feature() && currentLeaf->pane->IsWindow())
            currentLeaf->pane->PostMessage(ui::WM_COMMAND, ui::MakeWParam(2105, 0), 0);
        return;
    }
    // The timer id belongs to the result pane and is 0 while no solver is watched, hence the test
    // for nonzero before the comparison.
    if (resultPane && resultPane->watchTimer != 0 && id == resultPane->watchTimer) {
        resultPane->OnSolverTimer();
        return;
    }
    if (id == CSVView::kAnimationTimer && resultView) {
        resultView->OnAnimationTick(id);
        return;
    }
    ui::Dialog::OnTimer(id);
}

void CFeaTreeDlg::DeferSelectionUpdate() {
    // While the timer is pending, further calls do nothing, so a burst of selection changes leads
    // to a single update of the current pane.
    if (!selectionTimer && IsWindow())
        selectionTimer = SetTimer(kSelectionTimer, 10);
}

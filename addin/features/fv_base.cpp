// The feature pane base (see fv_base.h).
#include "addin/features/fv_base.h"

#include "addin/features/fv_panes.h"
#include "addin/features/fv_subpanes.h"
#include "addin/host/addin_profile.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/host/host_access.h"
#include "addin/host/selection.h"
#include "addin/tree/tree.h"
#include "graphics/graphics.h"
#include "host/objects.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/paint.h"

#include <cstring>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// Advanced data.

bool AdvData::ArcLengthChanged() const {
    // The comparison is bitwise and exact, so a value typed as 3.0001 already counts as changed.
    // The switch is left out on purpose of the test, since the caption asks for it separately.
    static const float defaults[5] = {3.0f, 0.001f, 0, 0, 0};
    return arcLenMethod != 0 || std::memcmp(arcLen, defaults, sizeof defaults) != 0;
}

bool AdvData::operator==(const AdvData& other) const {
    return arcLenSwitch == other.arcLenSwitch && arcLenMethod == other.arcLenMethod &&
           std::memcmp(arcLen, other.arcLen, sizeof arcLen) == 0 &&
           activeTime == other.activeTime && time == other.time && activeTimes == other.activeTimes;
}

// The text is cleared before the switch is tested, so a caller that reuses its string gets an
// empty caption when arc length is off, not the previous one.
void AdvancedDataCaption(std::string& text, const AdvData& data) {
    text.clear();
    if (!data.arcLenSwitch)
        return;
    text = "Arc Len (Multiple Soln.)";
    if (data.ArcLengthChanged())
        text += " (Adv)";
}

// ---------------------------------------------------------------------------------------------
// Construction and the common handlers.

CFvBase::CFvBase(int templateId) : ui::FormView(templateId) {}

// The pane window holds a bare pointer to the pane that asked for a pick. It is cleared here if it
// still points at this pane, because a later end of the pick would otherwise call into a destroyed
// object.
CFvBase::~CFvBase() {
    DeleteSymbol();
    if (CTabDial* pane = GetPaneWnd(); pane && pane->requestingPane == this)
        pane->requestingPane = nullptr;
}

void CFvBase::BindBaseControls() {
    ui::MessageMap& map = Map();
    map.Command(kAddButton, [this] { OnAddGeometry(); });
    map.Command(kCancelAdd, [this] { EndPick(true); });
    map.Command(kAdvancedButton, [this] { OnAdvanced(); });
}

// The handlers capture `this`, and the loop stops at the first 0, so the id array must end with
// one.
void CFvBase::BindEdits(const int* edits) {
    ui::MessageMap& map = Map();
    for (const int* id = edits; *id; id++) {
        map.Control(*id, ui::EN_CHANGE, [this] { OnComboChanged(); });
        map.Control(*id, ui::EN_SETFOCUS, [this] { OnEditSetFocus(); });
        map.Control(*id, ui::EN_KILLFOCUS, [this] { OnEditKillFocus(); });
    }
}

void CFvBase::BindModified(const int* ids, unsigned code) {
    for (const int* id = ids; *id; id++)
        Map().Control(*id, code, [this] { OnComboChanged(); });
}

int CFvBase::GetDimensionKind() const {
    return tree ? tree->settings.subType : 0;
}

void CFvBase::OnComboChanged() {
    // A pane filled from a settings file being read is not modified by the user.
    if (tree && !tree->loading && !CFeaManager::Instance().loading)
        tree->MarkCurrentModified(1);
}

// The host's capture state is remembered before it is switched on, so that `OnEditKillFocus` can
// put back what was there. If capture was already on, `savedHostFocus` is 1 and it stays on after
// the edit loses the focus. An unknown state counts as off.
void CFvBase::OnEditSetFocus() {
    const auto& app = GetHostApplication();
    if (!app)
        throw std::runtime_error("E_POINTER: no host application");
    std::optional<bool> capture = app->KeyboardCapture();
    savedHostFocus = capture.value_or(false) ? 1 : 0;
    app->SetKeyboardCapture(true);
}

void CFvBase::OnEditKillFocus() {
    const auto& app = GetHostApplication();
    if (!app)
        throw std::runtime_error("E_POINTER: no host application");
    app->SetKeyboardCapture(savedHostFocus != 0);
}

void CFvBase::PrefixItemText(std::string& text) const {
    if (geometryState == kGeometryEmpty)
        text = "?0 " + text;
    else if (geometryState == kGeometryStarred)
        text = "?- " + text;
}

// ---------------------------------------------------------------------------------------------
// Defaults of the virtual operations.

void CFvBase::OnShowPane(bool shown) {
    // Nothing happens on hiding; the mesh display is only settled when a pane comes up. The cast
    // below also ends the work when the case has no mesh pane.
    if (!shown || !tree)
        return;
    auto* mesh = dynamic_cast<CFvMesh*>(tree->meshPane);
    if (!mesh)
        return;
    mesh->SetMeshDisplay(IsResultPane());
    // Every other pane works on the host's geometry: the mesh display goes and the parts it
    // hid come back, so that they can be seen and picked.
    if (!IsResultPane())
        mesh->HideMesh();
}

void CFvBase::SaveData() {
    ui::AfxMessageBox("CFVxxx should save data", ui::MB_OK);
}

void CFvBase::CancelChanges() {
    ui::AfxMessageBox("CFVxxx should cancel changes", ui::MB_OK);
}

void CFvBase::OnSemiModalOK(FeaLeaf* /*subPane*/) {
    ui::AfxMessageBox("CFVxxx should process SemiModal OK", ui::MB_OK);
}

int CFvBase::SyncGeometry(bool /*remove*/) {
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Symbols.

bool CFvBase::ShowSymbol(bool show) {
    if (!HasSymbol())
        return false;
    // The symbol is built at its first showing. If `RedrawSymbol` leaves the key at 0 there is
    // nothing to show, and the visibility state stays as it was.
    if (symbolKey == 0) {
        RedrawSymbol();
        if (symbolKey == 0)
            return false;
    }
    int category = SymbolCategory();
    // A category is drawn when it shares a bit with the preference mask. Category 2 with mask 5
    // gives 0 and stays hidden; with mask 6 it gives 2 and is shown. Category 0 skips the mask,
    // but the disabled flag still hides it.
    bool wanted = show && !disabled &&
                  (category == 0 || (category & GetViewerOptions().scalarBcDisplay) != 0);
    // Equal states return false, which spares the caller a display update.
    if (wanted == (symbolVisible != 0))
        return false;
    symbolVisible = wanted ? 1 : 0;
    if (gfx::OpenSegmentByKey(symbolKey)) {
        gfx::SetVisibility(wanted ? "lines=on, marker=on, faces=on, edges=on, text=on"
                                  : "lines=off, marker=off, faces=off, edges=off, text=off");
        gfx::CloseSegment();
    }
    return true;
}

void CFvBase::RefreshSymbol() {
    if (!HasSymbol())
        return;
    RedrawSymbol();
    int category = SymbolCategory();
    if (disabled || (tree && tree->symbolsOff) ||
        (category != 0 && (category & GetViewerOptions().scalarBcDisplay) == 0)) {
        // `ShowSymbol` does nothing when the recorded state already matches. The redraw may have
        // produced a new segment while the record still says hidden from the old one, so the
        // record is set to visible first to make the hide call reach the segment.
        symbolVisible = 1;
        ShowSymbol(false);
    }
    // While a settings file loads, the host scene is not redrawn for each symbol.
    if (tree && !CFeaManager::Instance().loading) {
        Sampling().SymbolSampleTotal = 0;
        RedrawHostScene();
    }
}

void CFvBase::DeleteSymbol() {
    if (symbolKey == 0)
        return;
    // The key is tested first because the segment may already be gone. It is zeroed afterwards in
    // either case, so a second call returns at once and the next showing builds a new segment.
    if (gfx::IsValidKey(symbolKey))
        gfx::DeleteByKey(symbolKey);
    gfx::UpdateDisplay();
    symbolKey = 0;
}

// ---------------------------------------------------------------------------------------------
// The geometry list.

int CFvBase::FillGeometryList(const std::vector<GeoRef>& refs, ui::ListBox* box) {
    int previous = geometryState;
    geometryState = kGeometryOk;
    bool listed = box && box->IsWindow();
    if (listed)
        box->ResetContent();
    if (refs.empty())
        geometryState = kGeometryEmpty;
    for (const GeoRef& ref : refs) {
        std::string label;
        FormatEntityLabel(label, ref);
        if (listed)
            box->AddString(label);
        if (!label.empty() && label[0] == '*')
            geometryState = kGeometryStarred;
    }
    // The tree text depends on the state through `PrefixItemText`, so it is rebuilt only when the
    // state differs from the one before this call.
    if (geometryState != previous)
        UpdateDisplay();
    return geometryState;
}

void CFvBase::OnGeometryListSelect(std::vector<GeoRef>& refs, ui::ListBox* box) {
    if (!box || !box->IsWindow())
        return;
    // The row is used directly as an index into `refs`, which relies on the box having been filled
    // from the same list in the same order. No selection gives a negative row and ends here.
    int row = box->GetCurSel();
    if (row < 0 || row >= static_cast<int>(refs.size()))
        return;
    CTabDial* pane = EnsurePaneWnd();
    // The entity is selected in the host alone and the scene redrawn before the question appears,
    // so that the user can see what would be deleted. Both answers then clear this selection and
    // select the list again, without the erased entry after OK.
    SelectGeoRefsInHostLazy(*pane, {refs[row]});
    RedrawHostScene();
    std::string label;
    FormatEntityLabel(label, refs[row]);
    int answer = ui::AfxMessageBox("Delete from list?\n" + label, ui::MB_OKCANCEL);
    {
        FlagScope selecting(pane->selecting);
        ClearHostSelection();
    }
    if (answer == ui::IDOK) {
        refs.erase(refs.begin() + row);
        OnComboChanged();
        FillGeometryList(refs, box);
        SelectGeoRefsInHostLazy(*pane, refs);
        RefreshSymbol();
    } else {
        SelectGeoRefsInHostLazy(*pane, refs);
    }
}

// Builds the host mask `m` and level `v` from the kind flags `f`, with `d` set for 2-D. In 3-D,
// edges give 1, faces 2, both 3, and bodies or parts add 8. In 2-D, edges use 2 and bodies or
// parts add 4. For example, 3-D flags 14 give m = 3, then 11, and v = 7; 3-D flags 8 give m = 8
// and v = 8; 2-D flags 4 give m = 2 and v = 2.
void CFvBase::ComputePickMask(int f, int d, const std::vector<GeoRef>& refs, int& m, int& v) {
    m = f & 2;
    int t;
    if (d) {
        if (f & 4)
            m = 2;
        t = m | 4;
    } else {
        if (f & 4)
            m = (f & 2) ? 3 : 1;
        t = m | 8;
    }
    if (f & (8 | 16))
        m = t;
    v = (m == 1 || m == 2) ? m : (m == 8 ? 8 : 7);
    // With flags 15, one reference of kind 0 already in the list is enough to change the level
    // from 7 to 8; the mask stays the same.
    if (f == 15)
        for (const GeoRef& ref : refs)
            if (ref.kind == 0) {
                v = 8;
                break;
            }
}

int CFvBase::BeginGeometryPick(std::vector<GeoRef>& refs, const std::string& prompt, int flags,
                               int twoDimensional) {
    // The button that starts the pick reads "Accept" while it runs, so pressing it again arrives
    // here and ends the pick with its result taken.
    if (IsPickRunning()) {
        EndPick(false);
        return 0;
    }
    if (GetDlgItem(kAddButton))
        SetDlgItemText(kAddButton, "Accept");
    if (ui::Window* cancel = GetDlgItem(kCancelAdd))
        cancel->ShowWindow(ui::SW_SHOW);
    int mask = 0, level = 0;
    ComputePickMask(flags, twoDimensional, refs, mask, level);
    // `EndPick` uses a zero kind to recognise a geometry pick. `currentList` keeps the address of
    // `refs`, so the caller's list must outlive the pick.
    pickKind = 0;
    currentList = &refs;
    CTabDial* pane = EnsurePaneWnd();
    // The result starts from the present list, so a pick extends or trims what is there. The list
    // itself is not touched until the pick is accepted. The requesting pane is set before the
    // interactor starts.
    pane->pickResult = refs;
    pane->PickMode = kPickNone;
    pane->requestingPane = this;
    StartInteractor(*pane, mask, level);
    ShowGeometryInHost();
    SetHostStatusText(prompt);
    return 1;
}

void CFvBase::EndPick(bool cancel) {
    CTabDial* pane = GetPaneWnd();
    if (pane)
        pane->requestingPane = nullptr;
    // Point picks have their own ending, and do not pass through the list handling or
    // `OnPickEnded` below.
    if (pickKind != 0) {
        EndPointPick(cancel);
        return;
    }
    if (pane)
        ::EndPick(*pane, cancel);
    if (GetDlgItem(kAddButton))
        SetDlgItemText(kAddButton, GetAddButtonCaption());
    if (ui::Window* button = GetDlgItem(kCancelAdd))
        button->ShowWindow(ui::SW_HIDE);
    // Only an accepted pick copies the result back, so cancelling leaves the list as it was. An
    // empty result gives the message but is still taken: the list becomes empty and the pane is
    // marked modified.
    if (!cancel) {
        if (currentList && pane)
            *currentList = pane->pickResult;
        if (!currentList || currentList->empty())
            ui::AfxMessageBox("No Entities selected", ui::MB_OK);
        OnComboChanged();
        RefreshSymbol();
    }
    // The hook runs last and for both outcomes, so on acceptance a subclass finds its list already
    // updated.
    OnPickEnded(cancel);
}

void CFvBase::BeginPointPick(int kind, int button, const std::string& prompt) {
    if (IsPickRunning()) {
        // The running pick may belong to another pane. Its owner is asked to end it, so that the
        // owner's button captions are restored too; without an owner the host pick is ended
        // directly.
        if (CTabDial* pane = GetPaneWnd(); pane && pane->requestingPane)
            pane->requestingPane->EndPick(true);
        else if (pane)
            ::EndPick(*pane, true);
        return;
    }
    // Zero means that no caption was changed, so `EndPointPick` has nothing to restore when the
    // template lacks the button.
    pickButton = 0;
    if (GetDlgItem(button)) {
        pickButton = button;
        pickButtonCaption = GetDlgItemText(button);
        SetDlgItemText(button, "Cancel");
    }
    pickKind = kind;
    CTabDial* pane = EnsurePaneWnd();
    pane->PickMode = kind;
    pane->requestingPane = this;
    StartInteractor(*pane, 2, kind == kPickPoint ? 7 : 2);
    SetHostStatusText(prompt);
}

void CFvBase::EndPointPick(bool cancel) {
    if (CTabDial* pane = GetPaneWnd()) {
        pane->requestingPane = nullptr;
        ::EndPick(*pane, cancel);
    }
    if (pickButton && GetDlgItem(pickButton))
        SetDlgItemText(pickButton, pickButtonCaption);
    // The kind is reset only after the hook, so that the subclass can still read which kind of
    // pick has ended.
    OnPickPoint(cancel);
    pickKind = 0;
}

void CFvBase::FinishPointPick(CFvBase* pane) {
    if (pane && IsPickRunning())
        pane->EndPick(false);
}

void CFvBase::CancelRunningPick(CFvBase* pane) {
    if (!pane || !IsPickRunning())
        return;
    // The pane that asked for the pick is preferred over the one passed in, because only the owner
    // holds the right captions and list.
    CTabDial* window = GetPaneWnd();
    if (window && window->requestingPane)
        window->requestingPane->EndPick(true);
    else
        pane->EndPick(true);
}

bool CFvBase::IsPickRunning() {
    CTabDial* pane = GetPaneWnd();
    return pane && pane->running;
}

void CFvBase::TakeHostSelection(std::vector<GeoRef>& out) {
    out.clear();
    if (CTabDial* pane = GetPaneWnd())
        GetSelectionVector(*pane, out);
}

void CFvBase::ShowGeometryInHost() {
    if (!currentList)
        return;
    if (CTabDial* pane = EnsurePaneWnd())
        SelectGeoRefsInHostLazy(*pane, *currentList);
}

void CFvBase::ClearHostSelection() {
    if (CTabDial* pane = GetPaneWnd(); pane && pane->selection)
        pane->selection->Clear();
}

// Without `remove` the check stops at the first missing reference and leaves the list alone. With
// it, the whole list is walked and the known references keep their order: of A, B, C with B
// missing, A and C remain and the result is 1.
int CFvBase::ValidateGeoRefs(std::vector<GeoRef>& refs, bool remove) {
    if (refs.empty())
        return 0;
    CTabDial* pane = EnsurePaneWnd();
    std::vector<GeoRef> known;
    bool missing = false;
    for (const GeoRef& ref : refs) {
        if (IsGeoRefValid(*pane, ref)) {
            known.push_back(ref);
            continue;
        }
        if (!remove)
            return 1;
        missing = true;
    }
    if (!missing)
        return 0;
    refs = std::move(known);
    return 1;
}

int CFvBase::CheckMixedVertices(std::vector<GeoRef>& refs) {
    if (refs.empty())
        return 0;
    std::vector<GeoRef> vertices, others;
    for (const GeoRef& ref : refs)
        (ref.kind == kRefVertex ? vertices : others).push_back(ref);
    // A list of vertices only returns 1 and a list without vertices returns 0, both without a
    // question. The user is asked only when both groups have entries, and the group not chosen is
    // dropped.
    if (others.empty())
        return 1;
    if (vertices.empty())
        return 0;
    int answer = ui::AfxMessageBox(
        "You cannot mix other geometry and vertices.\nDo you want to KEEP other geometry "
        "only?\nYes = keep faces, edges and parts.\nNo = keep only verticies.",
        ui::MB_YESNO);
    if (answer == ui::IDYES) {
        refs = std::move(others);
        return 0;
    }
    refs = std::move(vertices);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Advanced data display.

bool CFvBase::IsTimeDependent() const {
    return tree && (tree->settings.type == kDynamic || tree->settings.multiStep);
}

void CFvBase::UpdateTimeTableLabels() {
    const bool dependent = IsTimeDependent();
    auto show = [this](int id, bool on) {
        if (ui::Window* control = GetDlgItem(id))
            control->ShowWindow(on ? ui::SW_SHOW : ui::SW_HIDE);
    };
    // The "Advanced" button is handled before the test for advanced data, so it follows the
    // analysis type even in a pane that has none.
    show(kAdvancedButton, dependent);
    if (!advData)
        return;
    if (GetDlgItem(kArcLenText) || GetDlgItem(kTimeGraph) || GetDlgItem(kActiveGraph)) {
        // The text stays empty when the analysis is not time dependent, which wipes a caption left
        // from an earlier analysis type.
        std::string text;
        if (dependent)
            AdvancedDataCaption(text, *advData);
        if (GetDlgItem(kArcLenText))
            SetDlgItemText(kArcLenText, text);
    }
    show(kTimeGraph, dependent);
    show(kTimeCaption, dependent);
    bool active = dependent && advData->activeTime && !advData->activeTimes.empty();
    show(kActiveGraph, active);
    show(kActiveCaption, active);
    if (dependent) {
        // An initial table has no curve to show: the caption says so and the graph, made visible
        // above, is hidden again. This must therefore come after the general show calls.
        if (advData->time.IsInitial()) {
            if (GetDlgItem(kTimeCaption))
                SetDlgItemText(kTimeCaption, "Time\nINITIAL");
            show(kTimeGraph, false);
        } else if (GetDlgItem(kTimeCaption)) {
            SetDlgItemText(kTimeCaption, "Time\nFactor");
        }
    }
}

void CFvBase::PaintTimeTables(ui::PaintContext& dc) {
    if (!advData || !IsTimeDependent())
        return;
    GraphRanges ranges;
    const AnalysisSettings* settings = tree ? &tree->settings : nullptr;
    DrawTimeTableInControl(*this, kTimeGraph, dc, advData->time, ranges, settings);
    if (advData->activeTime && !advData->activeTimes.empty())
        DrawTimeTableInControl(*this, kActiveGraph, dc, advData->activeTimes, ranges, settings);
}

void CFvBase::OnAdvanced() {
    if (!advData || !tree)
        return;
    // A pick still running would go on working for a pane that is about to be covered by the
    // sub-pane, so it is cancelled first.
    CancelRunningPick(this);
    auto* advanced = static_cast<CFvsAdvanced*>(
        tree->CreatePane([] { return new CFvsAdvanced; }, "Advanced", this, 2016));
    if (!advanced)
        return;
    // Each bit stands for a control this pane's template lacks: 1 the time graph, 2 the
    // active-time graph, 4 the arc-length text. A template with only the time graph gives 6.
    advanced->hideMask = (GetDlgItem(kTimeGraph) ? 0 : 1) | (GetDlgItem(kActiveGraph) ? 0 : 2) |
                         (GetDlgItem(kArcLenText) ? 0 : 4);
    // The sub-pane works on its own copy, filled before it is activated. The changes come back
    // only through `AcceptAdvData`.
    advanced->data = *advData;
    tree->ActivateCurrentPane();
}

// The data go into the edit copy that `advData` points to, and the pane is marked modified; the
// captions and graphs are then brought in line with the new tables.
void CFvBase::AcceptAdvData(CFvsAdvanced* advanced) {
    if (!advData || !advanced)
        return;
    *advData = advanced->data;
    OnComboChanged();
    UpdateTimeTableLabels();
}

ui::ListBox* CFvBase::GeometryListBox() {
    return dynamic_cast<ui::ListBox*>(GetDlgItem(kGeometryList));
}

int CFvBase::SyncEditedGeometry(std::vector<GeoRef>& edit, std::vector<GeoRef>& saved,
                                bool remove) {
    // It is the saved list that is checked. When something was dropped from it, the edited list is
    // replaced as a whole, so unsaved changes to the geometry are lost in that case.
    int missing = ValidateGeoRefs(saved, remove);
    if (missing && remove)
        edit = saved;
    FillGeometryList(edit, GeometryListBox());
    if (remove)
        RedrawSymbol();
    return missing;
}

ui::ComboBox* CFvBase::ComboControl(int id) {
    return dynamic_cast<ui::ComboBox*>(GetDlgItem(id));
}

bool CFvBase::SelectedItemData(int id, int& code) {
    ui::ComboBox* combo = ComboControl(id);
    if (!combo || combo->GetCurSel() < 0)
        return false;
    code = int(combo->GetItemData(combo->GetCurSel()));
    return true;
}

bool CFvBase::UsesUsUnits() const {
    const CFeaTreeDlg* unitsCase = tree ? tree : GetActiveFeaTree();
    return !unitsCase || unitsCase->settings.unitSystem.type == kUsUnits;
}

// The picked entities go to the list of the running pick, which may be a different one from
// `edit`, while the box shows `edit`. Mixed geometry is resolved before the box and symbol are
// refreshed, so both see the final list.
void CFvBase::TakePickedGeometry(std::vector<GeoRef>& edit, bool resolveMixed) {
    OnComboChanged();
    std::vector<GeoRef>& list = currentList ? *currentList : edit;
    TakeHostSelection(list);
    if (resolveMixed && ResolveMixedGeometry(list))
        ShowGeometryInHost();
    FillGeometryList(edit, GeometryListBox());
    RefreshSymbol();
}

void CFvBase::AcceptPickedGeometry(std::vector<GeoRef>& edit, bool resolveMixed) {
    // `EndPick` has already refreshed the symbol from the full list before its hook runs, so
    // another refresh is needed only when references were dropped.
    if (resolveMixed && ResolveMixedGeometry(edit))
        RefreshSymbol();
    FillGeometryList(edit, GeometryListBox());
}

bool CFvBase::ResolveMixedGeometry(std::vector<GeoRef>& refs) {
    // The sizes are compared because the result of `CheckMixedVertices` does not tell whether
    // anything was dropped: it is also 1 for a list that held only vertices from the start.
    const size_t before = refs.size();
    CheckMixedVertices(refs);
    return refs.size() != before;
}

// The host event sinks.
//
// State owned here (process-wide): the application sink while it is connected and the two
// document-load flags. The sinks themselves hold their source and cookie; the application
// sink holds the document sinks; the pane singleton holds the pick's interactor and sinks.
// Invariants:
//  1. A sink is advised on at most one source at a time; unadvising releases the source.
//  2. A host document that opens is taken over once both of its load events (10 and 12, in
//     either order) have arrived after its event 5: event 5 clears the load flags and marks the
//     tree's redraw pending, and the flush acts only while that mark is set.
//  3. The pane's stopping flag is 1 only while `StopInteractor` runs (cleared on every exit);
//     a stop asked for meanwhile (the host reporting the interactor's end) does nothing.
#include "addin/host/event_sinks.h"

#include "addin/host/connection.h"
#include "addin/host/edo.h"
#include "addin/host/selection.h"
#include "addin/tree/tree.h"
#include "ui/messages.h"
#include "ui/window.h"

#include <cmath>

namespace {

struct SinkState {
    // A plain pointer that does not own the sink; the sink's destructor clears it so that it
    // cannot dangle.
    CTollenAppEventsSink* appSink = nullptr; // the application sink while connected
    int loadFlag1 = 0, loadFlag2 = 0;        // document-load phases seen
};

SinkState& state() {
    static SinkState s;
    return s;
}

constexpr unsigned kMsgSymbolScale = ui::WM_USER + 8; // rebuild the symbols at the new size

} // namespace

CTollenAppEventsSink* GetAppEventsSink() {
    return state().appSink;
}
void SetAppEventsSink(CTollenAppEventsSink* sink) {
    state().appSink = sink;
}
void ResetDocLoadFlags() {
    state().loadFlag1 = state().loadFlag2 = 0;
}

// ---------------------------------------------------------------------------------------------
// Application events.

std::shared_ptr<CTollenAppEventsSink> CreateAppEventsSink() {
    // The sink has to be owned by a shared pointer from the start, because Advise hands the host
    // shared_from_this(), which throws for an object without such an owner.
    return std::make_shared<CTollenAppEventsSink>();
}

// The document sinks are disconnected explicitly before they are released: someone else may still
// hold a reference to one, and dropping ours alone would then leave it connected.
CTollenAppEventsSink::~CTollenAppEventsSink() {
    for (auto& [key, sink] : docSinks)
        sink->Unadvise();
    docSinks.clear();
    link_.Unadvise();
    // Cleared only if it still names this object, so a late destruction does not erase a newer
    // sink registered meanwhile.
    if (state().appSink == this)
        state().appSink = nullptr;
}

host::HResult CTollenAppEventsSink::Advise(const std::shared_ptr<host::Unknown>& object) {
    // Unlike the other sinks, which replace their source, this one refuses a second connection.
    // The exception is raised outside AddinEntry and so reaches the caller.
    if (link_.Advised())
        throw host::HostError(host::E_FAIL, "the application sink is advised already");
    auto app = host::Query<HostApplication>(object);
    if (!app)
        return host::E_POINTER;
    link_.source = app;
    link_.cookie = app->Advise(shared_from_this());
    // A cookie of 0 means the host refused. The source is let go again so that the link does not
    // keep the application without a connection.
    if (!link_.cookie) {
        link_.source.reset();
        return host::E_FAIL;
    }
    return host::S_OK;
}

host::HResult CTollenAppEventsSink::OnDocumentClosing(const std::shared_ptr<host::Document>& doc) {
    return AddinEntry([&] {
        // The pane's scene and selection are dropped whichever document is closing, before the
        // document itself is dealt with. StartInteractor acquires a selection again when it finds
        // none.
        if (CTabDial* pane = GetPaneWnd()) {
            pane->scene.reset();
            pane->selection.reset();
        }
        ForgetEdoScene(host::Query<HostDocument>(doc));
        CloseCurrentDocument(doc);
        return host::S_OK;
    });
}

host::HResult CTollenAppEventsSink::OnAppClosing() {
    return AddinEntry([&] {
        // Only the application link is cut here. Document sinks still in the map are left for the
        // destructor to disconnect.
        link_.Unadvise();
        return host::S_OK;
    });
}

// Only attaches the document's sink. The load flags and the redraw mark are left alone, as those
// belong to a document being opened.
host::HResult CTollenAppEventsSink::OnNewDocument(const std::shared_ptr<host::Document>& doc) {
    return AddinEntry([&] {
        auto document = host::Query<HostDocument>(doc);
        if (document)
            if (CTollenAddin* addin = GetTollenAddin())
                addin->AttachDocSink(document);
        return host::S_OK;
    });
}

host::HResult CTollenAppEventsSink::OnDocumentOpened(const std::shared_ptr<host::Document>& doc) {
    return AddinEntry([&] {
        auto document = host::Query<HostDocument>(doc);
        if (document)
            if (CTollenAddin* addin = GetTollenAddin())
                addin->AttachDocSink(document);
        // The flags are cleared before the redraw is marked as pending, so phases left over from
        // an earlier document cannot complete this one. From 0 and 0, the first phase to arrive
        // sets its flag and does nothing more; the second finds both set and flushes.
        ResetDocLoadFlags();
        MarkTreeRedrawPending(doc);
        return host::S_OK;
    });
}

host::HResult
CTollenAppEventsSink::OnDocumentActivated(const std::shared_ptr<host::Document>& doc) {
    return AddinEntry([&] {
        ActivateDocument(doc);
        return host::S_OK;
    });
}

host::HResult CTollenAppEventsSink::OnNoActiveDocument() {
    return AddinEntry([&] {
        // Having no active document is handled as a switch to null, so it takes the same path as a
        // change between documents.
        ActivateDocument(nullptr);
        return host::S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Document events.

CTollenDocEventsSink::~CTollenDocEventsSink() {
    link_.Unadvise();
}

host::HResult CTollenDocEventsSink::Advise(const std::shared_ptr<HostDocument>& document) {
    if (!document)
        return host::E_FAIL;
    auto doc = host::Query<HostDocument>(document);
    if (!doc)
        return host::E_FAIL;
    // Calling again for the same document is harmless: with a cookie present the host is not
    // advised twice, and with a cookie of 0 from a failed attempt the connection is tried again.
    // For another document, the code relies on Unadvise clearing the cookie.
    if (link_.source != doc) {
        link_.Unadvise();
        link_.source = doc;
    }
    if (!link_.cookie)
        link_.cookie = doc->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

host::HResult CTollenDocEventsSink::OnSelectionChanged() {
    return AddinEntry([&] {
        if (CTabDial* pane = GetPaneWnd())
            pane->UpdateInteractors();
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnSaving(int) {
    return AddinEntry([&] {
        CurrentDocumentUpdate();
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnRenamed(const std::string& path) {
    return AddinEntry([&] {
        RenameCurrentDocument(path);
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnItemChanged(const std::shared_ptr<host::SceneItem>& item,
                                                  int flag) {
    return AddinEntry([&] {
        ActiveTreeRefreshSymbols(item, flag);
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnLoadPhase1(const std::shared_ptr<host::Document>&) {
    return AddinEntry([&] {
        state().loadFlag1 = 1;
        // Whichever phase comes second does the flush, so the two handlers mirror each other and
        // must be changed together. The flush gets the active host document, not the one passed
        // with this event.
        if (state().loadFlag2)
            FlushPendingTreeRedraw(GetActiveHostDocument());
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnViewChanged(int value) {
    return AddinEntry([&] {
        ActiveTreeRefreshView(value);
        return host::S_OK;
    });
}

host::HResult CTollenDocEventsSink::OnLoadPhase2() {
    return AddinEntry([&] {
        state().loadFlag2 = 1;
        // The counterpart of the test in OnLoadPhase1. A repeated phase event calls the flush
        // again, which is harmless because the flush acts only while the redraw mark is set.
        if (state().loadFlag1)
            FlushPendingTreeRedraw(GetActiveHostDocument());
        return host::S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Command events.

host::HResult CTollenCommandEventsSink::Advise(const std::shared_ptr<host::Command>& command) {
    if (!command)
        return host::E_FAIL;
    link_.Unadvise();
    link_.source = command;
    link_.cookie = command->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

host::HResult CTollenCommandEventsSink::OnExecute() {
    return AddinEntry([&]() -> host::HResult {
        // Codes from 5 up do not need the sink's pane, and their outcome is reported to the host.
        // Codes 1 to 4 fail without a pane and otherwise report success whatever the called
        // function did; a code below 1 does nothing.
        if (code >= 5)
            return DispatchHostCommand(code) ? host::S_OK : host::E_FAIL;
        if (!pane)
            return host::E_FAIL;
        switch (code) {
        case 1:
            if (CTabDial* window = GetPaneWnd())
                RedrawIfVisible(window);
            OpenActiveAnalysis();
            break;
        case 2:
            TogglePaneVisible();
            break;
        case 3:
            ActivateAnalysisPanel();
            break;
        case 4:
            SaveAllAnalyses();
            break;
        default:
            break;
        }
        return host::S_OK;
    });
}

host::HResult CTollenCommandEventsSink::OnUpdate() {
    return AddinEntry([&] {
        if (code < 1)
            return host::S_OK;
        // The first four commands are available at all times, code 23 depends on the panel, and
        // the rest need an analysis on show: code 3 is enabled, 23 asks IsPanelActive and 24 asks
        // IsAnalysisShown. The answer is set only if the command offers a CommandState.
        bool enabled = code <= 4 ? true : code == 23 ? IsPanelActive() : IsAnalysisShown();
        if (auto commandState = host::Query<host::CommandState>(link_.source))
            commandState->SetState(enabled ? -1 : 0);
        return host::S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// The pick.

host::HResult CTollenSelectEventsSink::Advise(const std::shared_ptr<host::SelectionSource>& source,
                                              CTabDial* pane) {
    if (!source)
        return host::E_FAIL;
    // The old connection is cut even when the source is the same one, so each successful call ends
    // with a fresh cookie. A null source returns earlier and leaves the existing connection in
    // place.
    link_.Unadvise();
    pane_ = pane;
    link_.source = source;
    link_.cookie = source->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

int CTollenSelectEventsSink::OnSelect(const std::shared_ptr<host::SceneItem>& item, int type,
                                      const std::vector<int>& ids, const host::Vec3&) {
    // The answer travels through a captured variable because AddinEntry itself returns an HResult.
    // It stays 0 when there is no pane or the body ends before the assignment.
    int answer = 0;
    AddinEntry([&] {
        if (CTabDial* pane = GetPaneWnd())
            answer = TakePickFromSelection(*pane, item, type, ArrayOfInts(ids));
        return host::S_OK;
    });
    return answer;
}

int CTollenSelectEventsSink::OnPreSelect(const std::shared_ptr<host::SceneItem>& item, int type,
                                         const std::vector<int>& ids, const host::Vec3& point) {
    // A pre-selection runs through the same code as a selection, so whatever TakePickFromSelection
    // does to the pane happens for it as well.
    return OnSelect(item, type, ids, point);
}

host::HResult CZMouseEventsSink::Advise(const std::shared_ptr<host::MouseSource>& source) {
    if (!source)
        return host::E_FAIL;
    link_.Unadvise();
    link_.source = source;
    link_.cookie = source->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

host::HResult
CTollenInteractorEventsSink::Advise(const std::shared_ptr<host::Interactor>& interactor,
                                    CTabDial* pane) {
    if (!interactor)
        return host::E_FAIL;
    link_.Unadvise();
    pane_ = pane;
    link_.source = interactor;
    link_.cookie = interactor->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

// Disconnects the sinks but keeps the pointers to them, so it may be called more than once;
// StopInteractor and StartInteractor do the releasing. The interactor's own link goes last.
void CTollenInteractorEventsSink::UnadviseAll() {
    if (selectionSink)
        selectionSink->Unadvise();
    if (mouseSink)
        mouseSink->Unadvise();
    link_.Unadvise();
}

host::HResult CTollenInteractorEventsSink::OnInteractorEnded() {
    return AddinEntry([&] {
        // Only marks the end. The interactor and the running flag stay as they are until
        // StopInteractor is called or a new pick starts.
        if (CTabDial* pane = GetPaneWnd())
            pane->ended = 1;
        // The sinks go only after this event (the host may still be calling this sink).
        auto keep = shared_from_this();
        UnadviseAll();
        return host::S_OK;
    });
}

int StartInteractor(CTabDial& pane, int a, int b) {
    if (!pane.selection && !AcquirePaneSelection(pane))
        return 0;
    // The pointer itself is checked again after a successful acquisition, since it is dereferenced
    // below.
    if (!pane.selection)
        return 0;
    // A previous interactor goes with its sinks (they would stay advised on its sources).
    if (pane.interactorSink)
        pane.interactorSink->UnadviseAll();
    // The previous pick is given up before the new interactor exists, so a 0 returned from here on
    // does not bring it back.
    pane.selectionSink.reset();
    pane.mouseSink.reset();
    pane.interactor.reset();
    pane.interactor = pane.selection->CreateInteractor();
    if (!pane.interactor)
        return 0;
    auto source = pane.interactor->GetSelectionSource();
    if (!source)
        return 0;
    // Reset before Start, so that an end the host reports from then on is not wiped out.
    pane.ended = 0;
    pane.interactor->SetMultiSelect(-1);
    source->SetFilter(a, b);
    if (!pane.interactorSink)
        pane.interactorSink = std::make_shared<CTollenInteractorEventsSink>();
    pane.interactorSink->Advise(pane.interactor, &pane);
    // Each sink is stored twice: in the pane, and in the interactor sink so that UnadviseAll can
    // reach it. A sink that cannot be connected is left out, and the pick still starts and returns
    // 1.
    auto selectionSink = std::make_shared<CTollenSelectEventsSink>();
    if (host::Succeeded(selectionSink->Advise(source, &pane))) {
        pane.selectionSink = selectionSink;
        pane.interactorSink->selectionSink = selectionSink;
    }
    if (auto mouseSource = pane.interactor->GetMouseSource()) {
        auto mouseSink = std::make_shared<CZMouseEventsSink>();
        if (host::Succeeded(mouseSink->Advise(mouseSource))) {
            pane.mouseSink = mouseSink;
            pane.interactorSink->mouseSink = mouseSink;
        }
    }
    // Started only after the filter is set and the sinks are connected, so the first events
    // already find their handlers.
    pane.interactor->Start();
    pane.interactor->SetHighlight(-1);
    pane.running = 1;
    return 1;
}

void StopInteractor(CTabDial& pane) {
    // Stop can make the host report the interactor's end and lead back here. The nested call
    // returns at once and leaves the release to the outer one, which would otherwise go on with
    // pointers already reset.
    if (pane.stopping)
        return;
    FlagScope stopping(pane.stopping);
    if (pane.interactor) {
        pane.interactor->Stop();
        if (pane.interactorSink) {
            // The pane's references go first, but the sinks live on through the interactor sink's
            // own. Those must last until UnadviseAll has run, as it disconnects the sinks through
            // them.
            pane.mouseSink.reset();
            pane.selectionSink.reset();
            pane.interactorSink->UnadviseAll();
            pane.interactorSink->selectionSink.reset();
            pane.interactorSink->mouseSink.reset();
            pane.interactorSink.reset();
        }
        pane.interactor.reset();
    }
    // Cleared even when there was no interactor, so after an outermost call the pane counts as not
    // running.
    pane.running = 0;
}

// ---------------------------------------------------------------------------------------------
// Draw events and the symbol scale.

host::HResult CTollenDrawSink::Advise(const std::shared_ptr<HostDocument>& document) {
    auto drawing = document ? document->GetDrawingObject() : nullptr;
    if (!drawing)
        return host::E_FAIL;
    link_.Unadvise();
    link_.source = drawing;
    link_.cookie = drawing->Advise(shared_from_this());
    return link_.cookie ? host::S_OK : host::E_FAIL;
}

host::HResult CTollenDrawSink::OnDrawBegin(const std::shared_ptr<host::View>& view) {
    return AddinEntry([&] {
        int width = 0, height = 0;
        if (view)
            view->Size(width, height);
        return host::S_OK;
    });
}

host::HResult CTollenDrawSink::OnDrawEnd(const std::shared_ptr<host::View>& view) {
    return AddinEntry([&] {
        if (!view)
            return host::S_OK;
        int width = 0, height = 0;
        view->Size(width, height);
        // The scale is taken from the active scene's camera, not from the view passed in. This
        // runs at the end of each draw, so UpdateSymbolScale has to ignore tiny differences, or
        // symbol rebuilds and draws could keep triggering each other.
        UpdateSymbolScale();
        return host::S_OK;
    });
}

double GetHostViewSymbolScale() {
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    auto view = scene ? scene->GetView() : nullptr;
    auto camera = view ? view->GetCamera() : nullptr;
    // Any missing link in the chain of application, scene, view and camera gives the neutral scale
    // 1, as do a missing field angle and an incomplete position or target below.
    if (!camera)
        return 1;
    auto field = camera->Field();
    double eye[3], target[3];
    if (!field || ArrayVariantGetDoubles(ArrayOfDoubles(camera->Position()), 3, eye) != 3 ||
        ArrayVariantGetDoubles(ArrayOfDoubles(camera->Target()), 3, target) != 3)
        return 1;
    double d = std::sqrt((eye[0] - target[0]) * (eye[0] - target[0]) +
                         (eye[1] - target[1]) * (eye[1] - target[1]) +
                         (eye[2] - target[2]) * (eye[2] - target[2]));
    // The height seen at the target's distance, with the field angle in radians: distance 10 and
    // an angle of 90 degrees (1.5708) give 2 * 10 * 1 = 20.
    double h = 2 * d * std::tan(*field * 0.5);
    int m = 0;
    if (ui::Window* window = GetHostViewWnd()) {
        ui::Rect r = window->GetClientRect();
        m = std::min(r.right - r.left, r.bottom - r.top);
    }
    // Relates the height to the window's shorter side, so symbols keep their size in pixels: h =
    // 20 gives 10 at 1040 pixels and 40 at 260. Below 11 pixels, or without a window (m = 0), h is
    // used as it is, which also avoids a division by zero.
    return m >= 11 ? h * 520 / m : h;
}

void UpdateSymbolScale() {
    CFeaManager& manager = CFeaManager::Instance();
    if (manager.loading)
        return;
    double s = GetHostViewSymbolScale();
    CFeaDocument* doc = manager.current;
    if (!doc)
        return;
    double b = doc->symbolScale;
    // A relative test: near 10 the threshold is about 0.0002, so a change to 10.0001 is ignored
    // and one to 10.001 is stored. Because the old value is kept when ignored, slow drift adds up
    // until it passes the threshold.
    if ((s + b) * 0.00001 > std::abs(s - b))
        return;
    // Stored whether or not the redraw option is on; the option decides only if the tree is told
    // to rebuild its symbols now.
    doc->symbolScale = s;
    if (GetTreeFlags().symbolRedrawOption)
        if (CFeaTreeDlg* tree = doc->currentCase; tree && tree->IsWindow())
            tree->PostMessage(kMsgSymbolScale, 0, 0);
}

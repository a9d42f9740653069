// The add-in object: connection, pane, commands and their routing.
//
// State: the process's one add-in object (registered while it lives) and, in it, the site, the
// application sink, the host pane, the 19 commands and one command sink per command. States:
// made (nothing hooked) -> connected (site kept; sinks, pane, bars and commands in the host) ->
// disconnected (hooks dropped, pane closed, its window destroyed, resources freed; a later
// connection starts again). A second connection while connected is refused before anything is
// loaded or changed.
#include "addin/host/connection.h"

#include "addin/host/edo.h"
#include "addin/host/event_sinks.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"
#include "ui/messages.h"

// Runs the add-in's life inside the host: connecting loads resources, hooks application and
// document events, places the pane, makes the commands and fills three bars, and disconnecting
// takes this down again. The steps build on one another: the site leads to the host application,
// the event sinks need both, and the command sinks copy the pane. This table drives the commands:
// its row order fixes their position in commands_, and fillBar goes from a bar's code list through
// positionOf to that position. The bars are filled from the code lists, not from the last column,
// so the two must agree.
const AddinCommandInfo kAddinCommands[19] = {
    {1, 32784, 32785, 32786, 32787, 204, 208, CommandBarKind::Main},
    {2, 32788, 32789, 32790, 32791, 205, 209, CommandBarKind::Main},
    {3, 32793, 32794, 32796, 32795, 215, 216, CommandBarKind::Main},
    {4, 32797, 32798, 32800, 32799, 2296, 2295, CommandBarKind::Main},
    {5, 32802, 32803, 32804, 32805, 2302, 2300, CommandBarKind::Selection},
    {6, 32806, 32807, 32808, 32809, 2325, 2326, CommandBarKind::Selection},
    {7, 32900, 32901, 32902, 32903, 2313, 2314, CommandBarKind::Selection},
    {8, 32904, 32905, 32906, 32907, 2311, 2312, CommandBarKind::Selection},
    {9, 32908, 32909, 32910, 32911, 2327, 2328, CommandBarKind::Selection},
    {10, 32912, 32913, 32914, 32915, 2321, 2322, CommandBarKind::Selection},
    {11, 32916, 32917, 32918, 32919, 2317, 2318, CommandBarKind::Selection},
    {12, 32920, 32921, 32922, 32923, 2315, 2316, CommandBarKind::Selection},
    {13, 32924, 32925, 32926, 32927, 2319, 2320, CommandBarKind::Selection},
    {15, 32932, 32933, 32934, 32935, 2305, 2306, CommandBarKind::Display},
    {16, 32936, 32937, 32938, 32939, 2303, 2304, CommandBarKind::Display},
    {17, 32940, 32941, 32942, 32943, 2307, 2308, CommandBarKind::Display},
    {18, 32944, 32945, 32946, 32947, 2309, 2310, CommandBarKind::Display},
    {22, 32949, 32950, 32951, 32952, 2329, 2330, CommandBarKind::Display},
    {23, 32953, 32954, 32955, 32956, 2334, 2335, CommandBarKind::Display},
};

namespace {

CTollenAddin* g_addin = nullptr; // the process's add-in object while it lives

// The codes on each bar, in their order on it.
const std::vector<int> kMainCodes = {2, 1, 3, 4};
const std::vector<int> kDisplayCodes = {15, 16, 17, 18, 22, 23};
const std::vector<int> kSelectionCodes = {5, 6, 7, 8, 9, 10, 11, 12, 13};

// Codes have gaps, so a code is not an index: code 15 sits at position 13 and code 22 at 17. The
// result indexes commands_, so a code put on a bar needs a row in the table.
int positionOf(int code) {
    for (int i = 0; i < 19; i++)
        if (kAddinCommands[i].code == code)
            return i;
    return -1;
}

} // namespace

CTollenAddin* GetTollenAddin() {
    return g_addin;
}

CTollenAddin::CTollenAddin() {
    g_addin = this;
}

// Also works for an object that was never connected or is already disconnected, as each step
// accepts what is missing.
CTollenAddin::~CTollenAddin() {
    RemoveCommands();
    if (appSink_) {
        appSink_->Unadvise();
        // The registered sink is a bare pointer, so it is cleared before the sink goes, but only
        // if it is still this object's. The same test on g_addin below keeps a later object
        // registered.
        if (GetAppEventsSink() == appSink_.get())
            SetAppEventsSink(nullptr);
        appSink_.reset();
    }
    site_.reset();
    if (g_addin == this)
        g_addin = nullptr;
    pane_.reset();
    commands_.clear();
}

std::shared_ptr<void> CTollenAddin::QueryInterface(std::string_view iid) {
    return host::AnswerQuery<host::AddinServer>(this, iid);
}

host::HResult CTollenAddin::Connect(const std::shared_ptr<host::AddinSite>& site) {
    return AddinEntry([&] { return connect(site); });
}

// A kept site is what marks the connection. If a step after the site is stored fails, the site
// stays, so another attempt is refused until Disconnect clears it.
host::HResult CTollenAddin::connect(const std::shared_ptr<host::AddinSite>& site) {
    // A second connection changes nothing: refused before the resources are touched.
    if (site_)
        return host::E_FAIL;
    // Drops what an earlier connection left behind. Forgetting the last mouse position lets the
    // first move get through even at the same point as before.
    ClearTreeJournal();
    GetTreeFlags().paneVisible = 0;
    GetTreeFlags().redrawPending = 0;
    ResetMousePosition();
    LoadResourceDll();
    site_ = site;
    if (!site_)
        return host::E_FAIL;
    if (!appSink_) {
        appSink_ = CreateAppEventsSink();
        if (!appSink_)
            return host::E_FAIL;
    }
    auto app = site_->GetApplication();
    if (!app)
        return host::E_FAIL;
    // Must come before ConnectSinks, which reads the open documents through the stored host
    // application.
    SetHostApplication(app);
    // With no document open ConnectSinks answers S_FALSE, which is no failure code, so connecting
    // goes on.
    if (host::HResult hr = ConnectSinks(); host::Failed(hr))
        return hr;

    auto environment = app->GetEnvironment();
    auto manager = environment ? environment->GetManager(2) : nullptr;
    if (!manager)
        return host::E_FAIL;
    // Disconnect hides the old pane but keeps the reference; it is released here before a new pane
    // is asked for.
    pane_.reset();
    pane_ = manager->CreatePane(site_, 1, kPaneCaption, kPaneId);
    if (!pane_)
        return host::E_FAIL;
    // The pane window goes into the pane only when the host's pane is a framework window.
    if (pane_->Window()) {
        CTabDial* window = EnsurePaneWnd();
        bool created;
        {
            // The inner block limits this scope to the window's creation; showing the window and
            // making the commands run outside it.
            ResourceScope resources;
            created = window->Create(nullptr);
        }
        if (!created) {
            DestroyPaneSingleton();
            return host::E_FAIL;
        }
        window->ShowWindow(ui::SW_SHOW);
        pane_->SetWindow(window);
        paneWindow_ = window;
    }

    // Filled in table order, so commands_[i] belongs to kAddinCommands[i]. A command the host
    // refuses is stored as null, which keeps the later ones at their positions.
    commands_.clear();
    for (const AddinCommandInfo& c : kAddinCommands)
        commands_.push_back(CreateCommand(c.name, c.caption, c.description, c.shortCaption,
                                          c.smallBitmap, c.largeBitmap));

    if (host::HResult hr = fillBar(manager, kMainBarName, kMainCodes, true); host::Failed(hr))
        return hr;
    if (host::HResult hr = fillBar(manager, kDisplayBarName, kDisplayCodes, false);
        host::Failed(hr))
        return hr;
    return fillBar(manager, kSelectionBarName, kSelectionCodes, false);
}

// Puts a control for each code on a new bar and hooks its command. For the main bar the controls
// also go into command container 0, which is fetched first so that a missing one fails before a
// bar is made. A failure midway leaves the controls placed so far.
host::HResult CTollenAddin::fillBar(const std::shared_ptr<host::UiManager>& manager, int nameId,
                                    const std::vector<int>& codes, bool addToFirstContainer) {
    std::shared_ptr<host::CommandContainer> container;
    if (addToFirstContainer) {
        container = manager->GetCommandContainer(0);
        if (!container)
            return host::E_FAIL;
    }
    auto bar = manager->CreateCommandBar(site_, LoadAddinString(nameId));
    if (!bar)
        return host::E_FAIL;
    bar->Setup(2);
    auto controls = bar->Controls();
    if (!controls)
        return host::E_FAIL;
    host::HResult hr = host::S_OK;
    for (int code : codes) {
        const auto& command = commands_[positionOf(code)];
        auto control = HostCall(command)->GetControl();
        if (!control || !controls->Add(2, control, 0))
            return host::E_FAIL;
        if (container)
            if (hr = container->Add(control); host::Failed(hr))
                return hr;
        if (hr = AttachCommandSink(command, code); host::Failed(hr))
            return hr;
    }
    return hr;
}

// Silences the commands and host events first, so that none arrives while the analysis data and
// the window are taken down. The resource library goes last, once the window is destroyed.
host::HResult CTollenAddin::Disconnect() {
    return AddinEntry([&] {
        host::HResult hr = RemoveCommands();
        if (appSink_) {
            appSink_->Unadvise();
            // The registration is a bare pointer to the sink, so it has to be cleared before the
            // sink is released.
            SetAppEventsSink(nullptr);
            // The last reference: the sink goes and unadvises its document sinks.
            appSink_.reset();
        }
        // A pick still running and the analysis documents' draw sinks would outlive the
        // connection: they end with it.
        if (CTabDial* pane = GetPaneWnd()) {
            // Stopped while the scene and the selection still exist.
            StopInteractor(*pane);
            pane->scene.reset();
            pane->selection.reset();
        }
        // Runs while the host application is still set, so code triggered by the removal can reach
        // it.
        CFeaManager::Instance().RemoveAllDocuments();
        site_.reset();
        SetHostApplication(nullptr);
        // The pane is hidden but stays in pane_, so HostPane still answers it until the next
        // connection.
        if (pane_)
            pane_->Show(0, 0, 0);
        // The window is looked up again and tested, because it may already be gone by now.
        if (CTabDial* window = GetPaneWnd(); window && window->IsWindow())
            window->DestroyWindow();
        paneWindow_ = nullptr;
        FreeResourceDll();
        return hr;
    });
}

// Needs the host application to be set already. Results of the single document sinks are not
// looked at, so one document that refuses its sink does not keep the others from getting theirs.
host::HResult CTollenAddin::ConnectSinks() {
    if (appSink_ && site_) {
        auto app = site_->GetApplication();
        if (!app)
            return host::E_FAIL;
        if (host::HResult hr = appSink_->Advise(app); host::Failed(hr))
            return hr;
    }
    SetAppEventsSink(appSink_.get());
    auto& app = GetHostApplication();
    if (!app)
        return host::E_FAIL;
    auto documents = app->Documents();
    if (!documents)
        return host::E_FAIL;
    ArrayVariant variant = ArrayOfInterfaces(documents);
    if (!variant.IsArray())
        return host::S_OK;
    if (ArrayVariantLength(variant) == 0)
        return host::S_FALSE;
    PtrArray<HostDocument> list;
    // Drops null entries and those that do not offer HostDocument, so the list can be shorter than
    // the host's.
    ArrayVariantToPtrArray(variant, list);
    for (const auto& document : list)
        AttachDocSink(document);
    return host::S_OK;
}

// Sinks are kept by document address, one per document. A second call for the same document
// advises the new sink first, then unadvises and replaces the old one.
host::HResult CTollenAddin::AttachDocSink(const std::shared_ptr<HostDocument>& document) {
    if (!document || !appSink_)
        return host::E_FAIL;
    auto sink = std::make_shared<CTollenDocEventsSink>();
    host::HResult hr = sink->Advise(document);
    auto& entry = appSink_->docSinks[document.get()];
    if (entry)
        entry->Unadvise();
    entry = sink;
    return hr;
}

std::shared_ptr<host::Command> CTollenAddin::CreateCommand(int name, int caption, int description,
                                                           int shortCaption, int smallBitmap,
                                                           int largeBitmap) {
    // The add-in's own resources, never the resource library.
    res::Scope own(&OwnResources());
    // The picture results are not checked: a missing bitmap leaves the picture in its default
    // state and the command is still made.
    host::Picture small, large;
    CreatePictureFromBitmap(smallBitmap, &small);
    CreatePictureFromBitmap(largeBitmap, &large);
    return HostCall(site_)->CreateCommand(res::LoadString(name), res::LoadString(caption),
                                          res::LoadString(description),
                                          res::LoadString(shortCaption), small, large);
}

// The sink copies pane_ as it is now, so the pane must exist before the bars are filled. It also
// keeps a bare pointer to this object, which is why the destructor starts by unadvising the
// command sinks.
host::HResult CTollenAddin::AttachCommandSink(const std::shared_ptr<host::Command>& command,
                                              int code) {
    if (!command)
        return host::E_FAIL;
    auto sink = std::make_shared<CTollenCommandEventsSink>();
    host::HResult hr = sink->Advise(command);
    sink->code = code;
    sink->pane = pane_;
    sink->addin = this;
    auto& entry = commandSinks_[command.get()];
    if (entry)
        entry->Unadvise();
    entry = sink;
    return hr;
}

// The sinks are unadvised before they are released, and the map goes before the commands because
// its keys are bare command addresses. Disconnect and the destructor both call this; a second run
// finds nothing left to do.
host::HResult CTollenAddin::RemoveCommands() {
    for (auto& [key, sink] : commandSinks_)
        sink->Unadvise();
    commandSinks_.clear();
    commands_.clear();
    return host::S_OK;
}

// ---------------------------------------------------------------------------------------------

host::HResult CreatePictureFromBitmap(int id, host::Picture* picture) {
    if (!picture)
        return host::E_INVALIDARG;
    // The current table wins over the own one when both have the id. On failure `*picture` is not
    // written.
    const ResBitmap* bitmap = res::Current() ? res::Current()->FindBitmap(id) : nullptr;
    if (!bitmap)
        bitmap = OwnResources().FindBitmap(id);
    if (!bitmap)
        return host::E_FAIL;
    *picture = host::Picture{id, bitmap->width, bitmap->height};
    return host::S_OK;
}

std::shared_ptr<HostDocument> GetHostActiveItem() {
    auto& app = GetHostApplication();
    return app ? app->ActiveDocument() : nullptr;
}

void SaveAllAnalyses() {
    CFeaManager::Instance().SaveAnalysisData(0);
}

void ActivateAnalysisPanel() {
    GetPaneWnd();
    CFeaManager::Instance().NewAnalysis();
}

// The context menu of the extension object comes through here too, with codes such as 19 or 27
// that are on no command bar.
int DispatchHostCommand(int code) {
    return DispatchResultToolCommand(CFeaManager::Instance(), code);
}

bool IsPanelFlagSet() {
    return HasActiveAnalysisData();
}
bool IsPanelActive() {
    return HasCurrentDocument();
}
// Needs analysis data, unlike IsPanelActive, for which a current document is enough.
bool IsAnalysisShown() {
    return IsPanelFlagSet();
}

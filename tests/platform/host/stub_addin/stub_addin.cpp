// A stub add-in for the host's tests, loaded as a user's host would load the real one: its class
// table offers an add-in object and an extension object. Connected, it follows the host's
// application events, makes a pane "Stub Pane" holding its window (template 221: a text 1050
// and a button 1051 that shows the text in the status bar) and two commands on a bar
// "Stub Bar": "Stub.Cmd1" shows "Stub executed" in the status bar, "Stub.Cmd2" asks "Stub
// question" (Yes/No) and shows the answer. Both answer their state query with "enabled". The
// extension object shows its mouse entries and menu choices in the status bar and fills the
// context menu with its own two entries. Disconnected, it undoes its hooks.
#include "host/objects.h"
#include "resources/table.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"

#include <atomic>

extern "C" const ResTable StubResources;

namespace {

std::atomic<int> g_live{0}; // objects of this module alive
std::shared_ptr<host::Application> g_app;

struct Counted {
    Counted() { g_live++; }
    ~Counted() { g_live--; }
};

void status(const std::string& text) {
    if (g_app)
        if (auto frame = g_app->GetFrame())
            frame->SetStatusText(text);
}

class AppSink : public host::ApplicationEvents, Counted {
public:
    host::HResult OnDocumentOpened(const std::shared_ptr<host::Document>& doc) override {
        status("Stub saw " + doc->Name().value_or("?"));
        return host::S_OK;
    }
};

class CommandSink : public host::CommandEvents, Counted {
public:
    CommandSink(std::shared_ptr<host::Command> command, int code)
        : command_(std::move(command)), code_(code) {}
    host::HResult OnUpdate() override {
        auto state = host::Query<host::CommandState>(command_);
        return state ? state->SetState(-1) : host::E_FAIL;
    }
    host::HResult OnExecute() override {
        if (code_ == 1) {
            status("Stub executed");
        } else {
            int answer = ui::AfxMessageBox("Stub question", ui::MB_YESNO);
            status(answer == ui::IDYES ? "answer yes" : "answer no");
        }
        return host::S_OK;
    }

private:
    std::shared_ptr<host::Command> command_;
    int code_;
};

// The window in the pane.
class PaneWindow : public ui::Dialog, Counted {
public:
    PaneWindow() : ui::Dialog(221) {
        Map().Command(1051, [this] { status(GetDlgItemText(1050)); });
    }
};

class StubAddin : public host::AddinServer,
                  public host::Unknown,
                  public std::enable_shared_from_this<StubAddin>,
                  Counted {
public:
    std::shared_ptr<void> QueryInterface(std::string_view iid) override {
        return host::AnswerQuery<host::AddinServer>(this, iid);
    }
    host::HResult Connect(const std::shared_ptr<host::AddinSite>& site) override {
        if (site_)
            return host::E_FAIL;
        site_ = site;
        app_ = site->GetApplication();
        if (!app_)
            return host::E_FAIL;
        g_app = app_;
        appSink_ = std::make_shared<AppSink>();
        appCookie_ = app_->Advise(appSink_);
        auto env = app_->GetEnvironment();
        auto manager = env ? env->GetManager(2) : nullptr;
        if (!manager)
            return host::E_FAIL;
        pane_ = manager->CreatePane(site, 1, "Stub Pane", 59421);
        if (!pane_)
            return host::E_FAIL;
        if (pane_->Window()) {
            res::Table table(&StubResources);
            res::Scope scope(&table);
            window_ = std::make_unique<PaneWindow>();
            if (!window_->Create())
                return host::E_FAIL;
            pane_->SetWindow(window_.get());
        }
        pane_->Show(1, 0, 1);
        auto bar = manager->CreateCommandBar(site, "Stub Bar");
        if (!bar)
            return host::E_FAIL;
        bar->Setup(2);
        for (int code : {1, 2}) {
            std::string name = "Stub.Cmd" + std::to_string(code);
            auto command = site->CreateCommand(name, "Stub", "Stub command", "Stub",
                                               {204, 16, 15}, {208, 26, 25});
            if (!command || !bar->Controls()->Add(2, command->GetControl(), 0))
                return host::E_FAIL;
            auto sink = std::make_shared<CommandSink>(command, code);
            commands_.push_back({command, sink, command->Advise(sink)});
        }
        return host::S_OK;
    }
    host::HResult Disconnect() override {
        for (auto& c : commands_)
            c.command->Unadvise(c.cookie);
        commands_.clear();
        if (app_)
            app_->Unadvise(appCookie_);
        if (pane_)
            pane_->Show(0, 0, 0);
        if (window_)
            window_->DestroyWindow();
        window_.reset();
        appSink_.reset();
        pane_.reset();
        app_.reset();
        site_.reset();
        g_app.reset();
        return host::S_OK;
    }

private:
    std::shared_ptr<host::AddinSite> site_;
    std::shared_ptr<host::Application> app_;
    std::shared_ptr<host::Pane> pane_;
    std::unique_ptr<PaneWindow> window_;
    struct Hooked {
        std::shared_ptr<host::Command> command;
        std::shared_ptr<CommandSink> sink;
        uint32_t cookie;
    };
    std::vector<Hooked> commands_;
    std::shared_ptr<AppSink> appSink_;
    uint32_t appCookie_ = 0;
};

class StubEdo : public host::Unknown,
                public host::ExtensionDataObject,
                public host::EdoInteraction,
                public host::EdoMouse,
                public std::enable_shared_from_this<StubEdo>,
                Counted {
public:
    std::shared_ptr<void> QueryInterface(std::string_view iid) override {
        return host::AnswerQuery<host::ExtensionDataObject, host::EdoInteraction, host::EdoMouse>(
            this, iid);
    }
    host::HResult Author(std::string& t) override { return t = "Stub author", host::S_OK; }
    host::HResult Name(std::string& t) override { return t.clear(), host::S_OK; }
    host::HResult Description(std::string& t) override { return t.clear(), host::S_OK; }
    host::HResult OnRButtonUp(int x, int y, int f) override { return show("rup", x, y, f); }
    host::HResult OnLButtonDblClk(int x, int y, int f) override { return show("ldblclk", x, y, f); }
    host::HResult OnLButtonDown(int x, int y, int f) override { return show("ldown", x, y, f); }
    host::HResult OnLButtonUp(int x, int y, int f) override { return show("lup", x, y, f); }
    host::HResult OnRButtonDblClk(int x, int y, int f) override { return show("rdblclk", x, y, f); }
    host::HResult OnRButtonDown(int x, int y, int f) override { return show("rdown", x, y, f); }
    host::HResult OnMouseMove(int x, int y, int f) override { return show("move", x, y, f); }
    host::HResult BuildContextMenu(const std::shared_ptr<host::Menu>& menu) override {
        for (int i = menu->Count().value_or(0) - 1; i >= 0; i--)
            menu->RemoveAt(i);
        for (int id : {500, 501}) {
            auto entry = menu->Add(-1, id, 0);
            if (!entry)
                return host::E_FAIL;
            entry->SetCaption("Stub " + std::to_string(id));
            entry->SetDescription("Stub entry " + std::to_string(id));
        }
        return host::S_OK;
    }
    host::HResult OnMenuCommand(int id) override {
        status("menu " + std::to_string(id));
        return host::S_OK;
    }

private:
    host::HResult show(const char* what, int x, int y, int flags) {
        status(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(flags));
        return host::S_OK;
    }
};

std::shared_ptr<host::Unknown> makeAddin() { return std::make_shared<StubAddin>(); }
std::shared_ptr<host::Unknown> makeEdo() { return std::make_shared<StubEdo>(); }

int moduleInit() { return 1; }
void moduleExit() {}
host::HResult canUnloadNow() { return g_live == 0 ? host::S_OK : host::S_FALSE; }

const host::AddinClass kClasses[] = {
    {"{11111111-2222-3333-4444-555555555555}", host::kAddinCategory.data(), makeAddin},
    {"{66666666-7777-8888-9999-AAAAAAAAAAAA}", nullptr, makeEdo},
};
const host::AddinModule kModule = {host::kAddinModuleVersion, moduleInit, moduleExit,
                                   canUnloadNow, kClasses, 2};

} // namespace

extern "C" __attribute__((visibility("default"))) const host::AddinModule* TollenClasses() {
    return &kModule;
}

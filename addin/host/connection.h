// The add-in object the host creates and connects: it loads the resources, follows the host's
// events, places the pane "Redavidudizi FEA" with the pane window in the host window and makes
// 19 commands on three command bars, each routed by its code; disconnecting undoes the hooks.
#pragma once

#include "addin/host/addin_module.h"
#include "addin/host/host_access.h"
#include "host/sinks.h"

#include <map>
#include <memory>
#include <vector>

class CTollenAppEventsSink;
class CTollenCommandEventsSink;

// One host command of the add-in: its code, the ids of its four strings (internal name,
// caption, description, short caption), its small (16 x 15) and large (26 x 25) bitmaps and its
// bar.
enum class CommandBarKind { Main, Display, Selection };
struct AddinCommandInfo {
    int code;
    int name, caption, description, shortCaption;
    int smallBitmap, largeBitmap;
    CommandBarKind bar;
};
// The 19 commands in creation order (codes 1 to 13, 15 to 18, 22, 23).
extern const AddinCommandInfo kAddinCommands[19];
// Bar names (strings) and the codes on each bar, in their order.
constexpr int kMainBarName = 32792;
constexpr int kDisplayBarName = 32948;
constexpr int kSelectionBarName = 32801;
// The pane.
constexpr const char* kPaneCaption = "Redavidudizi FEA";
constexpr int kPaneId = 59421;
constexpr int kPaneTemplate = 221;

class CTollenAddin : public host::Unknown,
                     public host::AddinServer,
                     public std::enable_shared_from_this<CTollenAddin>,
                     ModuleObject {
  public:
    // Registers itself as the process's add-in object.
    CTollenAddin();
    // Removes the commands' hooks, unadvises the application sink, releases the site, pane and
    // commands, and clears the process's add-in object.
    ~CTollenAddin() override;
    std::shared_ptr<void> QueryInterface(std::string_view iid) override;

    // The host's connection: resources, event sinks, pane, 19 commands on 3 bars. E_FAIL when
    // connected already (nothing changes) or for a null site; any failing host call ends it with
    // that call's status (what was made stays, for Disconnect).
    host::HResult Connect(const std::shared_ptr<host::AddinSite>& site) override;
    // Drops the hooks, closes the pane, destroys the pane window and frees the resource library;
    // S_OK, or E_FAIL when something raised on the way.
    host::HResult Disconnect() override;

    // Advises the application sink and a document sink per open host document.
    host::HResult ConnectSinks();
    // A document sink for the host document (replacing one kept for it); E_FAIL for null.
    host::HResult AttachDocSink(const std::shared_ptr<HostDocument>& document);
    // Makes one host command from its strings and bitmaps, with the add-in's own resources;
    // null when the host refuses.
    std::shared_ptr<host::Command> CreateCommand(int name, int caption, int description,
                                                 int shortCaption, int smallBitmap,
                                                 int largeBitmap);
    // A command sink with `code` advised on `command`; E_FAIL for a null command.
    host::HResult AttachCommandSink(const std::shared_ptr<host::Command>& command, int code);
    // Unadvises and releases every command sink; releases the first three commands.
    host::HResult RemoveCommands();

    // The host pane (null before the connection made it).
    const std::shared_ptr<host::Pane>& HostPane() const { return pane_; }
    // True while connected (a site is kept).
    bool IsConnected() const { return site_ != nullptr; }

  private:
    host::HResult connect(const std::shared_ptr<host::AddinSite>& site);
    host::HResult fillBar(const std::shared_ptr<host::UiManager>& manager, int nameId,
                          const std::vector<int>& codes, bool addToFirstContainer);

    std::shared_ptr<CTollenAppEventsSink> appSink_;
    std::vector<std::shared_ptr<host::Command>> commands_; // by position in kAddinCommands
    std::shared_ptr<host::Pane> pane_;
    std::shared_ptr<host::AddinSite> site_;
    std::map<const void*, std::shared_ptr<CTollenCommandEventsSink>> commandSinks_;
    ui::Window* paneWindow_ = nullptr; // the pane window placed in the pane
};

// The process's add-in object, null when none lives.
CTollenAddin* GetTollenAddin();

// The bitmap `id` as a command picture (from the current table, else the own one); E_INVALIDARG
// without an out picture, E_FAIL when no table has the bitmap.
host::HResult CreatePictureFromBitmap(int id, host::Picture* picture);
// The host application's active document; null without a host application or when the call
// fails.
std::shared_ptr<HostDocument> GetHostActiveItem();

// Routing to the analysis manager.
void SaveAllAnalyses();
void ActivateAnalysisPanel();
// `DispatchResultToolCommand` of the code; its result (always 1).
int DispatchHostCommand(int code);
bool IsPanelFlagSet(); // an analysis document is current and has analysis data
bool IsPanelActive();  // an analysis document is current
bool IsAnalysisShown();

// The host event sinks: which host event leads to which action of the add-in, how the sinks are
// advised and unadvised, how an interactive pick is hooked to the host, and how the boundary-
// condition symbol scale follows the host view.
//
// Each sink is an object the host calls through one event interface (one virtual per event
// number); it keeps its event source and its advise cookie (0: not advised). Every handler
// switches to the add-in's module state and answers S_OK unless stated; a COM error raised
// inside ends that event only (E_FAIL).
#pragma once

#include "addin/host/addin_module.h"
#include "addin/host/array_variant.h"
#include "addin/host/host_access.h"

#include <map>
#include <memory>

class CTabDial;
class CTollenAddin;

// Helpers of the sinks: advising a sink on a source and unadvising it again.
template <class Source> struct SinkLink {
    std::shared_ptr<Source> source;
    uint32_t cookie = 0;
    bool Advised() const { return cookie != 0; }
    // Unadvises with the kept cookie, marks it unset and releases the source.
    void Unadvise() {
        if (source && cookie)
            source->Unadvise(cookie);
        cookie = 0;
        source.reset();
    }
};

// ---------------------------------------------------------------------------------------------
// Document events, one sink per host document.

class CTollenDocEventsSink : public host::DocumentEvents,
                             public std::enable_shared_from_this<CTollenDocEventsSink>,
                             ModuleObject {
  public:
    ~CTollenDocEventsSink() override;
    // Keeps the document (unless it holds the same one already) and advises; E_FAIL for a null
    // document.
    host::HResult Advise(const std::shared_ptr<HostDocument>& document);
    void Unadvise() { link_.Unadvise(); }
    bool Advised() const { return link_.Advised(); }

    host::HResult OnSelectionChanged() override;               // 3 OnDocEvent3
    host::HResult OnSaving(int value) override;                // 7 OnDocSaving
    host::HResult OnRenamed(const std::string& path) override; // 8 OnDocRenamed
    host::HResult OnItemChanged(const std::shared_ptr<host::SceneItem>& item,
                                int flag) override;                              // 9 OnDocEvent9
    host::HResult OnLoadPhase1(const std::shared_ptr<host::Document>&) override; // 10
    host::HResult OnViewChanged(int value) override;                             // 11 OnDocEvent11
    host::HResult OnLoadPhase2() override;                                       // 12

  private:
    SinkLink<HostDocument> link_;
};

// Both document-load flags := 0 (a host document opened).
void ResetDocLoadFlags();

// ---------------------------------------------------------------------------------------------
// Application events, one sink per add-in; it also holds the document sinks.

class CTollenAppEventsSink : public host::ApplicationEvents,
                             public std::enable_shared_from_this<CTollenAppEventsSink>,
                             ModuleObject {
  public:
    // Unadvises and releases every document sink, then itself.
    ~CTollenAppEventsSink() override;
    // `object` must offer the host application (else E_POINTER); advises on it. A sink still
    // advised raises E_FAIL.
    host::HResult Advise(const std::shared_ptr<host::Unknown>& object);
    void Unadvise() { link_.Unadvise(); }
    bool Advised() const { return link_.Advised(); }

    // The document sinks by the document's identity (an existing entry is replaced).
    std::map<const void*, std::shared_ptr<CTollenDocEventsSink>> docSinks;

    host::HResult OnDocumentClosing(const std::shared_ptr<host::Document>& doc) override;   // 1
    host::HResult OnAppClosing() override;                                                  // 2
    host::HResult OnNewDocument(const std::shared_ptr<host::Document>& doc) override;       // 4
    host::HResult OnDocumentOpened(const std::shared_ptr<host::Document>& doc) override;    // 5
    host::HResult OnDocumentActivated(const std::shared_ptr<host::Document>& doc) override; // 7
    host::HResult OnNoActiveDocument() override;                                            // 16

  private:
    SinkLink<HostApplication> link_;
};

// Makes the application sink (on the first connection); null when it cannot be made.
std::shared_ptr<CTollenAppEventsSink> CreateAppEventsSink();
// The application sink while it is connected (null otherwise).
CTollenAppEventsSink* GetAppEventsSink();
void SetAppEventsSink(CTollenAppEventsSink* sink);

// ---------------------------------------------------------------------------------------------
// Command events: a host command's clicks and state queries, routed by its code.

class CTollenCommandEventsSink : public host::CommandEvents,
                                 public std::enable_shared_from_this<CTollenCommandEventsSink>,
                                 ModuleObject {
  public:
    // Advises the sink on the command's events; E_FAIL for a null command.
    host::HResult Advise(const std::shared_ptr<host::Command>& command);
    void Unadvise() { link_.Unadvise(); }

    int code = 0;                     // the command's code
    std::shared_ptr<host::Pane> pane; // the host pane (needed by codes 1 to 4)
    CTollenAddin* addin = nullptr;    // lent: the add-in object

    // Event 1: codes 5 and up go to `DispatchHostCommand`; 1 shows the current analysis, 2
    // shows or hides the pane, 3 adds an analysis, 4 saves the analyses (E_FAIL without pane).
    host::HResult OnExecute() override;
    // Event 2: the command's state: enabled for 1 to 4; for 23 while an analysis document is
    // current; for every other code from 5 while an analysis is shown.
    host::HResult OnUpdate() override;

  private:
    SinkLink<host::Command> link_;
};

// ---------------------------------------------------------------------------------------------
// The pick: interactor, selection and mouse sinks.

class CTollenSelectEventsSink : public host::SelectEvents,
                                public std::enable_shared_from_this<CTollenSelectEventsSink>,
                                ModuleObject {
  public:
    host::HResult Advise(const std::shared_ptr<host::SelectionSource>& source, CTabDial* pane);
    void Unadvise() { link_.Unadvise(); }
    // 1: the pick goes to `TakePickFromSelection`; its answer goes back to the host.
    int OnSelect(const std::shared_ptr<host::SceneItem>& item, int type,
                 const std::vector<int>& ids, const host::Vec3& point) override;
    // 4: the same (the host ignores the answer).
    int OnPreSelect(const std::shared_ptr<host::SceneItem>& item, int type,
                    const std::vector<int>& ids, const host::Vec3& point) override;

  private:
    SinkLink<host::SelectionSource> link_;
    CTabDial* pane_ = nullptr;
};

// Advised while a pick runs; its events do nothing.
class CZMouseEventsSink : public host::MouseEvents,
                          public std::enable_shared_from_this<CZMouseEventsSink>,
                          ModuleObject {
  public:
    host::HResult Advise(const std::shared_ptr<host::MouseSource>& source);
    void Unadvise() { link_.Unadvise(); }

  private:
    SinkLink<host::MouseSource> link_;
};

class CTollenInteractorEventsSink
    : public host::InteractorEvents,
      public std::enable_shared_from_this<CTollenInteractorEventsSink>,
      ModuleObject {
  public:
    host::HResult Advise(const std::shared_ptr<host::Interactor>& interactor, CTabDial* pane);
    // Unadvises the selection sink, the mouse sink and itself.
    void UnadviseAll();
    // 4: the pane's ended flag := 1, then everything is unadvised.
    host::HResult OnInteractorEnded() override;

    std::shared_ptr<CTollenSelectEventsSink> selectionSink;
    std::shared_ptr<CZMouseEventsSink> mouseSink;

  private:
    SinkLink<host::Interactor> link_;
    CTabDial* pane_ = nullptr;
};

// Sets up and starts a host interactor with the filter values `a` (mask) and `b` (level) for
// the pane; 1 on success, 0 when a host call fails (sinks already made stay, for StopInteractor).
int StartInteractor(CTabDial& pane, int a, int b);
// Stops the pane's interactor and releases its sinks; a call while one runs does nothing. The
// stopping flag is cleared on every exit.
void StopInteractor(CTabDial& pane);

// ---------------------------------------------------------------------------------------------
// Draw events and the symbol scale.

class CTollenDrawSink : public host::DrawEvents,
                        public std::enable_shared_from_this<CTollenDrawSink>,
                        ModuleObject {
  public:
    // Advises on the drawing object of `document`; E_FAIL when it has none.
    host::HResult Advise(const std::shared_ptr<HostDocument>& document);
    void Unadvise() { link_.Unadvise(); }
    bool Advised() const { return link_.Advised(); }
    // 1: reads the view size; 2: reads it and updates the symbol scale. Nothing for a null view.
    host::HResult OnDrawBegin(const std::shared_ptr<host::View>& view) override;
    host::HResult OnDrawEnd(const std::shared_ptr<host::View>& view) override;

  private:
    SinkLink<host::DrawingObject> link_;
};

// The model length that 520 pixels of the host view show: h = 2 d tan(field / 2) across the
// view (d the eye-to-target distance), times 520 / m for the smaller window side m of 11 pixels
// or more, h for a smaller one; 1 when the view cannot be measured.
double GetHostViewSymbolScale();
// After a host redraw: the current analysis document stores a scale that changed by more than
// about 1e-5 relative and, with the symbol-redraw option on, posts WM_USER+8 to its case.
// Nothing while the manager loads or without a current document.
void UpdateSymbolScale();

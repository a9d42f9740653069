// What the add-in implements for the host: event sinks (one virtual per event number; each
// answers S_OK unless the sink overrides it), the add-in object, the extension data object's
// interfaces, and the class table the add-in library exports.
#pragma once

#include "host/com.h"
#include "host/geom.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Document;
class SceneItem;
class View;
class Menu;
class AddinSite;

// Event numbers as the host logs them ("app 5", "doc 3", ...).
enum AppEvent { kAppDocumentClosing = 1, kAppClosing = 2, kAppNewDocument = 4,
                kAppDocumentOpened = 5, kAppDocumentActivated = 7, kAppNoActiveDocument = 16 };
enum DocEvent { kDocSelectionChanged = 3, kDocSaving = 7, kDocRenamed = 8, kDocItemChanged = 9,
                kDocLoadPhase1 = 10, kDocViewChanged = 11, kDocLoadPhase2 = 12 };

class ApplicationEvents {
public:
    static constexpr std::string_view kIid = "{BF00132F-57F2-458B-A734-D9E0C883C525}";
    virtual ~ApplicationEvents() = default;
    virtual HResult OnDocumentClosing(const std::shared_ptr<Document>&) { return S_OK; } // 1
    virtual HResult OnAppClosing() { return S_OK; }                                       // 2
    virtual HResult OnNewDocument(const std::shared_ptr<Document>&) { return S_OK; }     // 4
    virtual HResult OnDocumentOpened(const std::shared_ptr<Document>&) { return S_OK; }  // 5
    virtual HResult OnDocumentActivated(const std::shared_ptr<Document>&) { return S_OK; } // 7
    virtual HResult OnNoActiveDocument() { return S_OK; }                                 // 16
};

class DocumentEvents {
public:
    static constexpr std::string_view kIid = "{0E18FE8F-174F-4D46-AB72-C8A65D783FE4}";
    virtual ~DocumentEvents() = default;
    virtual HResult OnSelectionChanged() { return S_OK; }                                 // 3
    virtual HResult OnSaving(int) { return S_OK; }                                        // 7
    virtual HResult OnRenamed(const std::string& /*path*/) { return S_OK; }               // 8
    virtual HResult OnItemChanged(const std::shared_ptr<SceneItem>&, int) { return S_OK; } // 9
    virtual HResult OnLoadPhase1(const std::shared_ptr<Document>&) { return S_OK; }       // 10
    virtual HResult OnViewChanged(int) { return S_OK; }                                   // 11
    virtual HResult OnLoadPhase2() { return S_OK; }                                       // 12
};

class CommandEvents {
public:
    static constexpr std::string_view kIid = "{1029A3D9-3092-4023-8333-6C1D04789F2A}";
    virtual ~CommandEvents() = default;
    virtual HResult OnExecute() { return S_OK; } // 1
    virtual HResult OnUpdate() { return S_OK; }  // 2
};

// Selection types of a pick: 1 a whole part, 2 a face, 4 an edge, 8 a vertex.
enum SelectType { kSelectPart = 1, kSelectFace = 2, kSelectEdge = 4, kSelectVertex = 8 };

class SelectEvents {
public:
    static constexpr std::string_view kIid = "{FDD0860C-7552-4CA0-9F4E-1269A6569368}";
    virtual ~SelectEvents() = default;
    // A pick while the interactor runs: the item, the selection type, the ids picked in it and
    // the picked point (scene coordinates). A nonzero answer refuses it: the selection stays.
    virtual int OnSelect(const std::shared_ptr<SceneItem>&, int /*type*/,
                         const std::vector<int>& /*ids*/, const Vec3& /*point*/) {
        return 0;
    } // 1
    // The pointer came over an entity before the pick (same arguments; the answer is ignored).
    virtual int OnPreSelect(const std::shared_ptr<SceneItem>&, int, const std::vector<int>&,
                            const Vec3&) {
        return 0;
    } // 4
};

class InteractorEvents {
public:
    static constexpr std::string_view kIid = "{06B11D6C-78F1-45D0-8F5A-49092BE45A7F}";
    virtual ~InteractorEvents() = default;
    virtual HResult OnInteractorEnded() { return S_OK; } // 4
};

// Mouse events over the view while an interactor runs (x, y in view pixels; key flags).
class MouseEvents {
public:
    static constexpr std::string_view kIid = "{7E1127DF-DE57-4446-A447-6108482F77D4}";
    virtual ~MouseEvents() = default;
    virtual HResult OnMouseMove(int, int, int) { return S_OK; }
    virtual HResult OnLButtonDown(int, int, int) { return S_OK; }
    virtual HResult OnLButtonUp(int, int, int) { return S_OK; }
    virtual HResult OnRButtonDown(int, int, int) { return S_OK; }
    virtual HResult OnRButtonUp(int, int, int) { return S_OK; }
    virtual HResult OnDoubleClick(int, int, int) { return S_OK; }
};

class DrawEvents {
public:
    static constexpr std::string_view kIid = "{10388D65-F5B8-484C-8A3B-AE3BBCCEA5BE}";
    virtual ~DrawEvents() = default;
    virtual HResult OnDrawBegin(const std::shared_ptr<View>&) { return S_OK; } // 1
    virtual HResult OnDrawEnd(const std::shared_ptr<View>&) { return S_OK; }   // 2
};

// The add-in object: the host connects it with its site and disconnects it before release.
class AddinServer {
public:
    static constexpr std::string_view kIid = "IZAddinServer";
    virtual ~AddinServer() = default;
    virtual HResult Connect(const std::shared_ptr<AddinSite>& site) = 0;
    virtual HResult Disconnect() = 0;
};

// The extension data object an add-in places in a scene: its texts and two mouse entries.
class ExtensionDataObject {
public:
    static constexpr std::string_view kIid = "IZExtensionDataObject";
    virtual ~ExtensionDataObject() = default;
    virtual HResult Author(std::string& text) = 0;
    virtual HResult Name(std::string& text) = 0;
    virtual HResult Description(std::string& text) = 0;
    virtual HResult OnRButtonUp(int x, int y, int flags) = 0;
    virtual HResult OnLButtonDblClk(int x, int y, int flags) = 0;
};

// Its context menu over the scene.
class EdoInteraction {
public:
    static constexpr std::string_view kIid = "IZEDOInteractionCallback";
    virtual ~EdoInteraction() = default;
    virtual HResult BuildContextMenu(const std::shared_ptr<Menu>& menu) = 0;
    virtual HResult OnMenuCommand(int id) = 0;
};

// Its mouse entries over the scene.
class EdoMouse {
public:
    static constexpr std::string_view kIid = "IZEDOMouseCallback";
    virtual ~EdoMouse() = default;
    virtual HResult OnLButtonDown(int x, int y, int flags) = 0;
    virtual HResult OnLButtonUp(int x, int y, int flags) = 0;
    virtual HResult OnRButtonDblClk(int x, int y, int flags) = 0;
    virtual HResult OnRButtonDown(int x, int y, int flags) = 0;
    virtual HResult OnMouseMove(int x, int y, int flags) = 0;
};

// The component category of add-ins the host loads and connects.
constexpr std::string_view kAddinCategory = "{6CA5004A-8CD0-454d-88BA-E9700C9789A6}";

// The class table an add-in library exports as `extern "C" const host::AddinModule*
// TollenClasses()`.
struct AddinClass {
    const char* clsid;    // "{...}"
    const char* category; // kAddinCategory for the add-in object, null for others
    std::shared_ptr<Unknown> (*create)();
};
constexpr int kAddinModuleVersion = 1;
struct AddinModule {
    int version;              // kAddinModuleVersion
    int (*init)();            // the module's start; 0 refuses the load
    void (*exit)();           // the module's end, before it is unloaded
    HResult (*canUnloadNow)(); // S_OK when no object of the module lives any more
    const AddinClass* classes;
    int classCount;
};
using AddinClassesFunction = const AddinModule* (*)();
constexpr const char* kAddinClassesSymbol = "TollenClasses";

} // namespace host

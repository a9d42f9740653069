// Host object model access: the host interfaces the add-in uses, the process-wide host
// application, the calling convention towards the host, and the small accessors built on it
// (active document and its name, scene, status bar, windows, length unit, rendering mode,
// change stamp, redraw, the pane singleton that caches the host link).
//
// Calling convention (every host call of the add-in follows it):
//  1. An interface is obtained by querying for it (`host::Query`); a refused query gives null
//     and the operation takes its failure path.
//  2. A call through a null interface raises a COM error (`host::HostError` with E_POINTER,
//     `HostCall`); it ends the current command or event, whose entry point answers E_FAIL.
//  3. A host call that fails (null, nothing, a failing status) makes the operation return its
//     neutral value (null, false, 0, an empty list); nothing is shown to the user.
#pragma once

#include "host/objects.h"

#include <memory>
#include <string>

namespace ui {
class Window;
}
class CTabDial;
class CFeaTreeDlg;

// The host interfaces by the names the add-in gives them.
using HostApplication = host::Application;
using HostFrame = host::Frame;
using HostDocument = host::Document;
using HostScene = host::Scene;
using HostSceneUtility = host::SceneUtility;
using HostSceneItem = host::SceneItem;
using HostEntity = host::Entity;
using HostAssembly = host::Assembly;
using HostPlacement = host::Placement;
using HostTransform = host::Transform;
using HostShape = host::Shape;
using HostFaceSet = host::FaceSet;
using HostEdgeSet = host::EdgeSet;
using HostVertexSet = host::VertexSet;
using HostCurve = host::Curve;
using HostFace = host::Face;
using HostSurface = host::Surface;
using HostGeometryFactory = host::GeometryFactory;
using HostPoint = host::Point;
using HostDirection = host::Direction;
using HostMassProperties = host::MassProperties;
using HostDocumentUnits = host::DocumentUnits;
using HostAppOptions = host::AppOptions;
using HostSelection = host::Selection;

// Host codes the add-in relies on: the shape kind callers treat specially (2), the surface type
// of a sphere (6), and the curve types of edges.
constexpr int kShapeKindSolid = 2;
constexpr int kSurfaceTypeSphere = 6;
enum HostCurveType {
    kCurveTypeLine = 1,
    kCurveTypeCircle = 2,
    kCurveTypeArc = 3,
    kCurveTypeEllipse = 4,
    kCurveTypeEllipticArc = 5
};

// `p` itself, to be called through (`HostCall(p)->Method()`); raises the COM error E_POINTER
// when `p` is null (a call through a null interface pointer). Returned by value, so that an
// interface just queried stays alive while it is called.
template <class T> std::shared_ptr<T> HostCall(std::shared_ptr<T> p) {
    if (!p)
        throw host::HostError(host::E_POINTER, "call through a null host interface");
    return p;
}

// x, y, z of a host point (read at its slots 11, 7, 9) or direction (7, 9, 11); false when
// one cannot be read.
template <class P, class T> bool ReadHostXyz(const std::shared_ptr<P>& p, T out[3]) {
    if (!p)
        return false;
    auto x = p->X(), y = p->Y(), z = p->Z();
    if (!x || !y || !z)
        return false;
    out[0] = static_cast<T>(*x);
    out[1] = static_cast<T>(*y);
    out[2] = static_cast<T>(*z);
    return true;
}

// Sets an int flag to 1 for its lifetime and to 0 at its end, on every exit (an exception
// included): the pane's selecting and stopping flags.
class FlagScope {
  public:
    explicit FlagScope(int& flag) : flag_(flag) { flag_ = 1; }
    ~FlagScope() { flag_ = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    int& flag_;
};

// The process-wide host application, kept by the connection (null while not connected).
const std::shared_ptr<HostApplication>& GetHostApplication();
void SetHostApplication(std::shared_ptr<HostApplication> app);

// Accessors. Each obtains what it needs afresh and releases it before returning.
// The active document (a new reference); null when there is none or the call fails. Raises
// E_POINTER when no host application is kept.
std::shared_ptr<HostDocument> GetActiveHostDocument();
// The active document as a scene, null when there is none.
std::shared_ptr<HostScene> GetActiveScene();
// The active document's name into `name`: false, with `name` emptied, when it begins with
// "Scene" (a model never saved; compared exactly, case-sensitive); false with `name` untouched
// when the document or its name cannot be had; true otherwise.
bool GetActiveSceneName(std::string& name);
// Shows `text` in the host status bar; an empty text shows string 4004 "For Help, press F1"
// (loaded once from the add-in's own resources). Nothing when the frame cannot be had.
void SetHostStatusText(const std::string& text);
// The host's main window object, or null.
ui::Window* GetHostMainWnd();
// The window object of the active scene's view, or null.
ui::Window* GetHostViewWnd();
// The document's length unit as a unit-table code: host units 0 to 5 give 3 (mm), 4 (cm),
// 5 (meter), 8 (inch), 9 (feet), 10 (yard); any other unit or any failure gives 8.
int GetHostLengthUnitCode();
// True when the host's rendering mode is 6 (advanced rendering); false otherwise and on any
// failure.
bool IsAdvancedRenderingMode();
// The active scene's change stamp; 0 on any failure.
int GetSceneChangeStamp();

// The pane's cached host link.
// True when the pane holds a scene, else acquires the active document's scene into it; false
// when there is no host application, document or scene.
bool AcquirePaneScene(CTabDial& pane);
// Acquires the scene if needed (false when it cannot), drops any held selection and keeps the
// scene's selection; true.
bool AcquirePaneSelection(CTabDial& pane);
// The pane's scene utility (the scene acquired if needed); null without scene or utility.
std::shared_ptr<HostSceneUtility> PaneSceneUtility(CTabDial& pane);
// Redraws the pane's scene (acquired if needed): the redraw's status, 0 without a scene.
int RedrawPaneScene(CTabDial& pane);
// The same through the pane singleton; called after every change of the add-in's display.
int RedrawHostScene();

// The pane singleton, constructed (without its window) on the first call. (`GetPaneWnd` of
// the tree returns it without constructing it.)
CTabDial* EnsurePaneWnd();

// Pane forwarders: each does nothing (0) when the pane singleton does not exist.
int PaneAddTreeTab(CFeaTreeDlg* tree, const std::string& label);
void PaneRemoveTreeTab(CFeaTreeDlg* tree);
void PaneSetTreeTabLabel(CFeaTreeDlg* tree, const std::string& label);
// The tab count when the pane's window exists, else 0.
int PaneRefreshTabs();

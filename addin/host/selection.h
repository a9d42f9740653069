// Selection, picking, entity names and labels: the traffic between geometry references
// (`GeoRef`) and the host: the user's selection read into references, references shown as the
// host selection, the point pick of the coordinate sub-panes, whether a reference still names
// existing geometry, whether a part is suppressed, and the labels of references in the panes'
// lists.
#pragma once

#include "addin/features/georef.h"
#include "addin/host/array_variant.h"
#include "addin/host/host_access.h"

#include <string>
#include <vector>

class CTabDial;

// Pick modes of the pane: none, direction (a straight edge), axis (a circular or elliptic edge),
// point (a vertex, or a circular or elliptic edge's centre).
enum PickModeKind { kPickNone = 0, kPickDirection = 1, kPickAxis = 2, kPickPoint = 3 };

// Names and labels.
// The item's host name into `name`; "No Doc" when the pane has no scene and none can be had,
// "No Util" when the scene has no utility, "NotFound" when no item has that id.
void GetEntityName(CTabDial& pane, int id, std::string& name);
// "%d_%s": the id and its name (asked through the pane singleton; "No Doc" without it).
void FormatEntityId(std::string& text, int id);
// The label of a reference: "F 3: 7_Part1" for the face 3 of part 7 named Part1 (prefixes F, E,
// V for kinds 2, 4, 6); "%d_%s" with the id and the name for any other kind.
void FormatEntityLabel(std::string& text, const GeoRef& ref);

// Reading and setting the host selection.
// The selection's whole parts as (0, id, 0), then per item with selected parts its faces
// (2, id, f), edges (4, id, e) and vertices (6, id, v) in array order; items that are no parts
// (assemblies) are skipped, a list that cannot be read too. Returns the count read.
int ReadHostSelection(const std::shared_ptr<HostSelection>& selection, std::vector<GeoRef>& out);
// `ReadHostSelection` of the pane's cached selection; 0 without one.
int GetSelectionVector(CTabDial& pane, std::vector<GeoRef>& out);
// Makes the host selection show exactly the referenced geometry: per distinct part, the whole
// part when any reference names it whole, else its faces, edges and vertices. The pane's
// selecting flag is set meanwhile (cleared on every exit). False when the pane has no selection
// or no scene or utility can be had.
bool SelectGeoRefsInHost(CTabDial& pane, const std::vector<GeoRef>& refs);
// The same after acquiring the pane's selection when it has none.
bool SelectGeoRefsInHostLazy(CTabDial& pane, const std::vector<GeoRef>& refs);

// The point pick.
// A selection notification while a pick runs: stores the picked point or direction for the
// pane's pick mode and ends the pick (0), or answers 1 when the selection gives nothing for it;
// 0 when no pick runs. An item without an entity raises a COM error.
int TakePickFromSelection(CTabDial& pane, const std::shared_ptr<HostSceneItem>& item, int type,
                          const ArrayVariant& ids);
// Ends a pick: the default status text returns; unless cancelled, the host selection becomes
// the pane's pick result; the interactor stops; the pick mode becomes 0. True.
bool EndPick(CTabDial& pane, bool cancelled);
// The pane singleton's picked values in single precision; true (zeros without the pane).
bool GetPickedPoint(float point[3]);
bool GetPickedDirection(float direction[3]);
bool GetPickedPointAndDirection(float point[3], float direction[3]);

// Validity.
// True when the reference still names existing geometry: the part exists and neither it nor an
// assembly above it is excluded, and its face, edge or vertex is still among the shape's. True
// when nothing can be judged (no document, no utility).
bool IsGeoRefValid(CTabDial& pane, const GeoRef& ref);
// True when neither the referenced part nor any assembly above it is suppressed; false on any
// failure.
bool IsEntityEnabled(const GeoRef& ref);
// True when the host excludes the item (it counts as absent).
bool IsHostItemExcluded(const std::shared_ptr<HostSceneItem>& item);

// Empties a reference list.
struct EntityRefList {
    static void Clear(std::vector<GeoRef>& refs) { refs.clear(); }
};

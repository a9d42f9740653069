// Part visibility and entity numbering: hiding the host's parts while the add-in shows its own
// display of them, and one model-wide number for every face, edge and vertex of the scene.
#pragma once

#include "addin/features/georef.h"

#include <cstdint>
#include <vector>

class CTabDial;

// One row of the entity numbering table: a part and the bases of its face, edge and vertex
// number blocks. A face f of the part has the number faceBase + f, an edge edgeBase + e, a
// vertex vertexBase + v; the blocks of all parts never overlap and the numbers start at 1.
struct EntityNumberBase {
    int32_t partId = 0;
    int32_t faceBase = 0;
    int32_t edgeBase = 0;
    int32_t vertexBase = 0;
    bool operator==(const EntityNumberBase&) const = default;
};

// The distinct part ids of `refs`, in order of first occurrence.
std::vector<int32_t> DistinctPartIds(const std::vector<GeoRef>& refs);

// The hidden-part list becomes the distinct part ids of `refs` (in order of first occurrence);
// those parts are hidden in the host (`HideHostParts` through the pane singleton), then the
// extension object is attached to the active scene.
void HideGeoRefParts(std::vector<int32_t>& hiddenParts, const std::vector<GeoRef>& refs);
// Clears the host selection and hides each distinct part of `ids` once, in one batch; false
// when no selection, scene or utility can be had. Ids the host does not know are skipped.
bool HideHostParts(CTabDial& pane, const std::vector<int32_t>& ids);
// Shows every part of `ids` (in list order, duplicates included) in one batch; nothing when no
// scene or utility can be had.
void ShowHostParts(CTabDial& pane, const std::vector<int32_t>& ids);
// Rebuilds `table` from the active scene's parts (in the order of `CollectSceneParts`); returns
// the row count, 0 without a document or scene. A part whose id or shape cannot be had is
// skipped; a part without an entity raises a COM error.
int BuildEntityNumbering(std::vector<EntityNumberBase>& table);

// The bases of the rows, whose face, edge and vertex fields hold the greatest ids of each part
// on entry: blocks laid out one after the other from 0, each as long as the greatest id, or from
// 1 and each one longer when `zeroBased` (some id was below 1).
void AssignEntityNumberBases(std::vector<EntityNumberBase>& rows, bool zeroBased);

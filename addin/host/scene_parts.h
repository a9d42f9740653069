// Scene parts, model box, area and volume: the parts of the active scene (assemblies descended
// into), the model's box in scene coordinates and its diagonal, and the surface area and volume
// of a set of parts, from which the mesh dialogs suggest element sizes.
#pragma once

#include "addin/host/array_variant.h"
#include "addin/host/host_access.h"

#include <cstdint>
#include <vector>

using ItemArray = PtrArray<HostSceneItem>;

// Appends the active scene's parts (excluded items skipped, assemblies descended into depth
// first in the host's child order); returns the entry count afterwards, 0 when there is no
// document or scene or the scene has no items. Release with `ReleasePtrArray`.
int CollectSceneParts(ItemArray& out);
// The recursive step for one assembly.
void CollectAssemblyParts(ItemArray& out, const std::shared_ptr<HostAssembly>& assembly);

// The model's box in scene coordinates.
struct ModelBox {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    int first = 1; // 1 until a part's box was stored
    int count = 0; // parts counted

    // Fills the box over the scene's parts: each part's shape box with all eight corners moved
    // to scene coordinates. Returns the number of parts counted; 0 when nothing could be
    // measured (no part gave a box, or the point factory failed): the box is then unset.
    int Compute();
};

// The length of the model box's diagonal into `length` (0 when the box is unset); returns the
// part count of `ModelBox::Compute`.
int GetModelDiagonal(double& length);

// Both outputs start at 0; adds the surface area and volume (accuracy 0.1) of every part of the
// list that is not suppressed, under the wait cursor and the status text "Calculating model
// size." (string 4036); returns the number of parts added. A part without entity or mass
// properties raises a COM error (the wait cursor ends on that path too).
int ComputePartsAreaVolume(double& area, double& volume, const std::vector<int32_t>& partIds);
// The same over all parts of `CollectSceneParts`.
int ComputeSceneAreaVolume(double& area, double& volume);

// The meshing command: body groups, the settings run, the status text.
#include "addin/meshing/mesh_command.h"

#include "addin/host/resource_dll.h"
#include "addin/meshing/mesh_text.h"
#include "addin/tree/case_files.h"
#include "addin/viewer/number_format.h"
#include "ui/messages.h"

#include <cmath>

namespace {

// The entry of `id` in the body list; null when the body is not listed.
MeshBodyEntry* FindBody(std::vector<MeshBodyEntry>& bodies, int32_t id) {
    for (MeshBodyEntry& b : bodies)
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace

std::vector<std::vector<int32_t>> BuildMeshGroups(std::vector<MeshBodyEntry>& bodies,
                                                  const std::vector<MeshGroupPane>& panes,
                                                  int nonGrouped) {
    std::vector<std::vector<int32_t>> groups;
    std::vector<int32_t> independent;
    for (const MeshGroupPane& pane : panes) {
        std::vector<int32_t> group;
        for (int32_t id : pane.ids) {
            MeshBodyEntry* body = FindBody(bodies, id);
            if (!body || (body->flags & kMeshBodyDisabled))
                continue;
            body->flags |= kMeshBodyGrouped;
            (pane.independent ? independent : group).push_back(id);
        }
        if (!group.empty())
            groups.push_back(std::move(group));
    }
    std::vector<int32_t> rest;
    for (const MeshBodyEntry& b : bodies)
        if (!(b.flags & (kMeshBodyDisabled | kMeshBodyGrouped)))
            rest.push_back(b.id);
    if (nonGrouped == 0) {
        if (!rest.empty())
            groups.push_back(rest);
    } else {
        independent.insert(independent.end(), rest.begin(), rest.end());
    }
    for (int32_t id : independent)
        groups.push_back({id});
    return groups;
}

int RunMeshSettings(MeshParams& params, const MeshDialogCase& meshCase, float volumeSize,
                    float surfaceSize, bool autoSolve, int& meshCounter) {
    CDlgMeshGen dlg(meshCase);
    if (params.meshSize == 0)
        params.meshSize = volumeSize > 0 ? volumeSize : std::abs(surfaceSize);
    dlg.SetParams(params);
    dlg.volumeSize = volumeSize;
    dlg.surfaceSize = surfaceSize;
    int result;
    if (autoSolve) {
        dlg.ApplyWithoutDialog();
        result = ui::IDOK;
    } else {
        ResourceScope scope;
        result = dlg.DoModal();
    }
    if (result != ui::IDOK && result != 111)
        return result;
    CNumericScope c;
    dlg.GetParams(params);
    params.curvatureRatio = FormatSignificant(params.curvatureRatio, 5);
    params.meshSize = FormatSignificant(params.meshSize, 5);
    params.minRefineSize = FormatSignificant(params.minRefineSize, 5);
    params.smallFeatureSize = FormatSignificant(params.smallFeatureSize, 5);
    ++meshCounter;
    return result;
}

std::string MeshStatusText(int geometry, int nodes, int elements, double meshSize,
                           double unitLength, const std::string& unitName) {
    if (elements < 1)
        return LoadAddinString(3321);
    const char* kind = geometry == 0 ? "2D Mesh" : geometry == 1 ? "3D Surface Mesh" : "3D Solid Mesh";
    const float shown = static_cast<float>(meshSize) / static_cast<float>(unitLength > 0 ? unitLength : 1);
    return FormatAddinString(3322, kind, nodes, elements, static_cast<double>(shown), unitName.c_str());
}

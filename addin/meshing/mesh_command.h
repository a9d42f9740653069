// The meshing command of the mesh pane: which bodies are meshed together, the settings dialog
// run with the reference sizes, and the texts the pane shows afterwards.
#pragma once

#include "addin/meshing/mesh_dialogs.h"

#include <cstdint>
#include <string>
#include <vector>

class CFvMesh;

// A body of the case's material list: bit 0 of `flags` marks a body whose material or own
// body feature is disabled; the grouping sets bit 2 on the bodies it put into a glued group.
struct MeshBodyEntry {
    int32_t id = 0;
    unsigned flags = 0;
};
constexpr unsigned kMeshBodyDisabled = 1, kMeshBodyGrouped = 4;

// An enabled mesh-group feature in tree order: glued ("CFvMeshGlue") or independent
// ("CFvMeshSeparate"), with the body ids it names.
struct MeshGroupPane {
    bool independent = false;
    std::vector<int32_t> ids;
};

// The body groups of a run: one per non-empty glued pane (a body named by two glued panes is
// meshed in both), then the remaining bodies as one group (`nonGrouped` 0, "Glued") or one
// group each (1, "Independent") after the bodies of independent panes, which get one each.
std::vector<std::vector<int32_t>> BuildMeshGroups(std::vector<MeshBodyEntry>& bodies,
                                                  const std::vector<MeshGroupPane>& panes,
                                                  int nonGrouped);

// The dialog part of a run: the mesh size 0 becomes the reference size, the dialog is shown
// (or only its corrections applied when `autoSolve`), and on "Generate" (IDOK) or "Save Only"
// (111) the dialog's values go back into `params`, sizes and ratio rounded to five significant
// digits, and `meshCounter` goes up by one. Returns the dialog's result.
int RunMeshSettings(MeshParams& params, const MeshDialogCase& meshCase, float volumeSize,
                    float surfaceSize, bool autoSolve, int& meshCounter);

// The pane's status after a run: "Mesh: Error, no elements created." without elements, else
// "Created <kind>:\n<n> Nodes and <m> Elements\nMesh size = <size> <unit>".
std::string MeshStatusText(int geometry, int nodes, int elements, double meshSize,
                           double unitLength, const std::string& unitName);

// The mesh pane's "Mesh Generation": refuses while a geometry pick waits for Accept or Esc
// (3324) and before the host model was saved (3122); commits the pane, removes a shown mesh,
// warns about a 2D case on a model that is not planar (3325), builds the body groups from the
// case's materials and mesh groups (none: 4007), then runs the settings dialog and generation.
// After a mesh was made: the old result files are deleted, the pane's saved settings, status
// text and the case's sync state take the new mesh, the model data file is written and the mesh
// shown. True when all of that happened.
bool RunMeshCommand(CFvMesh& pane);

// Boundary-condition definitions created at set-up.
//
// Runs once per model set-up, on the analysis thread, after the element lists of the
// model's own definitions exist. Writes the records of the created definitions (databases
// 45-48, 53, 58 at the indices after the model's own), appends their indices to the element
// lists (233) and, through the face services, the node-face links (247, 248), duplicated
// interface nodes (1, 249, 250) and the extended node sets (224). BcCreated remembers the
// indices so that a repeated set-up replaces them instead of adding a second copy.
#include "physics/bc_interface.h"

#include "core/geo_frame.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "elements/enr.h"
#include "elements/topo.h"
#include "elements/topo_face.h"

#include <vector>

BcCreatedRecord BcCreated;

void BcResetCreated() { BcCreated = BcCreatedRecord{}; }

namespace {

constexpr int kBitFluid = 4;

bool isShell(int type) { return type >= 18 && type <= 23; }

int elementMaterial(int e) {
    const int* m = MdbGetInts(db_element_materialtype, e, 0);
    return m == nullptr ? -1 : m[0];
}

bool isFlowElement(int e) {
    const int m = elementMaterial(e);
    int len = 0;
    const int* codes = m < 0 ? nullptr : MdbGetIntsLen(db_material_type, m, 0, &len);
    for (int k = 0; k < len; ++k)
        if (AbsInt(codes[k]) == kw_flow_field)
            return true;
    return false;
}

bool hasFluidMark(int node) {
    const int* r = MdbGetInts(db_node_face_links, node, 0);
    return r != nullptr && (r[0] & kBitFluid);
}

bool anyFluidMark() {
    const int last = MdbLastIndex(db_node_face_links, nullptr, 0);
    for (int node = 0; node <= last; ++node)
        if (hasFluidMark(node))
            return true;
    return false;
}

int kindOf(int definition) {
    const int* t = MdbGetInts(db_bc_type, definition, 0);
    return t == nullptr ? 0 : AbsInt(t[0]);
}

// The item of face f of element e: [2, e, first node, last node, f] in 2-D, else [1, e, f].
void appendFaceItem(std::vector<int>& items, int e, int f, const int* faceNodes, int perFace,
                    const int* elementNodes) {
    if (ModelDimension == 2)
        items.insert(items.end(), {2, e, elementNodes[faceNodes[0]],
                                   elementNodes[faceNodes[perFace - 1]], f});
    else
        items.insert(items.end(), {1, e, f});
}

// The faces of a solid element wetted by the fluid.
void addInterfaceFaces(int e, int type, int count, const int* nodes, int index,
                       std::vector<int>& items) {
    // A definition of the model's own that already makes e an interface wins.
    int len = 0;
    const int* list = MdbGetIntsLen(db_element_conditions, e, 0, &len);
    if (list != nullptr && len > 0 && kindOf(list[len - 1]) == kw_bc_fsinterface)
        return;
    if (isFlowElement(e))
        return;
    bool added = false;
    if (isShell(type) && ModelDimension == 3) {
        // A shell is wetted on one of its sides: side 0 when its normal points along the
        // fluid face normal of its first node, else side 1.
        int faceCount = 0, faceNodes[kGeoMaxFaceNodes];
        double frame[9], normal[3], area = 0.0;
        if (!GeoLocalFrame(e, 0, 1, nullptr, &faceCount, faceNodes, frame, normal, &area))
            return;
        for (int k = 0; k < faceCount; ++k)
            if (!hasFluidMark(faceNodes[k]))
                return;
        int flen = 0;
        const double* fluid = MdbGetDoublesLen(db_node_face_frames, faceNodes[0], 0, &flen);
        const double dot = fluid != nullptr && flen >= 3
                               ? normal[0] * fluid[0] + normal[1] * fluid[1] + normal[2] * fluid[2]
                               : 0.0;
        items.insert(items.end(), {1, e, dot > 0.0 ? 0 : 1});
        added = true;
    } else {
        int faces = 0, perFace = 0, corners = 0;
        const int *faceList = nullptr, *cornerList = nullptr;
        TopoGetFaces(type, &faces, &perFace, &faceList, &corners, &cornerList, 0, 0);
        for (int f = 0; f < faces; ++f) {
            const int* local = faceList + f * perFace;
            bool wetted = perFace > 0;
            for (int k = 0; k < perFace && wetted; ++k)
                wetted = local[k] < count && hasFluidMark(nodes[local[k]]);
            if (!wetted)
                continue;
            appendFaceItem(items, e, f, local, perFace, nodes);
            added = true;
        }
    }
    if (added)
        TopoAddElementCondition(e, index);
}

// The faces of e on the boundary of the mesh (no neighbour in database 237).
void addFreeBoundaryFaces(int e, int type, int count, const int* nodes, int index,
                          std::vector<int>& items) {
    int len = 0;
    const int* neighbours = MdbGetIntsLen(db_face_neighbours, e, 0, &len);
    if (neighbours == nullptr)
        return;
    int faces = 0, perFace = 0, corners = 0;
    const int *faceList = nullptr, *cornerList = nullptr;
    TopoGetFaces(type, &faces, &perFace, &faceList, &corners, &cornerList, 0, 0);
    bool added = false;
    for (int f = 0; f < faces && 2 * f < len; ++f) {
        const int* local = faceList + f * perFace;
        bool inside = perFace > 0;
        for (int k = 0; k < perFace; ++k)
            inside = inside && local[k] < count;
        if (neighbours[2 * f] != 0 || !inside)
            continue;
        appendFaceItem(items, e, f, local, perFace, nodes);
        added = true;
    }
    if (added)
        TopoAddElementCondition(e, index);
}

// Writes one created definition (switched off when it found no geometry).
void writeDefinition(int index, int kind, const std::vector<int>& items, int variable,
                     const std::vector<double>& values, const double* time) {
    const int on = items.empty() ? 0 : 1;
    MdbSetInts(db_bc_condition, index, &on, 1);
    MdbSetInts(db_bc_geometry, index, items.data(), static_cast<int>(items.size()));
    MdbSetInts(db_bc_type, index, &kind, 1);
    MdbSetInts(db_bc_type_variables, index, &variable, 1);
    MdbSetDoubles(db_bc_type_values, index, values.data(), static_cast<int>(values.size()));
    MdbSetDoubles(db_bc_time, index, time, 6);
}

void dropDefinition(int index, int kind) {
    if (index < 0 || kindOf(index) != kind || MdbRecordLength(db_bc_type, index, 0) != 1)
        return;
    for (int db : {db_bc_condition, db_bc_geometry, db_bc_type, db_bc_type_variables,
                   db_bc_type_values, db_bc_time, db_bc_active_time, db_bc_arclength})
        if (MdbHasRecord(db, index, 0))
            MdbDeleteRecord(db, index, 0);
}

} // namespace

void BcDropCreatedDefinitions() {
    dropDefinition(BcCreated.fluidInterface, kw_bc_fsinterface);
    dropDefinition(BcCreated.freeBoundary, kBcFreeBoundary);
    dropDefinition(BcCreated.magneticInterface, kBcMagneticInterface);
    dropDefinition(BcCreated.magnetFaces, kw_bc_em_magnethc);
    BcResetCreated();
}

void BcCreateDefinitions(int last) {
    BcResetCreated();
    const bool coupled = FieldContinuum && FieldFlow;
    const bool leastSquares = LeastSquares != 0;
    const bool magnetic = MdbLastIndex(db_prop_magnetic_permeability, nullptr, 0) >= 0;
    const bool magnets = magnetic && MdbLastIndex(db_prop_magnetic_magnet, nullptr, 0) >= 0;
    if (!coupled && !leastSquares && !magnetic)
        return;
    // The face neighbours every created geometry is found with.
    if (MdbLastIndex(db_face_neighbours, nullptr, 0) < 0)
        TopoBuildFaceLinks();

    // The indices of the created definitions.
    int next = last + 1;
    if (coupled) {
        const int linked = TopoBuildNodeFaceLinks();
        if (linked >= 1 && anyFluidMark())
            BcCreated.fluidInterface = next++;
        else
            MsgPrint("\nWarning! No fluid face is shared with a solid element: the model has "
                     "no fluid-structure interface.\n");
    }
    if (leastSquares)
        BcCreated.freeBoundary = next++;
    if (magnetic)
        BcCreated.magneticInterface = next++;
    if (magnets)
        BcCreated.magnetFaces = next++;

    // The interface and free-boundary faces, element by element.
    std::vector<int> interfaceItems, freeItems;
    const int lastElement = MdbLastIndex(db_elements, nullptr, 0);
    for (int e = 0; e <= lastElement; ++e) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (MdbGetElement(e, type, count, nodes) <= 0)
            continue;
        if (BcCreated.fluidInterface >= 0)
            addInterfaceFaces(e, type, count, nodes, BcCreated.fluidInterface, interfaceItems);
        if (BcCreated.freeBoundary >= 0)
            addFreeBoundaryFaces(e, type, count, nodes, BcCreated.freeBoundary, freeItems);
    }

    // The definitions, with the start and finish times of the analysis.
    int tlen = 0;
    const double* timestep = MdbGetDoublesLen(db_sys_timestep, 0, 0, &tlen);
    const double t0 = tlen >= 1 ? timestep[0] : 0.0, t1 = tlen >= 2 ? timestep[1] : 0.0;
    const double ramp[6] = {1, 0, t0, 0, t1, 1};
    const double constant[6] = {1, 0, t0, 1, t1, 1};
    const std::vector<double> zero{0.0};
    const std::vector<double> zeros(static_cast<size_t>(ModelDimension > 0 ? ModelDimension : 1),
                                    0.0);
    if (BcCreated.fluidInterface >= 0)
        writeDefinition(BcCreated.fluidInterface, kw_bc_fsinterface, interfaceItems,
                        kw_pressure, zero, ramp);
    if (BcCreated.freeBoundary >= 0)
        writeDefinition(BcCreated.freeBoundary, kBcFreeBoundary, freeItems, kw_pressure, zero,
                        constant);
    if (BcCreated.magnetFaces >= 0) {
        std::vector<int> items;
        TopoBuildSetFaceTable(db_prop_magnetic_magnet, BcCreated.magnetFaces, items);
        writeDefinition(BcCreated.magnetFaces, kw_bc_em_magnethc, items, kw_mintensity_x, zeros,
                        constant);
    }
    if (BcCreated.magneticInterface >= 0) {
        std::vector<int> items;
        TopoDuplicateInterfaceNodes(db_prop_magnetic_permeability, BcCreated.magneticInterface,
                                    items);
        writeDefinition(BcCreated.magneticInterface, kBcMagneticInterface, items,
                        kw_mintensity_x, zeros, constant);
        // The elements reach the duplicates of their interface nodes.
        EnrExtendNodeSets(db_element_node_sets, 0, 0, 0, 0);
    }
}

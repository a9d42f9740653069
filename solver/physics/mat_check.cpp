// Material type check and node degree-of-freedom flags.
//
// Design note.
// Runs once during model set-up, on the analysis thread. Reads the node value layout (database
// 222: the unknown number of each node slot, negative when the slot is not solved; database
// 223: the negated kind code of each slot's block), the elements (25, with the node lists of
// 266 slot 1 when ties replaced them), their materials (66) and material types (65), and
// writes one int record per node in database 249:
//   0  the degree of freedom is active at the node (also every slot that is not solved),
//   1  inactive,
//   2  a displacement or rotation slot that no continuum element reaches.
// Invariant: after the call every node of database 1 has a record of NVT ints.
#include "physics/mat.h"

#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"

#include <cstdlib>
#include <vector>

MatDofSummary MatDofs;

namespace {

// Element types without a kernel.
constexpr int kBeam3 = 4, kBeam4 = 5;
// Keyword codes.
constexpr int kContinuumField = kw_continuum_field;
constexpr int kThermalField = kw_thermal_field;
constexpr int kFlowField = kw_flow_field;
constexpr int kElectricField = kw_electric_field;
constexpr int kMagneticField = kw_magnetic_field;
constexpr int kIgnoredField = 0x40000102; // accepted and ignored
constexpr int kPut = MdbModePut;

// Kind codes of the layout blocks (database 223 holds them negated).
constexpr int kKindDisplacement = 0x40000120;
constexpr int kKindRotation = 0x40000135;
constexpr int kKindVelocity = 0x40000133;
constexpr int kKindRotVelocity = 0x40000136;
constexpr int kKindStress = 0x4000012B;
constexpr int kKindStressUnknowns = 0x4000012C;
constexpr int kKindPressure = 0x4000012E;
constexpr int kKindVorticity = 0x4000012F;
constexpr int kKindTemperature = 0x4000012D;
constexpr int kKindHeatFlux = 0x40000132;
constexpr int kKindVoltage = 0x40000137;
constexpr int kKindElectricIntensity = 0x40000138;
constexpr int kKindMagneticIntensity = 0x4000013B;
constexpr int kKindResidual = 0x40000144;

// Databases.
constexpr int kDbNode = db_node;
constexpr int kDbMaterialType = db_material_type;
constexpr int kDbElementMaterial = db_element_materialtype;
constexpr int kDbFlowLsThermal = db_opt_flow_lsthermal;
constexpr int kDbSystemFields = db_sys_analysis_field;

// The node slots and what they hold.
struct Slots {
    std::vector<int> kind;   // block kind per slot (positive code)
    std::vector<int> solved; // 1 when the slot is solved
    int count = 0;

    bool has(int k) const {
        for (int v : kind)
            if (v == k)
                return true;
        return false;
    }
    // Sets every slot of the kind to value in mask.
    void set(std::vector<int>& mask, int k, int value) const {
        for (int i = 0; i < count; i++)
            if (kind[i] == k)
                mask[i] = value;
    }
};

Slots readSlots() {
    Slots s;
    int n = 0, m = 0;
    const int* unknowns = MdbGetIntsLen(db_layout_unknowns, 0, 0, &n);
    const int* kinds = MdbGetIntsLen(db_layout_kinds, 0, 0, &m);
    s.count = n;
    s.kind.assign(n, 0);
    s.solved.assign(n, 0);
    for (int i = 0; i < n; i++) {
        s.solved[i] = unknowns[i] >= 0;
        s.kind[i] = kinds && i < m ? std::abs(kinds[i]) : 0;
    }
    return s;
}

bool listsField(const int* fields, int count, int field) {
    for (int i = 0; i < count; i++)
        if (std::abs(fields[i]) == field)
            return true;
    return false;
}

// The physics fields of the model: the system fields, else those of every material type.
std::vector<int> modelFields() {
    std::vector<int> fields;
    int n = 0;
    if (const int* system = MdbGetIntsLen(kDbSystemFields, 0, 0, &n)) {
        for (int i = 0; i < n; i++)
            fields.push_back(std::abs(system[i]));
        return fields;
    }
    int last = MdbLastIndex(kDbMaterialType, &n, 0);
    for (int material = 0; material <= last; material++) {
        int count = 0;
        const int* list = MdbGetIntsLen(kDbMaterialType, material, 0, &count);
        for (int i = 0; list && i < count; i++)
            fields.push_back(std::abs(list[i]));
    }
    return fields;
}

// The element's node list: the tie replacement of database 266 (count, nodes) when it holds
// one for the element, else the element record's nodes.
const int* elementNodes(int element, const int* record, int length, int* count) {
    int n = 0;
    const int* replaced = MdbGetIntsLen(db_tied_node_sets, element, 1, &n);
    if (replaced && n >= 1 && replaced[0] > 0 && replaced[0] <= n - 1) {
        *count = replaced[0];
        return replaced + 1;
    }
    *count = length - 1;
    return record + 1;
}

} // namespace

void MatCheckElements() {
    Slots slots = readSlots();
    const int nvt = slots.count;

    // Template.
    std::vector<int> tmpl(nvt, 0);
    MatDofs.solved.clear();
    for (int i = 0; i < nvt; i++) {
        tmpl[i] = slots.solved[i] ? 1 : 0;
        if (slots.solved[i])
            MatDofs.solved.push_back(i);
    }
    slots.set(tmpl, kKindDisplacement, 2);
    slots.set(tmpl, kKindRotation, 2);
    slots.set(tmpl, kKindResidual, 1);

    // Multi-physics marks.
    std::vector<int> fields = modelFields();
    auto modelHas = [&](int f) { return listsField(fields.data(), (int)fields.size(), f); };
    const bool multiPhysics =
        modelHas(kFlowField) && (modelHas(kContinuumField) || modelHas(kThermalField) ||
                                 modelHas(kElectricField) || modelHas(kMagneticField));
    std::vector<int> marked;

    const bool hasVelocity = slots.has(kKindVelocity);
    const bool leastSquares = slots.has(kKindStressUnknowns);
    const bool rotations = slots.has(kKindRotation) || slots.has(kKindRotVelocity);
    const bool vorticity = slots.has(kKindVorticity);
    const bool flowLsThermal = MdbHasRecord(kDbFlowLsThermal, 0, 0) != 0;

    // Elements in index order.
    int scratch = 0;
    int lastElement = MdbLastIndex(db_elements, &scratch, 0);
    std::vector<int> mask(nvt);
    for (int element = 0; element <= lastElement; element++) {
        int length = 0;
        const int* record = MdbGetIntsLen(db_elements, element, 0, &length);
        if (!record || length < 1)
            continue;
        const int type = record[0];
        // Three- and four-node beams have no element kernel: refuse them before any step.
        if (type == kBeam3 || type == kBeam4) {
            MsgPrintf("Error! Element %d is a %s element: this element type is not supported.\n",
                      element, type == kBeam3 ? "beam3" : "beam4");
            FatalStop(StopInput);
        }
        int nodeCount = 0;
        const int* nodes = elementNodes(element, record, length, &nodeCount);

        int material = 0, n = 0;
        if (const int* m = MdbGetIntsLen(kDbElementMaterial, element, 0, &n); m && n > 0)
            material = m[0];
        int fieldCount = 0;
        const int* list = MdbGetIntsLen(kDbMaterialType, material, 0, &fieldCount);
        if (!list) {
            MsgPrintInt("Error in element", element);
            MsgPrintInt("Material type does not exist->", material);
            MdbReportMissing(kDbMaterialType, material, 1);
            return;
        }

        mask = tmpl;
        bool continuum = false, thermal = false, flow = false;
        for (int f = 0; f < fieldCount; f++) {
            switch (std::abs(list[f])) {
            case kContinuumField:
                continuum = true;
                if (hasVelocity) {
                    slots.set(mask, kKindVelocity, 0);
                    slots.set(mask, kKindDisplacement, 0);
                }
                if (leastSquares) {
                    slots.set(mask, kKindStress, 0);
                    slots.set(mask, kKindStressUnknowns, 0);
                }
                if ((type >= 18 && type <= 23 && rotations) || (type >= 3 && type <= 5)) {
                    slots.set(mask, kKindRotation, 0);
                    slots.set(mask, kKindRotVelocity, 0);
                }
                break;
            case kThermalField:
                thermal = true;
                slots.set(mask, kKindTemperature, 0);
                break;
            case kFlowField:
                flow = true;
                slots.set(mask, kKindVelocity, 0);
                if (vorticity) {
                    slots.set(mask, kKindVorticity, 0);
                    slots.set(mask, kKindPressure, 0);
                }
                break;
            case kElectricField:
                slots.set(mask, kKindVoltage, 0);
                break;
            case kMagneticField:
                slots.set(mask, kKindElectricIntensity, 0);
                slots.set(mask, kKindMagneticIntensity, 0);
                break;
            case kIgnoredField:
                break;
            default:
                MdbReportMissing(kDbMaterialType, material, 1);
                return;
            }
        }
        if (thermal && flow && vorticity && flowLsThermal)
            slots.set(mask, kKindHeatFlux, 0);
        if (multiPhysics && !flow && !continuum)
            marked.push_back(element);

        for (int k = 0; k < nodeCount; k++) {
            int node = nodes[k];
            int have = 0;
            int* flags = MdbGetIntsLen(db_dof_flags, node, 0, &have);
            if (flags && have >= nvt) {
                for (int i = 0; i < nvt; i++) {
                    bool structural =
                        slots.kind[i] == kKindDisplacement || slots.kind[i] == kKindRotation;
                    if (mask[i] == 0 && (slots.solved[i] || (continuum && structural)))
                        flags[i] = 0;
                }
            } else {
                int count = nvt;
                MdbAccessRecord(db_dof_flags, node, mask.data(), nullptr, &count, 0, kPut);
            }
        }
    }

    // Interface nodes of marked elements whose vorticity is active lose their velocities.
    if (multiPhysics) {
        int firstVorticity = -1;
        for (int i = 0; i < nvt && firstVorticity < 0; i++)
            if (slots.kind[i] == kKindVorticity)
                firstVorticity = i;
        for (int element : marked) {
            int length = 0;
            const int* record = MdbGetIntsLen(db_elements, element, 0, &length);
            int nodeCount = 0;
            const int* nodes = elementNodes(element, record, length, &nodeCount);
            for (int k = 0; k < nodeCount; k++) {
                int have = 0;
                int* flags = MdbGetIntsLen(db_dof_flags, nodes[k], 0, &have);
                if (flags && firstVorticity >= 0 && firstVorticity < have &&
                    flags[firstVorticity] == 0)
                    for (int i = 0; i < nvt && i < have; i++)
                        if (slots.kind[i] == kKindVelocity)
                            flags[i] = 1;
            }
        }
    }

    // Nodes that no element reaches: everything inactive.
    int lastNode = MdbLastIndex(kDbNode, &scratch, 0);
    std::vector<int> inactive(nvt, 1);
    for (int node = 0; node <= lastNode; node++) {
        if (!MdbHasRecord(kDbNode, node, 0) || MdbHasRecord(db_dof_flags, node, 0))
            continue;
        int count = nvt;
        MdbAccessRecord(db_dof_flags, node, inactive.data(), nullptr, &count, 0, kPut);
    }

    // The solved-slot count.
    MatDofs.solvedCount = (int)MatDofs.solved.size();
}

void MatPostStepHook() {}

void MatResetDofs() {
    MatDofs = MatDofSummary();
}

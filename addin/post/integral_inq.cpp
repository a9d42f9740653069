// The integral inquiry's computation.
#include "addin/post/integral_inq.h"

#include "addin/host/resource_dll.h"
#include "addin/host/unit_system.h"
#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/post/section_doc.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "ui/msgbox.h"

#include <cmath>

namespace {

// A negative id selects the one text written out here; other ids are looked up by AddinMessageBox
// while the ResourceScope is alive.
void Message(int id) {
    ResourceScope resources;
    if (id < 0)
        ui::AfxMessageBox("No valid current density result for electrical current integration.");
    else
        AddinMessageBox(id, ui::MB_OK);
}

// The scale of the integration length unit (1 without a case).
double LengthUnitScale(CSVDoc* doc) {
    if (!doc->tree)
        return 1;
    const int u = IntegrationLengthUnit(doc->tree);
    // An index outside the table or a scale that is not positive falls back to 1, so
    // ComputeIntegral can divide by the result without a zero check.
    return u >= 0 && u < kUnitTableSize && g_UnitTable[u].scale > 0 ? g_UnitTable[u].scale : 1;
}

// The result-unit row of the integration length.
constexpr int kIntegrateLengthRow = 16;

} // namespace

int IntegrationLengthUnit(const CFeaTreeDlg* tree) {
    if (!tree)
        return 5; // meter
    const ResultUnitDefault& custom = tree->settings.resultUnits[kIntegrateLengthRow];
    // A stored unit index of 0 counts as unset and falls through to the case's length unit.
    if (custom.stored && custom.unit > 0 && custom.unit < kUnitTableSize)
        return custom.unit;
    return tree->settings.lengthUnit;
}

double IntegralUnitFactor(int q) {
    switch (q) {
    case 1:
    case 2: return GetModelScalar(db_unit_energy);
    case 3: return GetModelScalar(db_unit_ecurrent) * GetModelScalar(db_unit_time);
    case 4: {
        const double length = GetModelScalar(db_unit_length);
        // A length unit of zero is replaced by 1 so that the quotient stays finite.
        return GetModelScalar(db_unit_ecurrent) * GetModelScalar(db_unit_time) /
               (length != 0 ? length : 1);
    }
    case 5:
    case 6: return GetModelScalar(db_unit_force);
    default: return 1;
    }
}

bool ComputeIntegral(CSVDoc* doc, const std::vector<PickedFace>& faces, IntegralRequest* rq,
                     IntegralResult* out) {
    *out = IntegralResult();
    if (!doc)
        return false;
    const int q = rq->quantity;
    const bool planar = doc->tree && (doc->tree->settings.subType == 1 || doc->tree->settings.subType == 2);
    const double b = LengthUnitScale(doc);
    const double s = ApplyLengthScale(1.0);
    const double areaFactor = (b * s) * (b * s);
    // Converts to the shown length unit: with b = 0.5 an area is multiplied by 4, while in a
    // planar case, where the measure is a length, the factor is 2.
    double displayFactor = 1 / (b * b);
    if (planar)
        displayFactor = 1 / b;
    const double d = IntegralUnitFactor(q);
    const bool fixed = q >= 1 && q <= 6;

    if (rq->cuttingPlane) {
        // Node item k becomes kind k, and the fixed quantities 0 to 6 become the negative kinds -7
        // to -1.
        const int kind = q - 7;
        double area = 0, integral = 0;
        if (!IntegrateSection(doc, ViewCuttingPlanes(doc->view), kind, rq->direction,
                              SectionDeformationScale(), &area, &integral))
            return false;
        const double e = fixed ? integral * areaFactor * d : integral;
        // Scaling each value by scale and offset adds offset once per unit of area. With integral
        // 10, area 2, scale 1.8 and offset 32 this gives 18 + 64 = 82, and 82 / 2 = 41 equals the
        // mean value 5 converted directly.
        const double f = e * rq->scale + area * rq->offset;
        out->integrated = FormatSignificant(f * displayFactor, 6);
        out->total = FormatSignificant(area * displayFactor, 6);
        // Both operands are still without displayFactor, so the ratio must not be multiplied by
        // it.
        out->perArea = FormatSignificant(area > 0 ? f / area : 0.0, 6);
        out->faces = 1;
        return true;
    }

    if (faces.empty()) {
        Message(2016);
        return false;
    }
    FaceIntegrand g;
    if (q == 2 || q == 4 || q == 6) {
        double v[3] = {rq->direction[0], rq->direction[1], rq->direction[2]};
        if (!NormalizeVector(v)) {
            Message(2017);
            return false;
        }
        // The unit vector is also written back to the request, so the caller sees the direction
        // that was really used.
        for (int i = 0; i < 3; ++i)
            rq->direction[i] = g.direction[i] = v[i];
        g.useDirection = true;
    }
    int message = 0;
    const bool dielectric = doc->tree && doc->tree->settings.dielectric != 0;
    if (!ChooseIntegralItems(q, GetResultTables().nodeNames, dielectric, &g, &message)) {
        Message(message);
        return false;
    }
    // A node item is refused only when it lies beyond both the item count and the name list.
    if (q >= 7 && q - 7 >= std::max(ResultItemCount(), int(GetResultTables().nodeNames.size()))) {
        Message(2021);
        return false;
    }
    g.useDirection = q == 2 || q == 4 || q == 6;
    g.planar = ModelDimension == 2; // faces are element sides
    g.axisymmetric = MdbHasRecord(db_opt_axisymmetric, 0, 0) != 0;
    g.thickness = 1;

    const int last = GetLastResultStep();
    const int first = rq->history ? 0 : doc->currentStep;
    // A last step below zero still gives one pass, over step 0, and perStep then holds one entry.
    const int end = rq->history ? std::max(last, 0) : doc->currentStep;
    if (rq->history)
        out->perStep.assign(size_t(end) + 1, 0.0);
    const int count = std::max(doc->reader.ValuesPerNode() - 1, 0);
    // A node item beyond the file's items is a user expression over the node's file values.
    const int userItem = q >= 7 && g.item >= count ? g.item : -1;
    double sum = 0, areaSum = 0;
    const int dimension = ModelDimension >= 1 && ModelDimension <= 3 ? ModelDimension : 3;
    for (int step = first; step <= end; ++step) {
        doc->reader.LoadStep(step);
        // The buffer must reach the user item's own slot: with 4 file items and user item 6 it
        // holds 8 values.
        std::vector<double> values(size_t(std::max(count, userItem + 1)) + 1);
        for (const PickedFace& face : faces) {
            int length = 0;
            // Entry 0 of the record is the element type and the rest are its nodes, so a record
            // shorter than 2 has no nodes and the face is skipped.
            const int* record = MdbGetIntsLen(db_elements, face.first, 0, &length);
            if (!record || length < 2)
                continue;
            std::vector<int> nodes(record + 1, record + length);
            // Coordinates a node lacks stay 0, as does z in a 2-D model.
            std::vector<double> x(nodes.size() * 3, 0.0);
            for (size_t k = 0; k < nodes.size(); ++k) {
                int n = 0;
                const double* c = MdbGetDoublesLen(db_node, nodes[k], 0, &n);
                for (int i = 0; c && i < std::min(n, dimension); ++i)
                    x[3 * k + size_t(i)] = c[i];
            }
            double integral = 0, area = 0;
            IntegrateFace(
                record[0], face.second, nodes, x, g,
                [&](int node) -> const double* {
                    // The buffer is shared by all nodes, so it is cleared first to keep one node's
                    // values from leaking into the next.
                    std::fill(values.begin(), values.end(), 0.0);
                    if (doc->reader.GetNodeValues(values.data(), count, node) <= 0)
                        return nullptr;
                    // The expression reads the file values loaded just above, so it must run after
                    // GetNodeValues.
                    if (userItem >= 0)
                        values[size_t(userItem)] = EvalUserExpression(values.data(), userItem);
                    return values.data();
                },
                &integral, &area);
            const double t = fixed ? integral * areaFactor * d : integral;
            const double u = t * rq->scale + area * rq->offset;
            if (rq->history)
                out->perStep[size_t(step)] += u * displayFactor;
            sum += u;
            // Area and face count do not change with the step, so a history over 10 steps and 3
            // faces still reports 3 faces.
            if (step == first) {
                ++out->faces;
                areaSum += area;
            }
        }
    }
    // Quantity 0 is the area itself, so scale and offset play no part and the result per area is 1
    // for a non-empty area.
    if (q == 0)
        sum = areaSum;
    out->integrated = FormatSignificant(sum * displayFactor, 6);
    out->total = FormatSignificant(areaSum * displayFactor, 6);
    out->perArea = FormatSignificant(areaSum > 0 ? sum / areaSum : 0.0, 6);
    return true;
}

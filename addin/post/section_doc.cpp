// The result document's side of cutting-plane sections: the section source over the
// document's mesh, the coloured "CPcontour" shell, and the section integral of the integral
// inquiry.
#include "addin/post/section_doc.h"

#include "addin/host/resource_dll.h"
#include "addin/host/user_expr.h"
#include "addin/tree/tree.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "ui/msgbox.h"

#include <cmath>
#include <cstdio>

#include "graphics/view.h"

namespace {

// The resource scope stays open until the box returns, because it is destroyed only at the end of
// the function.
void Message(int id) {
    ResourceScope resources;
    AddinMessageBox(id, ui::MB_OK);
}

} // namespace

// The result holds raw pointers into the mesh coordinates and the caller's colours, and its
// element function captures the document pointer. Use it only while all three are alive and the
// coordinate vector is not resized.
SectionSource DocumentSectionSource(CSVDoc* doc, const float* colorIndices) {
    SectionSource s;
    const MeshDisplay& m = doc->mesh;
    // The smaller count wins, so a reader of `points` stays inside the array: 10 nodes with 27
    // floats give 9 nodes.
    s.nodeCount = std::min(m.nodeCount, int(m.current.size() / 3));
    s.points = m.current.data();
    s.colorIndex = colorIndices;
    // A last index of 41 gives 42 candidates, 0 to 41. Numbers without a record are refused one by
    // one by the element function below.
    s.elementCount = MdbLastIndex(db_elements, nullptr, 0) + 1;
    s.element = [doc](int e, int* type, std::vector<int>* nodes) {
        int length = 0;
        const int* record = MdbGetIntsLen(db_elements, e, 0, &length);
        // A usable record has the type and at least one node after it.
        if (!record || length < 2)
            return false;
        // Elements whose first face is hidden are left out of the section.
        const MeshDisplay& md = doc->mesh;
        // `elementFaces` holds a first face and an end face for each element, at 2e and 2e + 1. An
        // element beyond the table, or with an empty range, has no face to test and stays in the
        // section.
        if (size_t(2 * e + 1) < md.elementFaces.size()) {
            const int first = md.elementFaces[size_t(2 * e)];
            if (first < md.elementFaces[size_t(2 * e + 1)] && first < int(md.faceStates.size()) &&
                md.faceStates[size_t(first)].hidden)
                return false;
        }
        *type = record[0];
        // Everything after the type is a node: a record of length 5 gives four nodes.
        nodes->assign(record + 1, record + length);
        return true;
    };
    return s;
}

std::vector<PlaneRecord> ViewCuttingPlanes(CSVView* view) {
    std::vector<PlaneRecord> planes;
    if (!view)
        return planes;
    PlaneRecord p;
    // This first call serves for the count; the loop reads plane 0 again together with the others.
    const int count = view->GetCuttingPlane(&p, 0);
    for (int i = 0; i < count; ++i) {
        view->GetCuttingPlane(&p, i);
        planes.push_back(p);
    }
    return planes;
}

// Both results are zeroed before the first check, so every false return leaves them at 0.
// `direction` is written only after the integrand has been prepared.
bool IntegrateSection(CSVDoc* doc, const std::vector<PlaneRecord>& planes, int kind,
                      double direction[3], double deformationScale, double* area,
                      double* integral) {
    *area = 0;
    *integral = 0;
    if (planes.size() != 1) {
        Message(3426);
        return false;
    }
    float box[3] = {1, 1, 1};
    // Extent along each axis: box entries 3 to 5 are the upper corner and 0 to 2 the lower one.
    for (int i = 0; i < 3; ++i)
        box[i] = doc->mesh.box[3 + i] - doc->mesh.box[i];
    SectionBuilder builder;
    builder.Reset(box, true);
    const SectionSource source = DocumentSectionSource(doc, nullptr);
    builder.CutWithPlane(source, planes[0], false);

    IntegralSetup setup;
    const double normal[3] = {planes[0].normal[0], planes[0].normal[1], planes[0].normal[2]};
    const bool dielectric = doc->tree && doc->tree->settings.dielectric != 0;
    int message = 0;
    const std::vector<std::string>& names = GetResultTables().nodeNames;
    const int items = std::max(ResultItemCount(), int(names.size()));
    // The integrand is checked before the scale warning and before a step is loaded, so a refused
    // request shows only its own message.
    if (!setup.Prepare(normal, direction, kind, names, items, dielectric, &message)) {
        Message(message);
        return false;
    }
    if (deformationScale != 0 && deformationScale != 1) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Warning displacement scale factor is %g.\nIt should be 0.0 or 1.0 for "
                      "valid results.",
                      deformationScale);
        ui::AfxMessageBox(text);
    }
    // The step is loaded before any value is read, because the count and the node values below
    // both come from this reader.
    doc->reader.LoadStep(doc->currentStep);
    // The caller gets back the direction held by the setup, for example 0.57735026919 as
    // 0.5773503. If the setup used none, the caller's numbers stay as they were.
    if (setup.directionUsed)
        for (int i = 0; i < 3; ++i)
            direction[i] = FormatSignificant(setup.direction[i], 7);
    // With 7 values per node the count is 6: kinds 0 to 5 are read from the file and kind 6 or
    // more is evaluated as an expression.
    const int count = std::max(doc->reader.ValuesPerNode() - 1, 0);
    // A node item beyond the file's items is a user expression over the node's file values.
    const int userItem = kind >= count ? kind : -1;
    // The buffer must reach the expression's own slot even when that lies past the file values:
    // count 6 and kind 8 give 10 entries, so index 8 is valid.
    std::vector<double> values(size_t(std::max(count, userItem + 1)) + 1, 0.0);
    builder.Integrate(
        [&](int node) {
            // One buffer serves all nodes, so it is cleared first; otherwise values of the
            // previous node could remain in slots the reader does not fill.
            std::fill(values.begin(), values.end(), 0.0);
            doc->reader.GetNodeValues(values.data(), count, node);
            // Evaluated after the file values are in place, since the expression reads them from
            // the same buffer.
            if (userItem >= 0)
                values[size_t(userItem)] = EvalUserExpression(values.data(), userItem);
            return setup.Evaluate(values.data());
        },
        area, integral);
    return true;
}

// Returns a reference to one value shared by the whole program, so a caller sets the scale by
// assigning to the result.
double& SectionDeformationScale() {
    static double scale = 0;
    return scale;
}

bool CSVDoc::CheckScaleAndIntegrate(double* area, double* integral, double* x, double* y,
                                    double* z, int kind) {
    // Works on a copy of the direction, so x, y and z change only when the integration succeeds.
    double direction[3] = {*x, *y, *z};
    const bool ok = IntegrateSection(this, ViewCuttingPlanes(view), kind, direction,
                                     SectionDeformationScale(), area, integral);
    if (ok) {
        *x = direction[0];
        *y = direction[1];
        *z = direction[2];
    }
    return ok;
}

// The scene's "segment activity change" call-back: a moved cutting plane (any of the three)
// redraws the sections of the active case with the colours they were drawn with.
void SectionActivityChange(gfx::Key, unsigned flags) {
    if (!(flags & gfx::kActivityPlacement))
        return;
    CFeaTreeDlg* tree = GetActiveFeaTree();
    CSVDoc* doc = tree ? tree->resultDoc.get() : nullptr;
    if (!doc || !doc->view || !HasCuttingPlanesChanged(ViewCuttingPlanes(doc->view)))
        return;
    // Passes a copy, so that RecolourSections does not fill its stored colours from their own
    // memory. An empty list goes on as null, meaning no colours.
    const std::vector<float> colors = doc->sectionColors;
    doc->RecolourSections(colors.empty() ? nullptr : colors.data());
}

void CSVDoc::RecolourSections(const float* colorIndices) {
    // A caller may pass the stored array itself, which is then kept as it is. Any other non-null
    // array must hold at least `nodeCount` entries.
    if (colorIndices != sectionColors.data()) {
        if (colorIndices)
            sectionColors.assign(colorIndices, colorIndices + std::max(mesh.nodeCount, 0));
        else
            sectionColors.clear();
    }
    // The old shell and its edge table go before any early return, so no path below leaves a
    // section of earlier planes on display.
    if (sectionShell != -1) {
        gfx::DeleteByKey(sectionShell);
        sectionShell = -1;
    }
    sectionEdges.clear();
    if (!view || !model || !gfx::IsValidKey(FeSegment()))
        return;
    const std::vector<PlaneRecord> planes = ViewCuttingPlanes(view);
    HasCuttingPlanesChanged(planes); // what the call-back compares with
    if (planes.empty())
        return;
    // The call-back name is defined once per program, but the scene option is set once per
    // document. The flag is raised only if the segment opened, so a later call tries again.
    if (!sectionCallback && view->hostView) {
        static bool defined = false;
        if (!defined) {
            gfx::DefineCallbackName("activity_change", SectionActivityChange);
            defined = true;
        }
        if (gfx::OpenSegmentByKey(view->hostView->GetSceneKey())) {
            gfx::SetCallback("segment activity change = activity_change");
            gfx::CloseSegment();
            sectionCallback = true;
        }
    }
    float box[3];
    for (int i = 0; i < 3; ++i)
        box[i] = mesh.box[3 + i] - mesh.box[i];
    SectionBuilder builder;
    builder.Reset(box, false);
    const SectionSource source = DocumentSectionSource(this, colorIndices);
    for (const PlaneRecord& p : planes)
        builder.CutWithPlane(source, p, true);
    if (builder.Points().empty() || builder.Faces().empty())
        return;
    // The three arrays run in step: point k has its coordinates from 3k, its colour at k and its
    // two nodes at 2k and 2k + 1. SectionPointNodes relies on this order.
    std::vector<float> points;
    std::vector<float> colors;
    std::vector<int> edges;
    for (const auto& p : builder.Points()) {
        points.insert(points.end(), p.x, p.x + 3);
        colors.push_back(p.color);
        edges.push_back(p.a);
        edges.push_back(p.b);
    }
    if (!gfx::OpenSegmentByKey(FeSegment()))
        return;
    gfx::OpenSegment("FEMesh");
    gfx::OpenSegment("CPcontour");
    sectionShell = gfx::InsertShell(int(builder.Points().size()), points.data(),
                                   int(builder.Faces().size()), builder.Faces().data());
    // Three closes match the three opens: the model segment, "FEMesh" and "CPcontour".
    gfx::CloseSegment();
    gfx::CloseSegment();
    gfx::CloseSegment();
    // The edge table is kept only with a shell to index it, so the two are set or missing
    // together.
    if (sectionShell != -1)
        sectionEdges = std::move(edges);
    if (sectionShell != -1 && colorIndices)
        gfx::SetVertexColorsByFIndex(sectionShell, "faces, edges, markers", 0, int(colors.size()),
                                     colors.data());
}

// Finds the mesh nodes from which section point k was made and their weights, so that a nodal
// value at the point is wa times the value at a plus wb times the value at b.
bool CSVDoc::SectionPointNodes(int k, int* a, int* b, double* wa, double* wb) const {
    *a = *b = -1;
    *wa = *wb = 0;
    float p[3];
    if (k < 0 || size_t(2 * k + 1) >= sectionEdges.size() || sectionShell == -1 ||
        !gfx::ShowShellPoints(sectionShell, k, 1, p))
        return false;
    *a = sectionEdges[size_t(2 * k)];
    *b = sectionEdges[size_t(2 * k + 1)];
    // A negative second node means that the point lies on node a itself, which then has the full
    // weight.
    if (*b < 0) {
        *wa = 1;
        return *a >= 0;
    }
    // Distances from the point to the edge's ends, in the coordinates the section was cut in.
    auto distance = [&](int node) {
        double d2 = 0;
        for (int i = 0; i < 3; ++i) {
            const size_t at = size_t(3 * node + i);
            const double e = p[i] - (at < mesh.current.size() ? mesh.current[at] : 0.0f);
            d2 += e * e;
        }
        return std::sqrt(d2);
    };
    const double da = distance(*a), db = distance(*b);
    // Each end is weighted by the distance to the other one, so the nearer counts more: da = 1 and
    // db = 3 give 0.75 and 0.25. Coincident ends would divide by zero and get one half each.
    if (da + db > 0) {
        *wa = db / (da + db);
        *wb = da / (da + db);
    } else {
        *wa = *wb = 0.5;
    }
    return true;
}

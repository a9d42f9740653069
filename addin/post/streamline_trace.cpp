// StreamlineTrace: the streamline tracer run on a result document and drawn in its view.
#include "addin/post/streamline.h"

#include "addin/post/pick.h"
#include "addin/post/vector_display.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"

#include "core/inp.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"

#include <cstdlib>
#include <optional>

namespace {

// Whether an element's material carries a flow field (absent material: material 0).
bool IsFluidElement(int element) {
    int length = 0;
    int material = 0;
    if (MdbHasRecord(db_element_materialtype, element, 0)) {
        const int* m = MdbGetIntsLen(db_element_materialtype, element, 0, &length);
        if (m && length > 0)
            material = m[0];
    }
    if (material < 0 || !MdbHasRecord(db_material_type, material, 0))
        return false;
    const int* codes = MdbGetIntsLen(db_material_type, material, 0, &length);
    for (int i = 0; codes && i < length; ++i)
        if (std::abs(codes[i]) == kw_flow_field)
            return true;
    return false;
}

// Draws the lines in "veskStreamlineDisplay" under the document's "FEMODEL" segment.
void DrawStreamlines(CSVDoc& doc, const StreamlineTracer& tracer) {
    CSVView& view = *doc.view;
    view.DeleteStreamlines();
    if (doc.femodelSegment <= 0)
        return;
    view.vectorView.streamlineSegment = DrawStreamlineSegment(doc.femodelSegment, tracer);
}

} // namespace

void StreamlineTrace(CSVDoc* document) {
    if (!document || !document->view || !MdbIsInitialized())
        return;
    CSVDoc& doc = *document;
    CSVView& view = *doc.view;
    // A wait cursor for the run, unless an animation runs.
    std::optional<ui::WaitCursor> wait;
    if (view.scaleAnimation == 0)
        wait.emplace();
    StreamlineInput input;
    input.dimension = ModelDimension == 2 ? 2 : 3;
    input.nodeCount = doc.mesh.nodeCount;
    input.modelSize = doc.mesh.modelSize;
    input.settings = view.vectorView.streamline;
    const int elements = std::max(doc.mesh.elementCount, 0);
    input.elements.resize(size_t(elements));
    for (int e = 0; e < elements; ++e) {
        int type = 0, count = 0;
        int* nodes = nullptr;
        if (!MdbGetElement(e, type, count, nodes) || !nodes || count <= 0)
            continue;
        TracerElement& t = input.elements[size_t(e)];
        t.type = type;
        t.nodes.assign(nodes, nodes + count);
        t.fluid = input.settings.includeNonFluid || IsFluidElement(e);
    }
    std::unique_ptr<StreamlineTracer> tracer = MakeStreamlineTracer(input);
    if (!tracer->BuildCells()) {
        ui::AfxMessageBox(tracer->AbortMessage(), ui::MB_OK);
        return;
    }
    view.ComputeVectorField();
    const size_t nodes = size_t(std::max(input.nodeCount, 0));
    if (doc.vectorField.vectors.size() < 4 * nodes || doc.mesh.current.size() < 3 * nodes)
        return;
    input.vectors = doc.vectorField.vectors.data();
    input.positions = doc.mesh.current.data();
    // Seeds at picked nodes: mode 1 always, mode 2 when something is picked (asked silently
    // first); the second collection tells the user when the selection gives no node.
    const int mode = input.settings.seedMode;
    if (mode == 1 || mode == 2) {
        input.picksCollected = true;
        const bool usePicks = mode == 1 || CollectPickedNodes(&view, false);
        if (usePicks && CollectPickedNodes(&view, true))
            for (const InquiryBitSet::Entry& entry : view.NodeSet().Entries())
                input.pickedNodes.push_back(entry.number);
    }
    tracer->Prepare();
    tracer->TraceAll();
    DrawStreamlines(doc, *tracer);
    if (view.hostView)
        view.hostView->Update();
}

// The deformed shape of the result document: current coordinate = undeformed coordinate +
// factor / model length scale x displacement (times the cosine of the phase for frequency
// results). Only the coordinates that the shells reference are rewritten; nothing is rebuilt.
//
// The default factor makes the spread of the displacement components about 0.35 of the model
// size. Displacements that are not finite count as 0 and never enter that spread.
#include "addin/viewer/svdoc.h"

#include "addin/post/deform.h"

#include "addin/tree/unit_convert.h"
#include "addin/viewer/number_format.h"

#include "core/inp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

int ModelAxes() {
    return ModelDimension == 2 ? 2 : 3;
}

double LengthScale() {
    const double l = GetModelLengthScale();
    return l > 0 ? l : 1.0;
}

} // namespace

void CSVDoc::FreeDisplacementArrays() {
    deformation.displacement.clear();
    deformation.phase.clear();
}

// Reads the displacements (and phases) of the loaded step; returns false when none was read.
// Tracks the smallest and largest component over all nodes and axes.
static bool ReadDisplacements(CSVDoc& doc, bool withPhase, double* smallest, double* largest) {
    const ResultTables& tables = GetResultTables();
    const int first = tables.wellKnown[kItemDispX];
    const int phaseFirst = tables.wellKnown[kItemFreqPhaseDispX];
    const int axes = ModelAxes();
    DocDeformationState& d = doc.deformation;
    bool any = false;
    *smallest = 1e30;
    *largest = -1e30;
    for (int i = 0; i < doc.mesh.nodeCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            const size_t at = 3 * size_t(i) + k;
            if (k >= axes) {
                d.displacement[at] = 0;
                continue;
            }
            double v = 0;
            if (!doc.reader.GetNodeValue(&v, i, first + k))
                continue; // an absent node keeps what it had
            if (!std::isfinite(v))
                v = 0;
            d.displacement[at] = float(v);
            *smallest = std::min(*smallest, v);
            *largest = std::max(*largest, v);
            any = true;
            double p = 0;
            if (withPhase && !d.phase.empty() && doc.reader.GetNodeValue(&p, i, phaseFirst + k))
                d.phase[at] = std::isfinite(p) ? float(p / kDegreesPerRadian) : 0.0f;
        }
    }
    return any;
}

bool CSVDoc::PrepareDisplacements(double* scale, bool withPhase) {
    DocDeformationState& d = deformation;
    // 1.
    d.shown = *scale > 0;
    if (*scale > 0)
        d.lastPositiveScale = float(*scale);
    // 2.
    if (!modelLoaded || !HasDisplacementResults() || mesh.nodeCount < 1)
        return true;
    // 3.
    const size_t size = 3 * size_t(mesh.nodeCount);
    if (d.displacement.size() != size)
        d.displacement.assign(size, 0.0f);
    const bool phase = withPhase && GetResultTables().wellKnown[kItemFreqPhaseDispX] >= 0;
    if (phase && d.phase.size() != size)
        d.phase.assign(size, 0.0f);
    else if (!phase)
        d.phase.clear();
    // 4. Step 1 stands in for the undeformed step 0 of a stepping file.
    double smallest = 0, largest = 0;
    bool read = false;
    if (reader.HeaderRead()) {
        const bool standIn = currentStep == 0 && reader.Stepping() && reader.StepCount() >= 1;
        if (reader.LoadStep(standIn ? 1 : currentStep))
            read = ReadDisplacements(*this, phase, &smallest, &largest);
        if (standIn) {
            std::fill(d.displacement.begin(), d.displacement.end(), 0.0f);
            reader.LoadStep(0);
        }
    }
    // 5.
    *scale =
        DefaultDeformationScale(mesh.modelSize, read ? largest - smallest : 0.0, LengthScale());
    return true;
}

double DefaultDeformationScale(double modelSize, double spread, double lengthScale) {
    if (!(spread > 0) || !std::isfinite(spread))
        return 1.0;
    return FormatSignificant(modelSize * 0.35 / spread * lengthScale, 3);
}

double CSVDoc::ComputeDefaultScale() {
    const float lastPositive = deformation.lastPositiveScale;
    const bool shown = deformation.shown;
    double scale = 1.0;
    PrepareDisplacements(&scale, false);
    deformation.lastPositiveScale = lastPositive;
    deformation.shown = shown;
    return scale;
}

bool CSVDoc::SetDeformation(double scale) {
    DocDeformationState& d = deformation;
    d.shown = scale > 0;
    if (scale > 0)
        d.lastPositiveScale = float(scale);
    if (!modelLoaded || !HasDisplacementResults() || mesh.nodeCount < 1 || mesh.current.empty())
        return false;
    if (reader.InvalidResults())
        return false;
    const bool loaded = reader.LoadStep(currentStep);
    if (reader.InvalidResults())
        return false;
    const size_t size = 3 * size_t(mesh.nodeCount);
    d.displacement.assign(size, 0.0f);
    if (loaded) {
        double smallest = 0, largest = 0;
        ReadDisplacements(*this, false, &smallest, &largest);
    }
    d.currentScale = float(scale);
    const double factor = scale / LengthScale();
    const bool withPhase = d.phase.size() == size;
    for (size_t at = 0; at < size; ++at) {
        double u = factor * d.displacement[at];
        if (withPhase)
            u *= std::cos(double(d.phase[at]));
        mesh.current[at] = float(u + mesh.undeformed[at]);
    }
    SendDeformedPoints();
    return true;
}

void CSVDoc::ApplyDeformation(double scale, double angle) {
    DocDeformationState& d = deformation;
    d.shown = scale > 0;
    if (scale > 0)
        d.lastPositiveScale = float(scale);
    const size_t size = 3 * size_t(mesh.nodeCount);
    if (!HasDisplacementResults() || d.displacement.size() != size || mesh.current.size() != size)
        return;
    d.currentScale = float(scale);
    const double factor = scale / LengthScale();
    const double a = angle / kDegreesPerRadian;
    const bool withPhase = d.phase.size() == size;
    for (size_t at = 0; at < size; ++at) {
        double u = factor * d.displacement[at];
        if (withPhase)
            u *= std::cos(double(d.phase[at]) + a);
        mesh.current[at] = float(u + mesh.undeformed[at]);
    }
    SendDeformedPoints();
}

void CSVDoc::SendDeformedPoints() {
    if (mesh.meshShell > 0)
        gfx::MarkShellChanged(mesh.meshShell);
    if (mesh.displayType == 1 && !mesh.shellMesh.vertexNode.empty()) {
        CopyToShellMesh(mesh.current.data());
        mesh.appliedShellScale = deformation.currentScale;
    } else if (mesh.displayType == 2 && !mesh.rodMesh.vertexNode.empty()) {
        CopyToRodMesh(mesh.current.data());
    }
}

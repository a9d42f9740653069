// Section-shell stress update: the material state of one thickness point of a section shell
// and its share of the element's residual, initial-stress stiffness and section integrals.
//
// Keeps nothing between calls. The point's history holds the state in the section's local
// axes (e1, e2, n); the residual rows of the state items take global components. Stresses
// and strains are 3 x 3 row-major; six-component groups of the node layout are in the order
// xx, xy, xz, yy, yz, zz (MatVoigtIndex).
#include "elements/shellsection.h"

#include "core/inp.h"
#include "core/inp_layout.h"
#include "core/mat.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/timetab.h"
#include "elements/geometry.h"
#include "elements/pointstate.h"
#include "elements/prop.h"
#include "physics/mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool has(int sw) { return ModelSwitchOf(sw) != 0; }

// X := U X U^T with U the section frame (columns e1, e2, n): local to global axes.
void toGlobal(const double axes[3][3], double* X) {
    double right[9]; // X U^T
    for (int c = 0; c < 3; c++)
        for (int b = 0; b < 3; b++)
            right[c * 3 + b] =
                X[c * 3] * axes[0][b] + X[c * 3 + 1] * axes[1][b] + X[c * 3 + 2] * axes[2][b];
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            X[a * 3 + b] = axes[0][a] * right[b] + axes[1][a] * right[3 + b] +
                           axes[2][a] * right[6 + b];
}

double increment() {
    const double* dt = MdbGetDoubles(db_time_increment, 0, 1);
    if (!dt)
        MdbReportMissing(db_time_increment, 0, 1);
    return dt[0];
}

} // namespace

void ElemSectionStressUpdate(const ElemPointInput& in, int layer, const double* zeta,
                             const double* weights, int initialStress, SectionWorkRecord& r,
                             ElemPointOutput& out) {
    const int dim = ModelDimension;
    const int n = in.n;
    const int m = dim + 3;
    const int M = n * m;
    const int order = n * NV;
    const double dt = increment();
    const double invDt = dt != 0.0 ? 1.0 / dt : 0.0;
    const double w = in.w;
    auto property = [&](int db, double fallback) {
        return ElemPropertyAt(db, in.material, in.element, in.values, fallback);
    };

    // Material data at the point.
    const double massDamping = property(db_prop_mass_damping, 0.0);
    const double heatFraction = property(db_prop_plastic_heatgeneration, 0.0);
    double rho = has(SwDensity) ? std::max(0.0, in.values[LayoutOffsets[BlkDensity]])
                                : property(db_prop_mass_density, 0.0);
    const bool thermal = has(SwTemperature);
    const int temp = LayoutOffsets[BlkTemperature];
    if (thermal) {
        const double alpha = property(db_prop_thermal_expansion, 0.0);
        const double Tref = property(db_prop_thermal_expansion_ref, 0.0);
        rho *= 1.0 - (in.values[temp] - Tref) * alpha;
    }

    // Body acceleration; the dynamic hourglass form.
    const int vel = LayoutOffsets[BlkVelocity];
    const int rotVel = LayoutOffsets[BlkRotVelocity];
    double body[3] = {0, 0, 0};
    int bodyBits = BodyAccelVector(body, in.coords);
    if (ElemSettings.dynamicStep) {
        double v[3] = {0, 0, 0};
        for (int i = 0; i < dim; i++)
            v[i] = in.values[vel + i];
        bodyBits += RotatingFrameForce(body, v);
        r.hourglassForm = 2;
        r.hourglassCoefficient = std::min(100.0 * massDamping, 50.0) + 2.5;
        r.density = rho;
    }

    // Start state (local axes).
    ElemPointState ps;
    ElemGatherPointState(in, ps);
    if (in.firstHistory)
        std::memset(ps.epsStart, 0, sizeof ps.epsStart);

    // Strain of the thickness point.
    SectionPointStrain(r, layer, ps.dEps, ps.epsStart, ps.eps, zeta);

    // Material update in the section's own axes.
    double normal[3], axes[6];
    for (int k = 0; k < 3; k++) {
        normal[k] = r.end[2][k];
        axes[k] = r.end[0][k];
        axes[3 + k] = r.end[1][k];
    }
    MaterialPointState st;
    ElemBindPointState(in, ps, st);
    st.membraneNormal = normal;
    st.referenceAxes = axes;
    st.formulation = -kw_updated_lagrangian;
    st.membrane = in.rotations ? 1 : 0;
    st.ownAxes = 1;
    MatUpdateStress(&st);

    // The plane-stress stress of the section and the point's share of its integrals.
    SectionPointStress(r, layer, ps.D, ps.sigma, ps.sStart, ps.dEps, ps.eps, weights);

    // New state into the point's history (local axes); the plastic heat into the
    // temperature item.
    ElemWritePointHistory(in, ps);
    const double plasticHeat =
        ps.plastic ? ElemContract(ps.sigma, ps.plInc) * heatFraction : 0.0;
    if (thermal && ps.plastic)
        in.history[temp] = plasticHeat;

    // To global axes.
    for (double* X : {ps.sigma, ps.sStart, ps.rhoNew, ps.rhoStart, ps.elInc, ps.plInc, ps.crNew,
                      ps.crStart, ps.dEps})
        toGlobal(r.end, X);
    for (int s = 0; s < ps.tensorSets; s++) {
        toGlobal(r.end, &ps.setNew[9 * s]);
        toGlobal(r.end, &ps.setStart[9 * s]);
    }

    // Initial-stress stiffness G^T S G with the global stress (the rows G are global).
    std::vector<double> Ks;
    if (initialStress && out.geometric && in.G) {
        double s6[6], S[81];
        for (int i = 0; i < 3; i++)
            for (int j = i; j < 3; j++)
                s6[MatVoigtIndex(i, j)] = ps.sigma[i * 3 + j];
        ElemStressBlockMatrix(s6, S);
        Ks.assign(static_cast<size_t>(M) * M, 0.0);
        std::vector<double> W(static_cast<size_t>(M) * 9, 0.0);
        MatTripleProduct(in.G, S, Ks.data(), W.data(), 9, M);
    }

    // Body force, initial-stress stiffness and the state rows, node by node.
    std::vector<double> rate(static_cast<size_t>(NVT), 0.0);
    ElemPointStateRates(in, ps, invDt, rate.data());
    if (thermal && ps.plastic)
        rate[temp] += plasticHeat * invDt;
    ElemAddPointRates(in, rate.data(), out.residual);
    for (int Y = 0; Y < n; Y++) {
        const double NY = in.N[Y];
        if (bodyBits != 0)
            for (int c = 0; c < dim; c++)
                out.residual[Y * NV + vel + c] += rho * NY * body[c] * w;
        if (!Ks.empty())
            for (int l = 0; l < n; l++)
                for (int c = 0; c < dim; c++)
                    for (int d = 0; d < dim; d++) {
                        const size_t kt = static_cast<size_t>(Y * m + c) * M + l * m + d;
                        const size_t kr = static_cast<size_t>(Y * m + 3 + c) * M + l * m + 3 + d;
                        out.geometric[static_cast<size_t>(Y * NV + vel + c) * order + l * NV +
                                      vel + d] += dt * w * Ks[kt];
                        out.geometric[static_cast<size_t>(Y * NV + rotVel + c) * order +
                                      l * NV + rotVel + d] += dt * w * Ks[kr];
                    }
    }
}

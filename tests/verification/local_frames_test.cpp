// Supports on inclined planes through local nodal frames, checked against the closed form.
//
// A block of L x H (x B in 3-D) elements is turned by a rotation R into general position.
// In its own axes (xi, eta, zeta) it rests on rollers: the face xi = 0 may only slide in its
// plane, so may eta = 0 (and zeta = 0 in 3-D); the face xi = L carries a uniform traction f
// along xi. The rollers are inclined planes in global axes: their nodes get a frame whose
// axes are the block's axes, and the normal displacement is held in that frame. The
// uniaxial state is exact for any mesh:
//   u_xi = f xi / E, u_eta = -nu f eta / E, u_zeta = -nu f zeta / E, sigma = f e_xi e_xi,
// in global axes u = R u_local and sigma = R sigma_local R^T. The load is given as nodal
// forces (the tributary share of f on each loaded node, exact for straight-sided elements)
// either along the frame's first axis (`local`) or by global components.
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

using Vec3 = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;

// Rotation about the unit axis a by the angle t (Rodrigues); columns are the block's axes.
std::array<Vec3, 3> Rotation(Vec3 a, double t) {
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& x : a)
        x /= n;
    const double c = std::cos(t), s = std::sin(t);
    std::array<Vec3, 3> R{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double cross = 0.0; // [a]x entries
            if (i == 0 && j == 1) cross = -a[2];
            if (i == 0 && j == 2) cross = a[1];
            if (i == 1 && j == 0) cross = a[2];
            if (i == 1 && j == 2) cross = -a[0];
            if (i == 2 && j == 0) cross = -a[1];
            if (i == 2 && j == 1) cross = a[0];
            R[i][j] = (i == j ? c : 0.0) + s * cross + (1 - c) * a[i] * a[j];
        }
    return R;
}

struct Block {
    int dim = 2;
    std::array<int, 3> cells{4, 2, 1};
    std::array<double, 3> size{2.0, 1.0, 1.0};
    std::array<Vec3, 3> R{};            // R[i][j]: global component i of block axis j
    double f = 100.0, young = 200000.0, nu = 0.3, thickness = 0.1;
    bool localLoad = true;              // nodal load along the frame's first axis
    std::string solver = "frontal";     // the equation solver keyword

    int nodesAlong(int k) const { return k < dim ? cells[k] + 1 : 1; }
    int node(int i, int j, int k) const {
        return 1 + i + nodesAlong(0) * (j + nodesAlong(1) * k);
    }
    // Position of a lattice point in the block's own axes.
    Vec3 local(int i, int j, int k) const {
        return {size[0] * i / cells[0], size[1] * j / cells[1],
                dim == 3 ? size[2] * k / cells[2] : 0.0};
    }
    Vec3 global(const Vec3& x) const {
        Vec3 g{0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                g[r] += R[r][c] * x[c];
        return g;
    }
    // The closed-form displacement at local position x, in global axes.
    Vec3 displacement(const Vec3& x, double load) const {
        const Vec3 u{load * x[0] / young, -nu * load * x[1] / young,
                     dim == 3 ? -nu * load * x[2] / young : 0.0};
        return global(u);
    }
    // Tributary share of the loaded face at lattice point (j, k) of the face xi = L.
    double share(int j, int k) const {
        double s = size[1] / cells[1] * ((j == 0 || j == cells[1]) ? 0.5 : 1.0);
        if (dim == 3)
            s *= size[2] / cells[2] * ((k == 0 || k == cells[2]) ? 0.5 : 1.0);
        else
            s *= thickness;
        return s;
    }

    void Write(const fs::path& folder, const std::string& name) const {
        fs::create_directories(folder);
        std::ofstream fe(folder / (name + ".fe")), geo(folder / (name + ".geo")),
            vmd(folder / (name + ".vmd"));
        fe.precision(17);
        vmd.precision(17);
        const int nk = nodesAlong(2);
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < nodesAlong(1); ++j)
                for (int i = 0; i < nodesAlong(0); ++i) {
                    const Vec3 x = global(local(i, j, k));
                    fe << "node " << node(i, j, k) << " " << x[0] << " " << x[1];
                    if (dim == 3)
                        fe << " " << x[2];
                    fe << "\n";
                }
        geo << "bodyelement 0 = Block\nbodyelement 0";
        int e = 0;
        for (int k = 0; k < (dim == 3 ? cells[2] : 1); ++k)
            for (int j = 0; j < cells[1]; ++j)
                for (int i = 0; i < cells[0]; ++i) {
                    ++e;
                    // Element nodes in tensor order: xi fastest, then eta, then zeta.
                    fe << (dim == 3 ? "hexa8 " : "quad4 ") << e << " 1";
                    for (int c = 0; c < (dim == 3 ? 2 : 1); ++c)
                        for (int b = 0; b < 2; ++b)
                            for (int a = 0; a < 2; ++a)
                                fe << " " << node(i + a, j + b, k + c);
                    fe << "\n";
                    geo << " " << e;
                }
        geo << "\n";

        // Two steps of a load ramp: half and full load.
        vmd << "data_version 6.9\nfield_dimension " << dim
            << "\nsys_analysis_field continuum_field\nsys_analysis_type static\n"
               "sys_timestep 0 1 1 0.5\nsys_timestep_controls 1e-9 20\n";
        vmd << "sys_timestep_solver " << solver << "\n";
        if (dim == 2)
            vmd << "opt_planestress\n";
        vmd << "material_type 1 continuum_field\nprop_young_modulus 1 " << young
            << " 0\nprop_poisson_ratio 1 " << nu << " 0\n";
        if (dim == 2)
            vmd << "prop_plane_stress 1 " << thickness << "\n";
        vmd << "bodymaterial 0 1\n";

        // Frames on every boundary node of the rollers and of the loaded face: axis 1 and a
        // vector in the plane of axes 1 and 2, the block's first two axes.
        std::vector<int> framed;
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < nodesAlong(1); ++j)
                for (int i = 0; i < nodesAlong(0); ++i)
                    if (i == 0 || i == cells[0] || j == 0 || (dim == 3 && k == 0))
                        framed.push_back(node(i, j, k));
        vmd << "node_local_coord 0";
        for (int n : framed)
            vmd << " 3 " << n;
        vmd << "\nnode_local_coord_data 0 1 1 " << R[0][0] << " " << R[1][0] << " " << R[2][0]
            << " " << R[0][1] << " " << R[1][1] << " " << R[2][1] << "\n";

        // Rollers: the normal displacement of each face in the frame.
        const char* names[3] = {"dispx", "dispy", "dispz"};
        for (int axis = 0; axis < dim; ++axis) {
            vmd << "bc_condition " << axis << " 1\nbc_geometry " << axis;
            for (int k = 0; k < nk; ++k)
                for (int j = 0; j < nodesAlong(1); ++j)
                    for (int i = 0; i < nodesAlong(0); ++i) {
                        const int index[3] = {i, j, k};
                        if (index[axis] == 0)
                            vmd << " 3 " << node(i, j, k);
                    }
            vmd << "\nbc_type " << axis << " bc_nodefixed local\nbc_type_variables " << axis
                << " " << names[axis] << "\nbc_type_values " << axis
                << " 0\nbc_time " << axis << " 1 0 0 1 1 1\n";
        }
        // The load: one definition per loaded node (the shares differ).
        int index = dim;
        for (int k = 0; k < nk; ++k)
            for (int j = 0; j < nodesAlong(1); ++j) {
                const double F = f * share(j, k);
                vmd << "bc_condition " << index << " 1\nbc_geometry " << index << " 3 "
                    << node(cells[0], j, k) << "\n";
                if (localLoad) {
                    vmd << "bc_type " << index << " bc_nodeapplied local\nbc_type_variables "
                        << index << " dispx\nbc_type_values " << index << " " << F << "\n";
                } else {
                    vmd << "bc_type " << index << " bc_nodeapplied\nbc_type_variables " << index;
                    for (int c = 0; c < dim; ++c)
                        vmd << " " << names[c];
                    vmd << "\nbc_type_values " << index;
                    for (int c = 0; c < dim; ++c)
                        vmd << " " << F * R[c][0];
                    vmd << "\n";
                }
                vmd << "bc_time " << index << " 1 0 0 0 1 1\n"; // a ramp
                ++index;
            }
    }
};

struct FrameCase {
    const char* name;
    int dim;
    Vec3 axis;
    double degrees;
    bool localLoad;
    const char* solver;
};

} // namespace

// Tolerance: 1e-6 of the largest displacement (the result file stores 4-byte floats) and
// 1e-5 of f for stresses and reaction sums.
TEST(LocalFrames, InclinedRollersGiveTheClosedForm) {
    const FrameCase cases[] = {
        {"plane_local_load", 2, {0, 0, 1}, 30.0, true, "frontal"},
        {"plane_global_load", 2, {0, 0, 1}, 30.0, false, "frontal"},
        {"plane_ebe_iterative", 2, {0, 0, 1}, 30.0, true, "ebe_iterative"},
        {"solid_local_load", 3, {1, 2, 3}, 30.0, true, "frontal"},
        {"solid_global_load", 3, {1, 2, 3}, 30.0, false, "ebe_iterative"},
    };
    for (const FrameCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        Block block;
        block.dim = fc.dim;
        if (fc.dim == 3)
            block.cells = {2, 1, 1};
        block.R = Rotation(fc.axis, fc.degrees * kPi / 180.0);
        block.localLoad = fc.localLoad;
        block.solver = fc.solver;
        const fs::path root =
            fs::temp_directory_path() / ("qx_frames_" + std::to_string(getpid()));
        const std::string name = std::string("frames_") + fc.name;
        block.Write(root / name, name);
        ModelRun run(name, {}, "", root);
        fs::remove_all(root);
        QX_RUN_OK(run);
        verify::ResultFile r = run.Results();
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_GE(r.steps.size(), 2u);
        const char* dispNames[3] = {"dispx", "dispy", "dispz"};
        int disp[3] = {-1, -1, -1};
        for (int c = 0; c < fc.dim; ++c) {
            disp[c] = r.Item(dispNames[c]);
            ASSERT_GE(disp[c], 0) << dispNames[c];
        }
        const int sxx = r.Item("sig_xx"), sxy = r.Item("sig_xy"), syy = r.Item("sig_yy"),
                  normal = r.Item("sum_1");
        ASSERT_GE(sxx, 0);
        ASSERT_GE(sxy, 0);
        ASSERT_GE(syy, 0);
        for (size_t step = r.steps.size() - 2; step < r.steps.size(); ++step) {
            const verify::Step& s = r.steps[step];
            const double load = block.f * (step + 2 == r.steps.size() ? 0.5 : 1.0);
            const double uMax = load * block.size[0] / block.young;
            double reaction = 0.0;
            for (int k = 0; k < block.nodesAlong(2); ++k)
                for (int j = 0; j < block.nodesAlong(1); ++j)
                    for (int i = 0; i < block.nodesAlong(0); ++i) {
                        const int n = block.node(i, j, k);
                        ASSERT_LE(n, s.lastNode);
                        ASSERT_TRUE(s.present[static_cast<size_t>(n)]) << n;
                        const std::vector<float>& v = s.values[static_cast<size_t>(n)];
                        const Vec3 u = block.displacement(block.local(i, j, k), load);
                        for (int c = 0; c < fc.dim; ++c)
                            EXPECT_NEAR(v[static_cast<size_t>(disp[c])], u[c], 1e-6 * uMax)
                                << "node " << n << " component " << c << " step " << step;
                        // sigma = load R e1 e1^T R^T.
                        const auto& a = block.R;
                        EXPECT_NEAR(v[static_cast<size_t>(sxx)], load * a[0][0] * a[0][0],
                                    1e-5 * load) << n;
                        EXPECT_NEAR(v[static_cast<size_t>(sxy)], load * a[0][0] * a[1][0],
                                    1e-5 * load) << n;
                        EXPECT_NEAR(v[static_cast<size_t>(syy)], load * a[1][0] * a[1][0],
                                    1e-5 * load) << n;
                        if (i == 0 && normal >= 0)
                            reaction += v[static_cast<size_t>(normal)];
                    }
            // The held face carries the load back along the frame's first axis.
            double total = 0.0;
            for (int k = 0; k < block.nodesAlong(2); ++k)
                for (int j = 0; j < block.nodesAlong(1); ++j)
                    total += load * block.share(j, k);
            ASSERT_GE(normal, 0);
            EXPECT_NEAR(std::fabs(reaction), total, 1e-5 * total) << "step " << step;
        }
    }
}

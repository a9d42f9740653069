// Magnetostatic models run through Quarnex64 and checked against closed-form answers on a
// bar of hexa8 elements along x (unit cross-section), with the magnetic intensity H and the
// electric field E held at both end faces (E = 0 there, no conductivity, so E = 0 inside):
//   - a uniform H on a distorted mesh stays uniform at every node, with B = mu H;
//   - two materials with H along the interface (tangential, so H is continuous): H is
//     uniform and B = mu_i H in each material away from the interface nodes;
//   - a uniform applied current density J_z: Ampere's law dH_y/dx = J_z with H_y held at
//     0 and J_z L at the ends gives H_y = J_z x at every node, B_y = mu H_y.
// Linear fields are exact on isoparametric hexa8 elements, so the tolerance only covers the
// 4-byte floats of the result file: 1e-5 relative to the largest value of the case.
#include "model_builder.h"
#include "model_run.h"
#include "result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verify;
namespace fs = std::filesystem;

namespace {

struct Layer {
    double length;       // along x
    double permeability; // mu
    int elements;        // hexa8 along x
};

struct MagneticBar {
    std::vector<Layer> layers;
    double h[3] = {0, 0, 0};  // H held at x = 0
    double hEnd[3] = {0, 0, 0}; // H held at x = L
    double currentZ = 0.0;    // prop_magnetic_japplied z component
    bool distorted = false;   // move the inner cross-sections' nodes in x, each differently
};

struct NodeInfo {
    double x;
    int layer;          // layer of the elements at the node
    bool interface;     // node on a layer interface
};

std::map<int, NodeInfo> WriteBar(const fs::path& root, const std::string& name,
                                 const MagneticBar& model) {
    std::vector<double> xs = {0.0};
    std::vector<int> layerOf;
    for (size_t l = 0; l < model.layers.size(); ++l)
        for (int e = 0; e < model.layers[l].elements; ++e) {
            xs.push_back(xs.back() + model.layers[l].length / model.layers[l].elements);
            layerOf.push_back(static_cast<int>(l));
        }
    const HexaBar bar{static_cast<int>(layerOf.size())};
    const int nx = bar.nx;
    std::map<int, NodeInfo> info;
    ModelBuilder builder;
    bar.AddTo(builder, [&](int i, int j, int k) {
        const size_t si = static_cast<size_t>(i);
        double x = xs[si];
        const bool interface = i > 0 && i < nx && layerOf[si] != layerOf[si - 1];
        if (model.distorted && i > 0 && i < nx && !interface)
            x += 0.2 * (xs[1] - xs[0]) * ((j + 2 * k) % 3 - 1);
        info[bar.Node(i, j, k)] = {x, layerOf[i < nx ? si : si - 1], interface};
        return x;
    });
    std::ostringstream& vmd = builder.vmd;
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field magnetic_field"
        << "\nsys_analysis_type static\nsys_timestep 0 1 1 1"
        << "\nsys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\n";
    for (size_t l = 0; l < model.layers.size(); ++l) {
        const int m = static_cast<int>(l) + 1;
        vmd << "material_type " << m << " magnetic_field\nprop_magnetic_permeability " << m
            << " " << model.layers[l].permeability << " 0\n";
        if (model.currentZ != 0.0)
            vmd << "prop_magnetic_japplied " << m << " 0 0 " << model.currentZ << " 0\n";
        vmd << "bodymaterial " << l << " " << m << "\n";
        std::vector<int> elements;
        for (int i = 0; i < nx; ++i)
            if (layerOf[static_cast<size_t>(i)] == static_cast<int>(l))
                elements.push_back(i + 1);
        builder.Body(static_cast<int>(l), elements, "Layer" + std::to_string(l));
    }
    int condition = 0;
    auto fix = [&](int i, const char* variable, double value) {
        builder.Condition(condition++, ModelBuilder::NodeItems(bar.EndNodes(i)), "bc_nodefixed",
                          variable, ModelBuilder::Text(value));
    };
    const char* hNames[3] = {"mintensity_x", "mintensity_y", "mintensity_z"};
    const char* eNames[3] = {"eintensity_x", "eintensity_y", "eintensity_z"};
    for (int d = 0; d < 3; ++d) {
        fix(0, hNames[d], model.h[d]);
        fix(nx, hNames[d], model.hEnd[d]);
        fix(0, eNames[d], 0.0);
        fix(nx, eNames[d], 0.0);
    }
    builder.Write(root, name);
    return info;
}

// Runs a generated bar; the folder is removed with the run.
GeneratedRun<std::map<int, NodeInfo>> RunBar(const std::string& name, const MagneticBar& model) {
    return GeneratedRun<std::map<int, NodeInfo>>(
        "magnetic", name, [&](const fs::path& root) { return WriteBar(root, name, model); });
}

} // namespace

TEST(MagneticVerification, MagnetostaticBarsMatchTheirClosedForms) {
    struct Case {
        const char* name;
        MagneticBar model;
    };
    const Case cases[] = {
        {"uniform", {{{3.0, 2.5, 5}}, {1.0, -2.0, 0.5}, {1.0, -2.0, 0.5}, 0.0, true}},
        {"tangential", {{{1.0, 2.0, 2}, {2.0, 7.0, 3}}, {0.0, 3.0, 0.0}, {0.0, 3.0, 0.0}, 0.0,
                        false}},
        {"ampere", {{{2.0, 4.0, 4}}, {0.0, 0.0, 0.0}, {0.0, 2.0 * 1.5, 0.0}, 1.5, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = RunBar(c.name, c.model);
        ResultFile r;
        ASSERT_NO_FATAL_FAILURE(ReadCleanResults(*g.run, r));
        const Step& s = r.steps.back();
        int h[3], b[3], e[3];
        const char* axes = "xyz";
        for (int d = 0; d < 3; ++d) {
            h[d] = r.Item(std::string("mintensity_") + axes[d]);
            b[d] = r.Item(std::string("mdensity_") + axes[d]);
            e[d] = r.Item(std::string("eintensity_") + axes[d]);
            ASSERT_GE(h[d], 0);
            ASSERT_GE(b[d], 0);
            ASSERT_GE(e[d], 0);
        }
        double scale = 1.0;
        for (const Layer& l : c.model.layers)
            for (int d = 0; d < 3; ++d)
                scale = std::fmax(scale, std::fabs(l.permeability * c.model.hEnd[d]) +
                                             std::fabs(l.permeability * c.model.h[d]));
        const double tol = 1e-5 * scale;
        for (const auto& [node, ni] : g.info) {
            SCOPED_TRACE(node);
            double hx[3];
            for (int d = 0; d < 3; ++d)
                hx[d] = c.model.currentZ != 0.0 && d == 1 ? c.model.currentZ * ni.x
                                                          : c.model.h[d];
            const double mu = c.model.layers[static_cast<size_t>(ni.layer)].permeability;
            const auto& v = s.values[static_cast<size_t>(node)];
            for (int d = 0; d < 3; ++d) {
                EXPECT_NEAR(v[static_cast<size_t>(h[d])], hx[d], tol);
                EXPECT_NEAR(v[static_cast<size_t>(e[d])], 0.0, tol);
                if (!ni.interface) {
                    EXPECT_NEAR(v[static_cast<size_t>(b[d])], mu * hx[d], tol);
                }
            }
        }
    }
}

// Two materials with H across the interface (normal to it): B = mu H is the same in both
// layers, so H steps from B / mu1 to B / mu2 at the interface. With mu1 = 1, mu2 = 2 and
// B = 6: H = 6 in the first layer, 3 in the second, held so at the two ends.
TEST(MagneticVerification, NormalFieldAcrossTwoMaterials) {
    MagneticBar model;
    model.layers = {{2.0, 1.0, 2}, {3.0, 2.0, 3}};
    model.h[0] = 6.0;
    model.hEnd[0] = 3.0;
    auto g = RunBar("normal", model);
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(*g.run, r));
    const Step& s = r.steps.back();
    const int hx = r.Item("mintensity_x"), bx = r.Item("mdensity_x");
    for (const auto& [node, ni] : g.info) {
        if (ni.interface)
            continue;
        const auto& v = s.values[static_cast<size_t>(node)];
        EXPECT_NEAR(v[static_cast<size_t>(hx)], ni.layer == 0 ? 6.0 : 3.0, 1e-4) << node;
        EXPECT_NEAR(v[static_cast<size_t>(bx)], 6.0, 1e-4) << node;
    }
}

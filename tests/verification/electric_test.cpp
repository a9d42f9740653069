// Electric models run through Quarnex64 and checked against closed-form answers: conductor
// bars with fixed end voltages (one material, two materials in series, a two-dielectric
// capacitor) and Joule heating of a bar whose ends are held at zero temperature.
//
// Every case is one-dimensional along x on a bar of unit cross-section, so linear hexa8
// elements reproduce the voltage exactly at the nodes (piecewise linear), and E and J are
// constant in each layer. Tolerances: 1e-5 relative, the values are stored as 4-byte floats.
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
    double length;      // along x
    double coefficient; // conductivity (or permittivity in a dielectric model)
    int elements;       // hexa8 along x
};

struct BarModel {
    std::vector<Layer> layers;
    double voltage = 10.0;    // held at x = L; 0 at x = 0
    bool distorted = false;   // move the inner cross-sections' nodes in x, each differently
    bool dielectric = false;  // opt_electric_dielectric (the flux item is elecdisp_x)
    double joule = 0.0;       // prop_electric_jouletothermal; above 0 adds a thermal field
    double conductivity = 1.0; // thermal conductivity with Joule heating
    double current = 0.0;     // non-zero: a surface current (charge) load per area on the
                              // face x = L instead of the voltage held there
    const char* loadVariable = "voltage"; // first variable of that load
    double endTime = 0.0;     // above 0: a transient run to this time in steps of 0.1 with
                              // density 2 and capacity 3, the bar's ends insulated
};

// Writes `model` as `name` in `root` (bar 0 <= y, z <= 1, node (i, j, k) numbered
// 1 + i + (nx + 1)(j + 2k)); returns the x coordinate of every node.
std::map<int, double> WriteBar(const fs::path& root, const std::string& name,
                               const BarModel& model) {
    std::vector<double> xs = {0.0};
    std::vector<int> layerOf; // layer of every element
    for (size_t l = 0; l < model.layers.size(); ++l)
        for (int e = 0; e < model.layers[l].elements; ++e) {
            xs.push_back(xs.back() + model.layers[l].length / model.layers[l].elements);
            layerOf.push_back(static_cast<int>(l));
        }
    const HexaBar bar{static_cast<int>(layerOf.size())};
    const int nx = bar.nx;
    std::map<int, double> xOf;
    ModelBuilder builder;
    bar.AddTo(builder, [&](int i, int j, int k) {
        double x = xs[static_cast<size_t>(i)];
        // Distortion that keeps the layer interfaces and the ends plane.
        bool interface = i == 0 || i == nx ||
                         layerOf[static_cast<size_t>(i)] != layerOf[static_cast<size_t>(i - 1)];
        if (model.distorted && !interface)
            x += 0.2 * (xs[1] - xs[0]) * ((j + 2 * k) % 3 - 1);
        xOf[bar.Node(i, j, k)] = x;
        return x;
    });
    std::ostringstream& vmd = builder.vmd;
    const bool thermal = model.joule > 0.0;
    const std::string fields = thermal ? " electric_field thermal_field" : " electric_field";
    const bool transient = model.endTime > 0.0;
    vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field" << fields;
    if (transient)
        vmd << "\nsys_analysis_type dynamic\nsys_timestep 0 " << model.endTime << " 0 0.1";
    else
        vmd << "\nsys_analysis_type static\nsys_timestep 0 1 1 1";
    vmd << "\nsys_timestep_controls 1e-10 10\nsys_timestep_solver frontal\n";
    if (model.dielectric)
        vmd << "opt_electric_dielectric\n";
    for (size_t l = 0; l < model.layers.size(); ++l) {
        const int m = static_cast<int>(l) + 1;
        vmd << "material_type " << m << fields << "\nprop_electric_conductivity " << m << " "
            << model.layers[l].coefficient << " 0\n";
        if (thermal)
            vmd << "prop_thermal_conductivity " << m << " " << model.conductivity
                << " 0\nprop_electric_jouletothermal " << m << " " << model.joule << "\n";
        if (thermal && transient)
            vmd << "prop_thermal_density " << m << " 2 0\nprop_thermal_capacity " << m
                << " 3 0\n";
        vmd << "bodymaterial " << l << " " << m << "\n";
        std::vector<int> elements;
        for (int i = 0; i < nx; ++i)
            if (layerOf[static_cast<size_t>(i)] == static_cast<int>(l))
                elements.push_back(i + 1);
        builder.Body(static_cast<int>(l), elements, "Layer" + std::to_string(l));
    }
    // Fixed values at both ends: voltage 0 and V, and with heating temperature 0 at both.
    int condition = 0;
    auto fix = [&](int i, const char* variable, double value) {
        builder.Condition(condition++, ModelBuilder::NodeItems(bar.EndNodes(i)), "bc_nodefixed",
                          variable, ModelBuilder::Text(value));
    };
    fix(0, "voltage", 0.0);
    if (model.current != 0.0) {
        // Face 1 of a hexa8 is its +x face.
        builder.Condition(condition++, "1 " + std::to_string(nx) + " 1", "bc_flux",
                          model.loadVariable, ModelBuilder::Text(model.current));
    } else {
        fix(nx, "voltage", model.voltage);
    }
    if (thermal && !transient) {
        fix(0, "temp", 0.0);
        fix(nx, "temp", 0.0);
    }
    builder.Write(root, name);
    return xOf;
}

// Runs a generated bar; the folder is removed with the run.
GeneratedRun<std::map<int, double>> RunBar(const std::string& name, const BarModel& model) {
    return GeneratedRun<std::map<int, double>>(
        "electric", name, [&](const fs::path& root) { return WriteBar(root, name, model); });
}

// The Joule-heated bar of `elements` hexa8: sigma = 4, L = 2, V = 3, Joule factor 1.
BarModel JouleBar(int elements) {
    BarModel model;
    model.layers = {{2.0, 4.0, elements}};
    model.voltage = 3.0;
    model.joule = 1.0;
    return model;
}

float Value(const Step& s, int node, int item) {
    return s.values[static_cast<size_t>(node)][static_cast<size_t>(item)];
}

} // namespace

// Series layers: the current density J = V / sum(L_i / sigma_i) is the same in every layer,
// the voltage is linear in each layer and E = J / sigma_i. One material and a distorted mesh
// are the single-layer cases (V / L uniform field, exact for any hexa8 mesh). With a current
// (or charge) load q per area on the end instead of its voltage, J = q and the end rises to
// q sum(L_i / sigma_i).
TEST(ElectricVerification, SeriesConductorsAndCapacitorMatchTheirClosedForms) {
    struct Case {
        const char* name;
        BarModel model;
    };
    const Case cases[] = {
        {"bar", {{{4.0, 50.0, 4}}, 10.0, false, false}},
        {"bar_distorted", {{{4.0, 50.0, 6}}, 10.0, true, false}},
        {"series", {{{1.0, 2.0, 2}, {3.0, 6.0, 3}}, 10.0, true, false}},
        {"capacitor", {{{0.5, 1e-11, 2}, {1.5, 4e-11, 3}}, 100.0, false, true}},
        {"current_load", {{{1.0, 2.0, 2}, {3.0, 6.0, 3}}, 0.0, true, false, 0.0, 1.0, 5.0}},
        {"charge_load",
         {{{0.5, 1e-11, 2}, {1.5, 4e-11, 3}}, 0.0, false, true, 0.0, 1.0, 2e-9, "charge_density"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = RunBar(c.name, c.model);
        ResultFile r;
        ASSERT_NO_FATAL_FAILURE(ReadCleanResults(*g.run, r));
        const Step& s = r.steps.back();
        const int voltage = r.Item("voltage"), ex = r.Item("eintensity_x"),
                  ey = r.Item("eintensity_y"), ez = r.Item("eintensity_z"),
                  jx = r.Item(c.model.dielectric ? "elecdisp_x" : "currdensity_x"),
                  jy = r.Item(c.model.dielectric ? "elecdisp_y" : "currdensity_y"),
                  sum = r.Item("sum_e");
        ASSERT_GE(voltage, 0);
        ASSERT_GE(ex, 0);
        ASSERT_GE(ey, 0);
        ASSERT_GE(ez, 0);
        ASSERT_GE(jx, 0);
        ASSERT_GE(jy, 0);
        ASSERT_GE(sum, 0);
        // Closed form: resistance (or inverse capacitance) per unit area.
        double resistance = 0.0;
        for (const Layer& l : c.model.layers)
            resistance += l.length / l.coefficient;
        const double J = c.model.current != 0.0 ? c.model.current : c.model.voltage / resistance;
        const double V = J * resistance;
        double reaction = 0.0;
        for (const auto& [node, x] : g.info) {
            ASSERT_TRUE(s.present[static_cast<size_t>(node)]) << node;
            // Exact voltage at x: walk the layers. `own` is the layer holding x, `inner` says
            // whether x lies on an interface between two layers.
            double phi = 0.0, left = 0.0;
            size_t own = 0;
            bool inner = false;
            for (size_t l = 0; l < c.model.layers.size(); ++l) {
                const Layer& layer = c.model.layers[l];
                const double right = left + layer.length;
                phi += J * std::min(std::max(x - left, 0.0), layer.length) / layer.coefficient;
                if (x >= left - 1e-12)
                    own = l;
                inner = inner || (l > 0 && std::fabs(x - left) < 1e-12);
                left = right;
            }
            EXPECT_NEAR(Value(s, node, voltage), phi, 1e-5 * V) << "node " << node;
            // J is continuous, so every node carries it; E jumps at an interface, where the
            // projection mixes both sides, so E is checked off the interfaces.
            EXPECT_NEAR(Value(s, node, jx), -J, 1e-5 * J) << "node " << node;
            EXPECT_NEAR(Value(s, node, jy), 0.0, 1e-5 * J) << "node " << node;
            if (!inner) {
                const double E = J / c.model.layers[own].coefficient;
                EXPECT_NEAR(Value(s, node, ex), -E, 1e-5 * E) << "node " << node;
                EXPECT_NEAR(Value(s, node, ey), 0.0, 1e-5 * E) << "node " << node;
                EXPECT_NEAR(Value(s, node, ez), 0.0, 1e-5 * E) << "node " << node;
            }
            if (x == 0.0)
                reaction += Value(s, node, sum);
        }
        // The current (charge) through the held end: J x area 1.
        EXPECT_NEAR(std::fabs(reaction), J, 1e-5 * J);
    }
}

// Joule heating: a bar (sigma = 4, L = 2, V = 3) with both ends at T = 0 and thermal
// conductivity k = 0.5 generates q = sigma (V / L)^2 per volume, so T = q x (L - x) / (2 k)
// (exact at the nodes of linear elements in one dimension) and the heat leaving through the
// ends is I^2 R = V^2 / R with R = L / sigma (area 1).
TEST(ElectricVerification, JouleHeatingOfABarEqualsISquaredR) {
    BarModel model = JouleBar(8);
    model.conductivity = 0.5;
    auto g = RunBar("joule", model);
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(*g.run, r));
    const Step& s = r.steps.back();
    const int temp = r.Item("temp"), sumT = r.Item("sum_t");
    ASSERT_GE(temp, 0);
    ASSERT_GE(sumT, 0);
    const double L = 2.0, sigma = 4.0, V = 3.0, k = 0.5;
    const double q = sigma * (V / L) * (V / L), R = L / sigma, power = V * V / R;
    const double peak = q * L * L / (8 * k);
    double out = 0.0;
    for (const auto& [node, x] : g.info) {
        EXPECT_NEAR(Value(s, node, temp), q * x * (L - x) / (2 * k), 1e-5 * peak)
            << "node " << node;
        if (x == 0.0 || x == L)
            out += Value(s, node, sumT);
    }
    EXPECT_NEAR(std::fabs(out), power, 1e-5 * power);
}

// Radial conduction in an axisymmetric tube (2-D, r from a = 1 to b = 2, height h = 0.25,
// sigma = 3) held at 0 on r = a and V = 10 on r = b: phi = V ln(r / a) / ln(b / a), the
// radial current density J_r = -sigma V / (r ln(b / a)) and the current through the tube
// I = 2 pi h sigma V / ln(b / a). Eight quad9 elements across the wall: voltage within
// 1e-4 V, the current within 1e-4 relative, the projected current density within 1%.
TEST(ElectricVerification, AxisymmetricTubeMatchesTheLogarithmicPotential) {
    const int ne = 8, nr = 2 * ne;
    const double a = 1.0, b = 2.0, h = 0.25, sigma = 3.0, V = 10.0;
    const double logRatio = std::log(b / a), current = 2 * M_PI * h * sigma * V / logRatio;
    fs::path root = fs::temp_directory_path() / ("qx_tube_" + std::to_string(getpid()));
    const std::string name = "tube";
    const Quad9Wall wall{ne, a, b, h};
    auto node = [&](int i, int j) { return wall.Node(i, j); };
    std::map<int, double> rOf;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= nr; ++i)
            rOf[node(i, j)] = wall.R(i);
    {
        ModelBuilder model;
        wall.AddTo(model, "Wall");
        std::ostringstream& vmd = model.vmd;
        vmd << "data_version 6.9\nfield_dimension 2\nsys_analysis_field electric_field\n"
               "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-10 10\n"
               "sys_timestep_solver frontal\nopt_axisymmetric\nmaterial_type 1 electric_field\n"
               "prop_electric_conductivity 1 "
            << sigma << " 0\nbodymaterial 0 1\n";
        for (int side = 0; side < 2; ++side) {
            vmd << "bc_condition " << side << " 1\nbc_geometry " << side;
            for (int j = 0; j <= 2; ++j)
                vmd << " 3 " << node(side == 0 ? 0 : nr, j);
            vmd << "\nbc_type " << side << " bc_nodefixed\nbc_type_variables " << side
                << " voltage\nbc_type_values " << side << " " << (side == 0 ? 0.0 : V)
                << "\nbc_time " << side << " 1 0 0 1 1 1\n";
        }
        model.Write(root, name);
    }
    ModelRun run(name, {}, "", root);
    fs::remove_all(root);
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(run, r));
    const Step& s = r.steps.back();
    const int voltage = r.Item("voltage"), jr = r.Item("currdensity_x"),
              jz = r.Item("currdensity_y"), sum = r.Item("sum_e");
    ASSERT_GE(voltage, 0);
    ASSERT_GE(jr, 0);
    ASSERT_GE(jz, 0);
    ASSERT_GE(sum, 0);
    double inner = 0.0;
    for (const auto& [n, rad] : rOf) {
        EXPECT_NEAR(Value(s, n, voltage), V * std::log(rad / a) / logRatio, 1e-4 * V) << n;
        const double exact = -sigma * V / (rad * logRatio);
        if (rad > a && rad < b) { // the end nodes see one side of the 1/r field only
            EXPECT_NEAR(Value(s, n, jr), exact, 0.01 * std::fabs(exact)) << n;
        }
        EXPECT_NEAR(Value(s, n, jz), 0.0, 1e-4 * std::fabs(exact)) << n;
        if (rad == a)
            inner += Value(s, n, sum);
    }
    EXPECT_NEAR(std::fabs(inner), current, 1e-4 * current);
}

// Transient Joule heating of an insulated bar (sigma = 4, L = 2, V = 3, density 2, capacity
// 3): the heat q = sigma (V / L)^2 per volume stays in the bar, so the temperature rises
// uniformly as T = q t / (rho c). Backward Euler with lumped capacity integrates the
// constant rate exactly: 1e-5 relative after ten steps.
TEST(ElectricVerification, InsulatedBarHeatsAtTheJouleRate) {
    BarModel model = JouleBar(4);
    model.endTime = 1.0;
    auto g = RunBar("joule_transient", model);
    ResultFile r;
    ASSERT_NO_FATAL_FAILURE(ReadCleanResults(*g.run, r));
    const Step& s = r.steps.back();
    ASSERT_NEAR(s.time, 1.0, 1e-9);
    const int temp = r.Item("temp");
    ASSERT_GE(temp, 0);
    const double q = 4.0 * (3.0 / 2.0) * (3.0 / 2.0), rise = q * s.time / (2.0 * 3.0);
    for (const auto& [node, x] : g.info)
        EXPECT_NEAR(Value(s, node, temp), rise, 1e-5 * rise) << "node " << node << " x " << x;
}

// Writing small verification models: the model data file (".vmd"), the mesh (".fe") and the
// geometry sets (".geo") of a model built up line by line in the order of the calls. Every
// call writes exactly one command's lines; a test writes what the builder does not know
// (the header, options, special commands) straight into the three streams.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace verify {

class ModelBuilder {
public:
    std::ostringstream vmd, fe, geo;

    // "node <index> x y z".
    void Node(int index, double x, double y, double z) {
        fe << "node " << index << " " << x << " " << y << " " << z << "\n";
    }
    // "node <index> x y": a node of a two-dimensional model.
    void Node2D(int index, double x, double y) {
        fe << "node " << index << " " << x << " " << y << "\n";
    }
    // "<family> <index> <material> <nodes...>": an element of any family.
    void Element(const std::string& family, int index, int material, const std::vector<int>& nodes) {
        fe << family << " " << index << " " << material;
        for (int n : nodes)
            fe << " " << n;
        fe << "\n";
    }
    // The elements that AddElement numbered, in order.
    std::vector<int> numbered;
    // An element numbered one after the last that AddElement numbered (the first is 1).
    void AddElement(const std::string& family, int material, const std::vector<int>& nodes) {
        numbered.push_back(static_cast<int>(numbered.size()) + 1);
        Element(family, numbered.back(), material, nodes);
    }
    // A body set: its name line when named, then "bodyelement <set> <elements...>".
    void Body(int set, const std::vector<int>& elements, const std::string& name = "") {
        if (!name.empty())
            geo << "bodyelement " << set << " = " << name << "\n";
        geo << "bodyelement " << set;
        for (int e : elements)
            geo << " " << e;
        geo << "\n";
    }
    // "material_type <m> <fields>" and one "<property> <m> <values>" line per property.
    void Material(int m, const std::string& fields,
                  const std::vector<std::pair<std::string, std::string>>& properties) {
        vmd << "material_type " << m << " " << fields << "\n";
        for (const auto& [property, values] : properties)
            vmd << property << " " << m << " " << values << "\n";
    }
    // A boundary condition of one set: its geometry items, kind, variables, values and time
    // line ("bc_time <index> <time>").
    void Condition(int index, const std::string& geometry, const std::string& kind,
                   const std::string& variables, const std::string& values,
                   const std::string& time = "1 0 0 1 1 1") {
        vmd << "bc_condition " << index << " 1\nbc_geometry " << index << " " << geometry
            << "\nbc_type " << index << " " << kind << "\nbc_type_variables " << index << " "
            << variables << "\nbc_type_values " << index << " " << values << "\nbc_time "
            << index << " " << time << "\n";
    }
    // A value as a model file line takes it from a stream of default precision.
    static std::string Text(double value) {
        std::ostringstream text;
        text << value;
        return text.str();
    }
    // Geometry items naming single nodes: "3 <node>" each.
    static std::string NodeItems(const std::vector<int>& nodes) {
        std::string items;
        for (int n : nodes)
            items += (items.empty() ? "3 " : " 3 ") + std::to_string(n);
        return items;
    }

    // Writes <root>/<name>/<name>.vmd, .fe and (when it has sets) .geo.
    void Write(const std::filesystem::path& root, const std::string& name) const {
        const std::filesystem::path folder = root / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".vmd")) << vmd.str();
        std::ofstream(folder / (name + ".fe")) << fe.str();
        if (!geo.str().empty())
            std::ofstream(folder / (name + ".geo")) << geo.str();
    }
};

// A bar of hexa8 cells along x over the cross-section 0 <= y, z <= 1, cells.size() cells:
// node (i, j, k) is 1 + i + (nx + 1)(j + 2k), written in k, j, i order at x = xAt(i, j, k);
// cell i is element i + 1 of material materialOf(i), its nodes in tensor order (x fastest,
// then y, then z).
struct HexaBar {
    int nx = 0;
    int Node(int i, int j, int k) const { return 1 + i + (nx + 1) * (j + 2 * k); }
    // The four nodes of the bar's cross-section i, y fastest, then z.
    std::vector<int> EndNodes(int i) const {
        return {Node(i, 0, 0), Node(i, 1, 0), Node(i, 0, 1), Node(i, 1, 1)};
    }

    void AddTo(ModelBuilder& model, const std::function<double(int, int, int)>& xAt,
               const std::function<int(int)>& materialOf = nullptr) const {
        for (int k = 0; k <= 1; ++k)
            for (int j = 0; j <= 1; ++j)
                for (int i = 0; i <= nx; ++i)
                    model.Node(Node(i, j, k), xAt(i, j, k), j, k);
        for (int i = 0; i < nx; ++i) {
            std::vector<int> nodes;
            for (int k = 0; k <= 1; ++k)
                for (int j = 0; j <= 1; ++j)
                    for (int a = 0; a <= 1; ++a)
                        nodes.push_back(Node(i + a, j, k));
            model.Element("hexa8", i + 1, materialOf ? materialOf(i) : 1, nodes);
        }
    }
};

// A wall a <= r <= b, 0 <= z <= height in the (r, z) plane of a two-dimensional model, `cells`
// quad9 elements across it in one row: node (i, j), 0 <= i <= 2 cells, 0 <= j <= 2, is number
// 1 + i + (2 cells + 1) j at r = R(i) = a + (b - a) i / (2 cells), z = height j / 2; element
// e + 1 (material 1) holds the nine nodes of columns 2e .. 2e + 2, r fastest, then z.
struct Quad9Wall {
    int cells = 1;
    double a = 1.0, b = 2.0, height = 1.0;
    int Node(int i, int j) const { return 1 + i + (2 * cells + 1) * j; }
    double R(int i) const { return a + (b - a) * i / (2 * cells); }
    // The nodes and elements, all elements in body 0 named `body`.
    void AddTo(ModelBuilder& model, const std::string& body) const {
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2 * cells; ++i)
                model.Node2D(Node(i, j), R(i), height * j / 2);
        std::vector<int> elements;
        for (int e = 0; e < cells; ++e) {
            std::vector<int> nodes;
            for (int j = 0; j <= 2; ++j)
                for (int i = 0; i <= 2; ++i)
                    nodes.push_back(Node(2 * e + i, j));
            model.Element("quad9", e + 1, 1, nodes);
            elements.push_back(e + 1);
        }
        model.Body(0, elements, body);
    }
};

// The node lattice of a box lx x ly x lz with mx x my x mz steps: node (i, j, k) is number
// 1 + i + (mx + 1)(j + (my + 1) k) at (lx i / mx, ly j / my, lz k / mz).
struct BoxLattice {
    int mx = 1, my = 1, mz = 1;
    double lx = 10.0, ly = 1.0, lz = 1.0;
    int Node(int i, int j, int k) const { return 1 + i + (mx + 1) * (j + (my + 1) * k); }
    double X(int i) const { return lx * i / mx; }
    // Every node, written in k, j, i order.
    void AddNodes(ModelBuilder& model) const {
        for (int k = 0; k <= mz; ++k)
            for (int j = 0; j <= my; ++j)
                for (int i = 0; i <= mx; ++i)
                    model.Node(Node(i, j, k), X(i), ly * j / my, lz * k / mz);
    }
    // The count^3 nodes (i + a, j + b, k + c), 0 <= a, b, c < count, in tensor order (a
    // fastest, then b, then c): the corners of a hexa8 cell for count 2, all nodes of a
    // hexa27 cell of two steps for count 3.
    std::vector<int> Cell(int i, int j, int k, int count) const {
        std::vector<int> nodes;
        for (int c = 0; c < count; ++c)
            for (int b = 0; b < count; ++b)
                for (int a = 0; a < count; ++a)
                    nodes.push_back(Node(i + a, j + b, k + c));
        return nodes;
    }
    // The nodes of the cross-section at column i, y fastest, then z.
    std::vector<int> Section(int i) const {
        std::vector<int> nodes;
        for (int k = 0; k <= mz; ++k)
            for (int j = 0; j <= my; ++j)
                nodes.push_back(Node(i, j, k));
        return nodes;
    }
};

// The six tetrahedra of a cube split along its main diagonal 000 -> 111 (the same split in
// every cell of a lattice keeps the faces of neighbouring cells matched): each is the path
// from 000 through one axis, then two, to 111, as corner offsets 0 or 1 along x, y, z, with
// its second and third corner swapped where that is needed for a positive volume.
using CubeTetrahedron = std::array<std::array<int, 3>, 4>;
inline std::array<CubeTetrahedron, 6> CubeTetrahedra() {
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::array<CubeTetrahedron, 6> tetrahedra{};
    for (int t = 0; t < 6; ++t) {
        CubeTetrahedron& v = tetrahedra[static_cast<size_t>(t)];
        for (int s = 1; s < 4; ++s) {
            v[s] = v[s - 1];
            v[s][axes[t][s - 1]] = 1;
        }
        const int det = v[1][0] * (v[2][1] * v[3][2] - v[2][2] * v[3][1]) -
                        v[1][1] * (v[2][0] * v[3][2] - v[2][2] * v[3][0]) +
                        v[1][2] * (v[2][0] * v[3][1] - v[2][1] * v[3][0]);
        if (det < 0)
            std::swap(v[1], v[2]);
    }
    return tetrahedra;
}

// The data of a cantilever 10 x 1 x 1 (E = 200000, nu = 0.3, all elements in body 0) on
// `lattice`: clamped at x = 0 and loaded by P = 1 in -z spread evenly over the nodes of the
// end x = 10. `rule` is the integration kind ("" for the default), `solver` the
// sys_timestep_solver line's values. Returns the tip node numbers.
inline std::vector<int> AddCantileverData(ModelBuilder& model, const BoxLattice& lattice,
                                          const std::string& rule,
                                          const std::string& solver = "frontal") {
    model.vmd << "data_version 6.9\nfield_dimension 3\nsys_analysis_field continuum_field\n"
                 "sys_analysis_type static\nsys_timestep 0 1 1 1\nsys_timestep_controls 1e-8 20\n"
                 "sys_timestep_solver "
              << solver
              << "\nmaterial_type 1 continuum_field\n"
                 "prop_young_modulus 1 200000 0\nprop_poisson_ratio 1 0.3 0\n";
    if (!rule.empty())
        model.vmd << "prop_integration_type 1 " << rule << "\n";
    model.vmd << "bodymaterial 0 1\n";
    const std::vector<int> tip = lattice.Section(lattice.mx);
    model.Condition(0, ModelBuilder::NodeItems(lattice.Section(0)), "bc_nodefixed",
                    "dispx dispy dispz", "0 0 0");
    model.Condition(1, ModelBuilder::NodeItems(tip), "bc_nodeapplied", "dispz",
                    ModelBuilder::Text(-1.0 / static_cast<double>(tip.size())));
    return tip;
}

// Writes a hexa8 cantilever (see AddCantileverData) of nx x ny x nz elements as the model
// `name` in `root`. Returns the tip node numbers.
inline std::vector<int> WriteHexaCantilever(const std::filesystem::path& root,
                                            const std::string& name, int nx, int ny, int nz,
                                            const std::string& rule,
                                            const std::string& solver = "frontal") {
    ModelBuilder model;
    const BoxLattice lattice{nx, ny, nz};
    lattice.AddNodes(model);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                model.AddElement("hexa8", 1, lattice.Cell(i, j, k, 2));
    model.Body(0, model.numbered, "Beam");
    const std::vector<int> tip = AddCantileverData(model, lattice, rule, solver);
    model.Write(root, name);
    return tip;
}

} // namespace verify

// Writing small verification models: the model data file (".vmd"), the mesh (".fe") and the
// geometry sets (".geo") of a model built up line by line in the order of the calls. Every
// call writes exactly one command's lines; a test writes what the builder does not know
// (the header, options, special commands) straight into the three streams.
#pragma once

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
    // "<family> <index> <material> <nodes...>": an element of any family.
    void Element(const std::string& family, int index, int material, const std::vector<int>& nodes) {
        fe << family << " " << index << " " << material;
        for (int n : nodes)
            fe << " " << n;
        fe << "\n";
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

} // namespace verify

// Support of the model writer's tests: a host session on one box part with a case, features
// placed on the box's faces by their position, the model data file the add-in writes, and a
// structured hexa8 / hexa27 mesh of the box (".fe" in metres, ".geo" under the entity numbers
// of the document) so that the solver can run the written file.
#pragma once

#include "addin/host/addin_support.h"
#include "addin/tree/tree_support.h"

#include "addin/features/fv_panes.h"
#include "addin/tree/model_writer.h"
#include "addin/tree/settings_file.h"
#include "host/kernel.h"

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace modeltest {

// A box part from the origin (sides in mm) in a document of `unit`, with a new static case.
struct BoxCase {
    support::AddinSession s;
    CFeaTreeDlg* tree = nullptr;
    double size[3];
    static constexpr int kPart = 1;

    BoxCase(const std::string& name, const std::string& unit, double lx = 100, double ly = 10,
            double lz = 10)
        : s(sceneText(name, unit, lx, ly, lz), name + ".scene"), size{lx, ly, lz} {
        tree = s.NewAnalysis();
    }

    static std::string sceneText(const std::string& name, const std::string& unit, double lx,
                                 double ly, double lz) {
        std::string step = support::Shared() / (name + ".step");
        fixtures::Block(step, 0, 0, 0, lx, ly, lz, true);
        return "unit " + unit + "\n" + support::PartLine(kPart, step);
    }

    host::CadPart& Cad() { return *s.Item(kPart)->state.cad; }

    // The face reference of the box face at coordinate `at` (mm) of `axis` (0 x, 1 y, 2 z).
    GeoRef Face(int axis, double at) {
        for (int f : Cad().Faces()) {
            auto box = Cad().FaceBox(f);
            if (std::abs(box[axis] - at / 1000) < 1e-6 &&
                std::abs(box[axis + 3] - at / 1000) < 1e-6)
                return {kRefFace, kPart, f};
        }
        std::string boxes;
        for (int f : Cad().Faces()) {
            auto box = Cad().FaceBox(f);
            boxes += std::to_string(f) + ":";
            for (double v : box)
                boxes += " " + std::to_string(v);
            boxes += "\n";
        }
        ADD_FAILURE() << "no face at " << at << " on axis " << axis << "\n" << boxes;
        return {kRefFace, kPart, -1};
    }

    // The pane's record set up for its name, so that values set in it are kept.
    static void Prepare(CFvFeature* p) {
        if (p && p->record.name != p->recordName)
            InitFeatureRecord(p->record, p->recordName);
    }

    // The tests fill a feature's values as its settings record holds them. A pane that keeps
    // its values in fields of its own (constraints, loads) gets a generic feature of the same
    // record name in its place, which the test fills, and Write() reads that record into the
    // pane the way a saved case is loaded.
    CFvFeature* Stage(CFvBase* pane) {
        if (auto* feature = dynamic_cast<CFvFeature*>(pane)) {
            Prepare(feature);
            return feature;
        }
        FeatureRecord record;
        if (!pane || !PaneSettingsRecord(pane, record)) {
            ADD_FAILURE() << "the pane writes no settings record";
            return nullptr;
        }
        auto stand = std::make_unique<CFvFeature>(0, record.name, false, false, 0);
        Prepare(stand.get());
        staged.push_back({std::move(stand), pane});
        return staged.back().stand.get();
    }

    struct StagedPane {
        std::unique_ptr<CFvFeature> stand;
        CFvBase* pane;
    };
    std::vector<StagedPane> staged;

    void LoadStagedRecords() {
        for (StagedPane& s : staged) {
            SettingsWriter writer;
            s.stand->WriteSettings(writer);
            SettingsReader reader;
            reader.OpenText(writer.Text());
            std::string name;
            ASSERT_TRUE(reader.FindFeatureRecord(name));
            ReadFeatureBase(reader, s.pane->disabled);
            s.pane->ReadSettings(reader);
            s.pane->CancelChanges();
        }
    }

    CFvMaterial* Material() {
        for (FeaLeaf* leaf : tree->leaves)
            if (auto* m = dynamic_cast<CFvMaterial*>(leaf->pane))
                return m;
        return nullptr;
    }

    // Sets the material's name, E, nu, density and physics (Stress, Thermal).
    void SetMaterial(const std::string& name, double e, double nu, double rho, int stress = 1,
                     int thermal = 0, double conductivity = 0) {
        CFvMaterial* m = Material();
        ASSERT_NE(m, nullptr);
        m->saved.name = name;
        m->saved.standard.fill(0);
        m->saved.standard[0] = e;
        m->saved.standard[1] = nu;
        m->saved.standard[2] = rho;
        m->saved.standard[7] = conductivity;
        m->saved.physics[0] = stress;
        m->saved.physics[1] = thermal;
        m->saved.physics[2] = m->saved.physics[3] = 0;
    }

    // A Fix Position on `face` of the components flagged, values 0, lengths in unit `unit`.
    CFvFeature* Fix(const GeoRef& face, std::array<int, 3> flags, int unit = 3) {
        auto* p = Stage(tree->AddFixPosition());
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        p->geometry = {face};
        p->record.ints["i1"] = {flags[0], flags[1], flags[2], 0, 0, 0, unit, 0};
        p->record.coordMode = -1;
        return p;
    }

    // A Force of `newtons` (in force unit `unit`) along `direction` on `face`.
    CFvFeature* Force(const GeoRef& face, double value, std::array<float, 3> direction,
                      int unit = 11) {
        auto* p = Stage(tree->AddForce());
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        p->geometry = {face};
        p->record.ints["i1"] = {0, unit, 44, 0};
        p->record.floats["f1"] = {static_cast<float>(value), 0, 0, 0};
        p->record.coordMode = 1;
        for (int k = 0; k < 3; k++)
            p->record.coord[k] = direction[static_cast<size_t>(k)];
        return p;
    }

    // A Fix Temperature of `value` in unit `unit` on `face`.
    CFvFeature* Temperature(const GeoRef& face, double value, int unit = 37) {
        auto* p = Stage(tree->AddFixTemperature());
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        p->geometry = {face};
        p->record.ints["i1"] = {unit};
        p->record.floats["f1"] = {static_cast<float>(value)};
        return p;
    }

    std::string VmdPath() { return tree->GetModelFilePath("vmd"); }

    // Writes the model data file (not analysing) and returns its text ("" when not written).
    std::string Write(int analysing = 0) {
        LoadStagedRecords();
        if (!WriteModelDataFile(tree, analysing))
            return "";
        return treetest::ReadBytes(VmdPath());
    }

    // The mesh files beside the model file: n[0] x n[1] x n[2] elements of `order` 1 (hexa8)
    // or 2 (hexa27); every box face listed as "FaceNode" and "FaceElFace" under its entity
    // number, the body as "bodyelement".
    void WriteMesh(std::array<int, 3> n, int order = 1) {
        int m[3];
        for (int a = 0; a < 3; a++)
            m[a] = n[static_cast<size_t>(a)] * order + 1; // nodes per axis
        auto node = [&](int i, int j, int k) { return 1 + i + m[0] * (j + m[1] * k); };
        std::ostringstream fe, geo;
        fe.precision(17);
        for (int k = 0; k < m[2]; k++)
            for (int j = 0; j < m[1]; j++)
                for (int i = 0; i < m[0]; i++)
                    fe << "node " << node(i, j, k) << " " << size[0] / 1000 * i / (m[0] - 1) << " "
                       << size[1] / 1000 * j / (m[1] - 1) << " " << size[2] / 1000 * k / (m[2] - 1)
                       << "\n";
        // Elements: local nodes in lexicographic order (x fastest), faces 0 x-, 1 x+, 2 y-,
        // 3 y+, 4 z-, 5 z+.
        std::vector<std::array<int, 2>> faceSides[6];
        std::vector<int> elements;
        int e = 1;
        for (int k = 0; k < n[2]; k++)
            for (int j = 0; j < n[1]; j++)
                for (int i = 0; i < n[0]; i++, e++) {
                    fe << (order == 1 ? "hexa8 " : "hexa27 ") << e << " 1";
                    for (int c = 0; c <= order; c++)
                        for (int b = 0; b <= order; b++)
                            for (int a = 0; a <= order; a++)
                                fe << " " << node(i * order + a, j * order + b, k * order + c);
                    fe << "\n";
                    elements.push_back(e);
                    int at[3] = {i, j, k};
                    for (int a = 0; a < 3; a++) {
                        if (at[a] == 0)
                            faceSides[2 * a].push_back({e, 2 * a});
                        if (at[a] == n[static_cast<size_t>(a)] - 1)
                            faceSides[2 * a + 1].push_back({e, 2 * a + 1});
                    }
                }
        geo << "bodyelement " << kPart;
        for (int el : elements)
            geo << " " << el;
        geo << "\n";
        for (int side = 0; side < 6; side++) {
            int axis = side / 2;
            double at = side % 2 ? size[axis] : 0;
            int entity = tree->ResolveBodyId(Face(axis, at));
            geo << "FaceNode " << entity;
            for (int k = 0; k < m[2]; k++)
                for (int j = 0; j < m[1]; j++)
                    for (int i = 0; i < m[0]; i++) {
                        int ijk[3] = {i, j, k};
                        if (ijk[axis] == (side % 2 ? m[axis] - 1 : 0))
                            geo << " " << node(i, j, k);
                    }
            geo << "\nFaceElFace " << entity;
            for (const auto& pair : faceSides[side])
                geo << " " << pair[0] << " " << pair[1];
            geo << "\n";
        }
        std::ofstream(tree->GetModelFilePath("fe")) << fe.str();
        std::ofstream(tree->GetModelFilePath("geo")) << geo.str();
    }

    // Node number of the grid point (i, j, k) of a mesh of `n` elements of `order`.
    static int Node(std::array<int, 3> n, int order, int i, int j, int k) {
        int m0 = n[0] * order + 1, m1 = n[1] * order + 1;
        return 1 + i + m0 * (j + m1 * k);
    }
};

// The lines of `text` that start with `keyword` followed by a blank.
inline std::vector<std::string> Lines(const std::string& text, const std::string& keyword) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(keyword + " ", 0) == 0)
            out.push_back(line);
    return out;
}

// Whether `text` holds `line` as a whole line.
inline bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

} // namespace modeltest

// Shared set-up of the add-in's tests: the host tests' CAD files written by Gmsh once per test
// binary (holed box, ball, elliptic sheet, block) and their scene files, and a host session with
// a scene open and libTollen.so loaded and connected, as the host program does it.
#pragma once

#include "platform/host/host_support.h"

#include "addin/host/connection.h"
#include "addin/tree/journal.h"
#include "addin/tree/tree.h"
#include "host/session.h"
#include "ui/driver.h"
#include "ui/loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace support {

// Besides the host's shared CAD files: a block 10 x 20 x 30 mm from the origin (STEP in mm).
inline const std::string& BlockStep() {
    static const std::string path = [] {
        std::string p = Shared() / "block.step";
        fixtures::Block(p, 0, 0, 0, 10, 20, 30, true);
        return p;
    }();
    return path;
}

inline std::string TollenPath() {
    return QX_TOLLEN_LIBRARY;
}

// A host session with the add-in loaded and connected (after opening the scene when one is
// given); the modal driver answers boxes with their default and records them.
struct AddinSession {
    host::Session session;
    std::shared_ptr<host::Document> doc;

    explicit AddinSession(const std::string& sceneText = "", const std::string& name = "") {
        ui::TheDriver().Reset();
        if (!sceneText.empty()) {
            auto opened = session.Open(Scene(name.empty() ? "scene.scene" : name, sceneText));
            EXPECT_TRUE(opened.Ok()) << opened.message;
            doc = session.ActiveDocument();
        }
        auto loaded = session.LoadAddin(TollenPath());
        EXPECT_TRUE(loaded.Ok()) << loaded.message;
        Pump();
    }
    // Handles what the add-in posted.
    static void Pump() { ui::Loop::Instance().PumpPending(); }
    host::HostRecords& Records() { return session.Records(); }
    std::string Dump(const std::string& what) {
        std::string text;
        session.Dump({what}, text);
        return text;
    }
    std::shared_ptr<host::SceneItem> Item(int id) { return doc ? doc->FindItem(id) : nullptr; }
    // A new analysis (the "Add FEA" command, its analysis-type dialog answered OK) and, with
    // `bodies`, its display of them.
    CFeaTreeDlg* NewAnalysis(const std::vector<GeoRef>& bodies = {}) {
        ui::TheDriver().QueueDialog(2207, [](ui::Dialog& d) { d.OnOK(); });
        auto ran = session.RunCommand("Tollen.Cmd3");
        EXPECT_TRUE(ran.Ok()) << ran.message;
        CFeaTreeDlg* tree = GetActiveFeaTree();
        EXPECT_NE(tree, nullptr);
        if (tree && !bodies.empty())
            tree->CollectMaterialBodies(bodies);
        Pump();
        return tree;
    }
};

// The first edge of a part with this curve type (0 when none).
inline int EdgeOfType(host::CadPart& cad, int type) {
    for (int e : cad.Edges())
        if (cad.EdgeCurveType(e) == type)
            return e;
    return 0;
}

// How many journal lines equal `line`; whether one begins with `prefix`.
inline int JournalCount(const std::string& line) {
    const auto& lines = TreeJournalLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}
inline bool JournalHas(const std::string& prefix) {
    for (const auto& l : TreeJournalLines())
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// A part of the unit given in a scene file.
inline std::string PartLine(int id, const std::string& file, const std::string& extra = "") {
    return "part " + std::to_string(id) + " file " + file + (extra.empty() ? "" : " " + extra) +
           "\n";
}

} // namespace support

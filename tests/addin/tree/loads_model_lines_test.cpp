// The model data file's lines of the pressure, force-per-length and surface-load panes: each
// pane's settings record (filled as a saved case is read) reaches the writer with its values
// in the record's order, and the writer converts them to the model's units.
#include "model_support.h"

#include "addin/features/fv_loads.h"
#include "addin/features/fv_surface_loads.h"

using modeltest::BoxCase;
using modeltest::HasLine;

namespace {

// The number of the BC whose "bc_type" line reads `type` ("bc_type N TYPE"); -1 when none.
int bcNumber(const std::string& text, const std::string& type) {
    for (const std::string& line : modeltest::Lines(text, "bc_type")) {
        size_t blank = line.find(' ', 8);
        if (blank != std::string::npos && line.substr(blank + 1) == type)
            return std::stoi(line.substr(8, blank - 8));
    }
    return -1;
}

} // namespace

// 2 MPa = 2e6 Pa; 3 lbf/inch = 3 * 4.4482216152605 N / 0.0254 m = 525.3805 N/m; 100 W per cm^2
// = 1e6 W/m^2; a total of 50 W stays 50 W (a metre model in SI units: factors 1).
TEST(LoadModelLines, PanesWriteTheirRecordsInSiUnits) {
    BoxCase c("loads_lines", "m");
    ASSERT_NE(c.tree, nullptr);
    c.tree->settings.thermal = 1;
    c.SetMaterial("Steel", 2e11, 0.3, 7850, 1, 1, 50);
    GeoRef end = c.Face(0, 100), side = c.Face(1, 0), top = c.Face(2, 10);

    CFvFeature* pressure = c.Stage(c.tree->AddPressure());
    ASSERT_NE(pressure, nullptr);
    pressure->geometry = {end};
    pressure->record.ints["i1"] = {21, 0}; // "MPa(N/mm^2)"
    pressure->record.floats["f1"] = {2, 0, 0, 0};
    pressure->record.coordMode = 0;

    CFvFeature* perLength = c.Stage(c.tree->AddForcePerLen());
    ASSERT_NE(perLength, nullptr);
    perLength->geometry = {side};
    perLength->record.ints["i1"] = {14, 8, 0}; // "lbf" per "inch"
    perLength->record.floats["f1"] = {3, 0, 0, 0};
    perLength->record.coordMode = 1;
    perLength->record.coord[0] = 0;
    perLength->record.coord[2] = 1;

    CFvFeature* heat = c.Stage(c.tree->AddSurfaceHeat());
    ASSERT_NE(heat, nullptr);
    heat->geometry = {top};
    heat->record.ints["i1"] = {35, 4, 0}; // "watts" per "cm" squared
    heat->record.floats["f1"] = {100};

    CFvFeature* total = c.Stage(c.tree->AddSurfaceHeat());
    ASSERT_NE(total, nullptr);
    total->geometry = {side};
    total->record.ints["i1"] = {35, 4, 1}; // total
    total->record.floats["f1"] = {50};

    std::string text = c.Write();
    ASSERT_FALSE(text.empty());
    int p = bcNumber(text, "bc_pressure");
    ASSERT_GE(p, 0) << text;
    EXPECT_TRUE(HasLine(text, "bc_type_values " + std::to_string(p) + " 2e+06 0 0")) << text;
    EXPECT_TRUE(HasLine(text, "bc_geometry " + std::to_string(p) + " 7 " +
                                  std::to_string(c.tree->ResolveBodyId(end))))
        << text;
    int f = bcNumber(text, "bc_force");
    ASSERT_GE(f, 0) << text;
    EXPECT_TRUE(HasLine(text, "bc_type_values " + std::to_string(f) + " 0 0 525.381")) << text;
    int h = bcNumber(text, "bc_flux");
    ASSERT_GE(h, 0) << text;
    EXPECT_TRUE(HasLine(text, "bc_type_values " + std::to_string(h) + " 1e+06")) << text;
    int t = bcNumber(text, "bc_flux total");
    ASSERT_GE(t, 0) << text;
    EXPECT_TRUE(HasLine(text, "bc_type_values " + std::to_string(t) + " 50")) << text;

    // The panes took the records into both copies, as a saved case is read.
    auto* pane = dynamic_cast<CFvDirectedLoad*>(c.staged[0].pane);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->saved.unit, 21);
    EXPECT_FLOAT_EQ(pane->edit.value, 2);
}

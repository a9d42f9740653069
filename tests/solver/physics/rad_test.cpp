// Radiation with view factors: facets from element faces, the bulk data and ".rvf" rows,
// the radiosity exchange of one iteration, and the failures, on small models built in code.
#include "physics/rad.h"

#include "analysis/entry.h"
#include "bc_fixture.h"
#include "physics/bcstep.h"
#include "viewfactor/viewfactor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using bctest::BcModel;

constexpr double kSigma = 5.67e-8;

// Calls of the view-factor routine seen by the stand-ins below.
int routineCalls = 0;
std::vector<std::string> bulkTexts;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real routine, counting calls and keeping the bulk data it was given.
int CountingRoutine(const char* bulk, const char* second, const char* result, const char* report) {
    ++routineCalls;
    bulkTexts.push_back(ReadFile(bulk));
    return viewfactor(bulk, second, result, report);
}
int FailingRoutine(const char*, const char*, const char*, const char* report) {
    ++routineCalls;
    std::ofstream(report) << "failed: a reason the routine gives\n";
    return 0;
}
// Writes rows one value short.
int ShortRowsRoutine(const char* bulk, const char* second, const char* result, const char* report) {
    const int status = viewfactor(bulk, second, result, report);
    fs::resize_file(result, fs::file_size(result) - 4);
    return status;
}

class Rad : public BcModel {
public:
    void SetUp() override {
        SetUpModel(3, true);
        RadResetState();
        routineCalls = 0;
        bulkTexts.clear();
        RadSetViewFactorRoutine(CountingRoutine);
        dir_ = fs::temp_directory_path() /
               ("qx_rad_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "scratch");
        JobBasePath = (dir_ / "model").string();
        ScratchBasePath = (dir_ / "scratch" / "model120000").string();
    }
    void TearDown() override {
        RadCloseScratch();
        RadResetState();
        RadSetViewFactorRoutine(nullptr);
        JobBasePath.clear();
        ScratchBasePath.clear();
        fs::remove_all(dir_);
        BcModel::TearDown();
    }
    // A view-radiation definition: control, sigma, emissivity, absolute zero 0, group,
    // reference point, view digits.
    static void View(int i, const std::vector<int>& geometry, int control, double emissivity,
                     int group = 1, int view = 0, std::array<double, 3> reference = {0, 0, 0}) {
        Definition(i, kw_bc_view_radiation, geometry, {kw_temp},
                   {static_cast<double>(control), 0, kSigma, emissivity, 0,
                    static_cast<double>(group), reference[0], reference[1], reference[2],
                    static_cast<double>(view), 0});
    }
    static std::vector<double> Facet(int f, int slot = 0) { return Doubles(235, f, slot); }
    static int FacetCount() { return RadState.facetCount; }
    bool ScratchEmpty() const { return fs::is_empty(dir_ / "scratch"); }
    std::string Bulk(size_t g) const {
        const std::string path = (dir_ / "bulk.txt").string();
        EXPECT_TRUE(RadWriteBulkData(path, g));
        return ReadFile(path);
    }
    // The ".rvf" rows as (row number, value count) pairs.
    std::vector<std::pair<int, int>> RvfRows(const std::vector<int>& groupSizes) const {
        const std::string bytes = ReadFile(RadViewFactorPath());
        std::vector<std::pair<int, int>> rows;
        size_t at = 0;
        for (int n : groupSizes)
            for (int j = 0; j < n && at + 4 <= bytes.size(); ++j) {
                int32_t number;
                std::memcpy(&number, bytes.data() + at, 4);
                at += 4 + 4 * static_cast<size_t>(n - j);
                rows.push_back({number, n - j});
            }
        EXPECT_EQ(at, bytes.size());
        return rows;
    }

    // The unit cube [0,1]^3 closed by six plates (one hexa8 each, thickness 0.1, no shared
    // node); plate p is element p + 1 with nodes 10 p .. 10 p + 7. The hot plate (0, below
    // z = 0) at T1 with emissivity e1; the others at T2 with e2 (the plate opposite the hot
    // one with eTop when given).
    void Enclosure(double T1, double T2, double e1, double e2, double eTop = -1) {
        const double t = 0.1;
        Hexa(1, 0, 0, 1, 0, 1, -t, 0);
        Hexa(2, 10, 0, 1, 0, 1, 1, 1 + t);
        Hexa(3, 20, -t, 0, 0, 1, 0, 1);
        Hexa(4, 30, 1, 1 + t, 0, 1, 0, 1);
        Hexa(5, 40, 0, 1, -t, 0, 0, 1);
        Hexa(6, 50, 0, 1, 1, 1 + t, 0, 1);
        const int inner[6] = {5, 4, 1, 0, 3, 2}; // the hexa8 face towards the cube
        for (int p = 0; p < 6; ++p)
            for (int n = 10 * p; n < 10 * p + 8; ++n)
                SetTemperature(n, p == 0 ? T1 : T2);
        View(0, {1, 1, inner[0]}, 1, e1);
        if (eTop >= 0) {
            View(1, {1, 2, inner[1]}, 1, eTop);
            View(2, {1, 3, inner[2], 1, 4, inner[3], 1, 5, inner[4], 1, 6, inner[5]}, 1, e2);
        } else {
            View(1, {1, 2, inner[1], 1, 3, inner[2], 1, 4, inner[3], 1, 5, inner[4], 1, 6, inner[5]},
                 1, e2);
        }
    }
    static void SetTemperature(int node, double T) {
        for (int slot = 0; slot < 2; ++slot)
            MdbGetDoubles(250, node, slot)[LayoutOffsets[BlkTemperature]] = T;
    }
    // Net power leaving the facets of element e: sum of area x flux.
    static double Power(int e) {
        double sum = 0.0;
        for (int f = 0; f < FacetCount(); ++f) {
            const std::vector<double> r = Facet(f, 1);
            if (static_cast<int>(r[RadFieldElement]) == e)
                sum += r[RadFieldArea] * r[RadFieldFlux];
        }
        return sum;
    }
    static double TwoSurfaceFlux(double T1, double T2, double e1, double e2) {
        return kSigma * (std::pow(T1, 4) - std::pow(T2, 4)) / ((1 - e1) / e1 + 1 + (1 - e2) / (5 * e2));
    }

    fs::path dir_;
};

} // namespace

// A hexa8 face (four corners) gives two triangle facets of three corners each, covering the
// face: the bulk data holds two "area3" lines and never an "area4" line.
TEST_F(Rad, HexaFaceGivesTwoTriangleFacets) {
    Hexa(1, 0, 0, 2, 0, 1, 0, 1);
    View(0, {1, 1, 5}, 3, 0.8);
    LogCapture log;
    RadCollectSets();
    ASSERT_EQ(FacetCount(), 2);
    double area = 0.0;
    for (int f = 0; f < 2; ++f) {
        const std::vector<double> r = Facet(f);
        ASSERT_EQ(r.size(), 12u);
        EXPECT_EQ(r[RadFieldElement], 1);
        EXPECT_EQ(r[RadFieldFace], 5);
        EXPECT_EQ(r[RadFieldCorners], 3);
        EXPECT_EQ(r[RadFieldNode0 + 2], r[RadFieldNode0 + 3]);
        EXPECT_EQ(Facet(f, 1), r); // the previous-state slot exists too
        area += r[RadFieldArea];
    }
    EXPECT_DOUBLE_EQ(area, 2.0);
    // hexa8 face 5 is nodes 4 5 6 7: triangles (4, 5, 6) and (7, 6, 5).
    EXPECT_EQ(Facet(0)[RadFieldNode0], 4);
    EXPECT_EQ(Facet(1)[RadFieldNode0], 7);
    const std::string bulk = Bulk(0);
    EXPECT_EQ(bulk.find("area4"), std::string::npos);
    EXPECT_NE(bulk.find("chbdy          1        area3          4       5       6               3\n"),
              std::string::npos)
        << bulk;
    EXPECT_NE(bulk.find("chbdy          2        area3          7       6       5               3\n"),
              std::string::npos);
    EXPECT_EQ(bulk.rfind("title View factor calculation data\ncase=      1000\nbegin bulk\n", 0), 0u);
    EXPECT_NE(bulk.find("grid           5          2.000000e+00    0.000000e+00    1.000000e+00  \n"),
              std::string::npos)
        << bulk;
    EXPECT_NE(bulk.find("enddata\nendcase\n"), std::string::npos);
    EXPECT_EQ(RadState.markedNodes, 4);
    EXPECT_EQ(routineCalls, 1);
    EXPECT_TRUE(ScratchEmpty());
}

// The same element face named twice, in one definition or in two, and also when the
// orientation test reverses it, gives its facets once.
TEST_F(Rad, SameFaceNamedTwiceGivesItsFacetsOnce) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    // Control 5: front side, orient towards the reference point below the face: reversed.
    View(0, {1, 1, 5, 1, 1, 5}, 5, 0.8, 1, 0, {0.5, 0.5, -5});
    View(1, {1, 1, 5}, 1, 0.8);
    RadCollectSets();
    ASSERT_EQ(FacetCount(), 2);
    EXPECT_EQ(Facet(0)[RadFieldFace], 5 + 6); // reversed: plus the hexa8's face count
    EXPECT_EQ(Facet(0)[RadFieldNode0 + 1], 6); // second and third corners swapped
    EXPECT_EQ(Facet(0)[RadFieldNode0 + 2], 5);
    EXPECT_EQ(RadState.markedNodes, 4);
    EXPECT_EQ(MdbGetDoubles(246, 4, 0)[0], 0.0); // marked at its first facet only
}

// Value 9 of the definition gives the two digits d, e of the "$view" lines, each clamped
// to 1..5.
TEST_F(Rad, ViewDigitsComeFromValueNine) {
    const struct {
        int value, d, e;
    } cases[] = {{37, 3, 5}, {0, 1, 1}, {99, 5, 5}, {51, 5, 1}, {-12, 1, 1}};
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    View(0, {1, 1, 5}, 1, 0.8);
    RadCollectSets();
    for (const auto& c : cases) {
        MdbGetDoubles(db_bc_type_values, 0, 0)[9] = c.value;
        char lines[200];
        std::snprintf(lines, sizeof lines,
                      "$view          1       1       0%8d%8d\n$view          2       0       1%8d%8d\n"
                      "$view          3       1       1%8d%8d\nenddata\n",
                      c.d, c.e, c.d, c.e, c.d, c.e);
        EXPECT_NE(Bulk(0).find(lines), std::string::npos) << c.value << "\n" << Bulk(0);
    }
}

// Two groups: the ".rvf" holds the rows of the second group right after those of the first,
// each numbered from 1, and the bulk data of each group lists every radiation node.
TEST_F(Rad, TwoGroupsFollowEachOtherInTheViewFactorFile) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    Hexa(2, 10, 0, 1, 0, 1, 2, 3);
    Hexa(3, 20, 3, 4, 0, 1, 0, 1);
    View(0, {1, 1, 5}, 1, 0.8, 7);                 // group 7: the top of element 1
    View(1, {1, 2, 4, 1, 3, 0}, 1, 0.8, 2);        // group 2: two faces
    RadCollectSets();
    ASSERT_EQ(RadState.groupNumbers, (std::vector<int>{7, 2}));
    ASSERT_EQ(RadState.groupFacets[0].size(), 2u);
    ASSERT_EQ(RadState.groupFacets[1].size(), 4u);
    EXPECT_EQ(RvfRows({2, 4}), (std::vector<std::pair<int, int>>{
                                   {1, 2}, {2, 1}, {1, 4}, {2, 3}, {3, 2}, {4, 1}}));
    ASSERT_EQ(bulkTexts.size(), 2u);
    for (const std::string& text : bulkTexts) {
        int grids = 0;
        for (size_t at = text.find("grid "); at != std::string::npos; at = text.find("grid ", at + 1))
            ++grids;
        EXPECT_EQ(grids, 12) << text;
    }
    EXPECT_TRUE(ScratchEmpty());
}

// Definitions that cannot be used are named in a warning and create nothing; an emissivity
// above 1 is named and taken as 1.
TEST_F(Rad, IgnoredDefinitionsAreNamedInAWarning) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    View(0, {1, 1, 5}, 1, 0.8);
    MdbDeleteRecord(db_bc_time, 0, 0);                       // no time function
    View(1, {1, 1, 4}, 1, 0.8);
    MdbGetDoubles(db_bc_time, 1, 0)[0] = 0;                  // an initial condition
    View(2, {1, 1, 3}, 1, 0.8);
    MdbDeleteRecord(db_bc_geometry, 2, 0);                   // no geometry
    View(3, {1, 1, 2}, 8, 0.8);                              // neither side
    View(4, {1, 1, 1}, 1, 0.8);
    MdbGetInts(db_bc_condition, 4, 0)[0] = 0;                // switched off: no warning
    View(5, {1, 1, 0}, 1, 1.5);                              // taken, emissivity as 1
    LogCapture log;
    RadCollectSets();
    EXPECT_EQ(FacetCount(), 2);
    EXPECT_EQ(Facet(0)[RadFieldDefinition], 5);
    EXPECT_NE(log.Text().find("Warning! View radiation definition 5: emissivity 1.5 is taken as 1."),
              std::string::npos);
    const std::string text = log.Text();
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(text.find("Warning! View radiation definition " + std::to_string(i) + " is ignored"),
                  std::string::npos)
            << i << "\n" << text;
    EXPECT_EQ(text.find("definition 4"), std::string::npos);
}

// A view-radiation definition in a 2-D model stops the run with the message.
TEST_F(Rad, TwoDimensionalModelIsRefused) {
    SetUpModel(2, true);
    RadResetState();
    Node(1, 0, 0);
    Node(2, 1, 0);
    Node(3, 0, 1);
    Element(1, 9, {1, 2, 3});
    View(0, {2, 1, 1, 2, 0}, 1, 0.8);
    LogCapture log;
    EXPECT_THROW(RadCollectSets(), FailureText);
    EXPECT_NE(log.Text().find("Radiation view heat transfer is not available for 2-D problem in "
                              "this version!"),
              std::string::npos);
    EXPECT_EQ(FacetCount(), 0);
    EXPECT_TRUE(ScratchEmpty());
}

// A model without temperatures (here displacements and velocities only) cannot take the
// exchange: the run stops naming the definition. So does a values record that is too short.
TEST_F(Rad, ModelWithoutTemperaturesOrWithShortValuesIsRefused) {
    SetUpModel(3, false);
    RadResetState();
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    View(0, {1, 1, 5}, 1, 0.8);
    {
        LogCapture log;
        EXPECT_THROW(RadCollectSets(), FailureText);
        EXPECT_NE(log.Text().find("Error! View radiation definition 0 needs the thermal field"),
                  std::string::npos)
            << log.Text();
    }
    SetUpModel(3, true);
    RadResetState();
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    Definition(0, kw_bc_view_radiation, {1, 1, 5}, {kw_temp}, {1, 0, kSigma, 0.8, 0, 1});
    LogCapture log;
    EXPECT_THROW(RadCollectSets(), FailureText);
    EXPECT_NE(log.Text().find("Error! View radiation definition 0 has 6 values; 10 are needed."),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(FacetCount(), 0);
}

// A failed routine stops the run with the message and its report; a short row stops it with
// the bad-matrix messages. Either way the exchange files are gone and an earlier ".rvf" is
// left as it was.
TEST_F(Rad, RoutineFailuresStopTheRunAndLeaveNoExchangeFile) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    Hexa(2, 10, 0, 1, 0, 1, 2, 3);
    View(0, {1, 1, 5, 1, 2, 4}, 1, 0.8);
    std::ofstream(RadViewFactorPath()) << "earlier";
    {
        RadSetViewFactorRoutine(FailingRoutine);
        LogCapture log;
        EXPECT_THROW(RadCollectSets(), FailureText);
        EXPECT_NE(log.Text().find("Computing Radiation View factor group 1 ...\nView factor "
                                  "computing failed, please submit this case to Vesk support group!"),
                  std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("a reason the routine gives"), std::string::npos);
    }
    EXPECT_TRUE(ScratchEmpty());
    {
        RadSetViewFactorRoutine(ShortRowsRoutine);
        LogCapture log;
        EXPECT_THROW(RadCollectSets(), FailureText);
        EXPECT_NE(log.Text().find("Error!, Radiation matrix is bad or not for this model... row= 3"),
                  std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("Try not to re-use the existing radiation view factor matrix!"),
                  std::string::npos);
    }
    EXPECT_TRUE(ScratchEmpty());
    EXPECT_EQ(ReadFile(RadViewFactorPath()), "earlier");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "scratch" ? "" : ".rvf")
            << entry.path();
}

// Control bit 8 reuses the model's ".rvf" without calling the routine; rows that do not fit
// the facets stop the run.
TEST_F(Rad, ControlBitEightReusesTheViewFactorFile) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    Hexa(2, 10, 0, 1, 0, 1, 2, 3);
    View(0, {1, 1, 5, 1, 2, 4}, 1, 0.8);
    RadCollectSets();
    ASSERT_EQ(routineCalls, 1);
    const std::string rows = ReadFile(RadViewFactorPath());
    MdbGetDoubles(db_bc_type_values, 0, 0)[0] = 9;
    {
        LogCapture log;
        RadCollectSets();
        EXPECT_EQ(routineCalls, 1);
        EXPECT_NE(log.Text().find("Using the existing radiation viw factor matrix generated "
                                  "previously!\n"),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFile(RadViewFactorPath()), rows);
    // Without the file the factors are computed.
    fs::remove(RadViewFactorPath());
    RadCollectSets();
    EXPECT_EQ(routineCalls, 2);
    // Rows of another model (one value short at the end) are refused.
    fs::resize_file(RadViewFactorPath(), fs::file_size(RadViewFactorPath()) - 4);
    LogCapture log;
    EXPECT_THROW(RadCollectSets(), FailureText);
    EXPECT_NE(log.Text().find("Error!, Radiation matrix is bad or not for this model... row= 3"),
              std::string::npos)
        << log.Text();
}

// One iteration in the closed cube of black faces: the hot face's net power is the
// closed form (within the view factors' accuracy), the enclosure as a whole neither gains nor
// loses, every corner gets its share as a load, and the diagonal carries A/m 4 sigma T^3 eps.
TEST_F(Rad, BlackEnclosureExchangeMatchesTheClosedForm) {
    Enclosure(1000, 300, 1.0, 1.0);
    RadCollectSets();
    ASSERT_EQ(FacetCount(), 12);
    RadSolveStep();
    const double expected = TwoSurfaceFlux(1000, 300, 1.0, 1.0);
    EXPECT_NEAR(Power(1), expected, 1e-4 * expected);
    double total = 0.0;
    for (int e = 1; e <= 6; ++e)
        total += Power(e);
    EXPECT_NEAR(total, 0.0, 1e-6 * expected);
    // Loads: the hot plate's inner nodes (4..7) carry -power in all.
    const int T = LayoutOffsets[BlkTemperature];
    double load = 0.0;
    for (int n = 4; n < 8; ++n)
        load += MdbGetDoubles(253, n, 0)[T];
    EXPECT_NEAR(load, -Power(1), 1e-9 * expected);
    // Diagonal: node 4 is a corner of one facet of area 0.5 (triangle 4 5 6).
    EXPECT_NEAR(MdbGetDoubles(252, 4, 0)[T], 0.5 / 3 * 4 * kSigma * 1e9, 1e-9);
    EXPECT_EQ(MdbGetDoubles(252, 0, 0)[T], 0.0); // an outer node: no radiation
    // The facets record their mean temperatures.
    EXPECT_DOUBLE_EQ(Facet(0, 1)[RadFieldMeanTemperature], 1000.0);
    EXPECT_DOUBLE_EQ(Facet(0, 0)[RadFieldMeanTemperature], 1000.0);
}

// Grey faces: the hot face's power follows the two-surface closed form (uniform radiosity
// per face holds for one plate per face), a face of emissivity 0 has no flux at all, and a
// later iteration (factors read back from the factor file) gives the same fluxes; closing
// the scratch removes the factor file.
TEST_F(Rad, GreyEnclosureWithAReflectingFace) {
    Enclosure(1000, 300, 0.5, 0.8);
    RadCollectSets();
    RadSolveStep();
    const double expected = TwoSurfaceFlux(1000, 300, 0.5, 0.8);
    EXPECT_NEAR(Power(1), expected, 2e-3 * expected);

    Enclosure(1000, 300, 0.5, 0.8, 0.0);
    RadCollectSets();
    RadSolveStep();
    ASSERT_FALSE(RadState.factorPath.empty());
    EXPECT_TRUE(fs::exists(RadState.factorPath));
    std::vector<double> first;
    for (int f = 0; f < FacetCount(); ++f) {
        const std::vector<double> r = Facet(f, 1);
        first.push_back(r[RadFieldFlux]);
        if (static_cast<int>(r[RadFieldElement]) == 2)
            EXPECT_EQ(r[RadFieldFlux], 0.0) << f;
        else
            EXPECT_NE(r[RadFieldFlux], 0.0) << f;
    }
    double total = 0.0;
    for (int e = 1; e <= 6; ++e)
        total += Power(e);
    EXPECT_NEAR(total, 0.0, 1e-6 * expected);
    RadSolveStep();
    for (int f = 0; f < FacetCount(); ++f)
        EXPECT_NEAR(Facet(f, 1)[RadFieldFlux], first[static_cast<size_t>(f)], 1e-9 * expected);
    const std::string factors = RadState.factorPath;
    RadCloseScratch();
    EXPECT_FALSE(fs::exists(factors));
    EXPECT_TRUE(ScratchEmpty());
}

// The facet's mean temperature over its corners, per slot.
TEST_F(Rad, FacetMeanTemperatureAveragesTheCorners) {
    Hexa(1, 0, 0, 1, 0, 1, 0, 1);
    SetTemperature(4, 10);
    SetTemperature(5, 20);
    SetTemperature(6, 60);
    MdbGetDoubles(250, 6, 0)[LayoutOffsets[BlkTemperature]] = 0;
    View(0, {1, 1, 5}, 1, 0.8);
    RadCollectSets();
    const std::vector<double> f = Facet(0);
    EXPECT_DOUBLE_EQ(RadFacetMeanTemperature(f.data(), 1), 30.0);
    EXPECT_DOUBLE_EQ(RadFacetMeanTemperature(f.data(), 0), 10.0);
}

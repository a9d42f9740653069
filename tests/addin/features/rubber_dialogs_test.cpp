// The rubber coefficient dialog and its fit dialog driven as a user would: coefficients shown
// in a stress unit and converted with the old unit on a change, a CSV file chosen in the file
// dialog, fits of checked coefficients with their RMS history, graphs, a singular choice and
// "Save Parameters".
#include "features_support.h"

#include "addin/features/rubber_fit.h"
#include "addin/features/xyplot_minimal.h"
#include "addin/host/resource_dll.h"
#include "addin/viewer/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using support::AddinSession;

namespace {

void Do(const std::string& line) {
    EXPECT_EQ(ui::TheDriver().RunScriptLine(line), ui::Driver::Status::Ok)
        << line << ": " << ui::TheDriver().FailureText();
}

std::string text(ui::Dialog& d, int id) {
    return d.GetDlgItem(id) ? d.GetDlgItemText(id) : "(missing)";
}

bool enabled(ui::Dialog& d, int id) {
    return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowEnabled();
}

// Uniaxial test data of C10 = 0.3 MPa, C01 = 0.1 MPa, incompressible: strain and nominal
// stress in Pa at 20 stretches from 1.05 to 3.
std::string uniaxialCsv() {
    std::string text;
    for (int i = 0; i < 20; i++) {
        double l = 1.05 + i * (3.0 - 1.05) / 19;
        char line[100];
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", l - 1,
                      2 * (l - 1 / (l * l)) * (0.3e6 + 0.1e6 / l));
        text += line;
    }
    return text;
}

// The RMS value at the end of a history text "... RMS= value".
double rmsOf(const std::string& history) {
    size_t at = history.find("RMS= ");
    return at == std::string::npos ? -1 : std::strtod(history.c_str() + at + 5, nullptr);
}

} // namespace

TEST(RubberDialog, CoefficientsShowInTheChosenUnitAndConvertWithTheOldOne) {
    AddinSession s(featuretest::TwoBlocks(), "rubber_units.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    ResourceScope scope;
    CMatMooney dialog;
    dialog.si[0] = 300000.123456789;
    dialog.si[1] = 1e5 / 3;
    dialog.unitCode = 19;
    const double psi = 6894.757293178;
    ui::TheDriver().QueueDialog(2279, [&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2169), "Pa(N/m^2)");
        Do("expect dialog 2279 / 2169 count 3");
        EXPECT_EQ(text(d, 2005), "300000.1235"); // 10 significant digits in Pa
        EXPECT_EQ(text(d, 2006), "33333.33333");
        Do("set dialog 2279 / 2007 \"689.4757293178\""); // typed in Pa
        Do("choose dialog 2279 / 2169 \"psi\"");
        EXPECT_EQ(std::strtod(text(d, 2005).c_str(), nullptr),
                  FormatSignificant(300000.1235 / psi, 8));
        EXPECT_EQ(text(d, 2007), "0.1"); // converted with the unit it was typed in
        Do("key dialog 2279 F1");
        Do("click dialog 2279 / IDOK");
    });
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(dialog.unitCode, 24);
    EXPECT_NEAR(dialog.si[0], 300000.1235, 1e-7 * 300000);
    EXPECT_DOUBLE_EQ(dialog.si[2], 0.1 * psi);
    EXPECT_EQ(ui::TheDriver().HelpRequests(), (std::vector<unsigned>{0x20000 + 2279}));

    // A unit outside the three is offered as a fourth item; 8 digits outside Pa.
    CMatMooney mpa;
    mpa.si[0] = 300000.123456789;
    mpa.unitCode = 21;
    ui::TheDriver().QueueDialog(2279, [&](ui::Dialog& d) {
        Do("expect dialog 2279 / 2169 count 4");
        EXPECT_EQ(text(d, 2169), "MPa(N/mm^2)");
        EXPECT_EQ(text(d, 2005), "0.30000012");
        Do("click dialog 2279 / IDCANCEL");
    });
    EXPECT_EQ(mpa.DoModal(), ui::IDCANCEL);
}

TEST(RubberDialog, FitsFromACsvFileKeepAHistoryAndSaveTheLastCoefficients) {
    AddinSession s(featuretest::TwoBlocks(), "rubber_fit.scene");
    ASSERT_NE(featuretest::NewCase(s), nullptr);
    fixtures::TempFolder folder("rubber_fit_dialog");
    fixtures::WriteText(folder / "uni.csv", uniaxialCsv());
    fixtures::WriteText(folder / "header.csv", "strain,stress\n" + uniaxialCsv());
    CPropertyPlot::Requests().clear();
    ResourceScope scope;
    CMatMooney dialog;
    dialog.unitCode = 19;
    dialog.poisson = 0; // taken as 0.5
    std::vector<std::string> boxes;

    auto fit = [&](ui::Dialog& d) {
        EXPECT_EQ(text(d, 2407), "CSV File: uni.csv");
        EXPECT_EQ(text(d, 2408), "Poisson Ratio: 0.5");
        EXPECT_EQ(text(d, 2220), "Strain, Stress( in Pa(N/m^2) )");
        Do("expect dialog 2280 / 2410 checked 1");
        Do("expect dialog 2280 / 2106 checked 1");
        Do("expect dialog 2280 / 2014 checked 1");
        Do("expect dialog 2280 / 2015 checked 1");
        Do("expect dialog 2280 / 2016 checked 0");
        for (int id : {1, 2138, 2397})
            EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_EQ(text(d, 2411), "");
        // 1. The default uniaxial fit with the correction: exact data, exact coefficients.
        Do("click dialog 2280 / 2414");
        EXPECT_EQ(text(d, 2411).rfind("U-LC 11 000 0000 RMS= ", 0), 0u) << text(d, 2411);
        EXPECT_LT(rmsOf(text(d, 2411)), 1e-3);
        EXPECT_EQ(text(d, 2014), "C10: 300000");
        EXPECT_EQ(text(d, 2015), "C01: 100000");
        EXPECT_EQ(text(d, 2016), "C20:");
        for (int id : {1, 2138, 2397})
            EXPECT_TRUE(enabled(d, id)) << id;
        const std::string first = text(d, 2411);
        // 2. Without the correction; 3. with C20 free; 4. equibiaxial with the correction.
        Do("check dialog 2280 / 2410 off");
        Do("click dialog 2280 / 2414");
        const std::string second = text(d, 2411);
        EXPECT_EQ(second.rfind("U 11 000 0000 RMS= ", 0), 0u) << second;
        EXPECT_EQ(text(d, 2412), first);
        Do("check dialog 2280 / 2016 on");
        Do("click dialog 2280 / 2414");
        EXPECT_EQ(text(d, 2411).rfind("U 11 100 0000 RMS= ", 0), 0u) << text(d, 2411);
        EXPECT_EQ(text(d, 2413), first);
        const std::string third = text(d, 2411);
        Do("check dialog 2280 / 2016 off");
        Do("check dialog 2280 / 2410 on");
        Do("click dialog 2280 / 2107");
        Do("click dialog 2280 / 2414");
        EXPECT_EQ(text(d, 2411).rfind("B-LC 11 000 0000 RMS= ", 0), 0u) << text(d, 2411);
        EXPECT_GT(rmsOf(text(d, 2411)), 1e3); // the wrong test for these data
        EXPECT_EQ(text(d, 2412), third);
        EXPECT_EQ(text(d, 2413), second); // the first fit dropped out
        // Graphs of the newest fit, then of all three over the stretch.
        Do("click dialog 2280 / 2138");
        Do("check dialog 2280 / 2415 on");
        Do("click dialog 2280 / 2397");
        // Pure shear with C10 and C01 free cannot separate them.
        Do("click dialog 2280 / 2108");
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        Do("click dialog 2280 / 2414");
        boxes = ui::TheDriver().BoxTexts();
        for (int id : {1, 2138, 2397})
            EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_EQ(text(d, 2412), third); // history unchanged
        // Back to uniaxial, and save.
        Do("click dialog 2280 / 2106");
        Do("click dialog 2280 / 2414");
        Do("click dialog 2280 / IDOK");
    };
    ui::TheDriver().QueueDialog(2279, [&](ui::Dialog& d) {
        // A file with a header line gives no data and no fit dialog.
        ui::TheDriver().QueueFileAnswer(folder / "header.csv");
        ui::TheDriver().QueueBoxAnswer(ui::IDOK);
        Do("click dialog 2279 / 2409");
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(),
                  "Cannot read data from:\n" + (folder / "header.csv"));
        // The file dialog cancelled: nothing happens.
        ui::TheDriver().QueueFileAnswer(std::nullopt);
        Do("click dialog 2279 / 2409");
        ui::TheDriver().QueueFileAnswer(folder / "uni.csv");
        ui::TheDriver().QueueDialog(2280, fit);
        Do("click dialog 2279 / 2409");
        EXPECT_EQ(text(d, 2005), "300000");
        EXPECT_EQ(text(d, 2006), "100000");
        EXPECT_EQ(text(d, 2007), "0");
        Do("click dialog 2279 / IDOK");
    });
    ASSERT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(boxes.back(), "Error Calculating Coeffients");
    EXPECT_EQ(dialog.si[0], 3e5);
    EXPECT_EQ(dialog.si[1], 1e5);
    for (int i = 2; i < 9; i++)
        EXPECT_EQ(dialog.si[i], 0) << i;

    ASSERT_EQ(CPropertyPlot::Requests().size(), 2u);
    const PropertyPlotRequest& current = CPropertyPlot::Requests()[0];
    EXPECT_EQ(current.names, (std::vector<std::string>{"input data", "B-LC 11 000 0000"}));
    EXPECT_EQ(current.colours, (std::vector<unsigned>{0, 0xff0000}));
    EXPECT_EQ(current.xTitle, "strain");
    EXPECT_EQ(current.yTitle, "stress( Pa(N/m^2) )");
    ASSERT_EQ(current.x.size(), 20u);
    EXPECT_NEAR(current.x[0], 0.05, 1e-12);
    EXPECT_NEAR(current.xRange[2], (2.0 - 0.05) / 5, 1e-12);
    // The input series is stretch x stress with the correction.
    double l = 1.05;
    EXPECT_NEAR(current.series[0][0], l * 2 * (l - 1 / (l * l)) * (0.3e6 + 0.1e6 / l), 1e-6);
    const PropertyPlotRequest& all = CPropertyPlot::Requests()[1];
    EXPECT_EQ(all.colours, (std::vector<unsigned>{0, 0xff0000, 0x0000ff, 0x00ff00}));
    EXPECT_EQ(all.xTitle, "stretch");
    EXPECT_NEAR(all.x[0], 1.05, 1e-12);
    // The uniaxial fit without the correction (third newest) matches the nominal stresses.
    EXPECT_NEAR(all.series[3][19], 2 * (3 - 1.0 / 9) * (0.3e6 + 0.1e6 / 3), 0.05);
}

// hostsim run as a user would, from a folder of its own: a millimetre scene with one STEP block,
// a new analysis, the material made nonlinear and its rubber coefficients fitted from a CSV
// file of uniaxial test data (C10 = 0.3 MPa, C01 = 0.1 MPa, nominal stress in Pa), saved back
// through the dialogs, the case's OK and the save command; the case's settings file then holds
// the rubber model with the fitted coefficients.
#include "features_support.h"
#include "addin/host/hostsim_folder.h"

#include "win/process.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using hostsim_fixture::ReadWhole;

// The ASCII characters of a UTF-16 (or 8-bit) settings file.
std::string asciiOf(const std::string& bytes) {
    std::string text;
    for (char c : bytes)
        if (c > 0 && static_cast<unsigned char>(c) < 128)
            text += c;
    return text;
}

std::string lineAfter(const std::string& text, const std::string& key, size_t from = 0) {
    size_t at = text.find(key, from);
    if (at == std::string::npos)
        return "";
    size_t end = text.find_first_of("\r\n", at);
    return text.substr(at + key.size(),
                       end == std::string::npos ? std::string::npos : end - at - key.size());
}

} // namespace

TEST(RubberHostsim, FittedCoefficientsReachTheSavedMaterial) {
    const hostsim_fixture::ProgramFolder program("rubber_hostsim");
    const fixtures::TempFolder& folder = program.folder;
    fs::copy_file(support::BlockStep(), folder / "block.step");
    fixtures::WriteText(folder / "one.scene", "unit mm\npart 1 file block.step name A\n");
    fixtures::WriteText(folder / "VFEMaterials.csv",
                        "Rubber,Natural Rubber,2.4E6,0.5,2.0E-4,920,0,0,0,0.13,1900,0,0,1E-14,"
                        "2.5,0,0\n");
    std::string csv;
    for (int i = 0; i < 20; i++) {
        double l = 1.05 + i * (3.0 - 1.05) / 19;
        char line[100];
        std::snprintf(line, sizeof line, "%.10g,%.10g\n", l - 1,
                      2 * (l - 1 / (l * l)) * (0.3e6 + 0.1e6 / l));
        csv += line;
    }
    fixtures::WriteText(folder / "rubber.csv", csv);
    const std::string own = fs::canonical(folder.path).string();
    fixtures::WriteText(folder / "script.hsim",
                        "open one.scene\n"
                        "addin\n"
                        "command Tollen.Cmd3\n"
                        "ui answer dialog 2207 IDOK\n"
                        "ui select pane 2005 / 2000 \"Model - mMKS\" \"(1)  s-Natural Rubber\"\n"
                        "ui check pane 2219 / 2361 on\n"
                        "ui click pane 2219 / 2152\n"
                        "ui expect dialog 2244 / 2256 text \"0.5\"\n"
                        "ui click dialog 2244 / 2379\n"
                        "ui answer file " +
                            own +
                            "/rubber.csv\n"
                            "ui click dialog 2279 / 2409\n"
                            "ui expect dialog 2280 / 2410 checked 1\n"
                            "ui click dialog 2280 / 2414\n"
                            "ui dump dialog 2280\n"
                            "ui click dialog 2280 / IDOK\n"
                            "ui expect dialog 2279 / 2005 text \"300000\"\n"
                            "ui expect dialog 2279 / 2006 text \"100000\"\n"
                            "ui click dialog 2279 / IDOK\n"
                            "ui expect dialog 2244 / 2381 text "
                            "\"Rubber MR2 (Pa(N/m^2))\\n C01=1e+05\\n C10=3e+05, ...\"\n"
                            "ui click dialog 2244 / IDOK\n"
                            "ui click pane 2005 / 2004\n"
                            "ui expect pane 2219 / 2102 text \"Edited\"\n"
                            "ui expect pane 2219 / 2382 text \"Hyperelastic Rubber\"\n"
                            "ui answer box IDOK\n"
                            "command Tollen.Cmd4\n");
    win::ProcessOptions options;
    options.stdoutPath = folder / "out.txt";
    options.stderrPath = folder / "err.txt";
    options.workingFolder = folder.path.string();
    win::Process process;
    ASSERT_TRUE(process.Start({folder / "hostsim", folder / "script.hsim"}, options));
    process.Wait(120000);
    std::string out = ReadWhole(options.stdoutPath), err = ReadWhole(options.stderrPath);
    EXPECT_EQ(process.ExitCode(), 0) << err << out;
    EXPECT_EQ(err.find("hostsim:"), std::string::npos) << err;

    // The newest RMS text of the fit dialog: the default description and an RMS below 1 Pa.
    size_t rms = out.find("U-LC 11 000 0000 RMS= ");
    ASSERT_NE(rms, std::string::npos) << out;
    EXPECT_LT(std::strtod(out.c_str() + rms + 22, nullptr), 1.0) << out.substr(rms, 60);

    // The saved material record.
    std::string settings;
    for (const auto& entry : fs::directory_iterator(folder.path))
        if (entry.path().extension() == ".ZData")
            settings = asciiOf(ReadWhole(entry.path()));
    ASSERT_FALSE(settings.empty()) << out;
    size_t material = settings.find("{CFvMaterial:");
    ASSERT_NE(material, std::string::npos) << settings;
    EXPECT_EQ(lineAfter(settings, "i6nonlin:", material).substr(0, 6), "1,0,3,") << settings;
    std::string values = lineAfter(settings, "d7nonlin:", material);
    double v[4] = {};
    ASSERT_EQ(std::sscanf(values.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]), 4)
        << values;
    EXPECT_EQ(v[2], 300000);
    EXPECT_EQ(v[3], 100000);
    EXPECT_EQ(lineAfter(settings, "s1cat:", material), "Edited");
}

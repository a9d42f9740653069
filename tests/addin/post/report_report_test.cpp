// The HTML analysis report on the solver's own output: models of tests/models solved by
// Quarnex64, the report written as the add-in writes it, its texts checked and its statistics
// compared with the closed-form answers of the models; damaged result files, unreadable
// models and hostile names.
#include "report_support.h"

#include "addin/post/report.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/svdoc.h"
#include "ui/driver.h"
#include "ui/msgbox.h"

#include "core/mdb.h"

#include <cmath>

namespace {

using namespace report_test;

class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = TestFolder("qx_report_");
        ui::TheDriver().Reset();
        previous = ui::SetMessageBoxDriver(&boxes);
    }
    void TearDown() override {
        doc.ClearResults(0);
        if (MdbIsInitialized())
            MdbFreeAll();
        ui::SetMessageBoxDriver(previous);
        fs::remove_all(folder);
    }
    // Copies and solves a model as folder/model.
    void Solve(const std::string& name, const std::string& from = "", const std::string& to = "") {
        CopyModel(folder, name, "model", from, to);
        ASSERT_TRUE(RunSolver(folder, "model")) << ReadText(folder / "stdout.txt");
    }
    std::string Report(const fs::path& model, const std::vector<std::string>& images = {},
                       bool loaded = false) {
        EXPECT_TRUE(WriteAnalysisReport(model.string(), images,
                                        static_cast<int>(images.size()), loaded));
        fs::path htm = model;
        htm.replace_extension(".htm");
        return ReadText(htm);
    }

    fs::path folder;
    ui::ScriptedMessageBoxes boxes;
    ui::MessageBoxDriver* previous = nullptr;
    CSVDoc doc;
};

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Relative tolerance of the statistics: the result file holds single-precision values.
constexpr double kTol = 1e-5;

TEST_F(ReportTest, ConductionBarReportDescribesTheModelAndItsLinearTemperature) {
    Solve("conduction_bar");
    const std::string html = Report(folder / "model.vmd");
    EXPECT_FALSE(MdbIsInitialized()); // the model read for the report is freed again

    EXPECT_EQ(html.rfind("<HTML><HEAD><meta http-equiv=\"content-type\" content=\"text/html; "
                         "charset=utf-8\"><TITLE>",
                         0),
              0u);
    EXPECT_NE(html.find("<TITLE>Redavidudizi for Dravel Analysis Report</TITLE>"),
              std::string::npos);
    EXPECT_NE(html.find("<H1>Redavidudizi for Dravel Analysis Report</H1>"), std::string::npos);
    EXPECT_TRUE(EndsWith(html, "<BR>\nAnalysis report finished.\n</BODY>\n</HTML>\n"));
    EXPECT_EQ(html.find("<img"), std::string::npos);
    // The numbered headings in their order.
    size_t at = 0;
    for (const char* heading :
         {"<H3>1: SYSTEM CONTROLS</H3>", "<H3>2: SOLUTION CONTROLS</H3>",
          "<H3>3: MATERIAL TYPES</H3>", "<H3>4: BOUNDARY CONDITION</H3>",
          "<H3>5: ANALYSIS RESULT</H3>"}) {
        const size_t next = html.find(heading, at);
        EXPECT_NE(next, std::string::npos) << heading;
        at = next == std::string::npos ? at : next;
    }
    EXPECT_EQ(html.find("<H3>6:"), std::string::npos);
    for (const char* text :
         {"<tr><td class=Title>Data version:</td><td>6.9</td></tr>",
          "<tr><td class=Title>Field Type</td><td>Heat Transfer </td></tr>",
          "<tr><td class=Title>Field Dimension</td><td>3</td></tr>",
          "<tr><td class=Title>Analysis type</td><td>steady state</td></tr>",
          "<tr><td class=Title>Element Max Number</td><td>4</td></tr>",
          "<tr><td class=Title>Node Max Number</td><td>20</td></tr>",
          "<tr><td class=Title>Geometry Reference Frame selected</td><td>linear/small "
          "displacement</td></tr>",
          "The model description is stored in " , "model.vmd<BR>",
          "A start time of 0 and an end time of 1. \n<BR>",
          "A time step of 1 at an initial time of 1 was set. \n<BR>",
          "Maximum iterations per cycle =10 with an error norm of 1e-07 percents. \n<BR>",
          "<H4>Constitutive behavior of the selected Material type  1</H4>",
          "Material physics: heat transfer <BR>",
          "the element default quadrature rule \n<BR>",
          "The thermal conductivity was set to 50 \n<BR>",
          "<H4>Boundary Condition Set Sequence  1</H4>",
          "Geometry Condition with index 0 \n<BR>Node 1 \n<BR>Node 6 \n<BR>Node 11 \n<BR>Node 16 "
          "\n<BR>Prescribed Nodal Values (LHS type) \n<BR>temperature d.o.f. with value 0 \n<BR>",
          "Node 5 \n<BR>Node 10 \n<BR>Node 15 \n<BR>Node 20 \n<BR>",
          "temperature d.o.f. with value 100 \n<BR>",
          "Key analysis result items found = 1 \n<BR>",
          "Result set = 0 time/step/mode = 1.000000e+00\n<BR>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    EXPECT_EQ(html.find("Result set = 1"), std::string::npos);
    // T = 25 x on x in [0, 4]: 100 at node 5 (x = 4), 0 at node 1, mean over the five equally
    // spaced cross sections 50.
    const StatRow temp = FindRow(html, "temp");
    ASSERT_TRUE(temp.found);
    EXPECT_NEAR(temp.maximum, 100.0, 100.0 * kTol);
    EXPECT_EQ(temp.maxNode, 5);
    EXPECT_NEAR(temp.minimum, 0.0, 100.0 * kTol);
    EXPECT_EQ(temp.minNode, 1);
    EXPECT_NEAR(temp.mean, 50.0, 100.0 * kTol);
    EXPECT_EQ(CheckMarkup(html, nullptr), "");
}

TEST_F(ReportTest, AxialBarStatisticsFollowTheClosedForm) {
    Solve("bar_axial");
    const std::string html = Report(folder / "model.vmd");
    EXPECT_NE(html.find("Key analysis result items found = 5 \n"), std::string::npos);
    for (const char* text : {"Field Type</td><td>Continuum Stress </td>",
                             "Young's Modulus was set to 200000 \n<BR>",
                             "Poisson's Ratio was set to 0.3 \n<BR>",
                             "Nodal Loads / Source (RHS type) \n<BR>disp d.o.f. dir 1 with value "
                             "250 \n<BR>",
                             "disp d.o.f. dir 2 with value 0 \n<BR>disp d.o.f. dir 3 with value "
                             "0 \n<BR>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // sigma = F / A = 1000 everywhere; u = F x / (E A) = 0.005 x: 0.02 at node 5 (x = 4),
    // 0 at node 1 (x = 0); over the five cross sections the mean is 0.01.
    const StatRow sig = FindRow(html, "sig_equiv");
    ASSERT_TRUE(sig.found);
    for (double v : {sig.maximum, sig.minimum, sig.mean})
        EXPECT_NEAR(v, 1000.0, 1000.0 * 1e-4);
    const StatRow dispx = FindRow(html, "dispx");
    ASSERT_TRUE(dispx.found);
    EXPECT_NEAR(dispx.maximum, 0.02, 0.02 * kTol);
    EXPECT_EQ(dispx.maxNode, 5);
    EXPECT_NEAR(dispx.minimum, 0.0, 0.02 * kTol);
    EXPECT_EQ(dispx.minNode, 1);
    EXPECT_NEAR(dispx.mean, 0.01, 0.02 * kTol);
    // Lateral contraction v = -nu 0.005 y on y in [0, 1]: from 0 to -0.0015.
    const StatRow dispy = FindRow(html, "dispy");
    ASSERT_TRUE(dispy.found);
    EXPECT_NEAR(dispy.maximum, 0.0, 0.0015 * 1e-3);
    EXPECT_NEAR(dispy.minimum, -0.0015, 0.0015 * 1e-3);
}

TEST_F(ReportTest, ReportOnAnOpenSteppingDocumentKeepsItsStepTable) {
    // Four steps of 0.25 (document steps 0, the zero state, to 4), the end load ramped by its
    // time table from 0 at t = 0 to 1 at t = 1.
    CopyModel(folder, "bar_axial", "model", "sys_timestep 0 1 1 1", "sys_timestep 0 1 1 0.25");
    EditFile(folder / "model.vmd", "bc_time 4 1 0 0 1 1 1", "bc_time 4 1 0 0 0 1 1");
    ASSERT_TRUE(RunSolver(folder, "model"));
    ASSERT_TRUE(doc.OnOpenDocument((folder / "model.vmd").string()));
    ASSERT_EQ(GetLastResultStep(), 4);
    const std::string html = Report(folder / "model.vmd", {}, true);
    EXPECT_TRUE(MdbIsInitialized()); // the document's model stays
    ASSERT_EQ(GetLastResultStep(), 4);
    for (int s = 0; s <= 4; ++s)
        EXPECT_DOUBLE_EQ(GetResultStepTime(s), 0.25 * s) << s;
    // The report lists the four file steps; step e carries t = (e + 1) / 4 of the load, so
    // u = 0.02 t at x = 4.
    for (int e = 0; e < 4; ++e) {
        char head[80];
        std::snprintf(head, sizeof head, "Result set = %d time/step/mode = %e\n", e,
                      0.25 * (e + 1));
        const size_t at = html.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        const StatRow dispx = FindRow(html, "dispx", at);
        ASSERT_TRUE(dispx.found) << e;
        double atEnd = 0;
        ASSERT_TRUE(doc.ReadNodeValueAt(&atEnd, e + 1, 5, FindNodeItemIndex("dispx")));
        EXPECT_NEAR(dispx.maximum, 0.005 * (e + 1), 0.02 * kTol) << e;
        EXPECT_NEAR(dispx.maximum, atEnd, 0.02 * kTol) << e; // the document's own reading
        EXPECT_EQ(dispx.maxNode, 5) << e;
    }
    EXPECT_EQ(html.find("Result set = 4"), std::string::npos);
    // The document still reads its own steps.
    EXPECT_TRUE(doc.reader.LoadStep(4));
}

TEST_F(ReportTest, DamagedOrMissingResultFilesStillGiveAReport) {
    Solve("conduction_bar");
    const std::string good = ReadText(folder / "model.oub");
    ASSERT_GT(good.size(), 200u);
    uint32_t dataOffset = 0;
    std::memcpy(&dataOffset, good.data() + 68, 4);
    ASSERT_LT(dataOffset, good.size());
    // A result file of another model: the unit cube has 8 nodes, the bar 20.
    const fs::path other = folder / "other";
    fs::create_directories(other);
    CopyModel(other, "unit_cube", "cube");
    ASSERT_TRUE(RunSolver(other, "cube"));
    struct Case {
        const char* what;
        std::string bytes; // the result file; "-" for none
        bool results;      // the statistics part is written
    } cases[] = {
        {"no result file", "-", false},
        {"empty", "", false},
        {"cut inside the header", good.substr(0, 50), false},
        {"foreign file", std::string(400, 'x'), false},
        {"another model's", ReadText(other / "cube.oub"), false},
        {"no complete step", good.substr(0, dataOffset), true},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "model.oub");
        fs::remove(folder / "model.htm");
        if (c.bytes != "-")
            std::ofstream(folder / "model.oub", std::ios::binary) << c.bytes;
        const std::string html = Report(folder / "model.vmd");
        EXPECT_TRUE(EndsWith(html, "</BODY>\n</HTML>\n")) << c.what;
        EXPECT_NE(html.find("<H3>5: ANALYSIS RESULT</H3>"), std::string::npos) << c.what;
        const bool none = html.find("\nNo analysis results are found.\n<BR>") != std::string::npos;
        EXPECT_EQ(none, !c.results) << c.what;
        EXPECT_EQ(html.find("Key analysis result items found = 1") != std::string::npos, c.results)
            << c.what;
        EXPECT_EQ(html.find("Result set ="), std::string::npos) << c.what;
    }
}

TEST_F(ReportTest, AModelThatCannotBeReadOrAReportThatCannotBeCreatedGivesFalse) {
    EXPECT_FALSE(WriteAnalysisReport((folder / "missing.vmd").string(), {}, 0, false));
    EXPECT_FALSE(fs::exists(folder / "missing.htm"));
    EXPECT_FALSE(MdbIsInitialized());

    CopyModel(folder, "conduction_bar", "broken", "sys_analysis_type static",
              "sys_analysis_type no_such_word");
    EXPECT_FALSE(WriteAnalysisReport((folder / "broken.vmd").string(), {}, 0, false));
    EXPECT_FALSE(fs::exists(folder / "broken.htm"));

    CopyModel(folder, "conduction_bar", "model");
    fs::create_directories(folder / "model.htm"); // the report's name is taken by a folder
    EXPECT_FALSE(WriteAnalysisReport((folder / "model.vmd").string(), {}, 0, false));
    EXPECT_TRUE(fs::is_directory(folder / "model.htm"));
}

TEST_F(ReportTest, HostileNamesGiveAWellFormedPageWhoseImagesResolve) {
    Solve("conduction_bar");
    // The solved model moved into a folder whose name holds markup and URL characters, with
    // a unit name in 8-bit text.
    const fs::path hostile = folder / "a&b <c> \"d\" #1 %20 \xC3\xBC";
    fs::create_directories(hostile);
    for (const char* ext : {".fe", ".geo", ".oub"})
        fs::copy_file(folder / (std::string("model") + ext), hostile / (std::string("m&o") + ext));
    std::ofstream(hostile / "m&o.vmd", std::ios::binary)
        << ReadText(folder / "model.vmd")
        << "unit_system_type 3\nunit_length = m\xE9tre <&\">\nunit_length 1 3\n";
    const std::vector<std::string> images = {"FE mesh & \"model\".bmp", "temp <100%> #1.bmp",
                                             "Spannung \xC3\xBC.bmp"};
    for (const std::string& name : images)
        std::ofstream(hostile / name) << "BM";
    const std::string html = Report(hostile / "m&o.vmd", images);

    std::vector<std::string> sources;
    EXPECT_EQ(CheckMarkup(html, &sources), "");
    ASSERT_EQ(sources.size(), 3u);
    for (size_t k = 0; k < sources.size(); ++k) {
        EXPECT_EQ(sources[k], images[k]);
        EXPECT_TRUE(fs::exists(hostile / sources[k])) << sources[k];
    }
    const size_t model = html.find("<h3>Finite Element Model</h3><img src=\"FE%20mesh%20%26%20%"
                                   "22model%22.bmp\">");
    const size_t first = html.find("<h3>Result Figure 1:</h3><img src=\"temp%20%3C100%25%3E%20%"
                                   "231.bmp\">");
    const size_t second =
        html.find("<h3>Result Figure 2:</h3><img src=\"Spannung%20%C3%BC.bmp\">");
    EXPECT_NE(model, std::string::npos);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(model, first);
    EXPECT_LT(first, second);
    // Paths and model texts as escaped UTF-8 text; the Latin-1 letter becomes its UTF-8 form.
    EXPECT_NE(html.find("The model description is stored in "),
              std::string::npos);
    EXPECT_NE(html.find("a&amp;b &lt;c&gt; &quot;d&quot; #1 %20 \xC3\xBC/m&amp;o.vmd<BR>"),
              std::string::npos);
    EXPECT_NE(html.find("<tr><td class=Title>unit_length</td><td>m\xC3\xA9tre &lt;&amp;&quot;"
                        "&gt;</td><td>1</td></tr>"),
              std::string::npos);
}

// ReportHtmlText and ReportImageUrl over a table of texts.
TEST(ReportText, EscapesMarkupAndRepairsEightBitText) {
    struct Case {
        const char* in;
        const char* html;
        const char* url;
    } cases[] = {
        {"plain.bmp", "plain.bmp", "plain.bmp"},
        {"a&b", "a&amp;b", "a%26b"},
        {"<\"x\">", "&lt;&quot;x&quot;&gt;", "%3C%22x%22%3E"},
        {"50% #2", "50% #2", "50%25%20%232"},
        {"sub/dir-1_~.bmp", "sub/dir-1_~.bmp", "sub/dir-1_~.bmp"},
        {"\xC3\xBC", "\xC3\xBC", "%C3%BC"},                  // UTF-8 kept
        {"\xFC", "\xC3\xBC", "%C3%BC"},                      // Latin-1 letter repaired
        {"\xE2\x82\xAC", "\xE2\x82\xAC", "%E2%82%AC"},       // three-byte sequence kept
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "%C3%80%C2%AF"},    // overlong form: two letters
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", "%C3%AD%C2%A0%C2%80"}, // a surrogate
        {"a\x01z", "az", "az"},                              // control character dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportHtmlText(c.in), c.html) << c.in;
        EXPECT_EQ(ReportImageUrl(c.in), c.url) << c.in;
        EXPECT_TRUE(ValidUtf8(ReportHtmlText(c.in))) << c.in;
    }
}

} // namespace

// The node and element inquiry windows as the user drives them: the conduction bar (T = 25 x,
// conductivity 50, heat flux -1250 along x) solved by the solver, seen along -z; the mouse
// hovers and clicks through the host session, the window's controls through the user-interface
// script words.
#include "picks_support.h"

#include "addin/post/inquiry_elem.h"
#include "addin/post/inquiry_node.h"
#include "addin/post/pick.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "addin/viewer/resultfile.h"
#include "addin/viewer/result_fixture.h"
#include "win/process.h"

#include "core/fdb.h"

namespace {

using picks_test::kControl;
using picks_test::kShift;

class InquiryTest : public picks_test::BarTest {
  protected:
    // Solves the bar before the fixture opens it.
    void SetUp() override {
        viewer_test::CaseViewTest::SetUp();
        const std::string path = Model();
        ASSERT_TRUE(viewer_test::SolveModel(folder, path));
        ASSERT_TRUE(Open(path));
        // Values as the solver wrote them (the model names no units).
        tree->settings.resultUnitSystem = 1;
        host = GetSceneObject25();
        ASSERT_NE(host, nullptr);
        gfx::Camera camera;
        camera.target = {2, 0.5, 0.5};
        camera.position = {2, 0.5, 10};
        camera.up = {0, 1, 0};
        camera.width = camera.height = 6;
        host->SetCamera(camera);
    }
    void TearDown() override {
        if (view && view->nodeInquiry)
            view->nodeInquiry->DestroyWindow();
        if (view && view->elemInquiry)
            view->elemInquiry->DestroyWindow();
        BarTest::TearDown();
    }
    void Ui(const std::string& line) {
        auto done = session->session.Ui(line);
        ASSERT_TRUE(done.Ok()) << line << ": " << done.message;
        support::AddinSession::Pump();
    }
    std::string Control(int dialog, int id) {
        ui::Window* w = dialog == 295 ? static_cast<ui::Window*>(view->nodeInquiry)
                                      : static_cast<ui::Window*>(view->elemInquiry);
        return w ? w->GetDlgItemText(id) : std::string("<no window>");
    }
    double Number(int dialog, int id) { return std::stod(Control(dialog, id)); }
    // Opens the node inquiry on node item `item`.
    NodeInq* OpenNodeInquiry(const char* item) {
        view->ShowNodeInquiry();
        NodeInq* window = view->nodeInquiry;
        EXPECT_NE(window, nullptr);
        const int index = FindNodeItemIndex(item);
        EXPECT_GE(index, 0) << item;
        Ui("choose dialog 295 / 1019 #" + std::to_string(index));
        EXPECT_EQ(window->resultIndex, index);
        return window;
    }
};

TEST_F(InquiryTest, HoveringANodeShowsItsCoordinatesAndValue) {
    NodeInq* window = OpenNodeInquiry("temp");
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(view->Wrapper()->GetOperator()->GetName(), "DNodeInq");
    // Coordinates show in the case's length unit (millimetres here).
    const int unit = tree->settings.lengthUnit;
    EXPECT_EQ(Control(295, 2467), GetUnitName(unit));
    const double shown = 1 / UnitToBase(unit, 1);
    EXPECT_NEAR(shown, 1000, 1e-9);
    // Node 13 at (2, 0, 1): T = 25 x = 50.
    struct Case {
        double x, y;
        int node;
        double value;
    } cases[] = {{2, 0, 13, 50}, {4, 1, 20, 100}, {1, 1, 17, 25}};
    for (const Case& c : cases) {
        Mouse("move", Pixel(c.x, c.y, 1), 0);
        EXPECT_EQ(window->node, c.node);
        EXPECT_EQ(Control(295, 2349), std::to_string(c.node));
        EXPECT_EQ(Control(295, 2235), "Val=");
        EXPECT_NEAR(Number(295, 2047), c.value, 1e-5 * c.value);
        EXPECT_NEAR(Number(295, 2346), c.x * shown, 1e-9);
        EXPECT_NEAR(Number(295, 2347), c.y * shown, 1e-9);
        EXPECT_NEAR(Number(295, 2348), 1 * shown, 1e-9);
    }
    // The hovered node is marked in the view's scratch segment.
    EXPECT_FALSE(gfx::GeometryOf(view->Wrapper()->QuickTextKey()).empty());
}

TEST_F(InquiryTest, TypedNodesAreClampedAndTheHoverStopsUntilActivate) {
    NodeInq* window = OpenNodeInquiry("temp");
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* typed;
        int node;
        double value;
    } cases[] = {{"0", 1, 0}, {"999", 20, 100}, {"-4", 1, 0}, {"8", 8, 50}};
    for (const Case& c : cases) {
        Ui(std::string("set dialog 295 / 2349 \"") + c.typed + "\"");
        Ui("click dialog 295 / 2345");
        EXPECT_EQ(Control(295, 2349), std::to_string(c.node)) << c.typed;
        EXPECT_NEAR(Number(295, 2047), c.value, 1e-5 * std::max(1.0, c.value)) << c.typed;
        EXPECT_EQ(Indices(), (std::vector<int>{c.node})) << c.typed;
    }
    // The inquiry by number detached the hover: moving the mouse changes nothing.
    EXPECT_EQ(view->Wrapper()->GetOperator(), nullptr);
    Mouse("move", Pixel(4, 1, 1), 0);
    EXPECT_EQ(window->node, 8);
    Ui("click dialog 295 / 2048"); // "Activate"
    Mouse("move", Pixel(3.9, 0.9, 1), 0);
    Mouse("move", Pixel(4, 1, 1), 0);
    EXPECT_EQ(window->node, 20);
}

TEST_F(InquiryTest, TheSumOverTheEndNodesFollowsTheItem) {
    NodeInq* window = OpenNodeInquiry("temp");
    ASSERT_NE(window, nullptr);
    // The four nodes at x = 4, picked with Shift held.
    Ui("set dialog 295 / 2349 \"5\"");
    Ui("click dialog 295 / 2345");
    Ui("key down Shift");
    for (const char* n : {"10", "15", "20"}) {
        Ui(std::string("set dialog 295 / 2349 \"") + n + "\"");
        Ui("click dialog 295 / 2345");
    }
    Ui("key up Shift");
    EXPECT_EQ(Indices(), (std::vector<int>{5, 10, 15, 20}));
    Ui("click dialog 295 / 2049"); // "Sum Selected Nodes' Result"
    EXPECT_EQ(Control(295, 2235), "Sum=");
    EXPECT_EQ(Control(295, 2236), "at 4 Nodes");
    EXPECT_NEAR(Number(295, 2047), 400, 400 * 1e-5);
    // Another item recomputes the sum: four times the flux -k dT/dx = -1250.
    const int flux = FindNodeItemIndex("tflux_x");
    ASSERT_GE(flux, 0);
    Ui("choose dialog 295 / 1019 #" + std::to_string(flux));
    EXPECT_EQ(Control(295, 2235), "Sum=");
    EXPECT_NEAR(Number(295, 2047), -5000, 5000 * 1e-5);
    // With nothing picked the sum is 0 over 0 nodes, after the collection's message.
    view->OnViewCommand(43090, 0);
    window->Activate();
    Ui("click dialog 295 / 2049");
    EXPECT_EQ(Control(295, 2236), "at 0 Nodes");
    EXPECT_EQ(Number(295, 2047), 0);
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Current node selection is empty!");
}

TEST_F(InquiryTest, ClicksSelectTheHoveredNodeAndControlTogglesItOff) {
    OpenNodeInquiry("temp");
    const gfx::Point at = Pixel(2, 0, 1);
    Mouse("move", at, 0);
    Click(at);
    EXPECT_EQ(Indices(), (std::vector<int>{13}));
    const gfx::Point other = Pixel(3, 0, 1);
    Mouse("move", other, 0);
    Click(other, kShift);
    EXPECT_EQ(Indices(), (std::vector<int>{13, 14}));
    Mouse("move", at, 0);
    Click(at, kControl);
    EXPECT_EQ(Indices(), (std::vector<int>{14}));
    Mouse("move", other, 0);
    Click(other, kControl);
    EXPECT_TRUE(Indices().empty());
}

TEST_F(InquiryTest, TheElementWindowFollowsTheHoverUntilAnInquiryByNumber) {
    view->ShowElemInquiry();
    ElemInq* window = view->elemInquiry;
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(view->Wrapper()->GetOperator()->GetName(), "DElemInq");
    Mouse("move", Pixel(2.5, 0.5, 1), 0);
    EXPECT_EQ(window->element, 3);
    EXPECT_EQ(Control(296, 2072), "3 4 8 9 13 14 18 19 ");
    // Typed element 2: its nodes, selected, and the hover detached.
    Ui("set dialog 296 / 2321 \"2\"");
    Ui("click dialog 296 / 2345");
    EXPECT_EQ(Control(296, 2072), "2 3 7 8 12 13 17 18 ");
    EXPECT_EQ(Indices(), (std::vector<int>{2}));
    EXPECT_EQ(view->Wrapper()->GetOperator(), nullptr);
    Mouse("move", Pixel(0.5, 0.5, 1), 0);
    EXPECT_EQ(window->element, 2);
    Ui("click dialog 296 / 2048"); // "Activate"
    Mouse("move", Pixel(0.6, 0.5, 1), 0);
    EXPECT_EQ(window->element, 1);
    // An element without a record is refused with the window unchanged.
    Ui("set dialog 296 / 2321 \"99\"");
    Ui("click dialog 296 / 2345");
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Specified element does not exist!");
    EXPECT_EQ(Control(296, 2072), "1 2 6 7 11 12 16 17 ");
    // Closing the window ends the hover and restores the scene's colour.
    Ui("click dialog 296 / IDCANCEL");
    EXPECT_EQ(view->elemInquiry, nullptr);
    EXPECT_EQ(view->Wrapper()->GetOperator(), nullptr);
    ASSERT_TRUE(gfx::OpenSegmentByKey(host->GetSceneKey()));
    EXPECT_NE(gfx::ShowNetColor("edges"), (gfx::Rgb{0.6f, 0.6f, 0.6f}));
    gfx::CloseSegment();
}

TEST_F(InquiryTest, ClosingTheCaseClosesItsInquiryWindows) {
    view->ShowNodeInquiry();
    view->ShowElemInquiry();
    ASSERT_NE(g_NodeInquiry, nullptr);
    ASSERT_NE(g_ElemInquiry, nullptr);
    // The case's view goes (as when the case closes): no window is left reading it.
    doc->view = nullptr;
    tree->resultView.reset();
    view = nullptr;
    EXPECT_EQ(g_NodeInquiry, nullptr);
    EXPECT_EQ(g_ElemInquiry, nullptr);
}

// The element results as the result document holds them after reading a step: one shell
// item (values per point 1), two layers of four corners.
class ElementResultTest : public picks_test::BarTest {
  protected:
    void SetUp() override {
        BarTest::SetUp();
        ResultTables& t = GetResultTables();
        saved = t;
        t.elementNames = {"force", "shell_mx"};
        t.groupStart[0] = 0;
        t.groupCount[0] = 1;
        t.groupStart[1] = -1;
        t.groupCount[1] = 0;
        t.groupStart[2] = 1;
        t.groupCount[2] = 1;
        if (!FdbIsInitialized())
            FdbReset();
        FdbFreeTable(1, 0);
        FdbCreateTable(1, 0, 40);
        // Back corners 1.0, 1.1, 1.5, 1.3; front 2.0, 2.1, 2.5, 2.3; then N, layers, points.
        double shell[] = {1.0, 1.1, 1.5, 1.3, 2.0, 2.1, 2.5, 2.3, 1, 2, 4};
        int length = 11;
        FdbAccessRecord(1, 7, nullptr, shell, &length, 0, MdbModePut);
        view->ShowElemInquiry(0);
        window = view->elemInquiry;
        ASSERT_NE(window, nullptr);
        window->resultIndex = 1;
    }
    void TearDown() override {
        GetResultTables() = saved;
        FdbFreeTable(1, 0);
        if (view->elemInquiry)
            view->elemInquiry->DestroyWindow();
        BarTest::TearDown();
    }
    ResultTables saved;
    ElemInq* window = nullptr;
};

TEST_F(ElementResultTest, Shell4CornersComeInTheOrder10_11_13_12WithBackAndFront) {
    const int shell4[] = {10, 11, 12, 13};
    struct Case {
        int node;
        const char* header;
        const char* text;
    } cases[] = {{-1, "Results at Node 10:", "back=1  front=2 "},
                 {11, "Results at Node 11:", "back=1.1  front=2.1 "},
                 {13, "Results at Node 13:", "back=1.5  front=2.5 "},
                 {12, "Results at Node 12:", "back=1.3  front=2.3 "}};
    for (const Case& c : cases) {
        window->ShowResult(7, c.node, 4, 21, shell4);
        EXPECT_EQ(window->header, c.header) << c.node;
        EXPECT_EQ(window->resultText, c.text) << c.node;
        EXPECT_EQ(window->nodeText, "10 11 12 13 ");
    }
    EXPECT_EQ(window->GetDlgItemText(2272), "Results at Node 12:");
    EXPECT_EQ(window->GetDlgItemText(2047), "back=1.3  front=2.3 ");
}

TEST_F(ElementResultTest, AMidSideNodeOrAnotherGroupKeepsTheResultText) {
    // shell9 corners are its nodes 0, 2, 8, 6: node 31 (position 1) is mid-side.
    const int shell9[] = {30, 31, 32, 33, 34, 35, 36, 37, 38};
    window->ShowResult(7, 32, 9, 22, shell9);
    EXPECT_EQ(window->header, "Results at Node 32:");
    EXPECT_EQ(window->resultText, "back=1.1  front=2.1 ");
    window->ShowResult(7, 31, 9, 22, shell9);
    EXPECT_EQ(window->nodeText, "30 31 32 33 34 35 36 37 38 ");
    EXPECT_EQ(window->resultText, "back=1.1  front=2.1 ");
    // A rod item on a shell element: the node list only.
    window->resultIndex = 0;
    const int shell4[] = {40, 41, 42, 43};
    window->ShowResult(7, -1, 4, 21, shell4);
    EXPECT_EQ(window->nodeText, "40 41 42 43 ");
    EXPECT_EQ(window->resultText, "back=1.1  front=2.1 ");
    // A shell10 has no element results to show.
    window->resultIndex = 1;
    window->ShowResult(7, -1, 4, 20, shell4);
    EXPECT_EQ(window->resultText, "back=1.1  front=2.1 ");
}

} // namespace

namespace {

using OtherModelTest = picks_test::BarTest;

TEST_F(OtherModelTest, AResultFileOfAnotherModelGivesZeroValues) {
    // A result file of a model with 5 nodes beside the bar's 20 (item k at node n would be
    // n * 10 + k + time).
    fixture::File file;
    file.nodeItems = {"temp"};
    file.steps = {fixture::LinearStep(1, 5, 1)};
    doc->ClearResults(0);
    const std::string path = Model();
    fixture::Write((folder / "model.oub").string(), file.Build());
    ASSERT_TRUE(Open(path));
    doc->currentStep = GetLastResultStep();
    tree->settings.resultUnitSystem = 1; // values as read, in the file's own unit
    view->ShowNodeInquiry();
    NodeInq* window = view->nodeInquiry;
    ASSERT_NE(window, nullptr);
    window->resultIndex = 0;
    for (int node : {3, 5, 13, 20}) {
        window->SetDlgItemText(2349, std::to_string(node));
        window->InquireNode(false, false);
        EXPECT_EQ(window->node, node);
        EXPECT_EQ(window->value, 0) << node;
        EXPECT_EQ(window->GetDlgItemText(2047), "0") << node;
    }
    // The file was refused once, with the reason.
    const auto& boxes = ui::TheDriver().BoxTexts();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& t) {
                                return t.rfind("Invalid Result (.oub) file.", 0) == 0;
                            }),
              1);
    // The sum over picked nodes is 0 as well.
    StartPick(view, 4, false);
    StartPick(view, 14, true);
    window->ShowSum();
    EXPECT_EQ(window->value, 0);
    window->DestroyWindow();
}

} // namespace

// The result view and its layer on the host view, driven as the host drives them: viewer
// commands, the host's mouse callbacks posted to the case window, the one-value prompts answered
// by the modal driver.
#include "case_fixture.h"

#include "addin/post/shell_select.h"
#include "ui/messages.h"

#include "core/mdb.h"
#include "core/mdb_keywords.h"

namespace {

using ResultViewTest = viewer_test::CaseViewTest;

// Answers the next one-value prompt with `value` (OK), or cancels it when `value` is empty.
void AnswerPrompt(const std::string& value) {
    ui::TheDriver().QueueDialog(135, [value](ui::Dialog& d) {
        if (value.empty()) {
            d.OnCancel();
            return;
        }
        d.GetDlgItem(2005)->SetWindowText(value);
        d.OnOK();
    });
}

// The host's mouse callback as the extension object posts it to the case window.
void PostMouse(unsigned message, unsigned flags, int x, int y) {
    ASSERT_TRUE(PostToActiveTree(ui::WM_USER + message, flags, PackMousePosition(x, y)));
    support::AddinSession::Pump();
}

// The scene of the host view and the "FE" segment as text, to see that nothing changed.
std::string State(CSVDoc* doc) {
    gfx::View* host = GetSceneObject25();
    return gfx::DumpTree(host ? host->GetSceneKey() : -1) + gfx::DumpTree(doc->FeSegment());
}

TEST_F(ResultViewTest, CommandsWithoutAnEntryDoNothing) {
    ASSERT_TRUE(Open(Model()));
    const std::string before = State(doc);
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    for (int id : {43105, 43111, 43112, 43113, 43114, 43115, 43089, 43118}) {
        view->OnViewCommand(id, 0);
        EXPECT_EQ(State(doc), before) << id;
        EXPECT_EQ(view->Wrapper()->GetOperator(), nullptr) << id;
    }
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), boxes);
}

TEST_F(ResultViewTest, SelectionCommandsReplaceTheOperator) {
    ASSERT_TRUE(Open(Model()));
    struct Case {
        int command, level;
    } cases[] = {{43091, 4}, {43093, 9}, {43094, 10}, {43095, 0},
                 {43096, 1}, {43097, 2}, {43098, 3}};
    for (const Case& c : cases) {
        view->OnViewCommand(c.command, 0);
        auto* op = dynamic_cast<CShellSelect*>(view->Wrapper()->GetOperator());
        ASSERT_NE(op, nullptr) << c.command;
        EXPECT_EQ(op->Level(), c.level) << c.command;
    }
    view->OnViewCommand(43090, 0); // "Sel None"
    EXPECT_EQ(view->Wrapper()->GetOperator(), nullptr);
}

TEST_F(ResultViewTest, DisplaySizesFallBackToTheirDefaults) {
    ASSERT_TRUE(Open(Model()));
    HMyBaseView* wrapper = view->Wrapper();
    ASSERT_NE(wrapper, nullptr);
    // The selected-node size: 0 gives 0.3, with the note that it applies to the next pick.
    AnswerPrompt("0.8");
    view->OnViewCommand(43110, 0);
    EXPECT_DOUBLE_EQ(wrapper->selectedNodeSize, 0.8f);
    AnswerPrompt("0");
    view->OnViewCommand(43110, 0);
    EXPECT_DOUBLE_EQ(wrapper->selectedNodeSize, 0.3);
    const auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Change takes affect with next selection");
    // The node size: 0 brings back the size in force when the prompt first opened, and the
    // host scene's markers take it.
    AnswerPrompt("0.5");
    view->OnViewCommand(43108, 0);
    EXPECT_DOUBLE_EQ(wrapper->nodeSize, 0.5);
    AnswerPrompt("0");
    view->OnViewCommand(43108, 0);
    EXPECT_DOUBLE_EQ(wrapper->nodeSize, 0.24);
    ASSERT_TRUE(gfx::OpenSegmentByKey(GetSceneObject25()->GetSceneKey()));
    EXPECT_DOUBLE_EQ(std::stod(gfx::ShowAttribute(gfx::Attribute::MarkerSize)), 0.24);
    gfx::CloseSegment();
    // A cancelled prompt changes nothing.
    AnswerPrompt("");
    view->OnViewCommand(43108, 0);
    EXPECT_DOUBLE_EQ(wrapper->nodeSize, 0.24);
}

TEST_F(ResultViewTest, EdgeAndNodeSwitchesSetTheMeshVisibility) {
    ASSERT_TRUE(Open(Model()));
    const gfx::Path path = gfx::PathOf(doc->mesh.meshShell);
    auto net = [&](const char* what) {
        return gfx::ShowNetAttributeAlong(path, gfx::Attribute::Visibility, what);
    };
    EXPECT_EQ(net("edges"), "on");
    EXPECT_EQ(net("vertices"), "off");
    view->OnViewCommand(43100, 0); // "Show Mesh Edge"
    EXPECT_EQ(net("edges"), "off");
    view->OnViewCommand(43101, 0); // "Show Mesh Nodes"
    EXPECT_EQ(net("vertices"), "on");
    view->OnViewCommand(43100, 0);
    EXPECT_EQ(net("edges"), "on");
}

// An operator that records which handler a mouse move reached.
class RecordingOperator : public HMyBaseOperator {
  public:
    using HMyBaseOperator::HMyBaseOperator;
    int OnLButtonDownAndMove(gfx::EventInfo&) override { return note("left"); }
    int OnMButtonDownAndMove(gfx::EventInfo&) override { return note("middle"); }
    int OnRButtonDownAndMove(gfx::EventInfo&) override { return note("right"); }
    int OnLRButtonDownAndMove(gfx::EventInfo&) override { return note("left+right"); }
    int OnHoverMove(gfx::EventInfo&) override { return note("hover"); }
    int OnLButtonDown(gfx::EventInfo& e) override {
        down = e.GetMousePixelPos();
        return note("down");
    }
    std::vector<std::string> calls;
    gfx::Point down;

  private:
    int note(const char* what) {
        calls.push_back(what);
        return 1;
    }
};

TEST_F(ResultViewTest, HostMouseCallbacksReachTheOperatorByTheButtonsHeld) {
    ASSERT_TRUE(Open(Model()));
    HMyBaseView* wrapper = view->Wrapper();
    auto* op = new RecordingOperator(wrapper, 0, 1);
    wrapper->SetOperator(op);
    struct Case {
        unsigned flags;
        const char* handler;
    } cases[] = {{kMkLButton | kMkMButton, "left"},
                 {kMkLButton | kMkRButton, "left+right"},
                 {kMkRButton, "right"},
                 {kMkMButton, "middle"},
                 {0, "hover"},
                 {kMkShift, "hover"}};
    for (const Case& c : cases) {
        op->calls.clear();
        PostMouse(10, c.flags, 5, 7);
        EXPECT_EQ(op->calls, std::vector<std::string>{c.handler}) << c.flags;
    }
    // The position travels in the message's two halves.
    PostMouse(11, kMkLButton, 123, 45);
    EXPECT_EQ(op->down.x, 123);
    EXPECT_EQ(op->down.y, 45);
    // Destroying the current operator leaves neither the wrapper nor the active pointer on it.
    HMyBaseOperator::Activate(op);
    EXPECT_EQ(g_ActiveOperator, op);
    delete op;
    EXPECT_EQ(wrapper->GetOperator(), nullptr);
    EXPECT_EQ(g_ActiveOperator, nullptr);
}

TEST_F(ResultViewTest, BackspaceEmptiesANonEmptySelection) {
    ASSERT_TRUE(Open(Model()));
    HMyBaseView* wrapper = view->Wrapper();
    HMyBaseOperator op(wrapper, 0, 1);
    gfx::EventInfo key(wrapper->HostView());
    key.SetKey(gfx::EventType::KeyDown, 8, 0);
    EXPECT_EQ(op.OnKeyDown(key), 1); // nothing selected: nothing to do
    wrapper->GetSelection()->Select(doc->mesh.meshShell);
    const int updates = wrapper->HostView()->UpdateCount();
    EXPECT_EQ(op.OnKeyDown(key), 0);
    EXPECT_EQ(wrapper->GetSelection()->GetSize(), 0);
    EXPECT_GT(wrapper->HostView()->UpdateCount(), updates);
    key.SetKey(gfx::EventType::KeyDown, 'a', 0);
    wrapper->GetSelection()->Select(doc->mesh.meshShell);
    EXPECT_EQ(op.OnKeyDown(key), 1);
    EXPECT_EQ(wrapper->GetSelection()->GetSize(), 1);
}

// The handle operator's keys on a cutting plane's object: "+" and "-" step the handle level
// (three handles at level 1, the free one too at 2, none below 1); the shade keys make the
// faces see-through and record the grey level at the current tick of one colour animation,
// which starts with white at tick 0.
TEST_F(ResultViewTest, HandleKeysStepTheLevelAndRecordTransmissionKeyframes) {
    gfx::View* host = GetSceneObject25();
    ASSERT_NE(host, nullptr);
    const gfx::Key plane = gfx::CreateCuttingPlane(host, "keys", true);
    const gfx::Key object = gfx::CuttingPlaneObject(plane);
    ASSERT_NE(object, -1);
    HSOpMoveHandle op(host, view, false, 0, 1);
    auto handles = [&] {
        int count = 0;
        for (gfx::Key s : gfx::Subsegments(object))
            count += gfx::IsGeomHandle(s);
        return count;
    };
    gfx::EventInfo key(host);
    // No object yet: the toolkit's answer, nothing shown.
    key.SetKey(gfx::EventType::KeyDown, '+', 0);
    EXPECT_EQ(op.OnKeyDown(key), gfx::kOperatorOk);
    EXPECT_EQ(op.Level(), 1);
    op.SetObject(object);
    struct Step {
        unsigned key;
        int level, handles;
    } steps[] = {{'+', 2, 4}, {'-', 1, 3}, {'-', 0, 0}, {'+', 1, 3}, {'x', 1, 3}};
    for (const Step& s : steps) {
        key.SetKey(gfx::EventType::KeyDown, s.key, 0);
        const int updates = host->UpdateCount();
        EXPECT_EQ(op.OnKeyDown(key), 0) << char(s.key);
        EXPECT_GT(host->UpdateCount(), updates) << char(s.key);
        EXPECT_EQ(op.Level(), s.level) << char(s.key);
        EXPECT_EQ(handles(), s.handles) << char(s.key);
    }
    gfx::BehaviourManager& manager = host->GetModel()->GetBehaviourManager();
    ASSERT_TRUE(manager.Animations().empty());
    struct Shade {
        unsigned key;
        int tick;
        float transmission, grey;
    } shades[] = {{'5', 10, 0.5f, 0.5f},
                  {'0', 20, 1, 1},
                  {'1', 20, 0, 0},
                  {'2', 30, 0.1f, 0},
                  {'9', 40, 0.75f, 0.8f}};
    for (const Shade& s : shades) {
        SCOPED_TRACE(char(s.key));
        manager.SetCurrentTick(s.tick);
        key.SetKey(gfx::EventType::KeyDown, s.key, 0);
        EXPECT_EQ(op.OnKeyDown(key), 0);
        const gfx::Rgb t = gfx::ShowNetColorAlong({object}, "transmission");
        EXPECT_NEAR(t.r, s.transmission, 1e-6);
        EXPECT_NEAR(t.g, s.transmission, 1e-6);
        EXPECT_NEAR(t.b, s.transmission, 1e-6);
        ASSERT_EQ(manager.Animations().size(), 1u);
        const gfx::Animation& a = *manager.Animations()[0];
        EXPECT_EQ(a.target, "SPATH:" + gfx::SegmentPath(object));
        EXPECT_EQ(a.component, "transmission");
        EXPECT_EQ(a.geometry, "faces, text");
        EXPECT_EQ(a.keyframes.at(0), (gfx::Rgb{1, 1, 1}));
        EXPECT_EQ(a.keyframes.at(s.tick), (gfx::Rgb{s.grey, s.grey, s.grey}));
    }
    // Tick 20 holds the later key only; five ticks in all.
    EXPECT_EQ(manager.Animations()[0]->keyframes.size(), 5u);
    EXPECT_EQ(manager.Animations()[0]->keyframes.at(20), (gfx::Rgb{0, 0, 0}));
    gfx::ClearAllHandles();
}

TEST_F(ResultViewTest, AQueryReportsWhatLiesUnderTheCursor) {
    ASSERT_TRUE(Open(Model()));
    gfx::View* host = GetSceneObject25();
    gfx::Camera camera;
    camera.target = {2, 0.5, 0};
    camera.position = {2, 0.5, 50};
    camera.width = camera.height = 6;
    host->SetCamera(camera);
    host->SetWindowSize(300, 300);
    auto* query = new HMyQuery(view->Wrapper(), 0, 1);
    query->SetMyHoopsView(view);
    view->Wrapper()->SetOperator(query);
    // Over empty space: no geometry, the cursor's point on the view plane.
    PostMouse(11, kMkLButton, 10, 10);
    const std::string empty = view->QueryText();
    EXPECT_NE(empty.find("Geometry key: 0\nGeometry type: N/A\n"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("consists of"), std::string::npos);
    // Pixel (10, 10) of 300 over 6 units: x = 2 - 3 + 10.5 / 50, y = 0.5 + 3 - 10.5 / 50.
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(empty.c_str() + empty.find("x = "), "x = %lf\n  y = %lf", &x, &y), 2);
    EXPECT_NEAR(x, -1 + 10.5 / 50, 0.02);
    EXPECT_NEAR(y, 3.5 - 10.5 / 50, 0.02);
    // Over the bar: the mesh shell with its 21 points, the picked point on its front face.
    PostMouse(11, kMkLButton, 150, 150);
    const std::string hit = view->QueryText();
    EXPECT_NE(hit.find("Geometry type: shell\n\nShell consists of 21 vertices \n\n"),
              std::string::npos)
        << hit;
    double z = 0;
    ASSERT_EQ(std::sscanf(hit.c_str() + hit.find("z = "), "z = %lf", &z), 1);
    EXPECT_NEAR(z, 1.0, 1e-3);
}

TEST_F(ResultViewTest, StepButtonsStayWithinTheSteps) {
    ASSERT_TRUE(Open(Model()));
    for (int step = 0; step <= 3; ++step) {
        const double time = step;
        MdbSetDoubles(db_result_steps, step, &time, 1);
    }
    enum Button { kPrev, kNext, kFirst, kLast };
    struct Case {
        Button button;
        int from, to;
    } cases[] = {{kPrev, 0, 0}, {kPrev, 2, 1},  {kNext, 3, 3},
                 {kNext, 1, 2}, {kFirst, 2, 0}, {kLast, 1, 3}};
    for (const Case& c : cases) {
        doc->currentStep = c.from;
        switch (c.button) {
        case kPrev:
            view->OnPrevStep();
            break;
        case kNext:
            view->OnNextStep();
            break;
        case kFirst:
            view->OnFirstStep();
            break;
        case kLast:
            view->OnLastStep();
            break;
        }
        EXPECT_EQ(doc->currentStep, c.to) << c.from;
    }
}

TEST(FaceLists, EdgesAreFoundInTheFirstFaceHoldingBothEnds) {
    // Faces: (0 1 2), (2 1 3 4), (4 5 6).
    const int list[] = {3, 0, 1, 2, 4, 2, 1, 3, 4, 3, 4, 5, 6};
    const int total = int(std::size(list));
    struct Case {
        int a, b;
        bool found;
        int face;
    } cases[] = {{0, 1, true, 0}, {1, 2, true, 0},   {3, 4, true, 1},    {1, 3, true, 1},
                 {6, 4, true, 2}, {0, 6, false, -1}, {-1, 2, false, -1}, {2, -3, false, -1}};
    for (const Case& c : cases) {
        int face = -1;
        EXPECT_EQ(FaceListHasEdge(list, total, c.a, c.b, &face), c.found) << c.a << c.b;
        if (c.found) {
            EXPECT_EQ(face, c.face) << c.a << c.b;
        }
    }
    // Through a vertex map (stored ids 0..6 stand for vertices 10..16) with face ids and values.
    const int map[] = {10, 11, 12, 13, 14, 15, 16};
    const int faceIds[] = {7, 8, 9};
    int values[10] = {};
    values[8] = 42;
    int value = 0, face = 0;
    ASSERT_TRUE(FaceListFindEdgeFace(list, total, map, faceIds, values, 13, 11, &value, &face));
    EXPECT_EQ(face, 8);
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(FaceListFindEdgeFace(list, total, map, faceIds, values, 3, 1, &value, &face));
    // A count running past the end stops the walk instead of reading beyond the list.
    const int cut[] = {3, 0, 1, 2, 9, 4, 5};
    EXPECT_FALSE(FaceListHasEdge(cut, int(std::size(cut)), 4, 5, &face));
    // The vertex cursor of a face from its offset.
    const int offsets[] = {0, 4, 9};
    int count = 0;
    const int* cursor = nullptr;
    ShellFaceVertexCursor(list, 1, &count, &cursor, offsets);
    EXPECT_EQ(cursor, list + 4);
    EXPECT_EQ(count, 5);
}

} // namespace

// Selection: the host selection read into references and references shown as the host
// selection, labels, the point pick through the host's interactor, validity and suppression.
#include "addin_support.h"

#include "addin/features/fv_base.h"
#include "addin/host/event_sinks.h"
#include "addin/host/selection.h"
#include "host/kernel.h"

using support::AddinSession;

namespace {

// Part 7 "Part1" (a holed box), part 5 (a block), and in assembly 20 the part 21; assembly 30
// (excluded) with part 31; assembly 40 (suppressed) with part 41.
std::string scene() {
    using support::PartLine;
    return "unit mm\n" + PartLine(7, support::HoledBoxStep(), "name Part1") +
           PartLine(5, support::BlockStep(), "move 100 0 0") + "assembly 20 name Asm\n" +
           PartLine(21, support::BlockStep(), "parent 20 move 0 100 0") +
           "assembly 30 name Out excluded\n" + PartLine(31, support::BlockStep(), "parent 30") +
           "assembly 40 name Still suppressed\n" +
           PartLine(41, support::BlockStep(), "parent 40 move 0 0 100");
}

struct SelectionSession : AddinSession {
    explicit SelectionSession(const std::string& name) : AddinSession(scene(), name) {
        pane = GetPaneWnd();
        EXPECT_TRUE(AcquirePaneSelection(*pane));
    }
    std::vector<GeoRef> Read() {
        std::vector<GeoRef> refs;
        int count = GetSelectionVector(*pane, refs);
        EXPECT_EQ(count, static_cast<int>(refs.size()));
        return refs;
    }
    CTabDial* pane = nullptr;
};

// A pane that records the end of its point pick and the selection changes of its geometry pick.
struct PointPane : CFvBase {
    int ended = 0;
    int changes = 0;
    std::vector<GeoRef> list;
    void OnPickPoint(bool) override { ended++; }
    void OnPickSelectionChanged() override { changes++; }
};

} // namespace

TEST(AddinSelection, TheHostSelectionReadsBackAsReferences) {
    SelectionSession s("sel_read.scene");
    ASSERT_TRUE(s.session.Pick(host::PickKind::Part, 5, 0, host::PickModifier::None).Ok());
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 7, 3, host::PickModifier::Shift).Ok());
    ASSERT_TRUE(s.session.Pick(host::PickKind::Edge, 7, 2, host::PickModifier::Shift).Ok());
    ASSERT_TRUE(s.session.Pick(host::PickKind::Vertex, 7, 4, host::PickModifier::Shift).Ok());
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 7, 1, host::PickModifier::Shift).Ok());
    EXPECT_EQ(s.Read(),
              (std::vector<GeoRef>{{0, 5, 0}, {2, 7, 3}, {2, 7, 1}, {4, 7, 2}, {6, 7, 4}}));
    // An assembly selected whole reads back as nothing.
    s.pane->selection->Clear();
    s.pane->selection->SelectItem(s.Item(20), true);
    EXPECT_TRUE(s.Read().empty());
    // A list the host cannot give is skipped.
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 7, 3, host::PickModifier::None).Ok());
    s.Records().SetFailing("Selection.Faces", true);
    EXPECT_TRUE(s.Read().empty());
}

TEST(AddinSelection, ReferencesBecomeTheHostSelectionPartByPart) {
    SelectionSession s("sel_write.scene");
    // A part named whole is selected whole, whatever else is listed of it.
    ASSERT_TRUE(SelectGeoRefsInHost(*s.pane, {{0, 5, 0}, {2, 5, 9}}));
    EXPECT_EQ(s.Dump("selection"), "part 5\n");
    // A part listed several times is selected once with all its entities (odd kinds count as
    // the even kind below them).
    ASSERT_TRUE(
        SelectGeoRefsInHost(*s.pane, {{2, 7, 1}, {4, 7, 2}, {3, 7, 3}, {6, 7, 1}, {1, 21, 0}}));
    EXPECT_EQ(s.Dump("selection"), "part 21\nface 7 1\nface 7 3\nedge 7 2\nvertex 7 1\n");
    EXPECT_EQ(s.pane->selecting, 0);
    // Unknown parts are skipped.
    ASSERT_TRUE(SelectGeoRefsInHost(*s.pane, {{0, 99, 0}}));
    EXPECT_EQ(s.Dump("selection"), "");
}

TEST(AddinSelection, TheAddinsOwnSelectionChangeDoesNotReachARunningPick) {
    SelectionSession s("sel_own.scene");
    PointPane pane;
    ASSERT_EQ(pane.BeginGeometryPick(pane.list, "", 15, 0), 1);
    int before = pane.changes;
    ASSERT_TRUE(SelectGeoRefsInHost(*s.pane, {{2, 7, 1}}));
    EXPECT_EQ(pane.changes, before);
    // The user's own pick does.
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 7, 2, host::PickModifier::None).Ok());
    EXPECT_EQ(pane.changes, before + 1);
    StopInteractor(*s.pane);
}

TEST(AddinSelection, TheSelectingFlagIsClearedOnEveryExit) {
    SelectionSession s("sel_exit.scene");
    // The scene dropped and no host application to acquire it again from.
    s.pane->scene.reset();
    auto app = GetHostApplication();
    SetHostApplication(nullptr);
    bool done = SelectGeoRefsInHost(*s.pane, {{0, 5, 0}});
    SetHostApplication(app);
    EXPECT_FALSE(done);
    EXPECT_EQ(s.pane->selecting, 0);
    s.Records().SetFailing("Query.SceneUtility", true);
    EXPECT_FALSE(SelectGeoRefsInHost(*s.pane, {{0, 5, 0}}));
    EXPECT_EQ(s.pane->selecting, 0);
    s.Records().SetFailing("Query.SceneUtility", false);
    // Without a selection object: false, and the lazy form acquires one.
    s.pane->selection.reset();
    EXPECT_FALSE(SelectGeoRefsInHost(*s.pane, {{0, 5, 0}}));
    EXPECT_TRUE(SelectGeoRefsInHostLazy(*s.pane, {{0, 5, 0}}));
    EXPECT_EQ(s.Dump("selection"), "part 5\n");
}

TEST(AddinSelection, LabelsNameTheEntityAndItsPart) {
    SelectionSession s("sel_labels.scene");
    struct Case {
        GeoRef ref;
        const char* label;
    } cases[] = {
        {{2, 7, 3}, "F 3: 7_Part1"},      {{4, 7, 12}, "E 12: 7_Part1"},
        {{6, 7, 2}, "V 2: 7_Part1"},      {{3, 7, 3}, "7_Part1"},
        {{0, 7, 0}, "7_Part1"},           {{1, 5, 0}, "5_block"},
        {{2, 99, 1}, "F 1: 99_NotFound"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatEntityLabel(text, c.ref);
        EXPECT_EQ(text, c.label);
    }
    std::string text;
    FormatEntityId(text, 21);
    EXPECT_EQ(text, "21_block");
    s.Records().SetFailing("Query.SceneUtility", true);
    GetEntityName(*s.pane, 7, text);
    EXPECT_EQ(text, "No Util");
    ASSERT_TRUE(s.session.Close().Ok()); // the pane drops its scene; no document remains
    GetEntityName(*s.pane, 7, text);
    EXPECT_EQ(text, "No Doc");
}

TEST(AddinSelection, APointPickTakesWhatItsModeAccepts) {
    SelectionSession s("sel_pick.scene");
    auto& box = *s.Item(7)->state.cad;
    int line = support::EdgeOfType(box, host::kCurveLine);
    int circle = support::EdgeOfType(box, host::kCurveCircle);
    ASSERT_NE(line, 0);
    ASSERT_NE(circle, 0);
    PointPane pane;

    // Point mode: a straight edge gives nothing (the host keeps its selection).
    pane.BeginPointPick(kPickPoint, 0, "");
    EXPECT_EQ(s.Dump("interactor"), "interactor filter 2 7\n");
    EXPECT_EQ(TakePickFromSelection(*s.pane, s.Item(7), host::kSelectEdge,
                                    ArrayOfInts(std::vector<int>{line})),
              1);
    ASSERT_TRUE(s.session.Pick(host::PickKind::Edge, 7, line, host::PickModifier::None).Ok());
    EXPECT_EQ(s.Dump("selection"), "");
    EXPECT_EQ(pane.ended, 0);
    EXPECT_EQ(s.pane->PickMode, kPickPoint);
    // ... a vertex gives its position in scene coordinates and ends the pick.
    int vertex = box.Vertices()[0];
    host::Vec3 p = *box.VertexPosition(vertex);
    ASSERT_TRUE(s.session.Pick(host::PickKind::Vertex, 7, vertex, host::PickModifier::None).Ok());
    EXPECT_EQ(pane.ended, 1);
    EXPECT_EQ(s.pane->PickMode, kPickNone);
    EXPECT_EQ(s.pane->running, 0);
    float point[3], direction[3];
    GetPickedPointAndDirection(point, direction);
    EXPECT_NEAR(point[0], p.x, 1e-9);
    EXPECT_NEAR(point[1], p.y, 1e-9);
    EXPECT_NEAR(point[2], p.z, 1e-9);
    EXPECT_EQ(s.Dump("interactor"), "no interactor\n");

    // Axis mode: a circle gives its centre and axis.
    pane.BeginPointPick(kPickAxis, 0, "");
    ASSERT_TRUE(s.session.Pick(host::PickKind::Edge, 7, circle, host::PickModifier::None).Ok());
    EXPECT_EQ(pane.ended, 2);
    GetPickedPoint(point);
    GetPickedDirection(direction);
    EXPECT_NEAR(point[0], 0.020, 1e-9);
    EXPECT_NEAR(point[1], 0.010, 1e-9);
    EXPECT_NEAR(std::abs(direction[2]), 1.0, 1e-9);

    // Direction mode: a straight edge gives its direction; a vertex would give nothing.
    pane.BeginPointPick(kPickDirection, 0, "");
    EXPECT_EQ(TakePickFromSelection(*s.pane, s.Item(7), host::kSelectVertex,
                                    ArrayOfInts(std::vector<int>{vertex})),
              1);
    EXPECT_EQ(TakePickFromSelection(*s.pane, s.Item(7), host::kSelectEdge,
                                    ArrayOfInts(std::vector<int>{})),
              1);
    ASSERT_TRUE(s.session.Pick(host::PickKind::Edge, 7, line, host::PickModifier::None).Ok());
    EXPECT_EQ(pane.ended, 3);
    auto lineEnds = *box.Line(line);
    host::Vec3 d = host::Normalized((*box.Line(line))[2]);
    (void)lineEnds;
    GetPickedDirection(direction);
    EXPECT_NEAR(std::abs(direction[0] * d.x + direction[1] * d.y + direction[2] * d.z), 1.0, 1e-6);

    // No pick running: nothing is taken.
    EXPECT_EQ(TakePickFromSelection(*s.pane, s.Item(7), host::kSelectEdge,
                                    ArrayOfInts(std::vector<int>{line})),
              0);
}

TEST(AddinSelection, ACancelledPickKeepsTheResultAndAStopDuringAStopDoesNothing) {
    SelectionSession s("sel_cancel.scene");
    s.pane->pickResult = {{2, 7, 1}};
    ASSERT_TRUE(s.session.Pick(host::PickKind::Part, 5, 0, host::PickModifier::None).Ok());
    ASSERT_EQ(StartInteractor(*s.pane, 2, 7), 1);
    EXPECT_TRUE(EndPick(*s.pane, true));
    EXPECT_EQ(s.pane->pickResult, (std::vector<GeoRef>{{2, 7, 1}}));
    EXPECT_EQ(s.session.App()->statusText, "For Help, press F1");
    // Not cancelled: the host selection becomes the result.
    ASSERT_EQ(StartInteractor(*s.pane, 2, 7), 1);
    EXPECT_TRUE(EndPick(*s.pane, false));
    EXPECT_EQ(s.pane->pickResult, (std::vector<GeoRef>{{0, 5, 0}}));

    // A stop asked for while one runs does nothing.
    ASSERT_EQ(StartInteractor(*s.pane, 2, 7), 1);
    s.pane->stopping = 1;
    StopInteractor(*s.pane);
    EXPECT_NE(s.pane->interactor, nullptr);
    EXPECT_EQ(s.Dump("interactor"), "interactor filter 2 7\n");
    s.pane->stopping = 0;
    StopInteractor(*s.pane);
    EXPECT_EQ(s.pane->interactor, nullptr);
    EXPECT_EQ(s.pane->stopping, 0);
    std::string sinks = s.Dump("sinks");
    EXPECT_EQ(sinks.find("interactor"), std::string::npos) << sinks;
}

TEST(AddinSelection, TheHostsEndOfThePickUnadvisesItsSinks) {
    SelectionSession s("sel_ended.scene");
    ASSERT_EQ(StartInteractor(*s.pane, 2, 7), 1);
    EXPECT_NE(s.Dump("sinks").find("interactor 1 select 1 mouse 1"), std::string::npos);
    s.doc->StopInteractor();
    EXPECT_EQ(s.pane->ended, 1);
    StopInteractor(*s.pane);
    EXPECT_EQ(s.Dump("sinks").find("interactor"), std::string::npos);
    // A second start drops the first interactor's sinks.
    ASSERT_EQ(StartInteractor(*s.pane, 2, 7), 1);
    ASSERT_EQ(StartInteractor(*s.pane, 1, 1), 1);
    StopInteractor(*s.pane);
    for (const auto& doc : s.session.App()->documents)
        if (auto running = doc->state.running)
            ADD_FAILURE() << "an interactor still runs";
    ASSERT_TRUE(s.session.UnloadAddin().Ok());
    EXPECT_EQ(ModuleLockCount(), 0);
    ASSERT_TRUE(s.session.LoadAddin(support::TollenPath()).Ok());
    s.pane = GetPaneWnd();
    ASSERT_TRUE(AcquirePaneSelection(*s.pane));
    // A failing interactor set-up: 0.
    s.Records().SetFailing("Selection.CreateInteractor", true);
    EXPECT_EQ(StartInteractor(*s.pane, 2, 7), 0);
}

TEST(AddinSelection, ReferencesToDeletedOrExcludedGeometryAreInvalid) {
    SelectionSession s("sel_valid.scene");
    auto& box = *s.Item(7)->state.cad;
    struct Case {
        GeoRef ref;
        bool valid;
    } cases[] = {
        {{0, 7, 0}, true},
        {{2, 7, box.Faces().back()}, true},
        {{2, 7, 99}, false}, // a face the part no longer has
        {{4, 7, box.Edges().back()}, true},
        {{4, 7, 99}, false},
        {{6, 7, 99}, false},
        {{0, 99, 0}, false}, // no such part
        {{0, 31, 0}, false}, // its assembly is excluded
        {{2, 31, 1}, false},
        {{0, 21, 0}, true},
        {{0, 20, 0}, false}, // an assembly is no part
        {{0, 41, 0}, true},  // suppressed is not excluded
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGeoRefValid(*s.pane, c.ref), c.valid)
            << c.ref.kind << " " << c.ref.id << " " << c.ref.third;
    // Without a document everything counts as valid.
    ASSERT_TRUE(s.session.Close().Ok());
    EXPECT_TRUE(IsGeoRefValid(*s.pane, {2, 7, 99}));
}

TEST(AddinSelection, APartInASuppressedAssemblyIsNotEnabled) {
    SelectionSession s("sel_enabled.scene");
    EXPECT_TRUE(IsEntityEnabled({0, 7, 0}));
    EXPECT_TRUE(IsEntityEnabled({0, 21, 0}));
    EXPECT_FALSE(IsEntityEnabled({0, 41, 0}));
    EXPECT_FALSE(IsEntityEnabled({0, 99, 0}));
    ASSERT_TRUE(s.session.Edit({"part", "5", "suppressed"}).Ok());
    EXPECT_FALSE(IsEntityEnabled({2, 5, 1}));
    s.Records().SetFailing("Assembly.Suppressed", true);
    EXPECT_FALSE(IsEntityEnabled({0, 21, 0}));
}

// Selection: picks through an interactor's filter, the add-in's answer, plain/Shift/Ctrl picks
// without one, the add-in's own selection calls, and the interactor's end.
#include "host_support.h"

using host::Query;
using support::OpenScene;

namespace {

struct RecordingSelectSink : host::SelectEvents {
    int answer = 0;
    std::vector<std::string> seen;
    int OnSelect(const std::shared_ptr<host::SceneItem>& item, int type, const std::vector<int>& ids,
                 const host::Vec3&) override {
        seen.push_back("select " + std::to_string(*item->Id()) + " " + std::to_string(type) +
                       (ids.empty() ? "" : " " + std::to_string(ids[0])));
        return answer;
    }
    int OnPreSelect(const std::shared_ptr<host::SceneItem>&, int type, const std::vector<int>&,
                    const host::Vec3&) override {
        seen.push_back("pre " + std::to_string(type));
        return 0;
    }
};

struct EndSink : host::InteractorEvents {
    int ended = 0;
    host::HResult OnInteractorEnded() override {
        ended++;
        return host::S_OK;
    }
};

struct Running {
    std::shared_ptr<host::Interactor> interactor;
    std::shared_ptr<RecordingSelectSink> sink = std::make_shared<RecordingSelectSink>();
    std::shared_ptr<EndSink> end = std::make_shared<EndSink>();
};

Running startInteractor(OpenScene& s, int mask, int level) {
    Running r;
    auto selection = Query<host::Scene>(s.doc)->GetSelection();
    r.interactor = selection->CreateInteractor();
    auto source = r.interactor->GetSelectionSource();
    source->SetFilter(mask, level);
    source->Advise(r.sink);
    r.interactor->Advise(r.end);
    EXPECT_EQ(r.interactor->Start(), host::S_OK);
    return r;
}

// The selection as text: "part 1", "face 1 7", ...
std::vector<std::string> selection(OpenScene& s) {
    std::string text;
    s.session.Dump({"selection"}, text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t count(const std::vector<std::string>& events, const std::string& what, size_t from) {
    return std::count(events.begin() + static_cast<long>(from), events.end(), what);
}

std::string scene() { return "unit mm\npart 1 file " + support::HoledBoxStep() + "\n"; }

} // namespace

TEST(HostSelection, TheInteractorsFilterDecidesWhatAPickTakes) {
    struct Case {
        int mask, level;
        host::PickKind kind;
        std::vector<std::string> selected; // empty: the pick is ignored
    } cases[] = {
        {8, 8, host::PickKind::Face, {"part 1"}},     // level 8: the face's part
        {1, 1, host::PickKind::Edge, {}},             // edges not in the mask
        {2, 7, host::PickKind::Vertex, {"vertex 1 3"}}, // level 7 takes vertices
        {11, 7, host::PickKind::Face, {"face 1 3"}},
        {4, 8, host::PickKind::Face, {}},             // sheets only: a solid's part is refused
        {8, 8, host::PickKind::Part, {"part 1"}},
        {2, 2, host::PickKind::Edge, {"edge 1 3"}},
        {3, 2, host::PickKind::Vertex, {}},           // vertices need level 7
    };
    for (const auto& c : cases) {
        OpenScene s(scene());
        auto r = startInteractor(s, c.mask, c.level);
        size_t mark = s.session.Records().Events().size();
        auto outcome = s.session.Pick(c.kind, 1, 3, host::PickModifier::None);
        ASSERT_TRUE(outcome.Ok()) << outcome.message;
        EXPECT_EQ(selection(s), c.selected) << c.mask << " " << c.level;
        const auto& events = s.session.Records().Events();
        EXPECT_EQ(count(events, "doc 3", mark), c.selected.empty() ? 0u : 1u);
        EXPECT_EQ(r.sink->seen.size(), c.selected.empty() ? 0u : 2u); // pre-select, select
    }
}

TEST(HostSelection, ANonzeroAnswerLeavesTheSelectionAsItWas) {
    OpenScene s(scene());
    auto r = startInteractor(s, 11, 7);
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 1, 2, host::PickModifier::None).Ok());
    r.sink->answer = 1;
    size_t mark = s.session.Records().Events().size();
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 1, 5, host::PickModifier::None).Ok());
    EXPECT_EQ(selection(s), (std::vector<std::string>{"face 1 2"}));
    EXPECT_EQ(count(s.session.Records().Events(), "doc 3", mark), 0u);
    EXPECT_EQ(r.sink->seen, (std::vector<std::string>{"pre 2", "select 1 2 2", "pre 2",
                                                      "select 1 2 5"}));
}

TEST(HostSelection, PlainShiftAndCtrlPicksWithoutAnInteractor) {
    OpenScene s(scene());
    using M = host::PickModifier;
    auto pick = [&](host::PickKind k, int id, M m) {
        ASSERT_TRUE(s.session.Pick(k, 1, id, m).Ok());
    };
    pick(host::PickKind::Face, 1, M::None);
    pick(host::PickKind::Face, 2, M::Shift);
    pick(host::PickKind::Edge, 4, M::Shift);
    EXPECT_EQ(selection(s), (std::vector<std::string>{"face 1 1", "face 1 2", "edge 1 4"}));
    pick(host::PickKind::Face, 1, M::Ctrl); // toggled off
    pick(host::PickKind::Part, 0, M::Ctrl); // toggled on
    EXPECT_EQ(selection(s), (std::vector<std::string>{"part 1", "face 1 2", "edge 1 4"}));
    pick(host::PickKind::Vertex, 6, M::None); // replaces all
    EXPECT_EQ(selection(s), (std::vector<std::string>{"vertex 1 6"}));
    EXPECT_EQ(count(s.session.Records().Events(), "doc 3", 0), 6u);
    // Picks of what the part lacks fail and change nothing.
    EXPECT_FALSE(s.session.Pick(host::PickKind::Face, 1, 99, M::None).Ok());
    EXPECT_FALSE(s.session.Pick(host::PickKind::Face, 2, 1, M::None).Ok());
    EXPECT_EQ(selection(s), (std::vector<std::string>{"vertex 1 6"}));
}

TEST(HostSelection, HiddenOrExcludedPartsCannotBePicked) {
    OpenScene s("unit m\nassembly 5 excluded\npart 1 parent 5 file " + support::CubeBrep() +
                "\npart 2 file " + support::BallBrep() + " hidden\n");
    EXPECT_FALSE(s.session.Pick(host::PickKind::Part, 1, 0, host::PickModifier::None).Ok());
    EXPECT_FALSE(s.session.Pick(host::PickKind::Part, 2, 0, host::PickModifier::None).Ok());
}

TEST(HostSelection, TheAddinsOwnSelectionCallsAreSelectionChangesToo) {
    OpenScene s(scene());
    auto selection = Query<host::Scene>(s.doc)->GetSelection();
    auto item = s.Item(1);
    size_t mark = s.session.Records().Events().size();
    std::vector<int> faces{1, 3, 99}, edges{2};
    ASSERT_EQ(selection->SelectParts(item, &faces, &edges, nullptr), host::S_OK);
    ASSERT_EQ(selection->SelectItem(item, true), host::S_OK);
    EXPECT_EQ(*selection->Faces(item), (std::vector<int>{1, 3})); // 99 is no face of it
    EXPECT_EQ(*selection->Edges(item), (std::vector<int>{2}));
    EXPECT_TRUE(selection->Vertices(item)->empty());
    EXPECT_EQ(selection->WholeItems()->size(), 1u);
    EXPECT_EQ(selection->ItemsWithParts()->front(), item);
    ASSERT_EQ(selection->Clear(), host::S_OK);
    EXPECT_TRUE(selection->WholeItems()->empty());
    EXPECT_TRUE(selection->ItemsWithParts()->empty());
    EXPECT_EQ(count(s.session.Records().Events(), "doc 3", mark), 3u);
    // Items of another document are refused.
    OpenScene other("unit m\npart 1 file " + support::CubeBrep() + "\n", "other.scene");
    EXPECT_NE(selection->SelectItem(other.Item(1), true), host::S_OK);
    EXPECT_EQ(selection->Faces(other.Item(1)), std::nullopt);
}

TEST(HostSelection, StoppingTheInteractorReportsItsEndOnce) {
    OpenScene s(scene());
    auto r = startInteractor(s, 11, 7);
    ASSERT_EQ(r.interactor->Stop(), host::S_OK);
    ASSERT_EQ(r.interactor->Stop(), host::S_OK);
    EXPECT_EQ(r.end->ended, 1);
    // Without a running interactor picks go straight to the selection.
    ASSERT_TRUE(s.session.Pick(host::PickKind::Vertex, 1, 1, host::PickModifier::None).Ok());
    EXPECT_TRUE(r.sink->seen.empty());
    // A document closing stops its interactor.
    auto r2 = startInteractor(s, 8, 8);
    ASSERT_TRUE(s.session.Close().Ok());
    EXPECT_EQ(r2.end->ended, 1);
    // A second interactor started replaces the first, which ends.
    OpenScene t(scene(), "second.scene");
    auto a = startInteractor(t, 1, 1);
    auto b = startInteractor(t, 2, 2);
    EXPECT_EQ(a.end->ended, 1);
    EXPECT_EQ(b.end->ended, 0);
}

TEST(HostSelection, AThrowingHandlerIsRecordedAndThePickGoesOn) {
    struct Thrower : host::SelectEvents {
        int OnSelect(const std::shared_ptr<host::SceneItem>&, int, const std::vector<int>&,
                     const host::Vec3&) override {
            throw host::HostError(host::E_POINTER, "no pane");
        }
    };
    OpenScene s(scene());
    auto r = startInteractor(s, 11, 7);
    r.interactor->GetSelectionSource()->Advise(std::make_shared<Thrower>());
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 1, 1, host::PickModifier::None).Ok());
    ASSERT_EQ(s.session.Records().Faults().size(), 1u);
    EXPECT_NE(s.session.Records().Faults()[0].find("select 1: 0x80004003 no pane"),
              std::string::npos);
}

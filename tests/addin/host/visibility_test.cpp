// Part visibility and entity numbering.
#include "addin_support.h"

#include "addin/host/edo.h"
#include "addin/host/visibility.h"

using support::AddinSession;

namespace {

int countCalls(AddinSession& s, const std::string& call) {
    const auto& calls = s.Records().Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::string twoBlocks() {
    return "unit m\n" + support::PartLine(1, support::BlockBrep()) +
           support::PartLine(2, support::BlockBrep(), "move 2 0 0");
}

} // namespace

TEST(AddinNumbering, BlocksOfNumbersFollowEachOther) {
    struct Case {
        bool zeroBased;
        EntityNumberBase first, second;
    } cases[] = {
        {false, {1, 0, 10, 30}, {2, 42, 46, 52}},
        {true, {1, 1, 12, 33}, {2, 46, 51, 58}},
    };
    for (const Case& c : cases) {
        // Greatest ids (10, 20, 12) and (4, 6, 4).
        std::vector<EntityNumberBase> rows{{1, 10, 20, 12}, {2, 4, 6, 4}};
        AssignEntityNumberBases(rows, c.zeroBased);
        EXPECT_EQ(rows[0], c.first) << c.zeroBased;
        EXPECT_EQ(rows[1], c.second) << c.zeroBased;
    }
    // A part without vertices has a vertex block of length d.
    std::vector<EntityNumberBase> rows{{1, 1, 0, 0}, {2, 1, 1, 1}};
    AssignEntityNumberBases(rows, true);
    EXPECT_EQ(rows[1].faceBase, 1 + 2 + 1 + 1);
}

TEST(AddinNumbering, TheTableOfTheScenesParts) {
    AddinSession s(twoBlocks(), "numbering.scene");
    std::vector<EntityNumberBase> table{{9, 9, 9, 9}};
    ASSERT_EQ(BuildEntityNumbering(table), 2);
    // Each block has faces 1 to 6, edges 1 to 12 and vertices 1 to 8.
    EXPECT_EQ(table, (std::vector<EntityNumberBase>{{1, 0, 6, 18}, {2, 26, 32, 44}}));
    // The current analysis resolves references through it, and lists a part's faces.
    s.NewAnalysis();
    CFeaDocument* doc = CFeaManager::Instance().current;
    EXPECT_EQ(doc->ResolveBodyId({0, 2, 0}), 2);
    EXPECT_EQ(doc->ResolveBodyId({2, 2, 3}), 29);
    EXPECT_EQ(doc->ResolveBodyId({5, 2, 3}), 35);
    EXPECT_EQ(doc->ResolveBodyId({6, 1, 8}), 26);
    EXPECT_EQ(doc->ResolveBodyId({2, 9, 1}), 0);
    std::vector<int32_t> faces;
    ListPartFaceIds(faces, {0, 2, 0});
    EXPECT_EQ(faces, (std::vector<int32_t>{27, 28, 29, 30, 31, 32}));
    // No scene: an empty table.
    ASSERT_TRUE(s.session.Close().Ok());
    EXPECT_EQ(BuildEntityNumbering(table), 0);
    EXPECT_TRUE(table.empty());
}

TEST(AddinVisibility, HidingAPartListedThriceHidesItOnceAndClearsTheSelection) {
    AddinSession s(twoBlocks(), "hide.scene");
    ASSERT_TRUE(s.session.Pick(host::PickKind::Face, 2, 1, host::PickModifier::None).Ok());
    std::vector<int32_t> hidden;
    HideGeoRefParts(hidden, {{0, 1, 0}, {2, 1, 3}, {4, 1, 2}, {0, 99, 0}});
    EXPECT_EQ(hidden, (std::vector<int32_t>{1, 99}));
    EXPECT_EQ(countCalls(s, "item 1 hidden"), 1);
    EXPECT_TRUE(s.Item(1)->state.hidden);
    EXPECT_FALSE(s.Item(2)->state.hidden);
    EXPECT_EQ(s.Dump("selection"), "");
    EXPECT_TRUE(IsEdoAttached());
    EXPECT_EQ(countCalls(s, "scene begin batch"), countCalls(s, "scene end batch"));

    // Showing goes through the list as it is.
    ShowHostParts(*EnsurePaneWnd(), {1, 1, 1});
    EXPECT_EQ(countCalls(s, "item 1 shown"), 3);
    EXPECT_FALSE(s.Item(1)->state.hidden);

    // No selection object to be had: nothing hidden.
    CTabDial& pane = *EnsurePaneWnd();
    pane.selection.reset();
    s.Records().SetFailing("Scene.GetSelection", true);
    EXPECT_FALSE(HideHostParts(pane, {2}));
    EXPECT_FALSE(s.Item(2)->state.hidden);
}

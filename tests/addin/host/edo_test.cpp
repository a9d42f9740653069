// The extension data object: placed in a scene by a displayed analysis, its context menu, its
// menu choices, the mouse events it passes to the current case, its texts and persistence.
#include "addin_support.h"

#include "addin/host/edo.h"
#include "addin/viewer/viewer.h"

using support::AddinSession;

namespace {

// One part in metres under id 1, which is why {0, 1, 0} serves as the reference in the tests
// below.
std::string blockScene() {
    return "unit m\n" + support::PartLine(1, support::BlockBrep());
}

// The checks in here are EXPECT, since gtest's ASSERT needs a function returning void. A failed
// ShowMenu therefore still hands back its list, and a caller that indexes it has to check the size
// first.
std::vector<host::MenuLine> menu(AddinSession& s) {
    std::vector<host::MenuLine> lines;
    EXPECT_TRUE(s.session.ShowMenu(lines).Ok());
    return lines;
}

} // namespace

TEST(AddinEdo, ADisplayedAnalysisPlacesTheObjectInItsScene) {
    AddinSession s(blockScene(), "edo_attach.scene");
    EXPECT_FALSE(IsEdoAttached());
    s.NewAnalysis({{0, 1, 0}});
    EXPECT_TRUE(IsEdoAttached());
    ASSERT_EQ(s.doc->state.extensions.size(), 1u);
    EXPECT_EQ(s.doc->state.extensions[0].first, kEdoClsid);
    EXPECT_EQ(s.Dump("extensions"), "extension {29ADE522-D850-4C72-8A1C-DF9B0EC57C4F} in " +
                                        s.doc->state.name +
                                        " \"Dravel Add-in Development\" \"\" \"\"\n");
    // Attaching again does nothing; ending the display removes it.
    AttachEdoToScene();
    EXPECT_EQ(s.doc->state.extensions.size(), 1u);
    // Ending the display undoes the whole placement: the attached state, the entry in the document
    // and the active analysis data all go together.
    GetActiveFeaTree()->EndBodyDisplay();
    EXPECT_FALSE(IsEdoAttached());
    EXPECT_TRUE(s.doc->state.extensions.empty());
    EXPECT_FALSE(HasActiveAnalysisData());
}

TEST(AddinEdo, AFailedCreationOrAClosedSceneDoesNotKeepItFromTheNextScene) {
    AddinSession s(blockScene(), "edo_fail.scene");
    // SetFailing makes the named host call fail until it is switched off again. The failure must
    // leave no trace, or the second AttachEdoToScene would take the object for already placed and
    // do nothing.
    s.Records().SetFailing("EdoContainer.Create", true);
    AttachEdoToScene();
    EXPECT_FALSE(IsEdoAttached());
    s.Records().SetFailing("EdoContainer.Create", false);
    AttachEdoToScene();
    EXPECT_TRUE(IsEdoAttached());
    // A closed scene forgets it; the next scene gets it.
    ASSERT_TRUE(s.session.Close().Ok());
    ASSERT_TRUE(s.session.Open(support::Scene("edo_next.scene", blockScene())).Ok());
    // If the attached state survived the close, the next attach would be skipped and this scene
    // would stay without the object.
    EXPECT_FALSE(IsEdoAttached());
    AttachEdoToScene();
    EXPECT_TRUE(IsEdoAttached());
    // The document is asked for anew, because s.doc was taken from the scene that has just been
    // closed.
    EXPECT_EQ(s.session.ActiveDocument()->state.extensions.size(), 1u);
    // A scene without a container raises.
    s.Records().SetFailing("Scene.GetEdoContainer", true);
    ASSERT_TRUE(s.session.Open(support::Scene("edo_third.scene", blockScene())).Ok());
    // Unlike the failed creation above, which leaves the object unattached without an error, a
    // missing container reaches the caller as HostError.
    EXPECT_THROW(AttachEdoToScene(), host::HostError);
}

TEST(AddinEdo, TheContextMenuHoldsExactlyTheEightEntries) {
    AddinSession s(blockScene(), "edo_menu.scene");
    s.NewAnalysis({{0, 1, 0}});
    auto lines = menu(s);
    struct Row {
        int id;
        const char* caption;
        const char* description;
    } rows[] = {
        {65011, "Edit Dravel Model", "Change to Analysis Page to allow Dravel model to be edited."},
        {65004, "FEA Hide Selected", "Hide Selected FEA elements"},
        {65005, "FEA Hide UnSelected", "Hide UnSelected FEA elements"},
        {65006, "FEA Show All", "Show (UnHide) all FEA elements"},
        {65007, "Hide Inner Faces", "Toggle Hide Inner Faces"},
        {65008, "FEA Node Size", "Set FEA Node display size"},
        {65009, "FEA Edge Size", "Set FEA Edge display size"},
        {65010, "FEA Select Size", "Set FEA Selected Node display size"},
    };
    // An ASSERT rather than an EXPECT, because the loop below reads lines[0] to lines[7] and a
    // shorter list would be read past its end.
    ASSERT_EQ(lines.size(), 8u); // the host's own entries are gone
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(lines[i].id, rows[i].id);
        EXPECT_EQ(lines[i].caption, rows[i].caption);
        EXPECT_EQ(lines[i].description, rows[i].description);
    }
    // Choosing the inner-faces entry toggles them in the result view: the caption follows.
    ASSERT_TRUE(s.session.ChooseMenu(65007).Ok());
    EXPECT_TRUE(HasResultsLoaded());
    // Index 4 is the row of 65007. The menu is fetched a second time because the caption depends
    // on the state when the menu is built.
    EXPECT_EQ(menu(s)[4].caption, "Show Inner Faces");
}

TEST(AddinEdo, MenuChoicesSendTheirResultViewCommands) {
    AddinSession s(blockScene(), "edo_choose.scene");
    s.NewAnalysis({{0, 1, 0}});
    // The view command cannot be computed from the menu id by one offset: 65006 goes to 43106, a
    // difference of 21900, but 65005 goes to 43103 and 65011 to 43117. Each pair is therefore
    // listed.
    struct Case {
        int id;
        int view;
    } cases[] = {{65004, 43104}, {65005, 43103}, {65006, 43106}, {65008, 43108},
                 {65009, 43109}, {65010, 43110}, {65007, 43107}, {65011, 43117}};
    for (const Case& c : cases) {
        // Emptied in each round, so that comparing with a single line also proves that the choice
        // sent no second command.
        ClearTreeJournal();
        ASSERT_TRUE(s.session.ChooseMenu(c.id).Ok()) << c.id;
        EXPECT_EQ(TreeJournalLines(),
                  std::vector<std::string>{"view command " + std::to_string(c.view) + " 0"})
            << c.id;
    }
    // An id of no entry of the add-in is ignored.
    ClearTreeJournal();
    // The object is called directly, since 65003 is not among the entries the menu offers.
    auto edo = host::Query<host::EdoInteraction>(s.doc->state.extensions.at(0).second);
    EXPECT_EQ(edo->OnMenuCommand(65003), host::S_OK);
    EXPECT_TRUE(TreeJournalLines().empty());
}

TEST(AddinEdo, MouseEventsArePostedToTheCurrentCase) {
    AddinSession s(blockScene(), "edo_mouse.scene");
    s.NewAnalysis({{0, 1, 0}});
    // Position 10, 20 packs to 20 * 65536 + 10 = 1310730. The left press, the left release and the
    // move hand their flags on as wParam (9, 8 and 4), while the other four replace the flags 8
    // with a fixed value: 1 for the right double click, 2 for the rest.
    struct Case {
        const char* event;
        int flags;
        const char* expected; // message, wParam, lParam
    } cases[] = {
        {"ldown", 9, "case message 1035 9 1310730"}, // 10 | 20 << 16
        {"lup", 8, "case message 1036 8 1310730"},   {"rdblclk", 8, "case message 1037 1 1310730"},
        {"rdown", 8, "case message 1038 2 1310730"}, {"move", 4, "case message 1034 4 1310730"},
        {"rup", 8, "case message 1039 2 1310730"},   {"ldblclk", 8, "case message 1040 2 1310730"},
    };
    for (const Case& c : cases) {
        ClearTreeJournal();
        ASSERT_TRUE(s.session.Mouse(c.event, 10, 20, c.flags).Ok());
        // The messages are posted, not sent, so the journal is compared after the queue has been
        // run.
        s.Pump();
        EXPECT_EQ(TreeJournalLines(), std::vector<std::string>{c.expected}) << c.event;
    }
}

TEST(AddinEdo, ARepeatedMovePostsOnceAReturnToAnEarlierPositionAgain) {
    AddinSession s(blockScene(), "edo_move.scene");
    s.NewAnalysis({{0, 1, 0}});
    ClearTreeJournal();
    // Four moves give three messages: the second repeats the position just before it and is
    // dropped, while the fourth differs from its predecessor and goes out although 5, 6 was seen
    // earlier. The packed values are 6 * 65536 + 5 = 393221 and 8 * 65536 + 7 = 524295.
    for (auto [x, y] : {std::pair{5, 6}, {5, 6}, {7, 8}, {5, 6}})
        ASSERT_TRUE(s.session.Mouse("move", x, y, 0).Ok());
    s.Pump();
    EXPECT_EQ(TreeJournalLines(),
              (std::vector<std::string>{"case message 1034 0 393221", "case message 1034 0 524295",
                                        "case message 1034 0 393221"}));
}

TEST(AddinEdo, PositionsPackIntoTwoSixteenBitHalves) {
    // Each coordinate is cut to 16 bits before the halves are joined. Without that the sign bits
    // of a negative x would overwrite y: -1, 5 has to give 0x0005FFFF, not all ones.
    struct Case {
        int x, y;
        intptr_t packed;
    } cases[] = {{0, 0, 0},           {65535, 65535, 0xFFFFFFFF}, {10, 20, 10 | 20 << 16},
                 {-1, 5, 0x0005FFFF}, {-3, 0, 0x0000FFFD},        {4, -2, 0xFFFE0004}};
    for (const Case& c : cases)
        EXPECT_EQ(PackMousePosition(c.x, c.y), c.packed) << c.x << "," << c.y;
}

TEST(AddinEdo, PostsWithoutACaseOrResultViewAreDropped) {
    AddinSession s(blockScene(), "edo_drop.scene");
    auto edo = TollenClasses()->classes[1].create();
    auto mouse = host::Query<host::EdoMouse>(edo);
    ClearTreeJournal();
    EXPECT_EQ(mouse->OnLButtonDown(1, 2, 0), host::S_OK);
    CFeaTreeDlg* tree = s.NewAnalysis();
    // The case stays current but loses its result view, which is the second way for a post to have
    // no target.
    tree->resultView.reset();
    EXPECT_EQ(mouse->OnLButtonDown(1, 2, 0), host::S_OK);
    s.Pump();
    // The journal was cleared before the first click and the queue runs after the second, so this
    // one check covers both. It looks for the message alone, so other lines written while the
    // analysis was made do not matter.
    EXPECT_FALSE(support::JournalHas("case message 1035"));
}

TEST(AddinEdo, StoresNothingAndAlwaysReportsItselfChanged) {
    CTollenEDO edo;
    std::string text;
    EXPECT_EQ(edo.GetClassID(text), host::S_OK);
    EXPECT_EQ(text, kEdoClsid);
    // For this kind of query S_OK means "changed" and S_FALSE would mean "unchanged", so the
    // answer is a yes and not a mere success code.
    EXPECT_EQ(edo.IsDirty(), host::S_OK);
    EXPECT_EQ(edo.Load(), host::S_OK);
    EXPECT_EQ(edo.Save(), host::S_OK);
    EXPECT_EQ(edo.GetSizeMax(), host::E_NOTIMPL);
    EXPECT_EQ(edo.GetExtent(), host::E_NOTIMPL);
    EXPECT_EQ(edo.GetRenderBounds(), host::E_NOTIMPL);
    EXPECT_EQ(edo.OnBeginRender(), host::S_OK);
    EXPECT_EQ(edo.OnHitTest(), host::S_OK);
    // The text still holds the class id from GetClassID, so finding it empty afterwards proves
    // that Name wrote to it.
    EXPECT_EQ(edo.Name(text), host::S_OK);
    EXPECT_EQ(text, "");
}

TEST(AddinEdo, TheActivePartIsNotImplemented) {
    // The driver is shared between tests; the reset removes boxes recorded earlier, which would
    // spoil the two comparisons of BoxTexts.
    ui::TheDriver().Reset();
    // Starts at -1 so that the 0 below can be seen to have been written. The id is cleared even
    // when the second argument is false; that argument decides about the message box.
    int id = -1;
    MsgActivePartNotImplemented(id, false);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    MsgActivePartNotImplemented(id, true);
    EXPECT_EQ(ui::TheDriver().BoxTexts(), std::vector<std::string>{"Active Part Not Implemented"});
}

// Host events: document sinks per document, the load events, the host's document order reaching
// the tree, the symbol scale that follows the host view; and the accessors of the host.
#include "addin_support.h"

#include "addin/host/edo.h"
#include "addin/host/entity_geometry.h"
#include "addin/host/event_sinks.h"
#include "addin/host/scene_parts.h"
#include "addin/host/selection.h"
#include "addin/host/host_access.h"
#include "addin/viewer/viewer.h"
#include "ui/window.h"

#include <cmath>
#include <functional>

using support::AddinSession;

namespace {

std::string blockScene() {
    return "unit m\n" + support::PartLine(1, support::BlockBrep());
}

// rfind with start position 0 can match at the beginning of the line and nowhere else, which makes
// it a "starts with" test. It counts a kind of journal line whatever document name follows.
int journalCountPrefix(const std::string& prefix) {
    int n = 0;
    for (const auto& l : TreeJournalLines())
        if (l.rfind(prefix, 0) == 0)
            n++;
    return n;
}

} // namespace

TEST(AddinEvents, OneDocumentSinkPerOpenDocument) {
    host::Session session;
    ASSERT_TRUE(session.Open(support::Scene("sinks1.scene", blockScene())).Ok());
    ASSERT_TRUE(session.New().Ok());
    // Loaded after two documents exist, so these must get their sinks from the load itself. The
    // two documents opened further down can get theirs only through the application's events.
    ASSERT_TRUE(session.LoadAddin(support::TollenPath()).Ok());
    for (const auto& doc : session.App()->documents)
        EXPECT_EQ(doc->events.Count(), 1u) << doc->state.name;
    // Opened and new documents get theirs.
    ASSERT_TRUE(session.Open(support::Scene("sinks2.scene", blockScene())).Ok());
    ASSERT_TRUE(session.New().Ok());
    ASSERT_EQ(session.App()->documents.size(), 4u);
    for (const auto& doc : session.App()->documents)
        EXPECT_EQ(doc->events.Count(), 1u) << doc->state.name;
    // The application's own sink is connected once, however many documents come and go.
    EXPECT_EQ(session.App()->events.Count(), 1u);
}

TEST(AddinEvents, AnOpenedDocumentIsTakenOverOnceBothLoadEventsCame) {
    AddinSession s;
    // The host may deliver the two load events in either order. Whichever comes second must
    // trigger the takeover, so both orders have to give the same three journal lines.
    for (bool phase2First : {false, true}) {
        ClearTreeJournal();
        std::string name = phase2First ? "load_b.scene" : "load_a.scene";
        ASSERT_TRUE(s.session.Open(support::Scene(name, blockScene()), phase2First).Ok());
        auto doc = s.session.ActiveDocument();
        EXPECT_EQ(TreeJournalLines(),
                  (std::vector<std::string>{"MarkTreeRedrawPending " + doc->state.name,
                                            "FlushPendingTreeRedraw " + doc->state.name,
                                            "ActivateDocument " + doc->state.name}));
        // A second pair of load events without a new opening does nothing more.
        doc->FireEvent(10, [&](host::DocumentEvents& e) { return e.OnLoadPhase1(doc); });
        doc->FireEvent(12, [](host::DocumentEvents& e) { return e.OnLoadPhase2(); });
        // The journal was not cleared after the opening, so the count of 1 is the flush of the
        // real load; the repeated pair added none.
        EXPECT_EQ(journalCountPrefix("FlushPendingTreeRedraw"), 1);
    }
}

TEST(AddinEvents, DocumentEventsReachTheTreeInTheHostsOrder) {
    AddinSession s(blockScene(), "order1.scene");
    std::string first = s.doc->state.name;
    ASSERT_TRUE(s.session.Open(support::Scene("order2.scene", blockScene())).Ok());
    std::string second = s.session.ActiveDocument()->state.name;
    std::string renamed = support::Shared() / "order3.scene";
    // Cleared after both openings, so the list below begins with the SaveAs of the second
    // document, which is the active one.
    ClearTreeJournal();
    ASSERT_TRUE(s.session.SaveAs(renamed).Ok());
    ASSERT_TRUE(s.session.Save().Ok());
    // Goes back to the first document, so the next Close ends that one and the host then activates
    // the renamed document.
    ASSERT_TRUE(s.session.Activate("1").Ok());
    ASSERT_TRUE(s.session.Close().Ok());
    ASSERT_TRUE(s.session.Close().Ok());
    // Each CloseCurrentDocument stands before the activation of the next document. That order
    // matters because the close is applied to whatever is current: were the activation to arrive
    // first, the wrong document would be dropped. The last close leaves nothing to activate and is
    // reported as "(none)".
    EXPECT_EQ(TreeJournalLines(),
              (std::vector<std::string>{
                  "RenameCurrentDocument " + renamed, "CurrentDocumentUpdate (no analysis)",
                  "ActivateDocument " + first, "CloseCurrentDocument " + first,
                  "ActivateDocument " + renamed, "CloseCurrentDocument " + renamed,
                  "ActivateDocument (none)"}));
    (void)second;
}

TEST(AddinEvents, ClosingADocumentDropsThePanesCachedSceneAndItsAnalysis) {
    AddinSession s(blockScene(), "close1.scene");
    s.NewAnalysis();
    CTabDial* pane = GetPaneWnd();
    // Fills both the pane's cached scene and its selection; both have to be released when the
    // document closes.
    ASSERT_TRUE(AcquirePaneSelection(*pane));
    ASSERT_NE(pane->scene, nullptr);
    ASSERT_TRUE(s.session.Open(support::Scene("close2.scene", blockScene())).Ok());
    // Switches back to the document that has the analysis, so that the Close below hits that one
    // and another document remains open.
    ASSERT_TRUE(s.session.Activate("1").Ok());
    EXPECT_TRUE(HasCurrentDocument());
    ASSERT_TRUE(s.session.Close().Ok());
    EXPECT_EQ(pane->scene, nullptr);
    EXPECT_EQ(pane->selection, nullptr);
    EXPECT_FALSE(HasCurrentDocument());
    // The manager keeps documents with an analysis. The second scene is still open but has none,
    // so the list is empty.
    EXPECT_TRUE(CFeaManager::Instance().documents.empty());
    // The next access takes the scene of the document active now.
    ASSERT_TRUE(AcquirePaneScene(*pane));
    EXPECT_EQ(pane->scene->GetDocument(), s.session.ActiveDocument());
}

TEST(AddinEvents, NoActiveDocumentMakesTheFirstAnalysisDocumentCurrent) {
    AddinSession s(blockScene(), "none.scene");
    s.NewAnalysis();
    CFeaManager& manager = CFeaManager::Instance();
    // Taken away by hand to show that the event handler puts a document back, rather than leaving
    // the earlier one in place.
    manager.current = nullptr;
    s.session.App()->FireEvent(16,
                               [](host::ApplicationEvents& e) { return e.OnNoActiveDocument(); });
    EXPECT_EQ(manager.current, manager.documents.at(0).get());
}

TEST(AddinEvents, TheSymbolScaleFollowsTheHostView) {
    AddinSession s(blockScene(), "scale.scene");
    CFeaTreeDlg* tree = s.NewAnalysis();
    ASSERT_NE(tree, nullptr);
    // Runs one view command with a fresh journal and pumps afterwards, so each count of rebuild
    // messages belongs to that edit alone. A failing ASSERT in here leaves the lambda, not the
    // test.
    auto edit = [&](std::vector<std::string> words) {
        ClearTreeJournal();
        words.insert(words.begin(), "view");
        ASSERT_TRUE(s.session.Edit(words).Ok());
        s.Pump();
    };
    const std::string rebuild = "case message 1032 0 0";
    // Eye (0.3, 0.2, 0.4), target 0, field 0.35 rad, 800 x 600: 2 |e| tan(0.175) x 520 / 600.
    edit({"position", "0.3", "0.2", "0.4", "target", "0", "0", "0", "field", "0.35", "window",
          "800", "600"});
    // The squares 0.09 + 0.04 + 0.16 give 0.29, so the eye is sqrt(0.29) from the target, and half
    // the field is 0.175. The factors must stay in this order: the product is already a double
    // when 520 and 600 are applied, whereas a bracketed 520 / 600 would be an integer division
    // giving 0.
    double expected = 2 * std::sqrt(0.29) * std::tan(0.175) * 520 / 600;
    // Guards the formula itself with a number worked out separately, so that a slip in the
    // expression above does not go unnoticed.
    EXPECT_NEAR(expected, 0.16504, 1e-5);
    EXPECT_NEAR(GetHostViewSymbolScale(), expected, 1e-12);
    EXPECT_NEAR(CFeaManager::Instance().current->symbolScale, expected, 1e-12);
    EXPECT_EQ(support::JournalCount(rebuild), 1);

    // A redraw within 1e-5 relative: no second rebuild.
    edit({"field", "0.3500001"});
    // The field changed by about 3e-7 of its value, and the scale by about as much, well under the
    // limit of 1e-5. Without that tolerance tiny changes of the view would each rebuild the
    // symbols.
    EXPECT_EQ(support::JournalCount(rebuild), 0);

    // A view whose smaller side is 10 pixels or less: the whole length across it.
    edit({"field", "0.35", "window", "800", "10"});
    // With a smaller side of 10 the factor 520 / 10 would enlarge the symbols 52 times, so it is
    // left out and the scale is the full visible length, about 0.190.
    EXPECT_NEAR(GetHostViewSymbolScale(), 2 * std::sqrt(0.29) * std::tan(0.175), 1e-12);
    EXPECT_EQ(support::JournalCount(rebuild), 1);

    // The symbol-redraw option off: stored, not posted.
    GetTreeFlags().symbolRedrawOption = 0;
    // A side of 300 makes the factor 520 / 300, above 1. The new scale is kept in the current
    // document even though no rebuild is posted.
    edit({"window", "400", "300"});
    EXPECT_NEAR(CFeaManager::Instance().current->symbolScale,
                2 * std::sqrt(0.29) * std::tan(0.175) * 520 / 300, 1e-12);
    EXPECT_EQ(support::JournalCount(rebuild), 0);
    // Switched on again before the loading check below; otherwise its count of 0 could come from
    // the option and would prove nothing about loading.
    GetTreeFlags().symbolRedrawOption = 1;

    // While the manager loads its cases nothing changes; a view that cannot be measured is 1.
    CFeaManager::Instance().loading = 1;
    // Going from 400 x 300 back to 800 x 600 halves the scale, a change that would post a rebuild
    // if the loading flag did not hold it back.
    edit({"window", "800", "600"});
    EXPECT_EQ(support::JournalCount(rebuild), 0);
    CFeaManager::Instance().loading = 0;
    s.Records().SetFailing("Camera.Field", true);
    // 1.0 is a usable factor, so symbols can still be drawn when the camera cannot be read.
    EXPECT_EQ(GetHostViewSymbolScale(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Accessors.

TEST(AddinAccessors, UnsavedSceneNamesAreRefused) {
    AddinSession s(blockScene(), "names.scene");
    // The refused names begin with "Scene" exactly. The comparison minds upper and lower case
    // ("scene1" passes), looks at the beginning ("MyScene" passes) and needs the whole word
    // ("Scen" passes).
    struct Case {
        const char* name;
        bool saved;
        const char* out;
    } cases[] = {{"Scene1", false, ""},
                 {"Scene2", false, ""},
                 {"scene1", true, "scene1"},
                 {"MyScene", true, "MyScene"},
                 {"Scen", true, "Scen"}};
    for (const Case& c : cases) {
        s.doc->state.name = c.name;
        // Filled beforehand, so the empty text expected for a refused name shows that it was
        // cleared and not just left alone.
        std::string name = "before";
        EXPECT_EQ(GetActiveSceneName(name), c.saved) << c.name;
        EXPECT_EQ(name, c.out) << c.name;
    }
    // No name to be had: false, the text untouched.
    s.Records().SetFailing("Document.Name", true);
    // Both outcomes return false, but the text tells them apart: a refused name empties it, a name
    // that could not be read leaves it as it was.
    std::string name = "kept";
    EXPECT_FALSE(GetActiveSceneName(name));
    EXPECT_EQ(name, "kept");
}

TEST(AddinAccessors, LengthUnitsRenderingModesStampAndStatus) {
    AddinSession s(blockScene(), "units.scene");
    const char* words[] = {"mm", "cm", "m", "in", "ft", "yd"};
    // The codes run parallel to the words above and have a gap between 5 and 8, so they cannot be
    // computed from the position in the list.
    const int codes[] = {3, 4, 5, 8, 9, 10};
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(s.session.Edit({"document", "unit", words[i]}).Ok());
        EXPECT_EQ(GetHostLengthUnitCode(), codes[i]) << words[i];
    }
    s.doc->state.unit = 7;
    // A unit outside the known ones falls back to 8, the same code as "in"; a failed read below
    // does too. A caller cannot tell either from a real inch setting.
    EXPECT_EQ(GetHostLengthUnitCode(), 8);
    s.doc->state.unit = 2;
    s.Records().SetFailing("DocumentUnits.LengthUnit", true);
    EXPECT_EQ(GetHostLengthUnitCode(), 8);

    // Mode 6 alone counts as advanced; its neighbours 5 and 7 are tried to catch a comparison by
    // range.
    for (int mode : {0, 5, 6, 7}) {
        ASSERT_TRUE(s.session.Edit({"document", "rendering", std::to_string(mode)}).Ok());
        EXPECT_EQ(IsAdvancedRenderingMode(), mode == 6) << mode;
    }
    s.Records().SetFailing("RenderingOptions.Mode", true);
    EXPECT_FALSE(IsAdvancedRenderingMode());

    int stamp = GetSceneChangeStamp();
    // A real stamp is above 0, which leaves 0 free to mean that no stamp could be read.
    EXPECT_GT(stamp, 0);
    ASSERT_TRUE(s.session.Edit({"part", "1", "move", "1", "0", "0"}).Ok());
    // Checked for being different, not larger: a caller may compare stamps for equality but should
    // not rely on their order.
    EXPECT_NE(GetSceneChangeStamp(), stamp);
    s.Records().SetFailing("Scene.ChangeStamp", true);
    EXPECT_EQ(GetSceneChangeStamp(), 0);

    SetHostStatusText("Working");
    EXPECT_EQ(s.session.App()->statusText, "Working");
    // An empty text brings back the host's idle prompt instead of leaving the status line blank.
    SetHostStatusText("");
    EXPECT_EQ(s.session.App()->statusText, "For Help, press F1");

    EXPECT_EQ(GetHostMainWnd(), s.session.App()->mainWindow);
    ui::Window* view = GetHostViewWnd();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetClientRect().right, s.doc->state.width);
}

TEST(AddinAccessors, WithoutAHostApplicationACallRaises) {
    // No AddinSession is made here, so no host application is connected. The ASSERT also confirms
    // that sessions of earlier tests left none behind, without which the checks below would test
    // something else.
    ASSERT_EQ(GetHostApplication(), nullptr);
    EXPECT_THROW(GetActiveHostDocument(), host::HostError);
    EXPECT_EQ(GetSceneChangeStamp(), 0);
    EXPECT_EQ(GetHostViewWnd(), nullptr);
    EXPECT_EQ(GetHostMainWnd(), nullptr);
}

TEST(AddinAccessors, FailingHostCallsGiveNeutralResults) {
    using support::PartLine;
    // Part 1 lies at the top level and part 3 inside assembly 2, so collecting has to go down into
    // the assembly: 2 parts when all calls work, 1 when the children cannot be read.
    AddinSession s("unit m\n" + PartLine(1, support::BlockBrep()) + "assembly 2 name A\n" +
                       PartLine(3, support::BlockBrep(), "parent 2 move 2 0 0"),
                   "neutral.scene");
    s.NewAnalysis();
    CTabDial& pane = *EnsurePaneWnd();
    // Each row names one host call to break and a check that the accessor depending on it returns
    // its neutral value instead of raising. Outputs are filled with something else first where the
    // accessor is expected to overwrite them.
    struct Case {
        const char* call;
        std::function<bool()> neutral; // true when the result is the neutral one
    } cases[] = {
        {"Document.Name",
         [] {
             std::string n = "x";
             return !GetActiveSceneName(n) && n == "x";
         }},
        {"DocumentUnits.LengthUnit", [] { return GetHostLengthUnitCode() == 8; }},
        {"Query.AppOptions", [] { return !IsAdvancedRenderingMode(); }},
        {"Query.Scene", [] { return GetSceneChangeStamp() == 0; }},
        {"Application.ActiveDocument", [] { return GetActiveScene() == nullptr; }},
        {"ViewWindow.FrameworkWindow", [] { return GetHostViewWnd() == nullptr; }},
        {"Application.GetFrame", [] { return GetHostMainWnd() == nullptr; }},
        {"Scene.ItemCount",
         [] {
             ItemArray p;
             return CollectSceneParts(p) == 0 && p.empty();
         }},
        {"Scene.Items",
         [] {
             // Starts at 1 because the diagonal must be set to 0 on failure, not merely reported
             // as missing by the return value.
             double d = 1;
             return GetModelDiagonal(d) == 0 && d == 0;
         }},
        {"Assembly.Children",
         [] {
             // Part 1 is still collected: a failing assembly costs its own children and does not
             // end the walk.
             ItemArray p;
             return CollectSceneParts(p) == 1;
         }},
        {"SceneUtility.Item",
         [] {
             return !IsEntityEnabled({0, 1, 0});
         }},
        {"Entity.Suppressed",
         [] {
             return !IsEntityEnabled({0, 1, 0});
         }},
        {"Shape.FaceIds",
         [&pane] {
             // Holds a stale id, which must be gone after the failure so that the caller does not
             // work with faces of another part.
             std::vector<int32_t> ids{1};
             GetPartFaceIds(pane, ids, 1);
             return ids.empty();
         }},
        {"Entity.GetShape",
         [] {
             std::vector<EntityNumberBase> t;
             return BuildEntityNumbering(t) == 0;
         }},
        {"Query.Placement",
         [] {
             std::vector<EntitySample> v;
             int f = 0;
             return !ExtractEntityGeometry({0, 1, 0}, v, f);
         }},
        {"Camera.Position", [] { return GetHostViewSymbolScale() == 1.0; }},
        {"Scene.GetSceneView", [] { return GetSceneViewObject() == nullptr; }},
        {"ViewWindow.GetGraphicsView", [] { return GetSceneObject25() == nullptr; }},
        {"Scene.AddinSegment", [] { return !GetAddinClsidString(); }},
    };
    for (auto& c : cases) {
        // The scene cached by an earlier row is dropped, so that each row has to fetch it again
        // under its own failure.
        pane.scene.reset();
        s.Records().SetFailing(c.call, true);
        EXPECT_TRUE(c.neutral()) << c.call;
        // Switched off before the next row, so that one call at a time is broken and each result
        // can be put down to it.
        s.Records().SetFailing(c.call, false);
    }
    // And they work again.
    EXPECT_TRUE(GetAddinClsidString().has_value());
    EXPECT_NE(GetSceneObject25(), nullptr);
    ItemArray parts;
    // Parts 1 and 3; the assembly itself is not counted.
    EXPECT_EQ(CollectSceneParts(parts), 2);
}

TEST(AddinAccessors, ARaisedHostErrorEndsThatCallOnly) {
    AddinSession s(blockScene(), "raised.scene");
    // Created from the add-in's class list and not through a scene, which allows its interfaces to
    // be called with arguments the host would not pass.
    auto edo = TollenClasses()->classes[1].create();
    auto interaction = host::Query<host::EdoInteraction>(edo);
    // A call through a null interface raises inside; the entry answers E_FAIL.
    EXPECT_EQ(interaction->BuildContextMenu(nullptr), host::E_FAIL);
    // A selected item without an entity during a pick: the notification ends, answered 0.
    CTabDial& pane = *EnsurePaneWnd();
    pane.PickMode = 3;
    s.Records().SetFailing("Query.Entity", true);
    // Called directly, so the HostError arrives here. The host entry above, by contrast, turned
    // its error into E_FAIL.
    EXPECT_THROW(TakePickFromSelection(pane, s.Item(1), host::kSelectVertex,
                                       ArrayOfInts(std::vector<int>{1})),
                 host::HostError);
    s.Records().SetFailing("Query.Entity", false);
    // The failed pick did not end pick mode by itself in this test's setup, so it is put back by
    // hand before the add-in is used further.
    pane.PickMode = 0;
    // The add-in goes on.
    EXPECT_TRUE(s.session.RunCommand("Tollen.Cmd4").Ok());
}

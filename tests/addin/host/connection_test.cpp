// The connection: pane, bars and commands, command states and routing, the refused second
// connection, a pane that is no framework window, disconnection.
#include "addin_support.h"

#include "addin/host/event_sinks.h"
#include "addin/host/selection.h"

using support::AddinSession;

namespace {

// A scene in metres with a single part of id 1; that id is the middle number of the reference {0,
// 1, 0} with which the tests show an analysis.
std::string blockScene() {
    return "unit m\n" + support::PartLine(1, support::BlockBrep());
}

// Searches the application's commands by their full name, such as "Tollen.Cmd3", and returns null
// when none has it.
std::shared_ptr<host::Command> commandOf(AddinSession& s, const std::string& name) {
    for (const auto& c : s.session.App()->commands)
        if (c->name == name)
            return c;
    return nullptr;
}

// The state each command got from the last update: "1 -1", "5 0", ...
std::map<int, int> updatedStates(AddinSession& s) {
    // The states are stored on the commands by this update, so it has to run before they are read.
    EXPECT_TRUE(s.session.UpdateCommands().Ok());
    // The key is the number after "Tollen.Cmd", so "Tollen.Cmd23" becomes 23. A command that got
    // no state is entered as 99, which matches neither of the expected values -1 and 0.
    std::map<int, int> states;
    for (const auto& c : s.session.App()->commands)
        states[std::stoi(c->name.substr(std::string("Tollen.Cmd").size()))] = c->state.value_or(99);
    return states;
}

// Counts over the whole journal as it stands, so a caller that wants the lines of one step must
// clear the journal first.
int viewCommands() {
    int n = 0;
    for (const auto& line : TreeJournalLines())
        if (line.rfind("view command", 0) == 0)
            n++;
    return n;
}

} // namespace

TEST(AddinConnection, MakesThePaneAndNineteenCommandsOnThreeBars) {
    AddinSession s;
    EXPECT_EQ(s.Dump("panes"), "pane \"Redavidudizi FEA\" kind 1 id 59421 hidden window\n");
    // No command update has run yet, hence the question marks. The main bar lists Cmd2 before Cmd1
    // although Cmd1 is created first, and the container repeats the main bar's four commands.
    EXPECT_EQ(s.Dump("bars"), "bar \"Redavidudizi FEA Main\"\n"
                              "  Tollen.Cmd2 \"Hide FEA\" state ?\n"
                              "  Tollen.Cmd1 \"Show FEA\" state ?\n"
                              "  Tollen.Cmd3 \"Add FEA\" state ?\n"
                              "  Tollen.Cmd4 \"Save FEA\" state ?\n"
                              "bar \"Redavidudizi FEA Display\"\n"
                              "  Tollen.Cmd15 \"Toggle Mesh Faces\" state ?\n"
                              "  Tollen.Cmd16 \"Toggle Mesh Edges\" state ?\n"
                              "  Tollen.Cmd17 \"Toggle Mesh Nodes\" state ?\n"
                              "  Tollen.Cmd18 \"Toggle Mesh Transparency\" state ?\n"
                              "  Tollen.Cmd22 \"Toggle Cutting Plane (SHIFT to edit)\" state ?\n"
                              "  Tollen.Cmd23 \"Toggle BC Symbols\" state ?\n"
                              "bar \"Redavidudizi FEA Selection\"\n"
                              "  Tollen.Cmd5 \"Clear Mesh Selection\" state ?\n"
                              "  Tollen.Cmd6 \"Select Body Mesh\" state ?\n"
                              "  Tollen.Cmd7 \"Select Face Mesh\" state ?\n"
                              "  Tollen.Cmd8 \"Select Edge Mesh\" state ?\n"
                              "  Tollen.Cmd9 \"Select Vertex Mesh\" state ?\n"
                              "  Tollen.Cmd10 \"Select Element Solid\" state ?\n"
                              "  Tollen.Cmd11 \"Select Element Face\" state ?\n"
                              "  Tollen.Cmd12 \"Select Element Edge\" state ?\n"
                              "  Tollen.Cmd13 \"Select Element Node\" state ?\n"
                              "container\n"
                              "  Tollen.Cmd2 \"Hide FEA\" state ?\n"
                              "  Tollen.Cmd1 \"Show FEA\" state ?\n"
                              "  Tollen.Cmd3 \"Add FEA\" state ?\n"
                              "  Tollen.Cmd4 \"Save FEA\" state ?\n");
    // Creation order, texts and pictures of the commands; no command 14.
    const auto& commands = s.session.App()->commands;
    // Codes 1 to 13, 15 to 18, 22 and 23 make 13 + 4 + 2 = 19.
    ASSERT_EQ(commands.size(), 19u);
    std::vector<std::string> names;
    for (const auto& c : commands)
        names.push_back(c->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "Tollen.Cmd1", "Tollen.Cmd2", "Tollen.Cmd3", "Tollen.Cmd4", "Tollen.Cmd5",
                  "Tollen.Cmd6", "Tollen.Cmd7", "Tollen.Cmd8", "Tollen.Cmd9", "Tollen.Cmd10",
                  "Tollen.Cmd11", "Tollen.Cmd12", "Tollen.Cmd13", "Tollen.Cmd15", "Tollen.Cmd16",
                  "Tollen.Cmd17", "Tollen.Cmd18", "Tollen.Cmd22", "Tollen.Cmd23"}));
    auto add = commandOf(s, "Tollen.Cmd3");
    EXPECT_EQ(add->description, "Add new FEA Simulation");
    EXPECT_EQ(add->shortCaption, "Add FEA Sim");
    EXPECT_EQ(add->small.id, 215);
    EXPECT_EQ(add->small.width, 16);
    EXPECT_EQ(add->small.height, 15);
    EXPECT_EQ(add->large.id, 216);
    EXPECT_EQ(add->large.width, 26);
    EXPECT_EQ(add->large.height, 25);
    // The description keeps its typo.
    EXPECT_EQ(commandOf(s, "Tollen.Cmd22")->description,
              "Tobble Cutting Plane on and off (SHIFT to edit)");
    // Here the small picture has the higher id, the reverse of Cmd3 with 215 and 216.
    EXPECT_EQ(commandOf(s, "Tollen.Cmd4")->small.id, 2296);
    EXPECT_EQ(commandOf(s, "Tollen.Cmd4")->large.id, 2295);
    // The pane window sits in the pane.
    auto pane = s.session.App()->panes.at(0);
    // The window the host holds must be the very one the add-in reaches through GetPaneWnd, since
    // the add-in's other calls work on that one.
    ASSERT_NE(pane->Content(), nullptr);
    EXPECT_EQ(pane->Content(), GetPaneWnd());
    EXPECT_EQ(GetPaneWnd()->TemplateId(), 221);
}

TEST(AddinConnection, CommandStatesFollowTheAnalysisShown) {
    AddinSession s(blockScene(), "states.scene");
    // A document is open but has no analysis: only the four main commands get -1, the others 0.
    auto states = updatedStates(s);
    for (auto [code, state] : states)
        EXPECT_EQ(state, code <= 4 ? -1 : 0) << "code " << code;

    // An analysis document without analysis data: only its symbols command joins.
    s.NewAnalysis();
    // These two conditions define the middle stage: NewAnalysis without bodies makes the document,
    // while the analysis data counts as active only after bodies are collected.
    ASSERT_TRUE(HasCurrentDocument());
    ASSERT_FALSE(HasActiveAnalysisData());
    states = updatedStates(s);
    for (auto [code, state] : states)
        EXPECT_EQ(state, code <= 4 || code == 23 ? -1 : 0) << "code " << code;

    // The analysis shown: every command.
    GetActiveFeaTree()->CollectMaterialBodies({{0, 1, 0}});
    // The stored states do not change by themselves, so they have to be asked for again after each
    // stage.
    states = updatedStates(s);
    for (auto [code, state] : states)
        EXPECT_EQ(state, -1) << "code " << code;
}

TEST(AddinConnection, ResultCommandsReachTheResultViewOnlyWhileAnAnalysisIsShown) {
    AddinSession s(blockScene(), "route.scene");
    // No bodies are passed, so the analysis exists but is not yet shown.
    s.NewAnalysis();
    // Clicked (without the state query) while nothing is shown: nothing sent, S_OK.
    for (int code : {5, 13, 15, 18, 22}) {
        // OnExecute is fired at the command's own sinks, which reaches the add-in's handler even
        // though these commands have state 0 at this stage.
        auto command = commandOf(s, "Tollen.Cmd" + std::to_string(code));
        auto answers = command->events.Fire(s.Records(), "command 1",
                                            [](host::CommandEvents& e) { return e.OnExecute(); });
        // Exactly one sink per command: a second one would run each click twice. ASSERT also
        // guards the index below.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], host::S_OK);
    }
    EXPECT_EQ(viewCommands(), 0);

    // From here an analysis is shown, and the same kind of command must get through to the view.
    GetActiveFeaTree()->CollectMaterialBodies({{0, 1, 0}});
    // The view number is no fixed offset from the code: codes 5 to 13 add 43085, 15 and 18 add
    // 43084 because there is no code 14, and 22 adds 43094.
    struct Case {
        int code;
        int view;
    } cases[] = {{5, 43090}, {9, 43094}, {13, 43098}, {15, 43099}, {18, 43102}, {22, 43116}};
    for (const Case& c : cases) {
        // Cleared for each case, so the count of 1 below belongs to this command alone.
        ClearTreeJournal();
        // The event record is not cleared, so redraws are measured as the difference between the
        // counts before and after the command.
        size_t redraws =
            std::count(s.Records().Events().begin(), s.Records().Events().end(), "draw 2");
        ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd" + std::to_string(c.code)).Ok());
        EXPECT_EQ(support::JournalCount("view command " + std::to_string(c.view) + " 0"), 1)
            << "code " << c.code;
        // The mesh display toggles redraw the host view.
        size_t after =
            std::count(s.Records().Events().begin(), s.Records().Events().end(), "draw 2");
        // Of the cases above, 15 and 18 must add one redraw and 5, 9, 13 and 22 none.
        EXPECT_EQ(after - redraws, c.code >= 15 && c.code <= 18 ? 1u : 0u) << "code " << c.code;
    }
    // Code 23 toggles the case's symbols.
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd23").Ok());
    // One run gives 1, so the symbols were on before it.
    EXPECT_EQ(GetActiveFeaTree()->symbolsOff, 1);
}

TEST(AddinConnection, MainCommandsShowHideAddAndSave) {
    AddinSession s(blockScene(), "main.scene");
    auto pane = s.session.App()->panes.at(0);
    // No analysis yet: "Show FEA" tells so.
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd1").Ok());
    EXPECT_EQ(ui::TheDriver().BoxTexts(), (std::vector<std::string>{"No FEA for this model."}));
    // Despite its caption this command toggles: the first run leaves the pane visible, the second
    // hides it.
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd2").Ok());
    EXPECT_TRUE(pane->visible);
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd2").Ok());
    EXPECT_FALSE(pane->visible);
    // The answer must be queued first, because the command does not return until its modal dialog
    // closes.
    ui::TheDriver().QueueDialog(2207, [](ui::Dialog& d) { d.OnOK(); });
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    // The previous step hid the pane, so it is the new analysis that brings it back.
    EXPECT_TRUE(pane->visible);
    EXPECT_TRUE(support::JournalHas("NewAnalysis "));
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd4").Ok());
    EXPECT_EQ(support::JournalCount("SaveAnalysisData 0"), 1);
}

TEST(AddinConnection, NewAnalysisRefusesUnnamedModelsOtherRenderingModesAndASecondModel) {
    AddinSession s;
    // A new model has no file name yet, which gives the first refusal.
    ASSERT_TRUE(s.session.New().Ok());
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    ASSERT_TRUE(s.session.Open(support::Scene("first.scene", blockScene())).Ok());
    // Mode 3 is refused and mode 6, set below, is accepted; nothing else changes between the two
    // runs.
    ASSERT_TRUE(s.session.Edit({"document", "rendering", "3"}).Ok());
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    ASSERT_TRUE(s.session.Edit({"document", "rendering", "6"}).Ok());
    // Only this run gets a dialog answer, since the other three end at their message box.
    ui::TheDriver().QueueDialog(2207, [](ui::Dialog& d) { d.OnOK(); });
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    // The second model becomes the active one while the first still has its analysis, which gives
    // the third refusal.
    ASSERT_TRUE(s.session.Open(support::Scene("second.scene", blockScene())).Ok());
    ASSERT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    auto boxes = ui::TheDriver().BoxTexts();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "You must use 'File>Save' or 'File>Save As' to name your model\n"
                        "before adding FEA analysis.");
    EXPECT_EQ(boxes[1], "For FEA, rendering mode must be set to Advanced Rendering.\n"
                        "Use Tools>Options>Rendering to set rendering to Advanced "
                        "OpenGL/Direct3D.");
    EXPECT_EQ(boxes[2], "FEA Analysis on only one model at a time.\nFEA SIM creation Aborted.");
    // Only the accepted run left a document; a refusal must not register one.
    EXPECT_EQ(CFeaManager::Instance().documents.size(), 1u);
}

TEST(AddinConnection, ASecondConnectionIsRefusedAndChangesNothing) {
    AddinSession s;
    size_t bars = s.session.App()->bars.size(), commands = s.session.App()->commands.size();
    // A copy, not a reference, so that lines added by the second connection would show up in the
    // comparison.
    auto journal = TreeJournalLines();
    CTollenAddin* addin = GetTollenAddin();
    ASSERT_NE(addin, nullptr);
    // The site is new and valid, so the refusal can only come from the connection that already
    // exists.
    auto site = std::make_shared<host::AddinSite>(s.session.Context(), s.session.App());
    EXPECT_EQ(addin->Connect(site), host::E_FAIL);
    EXPECT_EQ(s.session.App()->bars.size(), bars);
    EXPECT_EQ(s.session.App()->commands.size(), commands);
    // Nothing was loaded again (the resource choice journals its start-up steps).
    EXPECT_EQ(TreeJournalLines(), journal);
    // A null site is refused too, after a disconnection.
    ASSERT_EQ(addin->Disconnect(), host::S_OK);
    // After the disconnection no earlier connection stands in the way, so here the null site
    // itself is the reason for the failure.
    EXPECT_EQ(addin->Connect(nullptr), host::E_FAIL);
}

TEST(AddinConnection, APaneThatIsNoFrameworkWindowStillGetsTheCommands) {
    // AddinSession loads the add-in in its constructor, which would be too late: the failure has
    // to be set on the session before loading.
    host::Session session;
    ui::TheDriver().Reset();
    session.Records().SetFailing("Pane.Window", true);
    // A failing Pane.Window does not end the connection, in contrast to the host calls in
    // FailingHostCallsEndTheConnectionWithAFailure.
    ASSERT_TRUE(session.LoadAddin(support::TollenPath()).Ok());
    EXPECT_EQ(session.App()->commands.size(), 19u);
    EXPECT_EQ(session.App()->bars.size(), 3u);
    EXPECT_EQ(GetPaneWnd(), nullptr);
    // Without the pane singleton names read "No Doc" and the forwarders do nothing.
    std::string text;
    FormatEntityId(text, 7);
    EXPECT_EQ(text, "7_No Doc");
    // In {2, 7, 3} the 2 gives the letter F, 7 is the entity id and 3 the number after the letter,
    // hence "F 3: 7_No Doc".
    FormatEntityLabel(text, {2, 7, 3});
    EXPECT_EQ(text, "F 3: 7_No Doc");
    EXPECT_EQ(PaneAddTreeTab(nullptr, "Sim S1"), 0);
    EXPECT_EQ(PaneRefreshTabs(), 0);
    PaneRemoveTreeTab(nullptr);
    PaneSetTreeTabLabel(nullptr, "x");
    // Checked again because none of the forwarders may create the missing window on demand.
    EXPECT_EQ(GetPaneWnd(), nullptr);
}

TEST(AddinConnection, FailingHostCallsEndTheConnectionWithAFailure) {
    for (const char* call :
         {"AddinSite.GetApplication", "Environment.GetManager", "UiManager.CreatePane",
          "UiManager.CreateCommandBar", "CommandBar.Controls", "ControlCollection.Add",
          "UiManager.GetCommandContainer", "AddinSite.CreateCommand"}) {
        // Each call gets its own session, so a failure set for one does not carry over to the
        // next, and each stops the connection at a different step.
        host::Session session;
        session.Records().SetFailing(call, true);
        auto loaded = session.LoadAddin(support::TollenPath());
        EXPECT_FALSE(loaded.Ok()) << call;
        EXPECT_FALSE(session.AddinLoaded()) << call;
        // What was made is cleaned up: nothing of the add-in stays advised.
        std::string sinks;
        session.Dump({"sinks"}, sinks);
        // No document was opened, so the application's line is the whole dump, and its count must
        // be back at 0.
        EXPECT_EQ(sinks, "application 0\n") << call;
    }
}

TEST(AddinConnection, DisconnectionLeavesNoSinkBarOrPaneWindow) {
    AddinSession s(blockScene(), "leave.scene");
    s.NewAnalysis({{0, 1, 0}});
    ASSERT_NE(GetPaneWnd(), nullptr);
    // With a second scene open, the disconnection has to clean up after more than the document
    // that carries the analysis.
    ASSERT_TRUE(s.session.Open(support::Scene("leave2.scene", blockScene())).Ok());
    // Shows that the application's sink was in place, so the 0 after unloading is the work of the
    // disconnection.
    EXPECT_EQ(s.Dump("sinks").find("application 1\n"), 0u);
    ASSERT_TRUE(s.session.UnloadAddin().Ok());
    EXPECT_EQ(s.Records().Faults(), std::vector<std::string>{});
    std::string sinks = s.Dump("sinks");
    EXPECT_EQ(sinks.find("application 0\n"), 0u) << sinks;
    // A document's line reads like "document NAME 0 draw 0", so a document sink left behind would
    // appear as a 1 between spaces.
    EXPECT_EQ(sinks.find(" 1 "), std::string::npos) << sinks;
    // The heading alone remains: the commands must leave the container as well as the three bars.
    EXPECT_EQ(s.Dump("bars"), "container\n");
    EXPECT_EQ(s.Dump("panes"), "");
    EXPECT_EQ(GetPaneWnd(), nullptr);
    // A count of 0 means no object of the add-in still holds its module.
    EXPECT_EQ(ModuleLockCount(), 0);
}

TEST(AddinConnection, TheHostClosingThenUnloadingLeavesNothingAdvised) {
    AddinSession s(blockScene(), "closing.scene");
    s.NewAnalysis({{0, 1, 0}});
    // A running interactor adds to what the closing has to end; ASSERT makes sure that it really
    // started.
    ASSERT_EQ(StartInteractor(*GetPaneWnd(), 2, 7), 1);
    // The host's order at its exit: application closing, then the add-in unloaded.
    s.session.App()->FireEvent(2, [](host::ApplicationEvents& e) { return e.OnAppClosing(); });
    // The closing event alone must remove the application's sink, before the unloading begins.
    EXPECT_EQ(s.session.App()->events.Count(), 0u);
    // Unloading now meets sinks that are already gone and still has to succeed without the host
    // recording a fault.
    ASSERT_TRUE(s.session.UnloadAddin().Ok());
    EXPECT_EQ(s.Records().Faults(), std::vector<std::string>{});
    // The document is still open and so still listed, but both its own count and its draw count
    // must be 0.
    EXPECT_EQ(s.Dump("sinks"), "application 0\ndocument " + s.doc->state.name + " 0 draw 0\n");
    EXPECT_EQ(ModuleLockCount(), 0);
}

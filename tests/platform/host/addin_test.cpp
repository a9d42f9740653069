// Add-in loading with the stub add-in: class table, connection, pane, command state and run,
// extension objects with their mouse entries and menu, disconnection and unloading; libraries
// that are no add-ins.
#include "host_support.h"

#include "ui/window.h"

using host::Query;
using support::OpenScene;

namespace {

constexpr const char* kStubEdo = "{66666666-7777-8888-9999-AAAAAAAAAAAA}";

std::shared_ptr<host::Pane> paneOf(host::Session& s, const std::string& caption) {
    for (const auto& p : s.App()->panes)
        if (p->caption == caption)
            return p;
    return nullptr;
}

} // namespace

TEST(HostAddin, TheStubConnectsMakesItsPaneAndCommandAndDisconnects) {
    host::Session s;
    auto loaded = s.LoadAddin(QX_STUB_ADDIN);
    ASSERT_TRUE(loaded.Ok()) << loaded.message;
    EXPECT_TRUE(s.AddinLoaded());
    auto pane = paneOf(s, "Stub Pane");
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->visible);
    EXPECT_EQ(pane->id, 59421);
    ASSERT_EQ(s.App()->commands.size(), 2u);
    auto command = s.App()->commands[0];
    EXPECT_EQ(command->name, "Stub.Cmd1");
    EXPECT_EQ(command->small.id, 204);
    ASSERT_EQ(s.App()->bars.size(), 1u);
    EXPECT_EQ(s.App()->bars[0]->collection->controls.size(), 2u);
    // The add-in's window sits in the pane's place, shown with it.
    ASSERT_TRUE(pane->Window());
    ui::Window* window = pane->Content();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->TemplateId(), 221);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->GetWindowRect(), pane->Window()->GetWindowRect());

    // A command run asks for its state first, then executes.
    size_t mark = s.Records().Events().size();
    auto ran = s.RunCommand("Stub.Cmd1");
    ASSERT_TRUE(ran.Ok()) << ran.message;
    std::vector<std::string> events(s.Records().Events().begin() + static_cast<long>(mark),
                                    s.Records().Events().end());
    EXPECT_EQ(events, (std::vector<std::string>{"command 2 Stub.Cmd1", "command 1 Stub.Cmd1"}));
    EXPECT_EQ(command->state, -1);
    EXPECT_EQ(s.App()->statusText, "Stub executed");
    EXPECT_FALSE(s.RunCommand("Stub.Cmd9").Ok());

    // The add-in follows application events.
    ASSERT_TRUE(s.Open(support::Scene("stub.scene", "unit m\n")).Ok());
    EXPECT_EQ(s.App()->statusText, "Stub saw " + *s.ActiveDocument()->Name());

    auto unloaded = s.UnloadAddin();
    ASSERT_TRUE(unloaded.Ok()) << unloaded.message;
    EXPECT_FALSE(s.AddinLoaded());
    EXPECT_TRUE(s.Records().Faults().empty()) << s.Records().Faults().front();
    EXPECT_TRUE(s.App()->commands.empty());
    EXPECT_TRUE(s.App()->bars.empty());
    EXPECT_TRUE(s.App()->panes.empty());
    EXPECT_EQ(s.App()->events.Count(), 0u);
    EXPECT_FALSE(pane->visible); // the add-in closed it before the host removed it
    EXPECT_EQ(pane->Content(), nullptr); // and destroyed its window
    EXPECT_FALSE(s.UnloadAddin().Ok());
}

TEST(HostAddin, ExtensionObjectsTakeMouseEntriesAndFillTheMenu) {
    OpenScene s("unit m\n");
    ASSERT_TRUE(s.session.LoadAddin(QX_STUB_ADDIN).Ok());
    auto container = Query<host::EdoContainer>(Query<host::Scene>(s.doc)->GetEdoContainer());
    ASSERT_TRUE(container);
    std::shared_ptr<host::Unknown> edo;
    ASSERT_EQ(container->Create(kStubEdo, -1, edo), host::S_OK);
    ASSERT_TRUE(edo);
    std::shared_ptr<host::Unknown> again;
    ASSERT_EQ(container->Create(kStubEdo, -1, again), host::S_OK);
    EXPECT_EQ(again, edo); // one object per class in a scene
    EXPECT_EQ(container->Create("{00000000-0000-0000-0000-000000000000}", -1, again),
              host::CLASS_E_CLASSNOTAVAILABLE);

    struct Move {
        std::string event;
        int x, y, flags;
    };
    for (const Move& m : {Move{"move", 10, 20, 0}, Move{"ldown", 1, 2, 1}, Move{"lup", 3, 4, 0},
                          Move{"rdown", 5, 6, 2}, Move{"rup", 7, 8, 0}, Move{"ldblclk", 9, 10, 1},
                          Move{"rdblclk", 11, 12, 2}}) {
        ASSERT_TRUE(s.session.Mouse(m.event, m.x, m.y, m.flags).Ok());
        EXPECT_EQ(s.session.App()->statusText, m.event + " " + std::to_string(m.x) + " " +
                                                   std::to_string(m.y) + " " +
                                                   std::to_string(m.flags));
    }
    EXPECT_FALSE(s.session.Mouse("wheel", 0, 0, 0).Ok());

    // The menu: the host's own entries are taken away by the extension object.
    std::vector<host::MenuLine> lines;
    ASSERT_TRUE(s.session.ShowMenu(lines).Ok());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].id, 500);
    EXPECT_EQ(lines[1].caption, "Stub 501");
    EXPECT_EQ(lines[1].description, "Stub entry 501");
    ASSERT_TRUE(s.session.ChooseMenu(501).Ok());
    EXPECT_EQ(s.session.App()->statusText, "menu 501");
    EXPECT_FALSE(s.session.ChooseMenu(101).Ok()); // the host's entry is gone

    // While an object of the add-in lives outside the host, the library stays loaded.
    ASSERT_EQ(container->Remove(kStubEdo, -1), host::S_OK);
    EXPECT_EQ(container->Remove(kStubEdo, -1), host::E_FAIL);
    ASSERT_TRUE(s.session.UnloadAddin().Ok());
    EXPECT_NE(s.session.Records().Faults().back().find("kept loaded"), std::string::npos);
    edo.reset();
    again.reset();
}

TEST(HostAddin, LibrariesThatAreNoAddinsAreRefused) {
    host::Session s;
    auto missing = s.LoadAddin("/nonexistent/libTollen.so");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.message.find("cannot load the add-in '/nonexistent/libTollen.so'"),
              std::string::npos);
    // The host's own library has no class table.
    auto plain = s.LoadAddin(QX_HOST_LIBRARY);
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.message.find("has no class table TollenClasses"), std::string::npos);
    EXPECT_FALSE(s.AddinLoaded());
    // A relative path is made absolute.
    std::string stub = QX_STUB_ADDIN;
    std::string folder = stub.substr(0, stub.rfind('/'));
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto relative = s.LoadAddin(stub.substr(stub.rfind('/') + 1));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(relative.Ok()) << relative.message;
    EXPECT_NE(s.Records().Calls().size(), 0u);
    EXPECT_NE(std::find(s.Records().Calls().begin(), s.Records().Calls().end(),
                        "addin loaded " + stub),
              s.Records().Calls().end());
}

TEST(HostAddin, SinksTheAddinLeavesAreDroppedAndNoted) {
    // An add-in that is unloaded with a document sink still advised: the host drops the sink
    // before the library goes and notes it.
    host::Session s;
    ASSERT_TRUE(s.LoadAddin(QX_STUB_ADDIN).Ok());
    ASSERT_TRUE(s.New().Ok());
    struct Leftover : host::DocumentEvents {};
    s.ActiveDocument()->Advise(std::make_shared<Leftover>());
    ASSERT_TRUE(s.UnloadAddin().Ok());
    EXPECT_EQ(s.ActiveDocument()->events.Count(), 0u);
    ASSERT_FALSE(s.Records().Faults().empty());
    EXPECT_EQ(s.Records().Faults().back(), "addin left 1 advised sinks");
}

TEST(HostAddin, TheIdleUpdateAsksEveryCommandForItsState) {
    host::Session s;
    ASSERT_TRUE(s.LoadAddin(QX_STUB_ADDIN).Ok());
    for (const auto& command : s.App()->commands)
        EXPECT_FALSE(command->state);
    size_t mark = s.Records().Events().size();
    std::ostringstream out;
    ASSERT_TRUE(s.Execute("update", out).Ok());
    std::vector<std::string> events(s.Records().Events().begin() + static_cast<long>(mark),
                                    s.Records().Events().end());
    EXPECT_EQ(events, (std::vector<std::string>{"command 2 Stub.Cmd1", "command 2 Stub.Cmd2"}));
    for (const auto& command : s.App()->commands)
        EXPECT_EQ(command->state, -1);
    EXPECT_FALSE(s.Execute("update now", out).Ok());
}

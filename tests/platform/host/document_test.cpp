// Documents: names, units, the events of new, open, activate, save, saveas and close, scene
// files read back as written, and scene files or part files that cannot be read.
#include "host_support.h"

#include "host/scene_file.h"
#include "ui/window.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using host::Query;
using support::OpenScene;

namespace {

// The application and document events logged after `from`.
std::vector<std::string> eventsSince(host::Session& s, size_t from) {
    std::vector<std::string> out;
    const auto& all = s.Records().Events();
    // `from` is the number of entries before the action under test, so entry `from` is the first
    // new one. Matching at position 0 tests the prefix; other entries, such as those for drawing,
    // are left out so that the expected lists hold nothing but event codes.
    for (size_t i = from; i < all.size(); i++)
        if (all[i].rfind("app ", 0) == 0 || all[i].rfind("doc ", 0) == 0)
            out.push_back(all[i]);
    return out;
}

// A sink recording what reaches it, so the order is checked where the add-in sees it.
struct RecordingAppSink : host::ApplicationEvents {
    // Texts in order of arrival. They carry the document's name as it was at the time of the call,
    // which the numeric event log does not show.
    std::vector<std::string> seen;
    host::HResult OnDocumentClosing(const std::shared_ptr<host::Document>& d) override {
        return note("closing " + *d->Name());
    }
    host::HResult OnNewDocument(const std::shared_ptr<host::Document>& d) override {
        return note("new " + *d->Name());
    }
    host::HResult OnDocumentOpened(const std::shared_ptr<host::Document>& d) override {
        return note("opened " + *d->Name());
    }
    host::HResult OnDocumentActivated(const std::shared_ptr<host::Document>& d) override {
        return note("activated " + *d->Name());
    }
    host::HResult OnNoActiveDocument() override { return note("none active"); }
    // Answers S_OK for all the handlers, so the sink only watches and reports no failure to the
    // host.
    host::HResult note(const std::string& text) {
        seen.push_back(text);
        return host::S_OK;
    }
};

// The smallest scene with a solid in it. The path is written without quotes, so it must not
// contain blanks.
std::string holedBoxScene() { return "unit mm\npart 1 file " + support::HoledBoxStep() + "\n"; }

std::vector<std::string> gmshModels() {
    // Gmsh keeps its models in one state for the whole process, so the list is read under the lock
    // that the host uses for it.
    std::lock_guard lock(host::GmshMutex());
    std::vector<std::string> names;
    gmsh::model::list(names);
    return names;
}

} // namespace

TEST(HostDocuments, NewDocumentsAreNumberedScenes) {
    host::Session s;
    auto sink = std::make_shared<RecordingAppSink>();
    // Advised before the first document, as a sink hears nothing of what happened earlier.
    s.App()->Advise(sink);
    ASSERT_TRUE(s.New().Ok());
    ASSERT_TRUE(s.New().Ok());
    EXPECT_EQ(*s.ActiveDocument()->Name(), "Scene2");
    // The codes and the sink's texts describe the same calls: 4 is a new document and 7 its
    // activation. The second document becomes active without a closing event for the first.
    EXPECT_EQ(eventsSince(s, 0), (std::vector<std::string>{"app 4", "app 7", "app 4", "app 7"}));
    EXPECT_EQ(sink->seen, (std::vector<std::string>{"new Scene1", "activated Scene1",
                                                    "new Scene2", "activated Scene2"}));
    // A new document is empty, in millimetres, drawn once.
    auto scene = Query<host::Scene>(s.ActiveDocument());
    EXPECT_EQ(scene->ItemCount(), 0);
    EXPECT_EQ(Query<host::DocumentUnits>(s.ActiveDocument())->LengthUnit(), host::kUnitMm);
    EXPECT_FALSE(s.Save().Ok()); // never saved: saveas first
}

TEST(HostDocuments, OpenSendsItsEventsInOrderEitherWay) {
    // Open can send the document events 10 and 12 in either order. The application events around
    // them stay put: 5 comes first and 7 last in both runs.
    for (bool swapped : {false, true}) {
        host::Session s;
        auto sink = std::make_shared<RecordingAppSink>();
        s.App()->Advise(sink);
        std::string path = support::Scene("order.scene", holedBoxScene());
        ASSERT_TRUE(s.Open(path, swapped).Ok());
        auto expected = swapped ? std::vector<std::string>{"app 5", "doc 12", "doc 10", "app 7"}
                                : std::vector<std::string>{"app 5", "doc 10", "doc 12", "app 7"};
        EXPECT_EQ(eventsSince(s, 0), expected);
        // The document's name is the scene file's absolute path; the view was drawn after.
        EXPECT_EQ(*s.ActiveDocument()->Name(), std::filesystem::weakly_canonical(path).string());
        // Drawing comes after the activation, so a sink has heard all the opening events before
        // the first picture.
        EXPECT_EQ(s.Records().Events().back(), "draw 2");
        EXPECT_EQ(sink->seen.front(), "opened " + *s.ActiveDocument()->Name());
        // The path names the document, and the same scene cannot be open twice in one session.
        EXPECT_FALSE(s.Open(path).Ok()); // open already
    }
}

TEST(HostDocuments, SaveAsWritesThenRenamesAndReadsBackTheSame) {
    fixtures::TempFolder folder("saveas");
    host::Session s;
    // Uses a bit of everything that has to survive the writing: another unit, view settings, a
    // name with a blank that needs quotes, a parent, a turn combined with a move, and a hidden
    // part.
    ASSERT_TRUE(s.Open(support::Scene(
                           "round.scene",
                           "unit cm\nrendering 4\nwindow 640 480\nassembly 7 name \"My Frame\" "
                           "move 0 0 1\npart 1 parent 7 file " +
                               support::BlockBrep() + " turn 1 0 0 30 move 0.5 0 0 hidden\n"))
                    .Ok());
    auto doc = s.ActiveDocument();
    size_t mark = s.Records().Events().size();
    std::string target = folder / "copy.scene";
    ASSERT_TRUE(s.SaveAs(target).Ok());
    // Saving under a new name sends 8 and not also 7, the event of a plain save.
    EXPECT_EQ(eventsSince(s, mark), (std::vector<std::string>{"doc 8"}));
    EXPECT_EQ(*doc->Name(), target);
    ASSERT_TRUE(std::filesystem::exists(target));

    // Saving again: event 7 first, then the file.
    mark = s.Records().Events().size();
    ASSERT_TRUE(s.Save().Ok());
    EXPECT_EQ(eventsSince(s, mark), (std::vector<std::string>{"doc 7"}));

    // A second session reads the file, because the first one still has it open under that name.
    // Both stay alive so that their items can be compared directly.
    host::Session t;
    ASSERT_TRUE(t.Open(target).Ok());
    auto copy = t.ActiveDocument();
    EXPECT_EQ(Query<host::DocumentUnits>(copy)->LengthUnit(), host::kUnitCm);
    EXPECT_EQ(copy->state.rendering, 4);
    EXPECT_EQ(copy->state.width, 640);
    auto item = copy->FindItem(1);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->state.hidden);
    // The parent is held weakly, so it is locked for the read; the temporary keeps it alive to the
    // end of the expression.
    EXPECT_EQ(item->state.parent.lock()->state.name, "My Frame");
    auto a = item->ToScene(), b = doc->FindItem(1)->ToScene();
    // The nine entries of the rotation are compared with a small tolerance, since the turn of 30
    // degrees passes through text and is computed anew.
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(a.r[i], b.r[i], 1e-12);
    EXPECT_NEAR(host::Length(a.t - b.t), 0, 1e-12);
    // An exact comparison: the camera was not given in the first scene, so the numbers the host
    // chose must be written with enough digits to read back unchanged.
    EXPECT_EQ(copy->state.camera, doc->state.camera);
}

TEST(HostDocuments, CloseActivatesAnotherOrReportsNone) {
    host::Session s;
    ASSERT_TRUE(s.New().Ok());
    ASSERT_TRUE(s.Open(support::Scene("close.scene", holedBoxScene())).Ok());
    // Documents are addressed by their place, counted from 1, so "1" is the new scene and the
    // opened file becomes inactive.
    ASSERT_TRUE(s.Activate("1").Ok());
    EXPECT_EQ(*s.ActiveDocument()->Name(), "Scene1");
    size_t mark = s.Records().Events().size();
    ASSERT_TRUE(s.Close().Ok());
    // Code 1 announces the closing and 7 the activation of the document that remains.
    EXPECT_EQ(eventsSince(s, mark), (std::vector<std::string>{"app 1", "app 7"}));
    mark = s.Records().Events().size();
    ASSERT_TRUE(s.Close().Ok());
    // With no document left, 16 takes the place of the activation.
    EXPECT_EQ(eventsSince(s, mark), (std::vector<std::string>{"app 1", "app 16"}));
    EXPECT_EQ(s.ActiveDocument(), nullptr);
    // Without an active document there is nothing to close, and a number beyond the list activates
    // nothing; both fail instead of being ignored.
    EXPECT_FALSE(s.Close().Ok());
    EXPECT_FALSE(s.Activate("3").Ok());
}

TEST(HostDocuments, UnitWordsGiveTheHostCodes) {
    // The order matters: a word's index is the unit code the host must report, from 0 for mm to 5
    // for yd.
    const char* words[] = {"mm", "cm", "m", "in", "ft", "yd"};
    for (int code = 0; code < 6; code++) {
        OpenScene s(std::string("unit ") + words[code] + "\n", std::string("u") + words[code] + ".scene");
        EXPECT_EQ(Query<host::DocumentUnits>(s.doc)->LengthUnit(), code) << words[code];
    }
    EXPECT_NEAR(host::UnitToMetres(host::kUnitYd), 0.9144, 1e-15);
}

TEST(HostDocuments, BrepPartsAreReadInTheDocumentUnit) {
    // The unit ball read in a scene in centimetres is 1 cm across.
    OpenScene s("unit cm\npart 1 file " + support::BallBrep() + "\n");
    auto mass = Query<host::MassProperties>(s.Item(1));
    // The volume is in cubic metres: a radius of 1 cm is 0.01 m, and its cube is the factor 1e-6,
    // giving about 4.19e-6. Read in millimetres, the same ball would come out a thousand times
    // smaller.
    EXPECT_NEAR(*mass->Volume(0.1, nullptr), 4 * M_PI / 3 * 1e-6, 1e-15);
}

TEST(HostDocuments, BadSceneFilesFailWithTheirLine) {
    std::string block = support::BlockBrep();
    // The messages are fragments, most of them with the line number that has to be reported. The
    // two assemblies naming each other fail as a cycle and not as an unknown parent, so a parent
    // may be defined further down; parents are looked up after the lines have been read.
    struct Case {
        std::string text, message;
    } cases[] = {
        {"unit mm\ncolour red\n", ":2: unknown statement 'colour'"},
        {"unit furlong\n", ":1: unknown unit 'furlong'"},
        {"part 1 file " + block + " size 3\n", ":1: unknown key 'size'"},
        {"part 1 file " + block + "\npart 1 file " + block + "\n", ":2: duplicate id 1"},
        {"part 1 file " + block + " parent 4\n", ":1: unknown parent 4"},
        {"assembly 2 parent 3\nassembly 3 parent 2\n", "a cycle of parents"},
        {"part 1 file " + block + "\npart 2 file " + block + " parent 1\n",
         ":2: parent 1 is no assembly"},
        {"part 1 name x\n", ":1: part 1 has no file"},
        {"part 1 file " + block + " move 1 2\n", ":1: missing a number"},
        {"part 1 file \"" + block + "\n", ":1: unterminated quoted word"},
        {"part 0 file " + block + "\n", ":1: ids are positive"},
        {"part 1 file " + block + " type 7\n", ":1: a part's type is 1 or 20"},
        {"camera position 1 1 1\n", ":1: the camera needs a position and a target"},
    };
    for (const auto& c : cases) {
        host::Session s;
        std::string path = support::Scene("bad.scene", c.text);
        auto outcome = s.Open(path);
        EXPECT_EQ(outcome.status, 1) << c.text;
        // Looks for the fragment anywhere in the message, because the path of the scene file
        // differs from one machine to another.
        EXPECT_NE(outcome.message.find(c.message), std::string::npos)
            << outcome.message << " / wanted " << c.message;
        // A scene that fails must leave no document and send no event, so that a sink never hears
        // of a document that does not come to exist.
        EXPECT_TRUE(s.App()->documents.empty());
        EXPECT_TRUE(s.Records().Events().empty());
    }
}

TEST(HostDocuments, UnreadablePartFilesLeaveNothingBehind) {
    fixtures::TempFolder folder("badparts");
    std::string missing = folder / "missing.step";
    std::string empty = folder / "empty.brep";
    std::string corrupt = folder / "corrupt.step";
    std::string garbage = folder / "garbage.brep";
    std::string curves = folder / "wire.brep";
    fixtures::WriteText(empty, "");
    fixtures::WriteText(corrupt, "ISO-10303-21;\nHEADER;nonsense\n");
    fixtures::WriteText(garbage, "not a shape\n");
    // A readable file holding a lone circle: the import itself succeeds, and the failure has to
    // come from the check for solids and sheets.
    fixtures::WriteCad(curves, false, [] {
        gmsh::model::occ::addCircle(0, 0, 0, 1);
    });
    // Taken before the first attempt, so that models of other origin in the same process do not
    // disturb the comparison.
    auto models = gmshModels();
    for (const auto& [file, message] :
         std::vector<std::pair<std::string, std::string>>{
             {missing, "Could not read file '" + missing + "'"},
             {empty, "Could not read file '" + empty + "'"},
             {corrupt, "Could not read file '" + corrupt + "'"},
             {garbage, "Could not read file '" + garbage + "'"},
             {curves, "holds no solid and no sheet"}}) {
        host::Session s;
        std::string scene = folder / "parts.scene";
        // A good part first: it must not stay either.
        fixtures::WriteText(scene, "part 1 file " + support::CubeBrep() + "\npart 2 file " +
                                       file + "\n");
        auto outcome = s.Open(scene);
        EXPECT_EQ(outcome.status, 1);
        // The bad part stands in the second line of the scene, and the message must name that line
        // in front of the reason.
        EXPECT_NE(outcome.message.find(scene + ":2: "), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find(message), std::string::npos) << outcome.message;
        EXPECT_TRUE(s.App()->documents.empty());
        // Checked while the session is still alive: Open itself must have removed the model of the
        // good first part, not the session's destructor.
        EXPECT_EQ(gmshModels(), models);
    }
}

TEST(HostDocuments, EditingAnItemChangesTheStampAndTellsTheDocument) {
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    auto scene = Query<host::Scene>(s.doc);
    int stamp = *scene->ChangeStamp();
    size_t mark = s.session.Records().Events().size();
    // Takes the same words as a line of a scene file. Two properties change in one call, and the
    // document is told once.
    ASSERT_TRUE(s.session.Edit({"part", "1", "move", "0", "0", "0.5", "suppressed"}).Ok());
    EXPECT_NE(*scene->ChangeStamp(), stamp);
    EXPECT_EQ(eventsSince(s.session, mark), (std::vector<std::string>{"doc 9"}));
    EXPECT_EQ(Query<host::Entity>(s.Item(1))->Suppressed(), true);
    // The number comes back as it was given, 0.5 in a scene in millimetres, so no conversion to
    // metres takes place here.
    EXPECT_NEAR(s.Item(1)->ToScene().t.z, 0.5, 1e-15);
    mark = s.session.Records().Events().size();
    ASSERT_TRUE(s.session.Edit({"view", "field", "0.3", "window", "100", "50"}).Ok());
    // A change of the view has its own code, 11, apart from the 9 for an item.
    EXPECT_EQ(eventsSince(s.session, mark), (std::vector<std::string>{"doc 11"}));
    int w, h;
    ASSERT_EQ(scene->GetView()->Size(w, h), host::S_OK);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(scene->GetView()->GetCamera()->Field(), 0.3);
    // The view's window has the view's size; the main window is there for the add-in's dialogs.
    ui::Window* window = scene->GetViewObject()->GetWindow()->FrameworkWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetClientRect().Width(), 100);
    EXPECT_EQ(window->GetClientRect().Height(), 50);
    ASSERT_TRUE(s.session.App()->GetFrame()->MainWindow());
    EXPECT_EQ(s.session.App()->GetFrame()->MainWindow()->GetWindowText(), "Dravel");
    // An unknown id, an unknown key and a value out of range are refused; for the field, 0.3 is
    // taken and 4 is not.
    EXPECT_FALSE(s.session.Edit({"part", "2", "hidden"}).Ok());
    EXPECT_FALSE(s.session.Edit({"part", "1", "wobble"}).Ok());
    EXPECT_FALSE(s.session.Edit({"view", "field", "4"}).Ok());
}

TEST(HostDocuments, InjectedFailuresGiveNeutralResults) {
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    auto& records = s.session.Records();
    // Fetched before the failures are switched on, so that the calls below have a working object
    // to start from.
    auto scene = Query<host::Scene>(s.doc);
    // A failure is set by the name of the call and lasts until it is switched off. Calls with a
    // value then give an empty optional and queries a null pointer, which callers must test before
    // use.
    records.SetFailing("Scene.ChangeStamp", true);
    records.SetFailing("Query.SceneUtility", true);
    records.SetFailing("Shape.FaceIds", true);
    EXPECT_EQ(scene->ChangeStamp(), std::nullopt);
    EXPECT_EQ(Query<host::SceneUtility>(scene), nullptr);
    // The item, its entity and its shape are still delivered; just the last call of the chain
    // fails.
    EXPECT_EQ(Query<host::Entity>(s.doc->FindItem(1))->GetShape(-1)->FaceIds(), std::nullopt);
    records.SetFailing("Scene.ChangeStamp", false);
    EXPECT_TRUE(scene->ChangeStamp().has_value());
}

TEST(HostDocuments, ShowingAndHidingIsNoChangeOfTheModel) {
    OpenScene s("unit mm\npart 1 file " + support::HoledBoxStep() + "\n");
    auto scene = Query<host::Scene>(s.doc);
    int stamp = *scene->ChangeStamp();
    // Goes to the item directly, while the next change uses Edit: the stamp has to stay the same
    // on both ways.
    ASSERT_EQ(s.Item(1)->SetVisible(false), host::S_OK);
    EXPECT_TRUE(s.Item(1)->state.hidden);
    ASSERT_TRUE(s.session.Edit({"part", "1", "shown", "name", "Other"}).Ok());
    // One comparison covers hiding, showing and renaming, as the stamp was taken before all three.
    EXPECT_EQ(*scene->ChangeStamp(), stamp);
    EXPECT_EQ(s.Item(1)->Name(), "Other");
    // Excluding a part does count as a change of the model, unlike hiding it, so whoever keeps
    // results by the stamp has to compute them again.
    ASSERT_TRUE(s.session.Edit({"part", "1", "excluded"}).Ok());
    EXPECT_NE(*scene->ChangeStamp(), stamp);
}

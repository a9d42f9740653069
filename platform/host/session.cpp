// The host session: documents opened from scene files, the add-in module, and the user's
// actions (picks, mouse, menu, commands) sent to the add-in as the host's events and callbacks.
//
// State owned here: the application (documents, active one, the add-in's user-interface pieces)
// and the loaded add-in (library handle, class table, add-in object, its site). Invariants:
//  1. The active document is one of the application's documents, or null when there is none.
//  2. Every object of the add-in the host holds (sinks, extension objects, the add-in object) is
//     released before its library is unloaded; a library that still has live objects is kept.
#include "host/session.h"

#include "graphics/view.h"
#include "host/kernel.h"
#include "host/scene_file.h"
#include "ui/bitmap.h"
#include "ui/driver.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "win/library.h"
#include "win/module.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace host {

namespace fs = std::filesystem;

struct Session::Addin {
    std::string path;
    std::unique_ptr<win::Library> library;
    const AddinModule* module = nullptr;
    std::shared_ptr<Unknown> object;
    std::shared_ptr<AddinServer> server;
    std::shared_ptr<AddinSite> site;
    bool connected = false;
};

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : canonical).string();
}

std::string pickWord(PickKind kind) {
    switch (kind) {
    case PickKind::Part: return "part";
    case PickKind::Face: return "face";
    case PickKind::Edge: return "edge";
    case PickKind::Vertex: return "vertex";
    }
    return "?";
}

template <class T>
void toggle(std::vector<T>& list, const T& value, bool add, bool remove) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end() && add)
        list.push_back(value);
    else if (it != list.end() && remove)
        list.erase(it);
}

// Writes a document's scene as a scene file.
SceneFile sceneFileOf(const Document& doc) {
    SceneFile scene;
    scene.unit = doc.state.unit;
    scene.rendering = doc.state.rendering;
    scene.driver = doc.state.driver;
    scene.width = doc.state.width;
    scene.height = doc.state.height;
    scene.camera = SceneFileCamera{doc.state.camera.position, doc.state.camera.target,
                                   doc.state.camera.field};
    std::vector<std::shared_ptr<SceneItem>> stack(doc.state.roots.rbegin(),
                                                  doc.state.roots.rend());
    while (!stack.empty()) {
        auto item = stack.back();
        stack.pop_back();
        const auto& s = item->state;
        SceneFileItem out;
        static_cast<ItemRecord&>(out) = s;
        auto parent = s.parent.lock();
        out.parent = parent ? parent->state.id : 0;
        scene.items.push_back(out);
        for (auto it = s.children.rbegin(); it != s.children.rend(); ++it)
            stack.push_back(*it);
    }
    return scene;
}

} // namespace

// The main window of the host program, its panes on the left and its views beside them.
constexpr ui::Rect kMainWindow{0, 0, 1280, 800};
constexpr int kPaneWidth = 480;

Session::Session() : context_(std::make_shared<HostContext>()) {
    mainWindow_ = std::make_unique<ui::Window>();
    mainWindow_->Create(nullptr, 0, kMainWindow, ui::WS_VISIBLE);
    mainWindow_->SetWindowText("Dravel");
    app_ = std::make_shared<Application>(context_);
    app_->mainWindow = mainWindow_.get();
    app_->firstContainer = std::make_shared<CommandContainer>(context_);
    addinPath_ = DefaultAddinPath();
    context_->createObject = [this](const std::string& clsid) -> std::shared_ptr<Unknown> {
        if (!addin_ || !addin_->module)
            return nullptr;
        const AddinModule& m = *addin_->module;
        for (int i = 0; i < m.classCount; i++)
            if (m.classes[i].clsid && clsid == m.classes[i].clsid && m.classes[i].create) {
                std::shared_ptr<Unknown> made;
                CallAddin(context_->records, "create " + clsid, [&] {
                    made = m.classes[i].create();
                    return made ? S_OK : E_FAIL;
                });
                return made;
            }
        return nullptr;
    };
}

Session::~Session() {
    app_->FireEvent(kAppClosing, [](ApplicationEvents& s) { return s.OnAppClosing(); });
    if (addin_)
        UnloadAddin();
    for (auto& doc : std::vector(app_->documents))
        dropDocument(doc);
    app_->active.reset();
    app_->events.Clear();
    app_->panes.clear();
    app_->mainWindow = nullptr;
    mainWindow_.reset();
    context_->createObject = nullptr;
}

std::string Session::DefaultAddinPath() const { return win::ExecutableFolder() + "libTollen.so"; }

bool Session::AddinLoaded() const { return addin_ != nullptr; }

std::shared_ptr<Document> Session::makeDocument(const std::string& name) {
    auto doc = std::make_shared<Document>(context_);
    doc->state.name = name;
    doc->drawing = std::make_shared<DrawingObject>(context_);
    doc->view = std::make_shared<View>(context_, doc);
    doc->viewWindow = std::make_shared<ui::Window>();
    doc->viewWindow->Create(mainWindow_.get(), 0, ui::Rect{}, ui::WS_CHILD | ui::WS_VISIBLE);
    placeView(*doc);
    makeGraphics(doc);
    return doc;
}

void Session::makeGraphics(const std::shared_ptr<Document>& doc) {
    doc->addinSegments.clear();
    doc->graphics = std::make_shared<gfx::View>(doc->state.driver, doc->state.width,
                                                doc->state.height);
    std::weak_ptr<Document> weak = doc;
    doc->viewWindow->SetPainter([weak](ui::Bitmap& target, const ui::Rect& rect) {
        auto d = weak.lock();
        std::vector<uint8_t> rgb;
        int w = d ? d->state.width : 0, h = d ? d->state.height : 0;
        if (!d || !d->RenderPicture(w, h, rgb))
            return;
        for (int y = rect.top; y < rect.bottom && y < h; y++)
            for (int x = rect.left; x < rect.right && x < w; x++) {
                const uint8_t* p = &rgb[3 * (size_t(y) * w + x)];
                target.SetPixel(x - rect.left, y - rect.top,
                                uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
    });
}

void Session::placeView(Document& doc) {
    doc.viewWindow->MoveWindow(
        {kPaneWidth, 0, kPaneWidth + doc.state.width, doc.state.height});
}

void Session::dropDocument(const std::shared_ptr<Document>& doc) {
    auto& docs = app_->documents;
    docs.erase(std::remove(docs.begin(), docs.end(), doc), docs.end());
    doc->state.closed = true;
    doc->viewWindow->DestroyWindow();
    doc->graphics.reset();
    doc->state.running.reset();
    doc->state.facets.clear();
    doc->state.extensions.clear();
}

// ---------------------------------------------------------------------------------------------
// Documents.

Outcome Session::Open(const std::string& path, bool loadPhase2First) {
    std::string full = absolutePath(path);
    for (const auto& doc : app_->documents)
        if (doc->state.name == full)
            return Outcome::Failed("'" + full + "' is open already");
    SceneFile scene;
    std::string error;
    if (!ReadSceneFile(full, scene, error))
        return Outcome::Failed(error);

    auto doc = makeDocument(full);
    auto& s = doc->state;
    s.saved = true;
    s.unit = scene.unit;
    s.rendering = scene.rendering;
    s.driver = scene.driver;
    s.width = scene.width;
    s.height = scene.height;
    placeView(*doc);
    makeGraphics(doc);
    for (const auto& fileItem : scene.items) {
        auto item = std::make_shared<SceneItem>(context_);
        auto& is = item->state;
        static_cast<ItemRecord&>(is) = fileItem;
        is.document = doc;
        if (!fileItem.IsAssembly()) {
            is.cad = CadPart::Read(fileItem.file, UnitToMetres(scene.unit), &error);
            if (!is.cad)
                return Outcome::Failed(full + ":" + std::to_string(fileItem.line) + ": " + error);
        }
        s.items[is.id] = item;
    }
    for (const auto& fileItem : scene.items) {
        auto item = s.items[fileItem.id];
        if (fileItem.parent) {
            auto parent = s.items[fileItem.parent];
            item->state.parent = parent;
            parent->state.children.push_back(item);
        } else {
            s.roots.push_back(item);
        }
    }
    if (scene.camera) {
        s.camera = {scene.camera->position, scene.camera->target, scene.camera->field};
        s.cameraGiven = true;
    } else {
        doc->FitCamera();
    }

    app_->documents.push_back(doc);
    app_->active = doc;
    app_->FireEvent(kAppDocumentOpened, [&](ApplicationEvents& e) { return e.OnDocumentOpened(doc); });
    auto phase1 = [&] {
        doc->FireEvent(kDocLoadPhase1, [&](DocumentEvents& e) { return e.OnLoadPhase1(doc); });
    };
    auto phase2 = [&] {
        doc->FireEvent(kDocLoadPhase2, [](DocumentEvents& e) { return e.OnLoadPhase2(); });
    };
    if (loadPhase2First) {
        phase2();
        phase1();
    } else {
        phase1();
        phase2();
    }
    app_->FireEvent(kAppDocumentActivated,
                    [&](ApplicationEvents& e) { return e.OnDocumentActivated(doc); });
    doc->Redraw();
    return Outcome::Done("opened " + full);
}

Outcome Session::New() {
    auto doc = makeDocument("Scene" + std::to_string(context_->nextSceneNumber++));
    doc->FitCamera();
    app_->documents.push_back(doc);
    app_->active = doc;
    app_->FireEvent(kAppNewDocument, [&](ApplicationEvents& e) { return e.OnNewDocument(doc); });
    app_->FireEvent(kAppDocumentActivated,
                    [&](ApplicationEvents& e) { return e.OnDocumentActivated(doc); });
    doc->Redraw();
    return Outcome::Done("new " + doc->state.name);
}

Outcome Session::Activate(const std::string& which) {
    std::shared_ptr<Document> found;
    int number;
    if (ParseInt(which, number)) {
        if (number >= 1 && number <= static_cast<int>(app_->documents.size()))
            found = app_->documents[number - 1];
    } else {
        std::string full = absolutePath(which);
        for (const auto& doc : app_->documents)
            if (doc->state.name == which || doc->state.name == full)
                found = doc;
    }
    if (!found)
        return Outcome::Failed("no document '" + which + "'");
    app_->active = found;
    app_->FireEvent(kAppDocumentActivated,
                    [&](ApplicationEvents& e) { return e.OnDocumentActivated(found); });
    found->Redraw();
    return Outcome::Done("active " + found->state.name);
}

Outcome Session::Close() {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    doc->StopInteractor();
    app_->FireEvent(kAppDocumentClosing,
                    [&](ApplicationEvents& e) { return e.OnDocumentClosing(doc); });
    dropDocument(doc);
    if (!app_->documents.empty()) {
        auto next = app_->documents.back();
        app_->active = next;
        app_->FireEvent(kAppDocumentActivated,
                        [&](ApplicationEvents& e) { return e.OnDocumentActivated(next); });
        next->Redraw();
    } else {
        app_->active.reset();
        app_->FireEvent(kAppNoActiveDocument,
                        [](ApplicationEvents& e) { return e.OnNoActiveDocument(); });
    }
    return Outcome::Done("closed " + doc->state.name);
}

Outcome Session::Save() {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    if (!doc->state.saved)
        return Outcome::Failed("'" + doc->state.name +
                               "' has never been saved: give it a file with saveas FILE");
    doc->FireEvent(kDocSaving, [](DocumentEvents& e) { return e.OnSaving(0); });
    std::string error;
    if (!WriteSceneFile(sceneFileOf(*doc), doc->state.name, error))
        return Outcome::Failed(error);
    return Outcome::Done("saved " + doc->state.name);
}

Outcome Session::SaveAs(const std::string& path) {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    std::string full = absolutePath(path);
    std::string error;
    if (!WriteSceneFile(sceneFileOf(*doc), full, error))
        return Outcome::Failed(error);
    doc->state.name = full;
    doc->state.saved = true;
    doc->FireEvent(kDocRenamed, [&](DocumentEvents& e) { return e.OnRenamed(full); });
    return Outcome::Done("saved as " + full);
}

Outcome Session::Edit(const std::vector<std::string>& words) {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    if (words.empty())
        return Outcome::Failed("edit what? (part, assembly, view, document)");
    size_t at = 1;
    auto number = [&](double& v) {
        return at < words.size() && ParseNumber(words[at++], v);
    };
    auto vec = [&](Vec3& v) { return number(v.x) && number(v.y) && number(v.z); };
    const std::string& what = words[0];
    if (what == "part" || what == "assembly") {
        int id;
        if (words.size() < 2 || !ParseInt(words[1], id))
            return Outcome::Failed("edit " + what + " needs an id");
        auto item = doc->FindItem(id);
        if (!item || item->IsPart() != (what == "part"))
            return Outcome::Failed("no " + what + " " + words[1]);
        ItemRecord changed = item->state;
        bool moved = false, modelChanged = false;
        for (at = 2; at < words.size();) {
            const std::string& key = words[at++];
            if (key == "name" && at < words.size()) {
                changed.name = words[at++];
            } else if (key == "move") {
                if (!vec(changed.move))
                    return Outcome::Failed("move needs x y z");
                moved = modelChanged = true;
            } else if (key == "turn") {
                if (!vec(changed.turnAxis) || !number(changed.turnDegrees) ||
                    Length(changed.turnAxis) == 0)
                    return Outcome::Failed("turn needs an axis x y z and degrees");
                moved = modelChanged = true;
            } else if (key == "hidden" || key == "shown") {
                changed.hidden = key == "hidden";
            } else if (key == "excluded" || key == "included") {
                changed.excluded = key == "excluded";
                modelChanged = true;
            } else if (key == "suppressed" || key == "unsuppressed") {
                changed.suppressed = key == "suppressed";
                modelChanged = true;
            } else {
                return Outcome::Failed("unknown item key '" + key + "'");
            }
        }
        static_cast<ItemRecord&>(item->state) = changed;
        // The model changed (not only its display): the change stamp moves.
        if (modelChanged)
            doc->state.changeStamp++;
        doc->FireEvent(kDocItemChanged,
                       [&](DocumentEvents& e) { return e.OnItemChanged(item, moved ? 1 : 0); });
        doc->Redraw();
        return Outcome::Done("edited " + what + " " + words[1]);
    }
    if (what == "view") {
        Document::CameraState camera = doc->state.camera;
        int width = doc->state.width, height = doc->state.height;
        for (at = 1; at < words.size();) {
            const std::string& key = words[at++];
            double w, h;
            if (key == "position" ? !vec(camera.position)
                : key == "target" ? !vec(camera.target)
                : key == "field"  ? !number(camera.field) || camera.field <= 0 ||
                                       camera.field >= M_PI
                : key == "window" ? !number(w) || !number(h) || w < 1 || h < 1
                                  : true)
                return Outcome::Failed("bad view key or value at '" + key + "'");
            if (key == "window") {
                width = static_cast<int>(w);
                height = static_cast<int>(h);
            }
        }
        doc->state.camera = camera;
        doc->state.cameraGiven = true;
        doc->state.width = width;
        doc->state.height = height;
        placeView(*doc);
        doc->FireEvent(kDocViewChanged, [](DocumentEvents& e) { return e.OnViewChanged(0); });
        doc->Redraw();
        return Outcome::Done("edited view");
    }
    if (what == "document") {
        struct {
            int unit, rendering;
            std::string driver;
        } s{doc->state.unit, doc->state.rendering, doc->state.driver};
        for (at = 1; at < words.size();) {
            const std::string& key = words[at++];
            if (at >= words.size())
                return Outcome::Failed("'" + key + "' needs a value");
            const std::string& value = words[at++];
            if (key == "unit") {
                s.unit = UnitCode(value);
                if (s.unit < 0)
                    return Outcome::Failed("unknown unit '" + value + "'");
            } else if (key == "rendering") {
                if (!ParseInt(value, s.rendering))
                    return Outcome::Failed("rendering needs a number");
            } else if (key == "driver") {
                s.driver = value;
            } else {
                return Outcome::Failed("unknown document key '" + key + "'");
            }
        }
        doc->state.unit = s.unit;
        doc->state.rendering = s.rendering;
        if (doc->state.driver != s.driver) {
            doc->state.driver = s.driver;
            makeGraphics(doc);
        }
        return Outcome::Done("edited document");
    }
    return Outcome::Failed("edit what? (part, assembly, view, document)");
}

// ---------------------------------------------------------------------------------------------
// The add-in.

Outcome Session::LoadAddin(const std::string& path) {
    if (addin_)
        return Outcome::Failed("an add-in is loaded already (" + addin_->path + ")");
    std::string full = absolutePath(path);
    auto addin = std::make_unique<Addin>();
    addin->path = full;
    addin->library = std::make_unique<win::Library>();
    if (!addin->library->Load(full))
        return Outcome::Failed("cannot load the add-in '" + full + "': " +
                               addin->library->ErrorText() + " (error " +
                               std::to_string(addin->library->Error()) + ")");
    auto classes =
        reinterpret_cast<AddinClassesFunction>(addin->library->Symbol(kAddinClassesSymbol));
    const AddinModule* module = classes ? classes() : nullptr;
    if (!module || module->version != kAddinModuleVersion || !module->classes)
        return Outcome::Failed("'" + full + "' is no add-in: it has no class table " +
                               kAddinClassesSymbol);
    if (module->init && !module->init())
        return Outcome::Failed("the add-in '" + full + "' refused to start");
    addin->module = module;
    addin_ = std::move(addin);
    context_->records.AddCall("addin loaded " + full);

    const char* clsid = nullptr;
    for (int i = 0; i < module->classCount; i++)
        if (module->classes[i].category && kAddinCategory == module->classes[i].category)
            clsid = module->classes[i].clsid;
    if (clsid)
        addin_->object = context_->createObject(clsid);
    addin_->server = Query<AddinServer>(addin_->object);
    if (!addin_->server) {
        UnloadAddin();
        return Outcome::Failed("'" + full + "' offers no add-in object");
    }
    addin_->site = std::make_shared<AddinSite>(context_, app_);
    HResult hr = CallAddin(context_->records, "addin connect",
                           [&] { return addin_->server->Connect(addin_->site); });
    if (Failed(hr)) {
        UnloadAddin();
        return Outcome::Failed("the add-in failed to connect: " + HResultText(hr));
    }
    addin_->connected = true;
    return Outcome::Done("add-in connected: " + full);
}

void Session::releaseAddinObjects(std::vector<std::string>& left) {
    auto site = addin_->site;
    auto ofSite = [&](const auto& piece) { return site && piece->site.lock() == site; };
    size_t panes = std::erase_if(app_->panes, ofSite);
    size_t bars = std::erase_if(app_->bars, ofSite);
    size_t commands = std::erase_if(app_->commands, [&](const auto& c) {
        if (!ofSite(c))
            return false;
        c->events.Clear();
        return true;
    });
    std::erase_if(app_->firstContainer->controls, [](const auto& control) {
        auto command = control->command.lock();
        return !command || !command->site.lock();
    });
    if (panes || bars || commands)
        context_->records.AddCall("addin removed " + std::to_string(panes) + " panes, " +
                                  std::to_string(bars) + " bars, " + std::to_string(commands) +
                                  " commands");

    // Sinks the add-in left advised, and its extension objects: released here, because their
    // code goes with the library.
    size_t sinks = app_->events.Count();
    app_->events.Clear();
    size_t extensions = 0;
    for (const auto& doc : app_->documents) {
        sinks += doc->events.Count() + doc->drawing->events.Count();
        doc->events.Clear();
        doc->drawing->events.Clear();
        if (auto running = doc->state.running) {
            sinks += running->events.Count() + running->selectionSource->events.Count() +
                     running->mouseSource->events.Count();
            running->events.Clear();
            running->selectionSource->events.Clear();
            running->mouseSource->events.Clear();
        }
        extensions += doc->state.extensions.size();
        doc->state.extensions.clear();
    }
    if (sinks)
        left.push_back(std::to_string(sinks) + " advised sinks");
    if (extensions)
        context_->records.AddCall("addin removed " + std::to_string(extensions) +
                                  " extension objects");
}

Outcome Session::UnloadAddin() {
    if (!addin_)
        return Outcome::Failed("no add-in is loaded");
    if (addin_->connected)
        CallAddin(context_->records, "addin disconnect",
                  [&] { return addin_->server->Disconnect(); });
    std::vector<std::string> left;
    releaseAddinObjects(left);
    std::string path = addin_->path;
    for (const auto& what : left)
        context_->records.AddFault("addin left " + what);
    addin_->server.reset();
    addin_->object.reset();
    addin_->site.reset();
    const AddinModule* module = addin_->module;
    HResult canUnload = module->canUnloadNow ? module->canUnloadNow() : S_OK;
    if (canUnload == S_OK) {
        if (module->exit)
            module->exit();
        addin_->library->Free();
        context_->records.AddCall("addin unloaded " + path);
    } else {
        // Objects of the add-in still live somewhere: its code stays loaded for good (a library
        // kept here is never freed, not even at exit).
        static auto* resident = new std::vector<std::unique_ptr<win::Library>>;
        resident->push_back(std::move(addin_->library));
        context_->records.AddFault("addin kept loaded: it still has live objects");
    }
    addin_.reset();
    std::string text = "add-in unloaded";
    for (const auto& what : left)
        text += "; it left " + what;
    return Outcome::Done(text);
}

Outcome Session::RunCommand(const std::string& name) {
    std::shared_ptr<Command> command;
    for (const auto& c : app_->commands)
        if (c->name == name)
            command = c;
    if (!command)
        return Outcome::Failed("no command '" + name + "'");
    context_->records.AddEvent("command 2 " + name);
    command->events.Fire(context_->records, "command 2 " + name,
                         [](CommandEvents& e) { return e.OnUpdate(); });
    if (command->state && *command->state == 0)
        return Outcome::Failed("command '" + name + "' is disabled");
    context_->records.AddEvent("command 1 " + name);
    auto answers = command->events.Fire(context_->records, "command 1 " + name,
                                        [](CommandEvents& e) { return e.OnExecute(); });
    for (HResult hr : answers)
        if (Failed(hr))
            return Outcome::Failed("command '" + name + "' answered " + HResultText(hr));
    return Outcome::Done("ran " + name);
}

Outcome Session::UpdateCommands() {
    for (const auto& command : std::vector(app_->commands)) {
        std::string what = "command 2 " + command->name;
        context_->records.AddEvent(what);
        command->events.Fire(context_->records, what,
                             [](CommandEvents& e) { return e.OnUpdate(); });
    }
    return Outcome::Done("asked " + std::to_string(app_->commands.size()) + " command states");
}

// ---------------------------------------------------------------------------------------------
// Picks, mouse, menu.

Outcome Session::Pick(PickKind kind, int part, int local, PickModifier modifier) {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    auto item = doc->FindItem(part);
    if (!item || !item->IsPart() || !item->state.cad || !item->state.cad->Valid())
        return Outcome::Failed("no part " + std::to_string(part));
    if (!item->ShownInScene())
        return Outcome::Failed("part " + std::to_string(part) + " is not shown");
    CadPart& cad = *item->state.cad;
    Affine toScene = item->ToScene();
    std::string what = pickWord(kind) + " " + std::to_string(part) +
                       (kind == PickKind::Part ? "" : " " + std::to_string(local));
    Vec3 point;
    switch (kind) {
    case PickKind::Part: {
        auto b = cad.Box();
        point = Vec3{(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
        break;
    }
    case PickKind::Face: {
        auto pn = cad.HasFace(local) ? cad.FacePointNormal(local) : std::nullopt;
        if (!pn)
            return Outcome::Failed("part " + std::to_string(part) + " has no face " +
                                   std::to_string(local));
        point = pn->first;
        break;
    }
    case PickKind::Edge: {
        auto range = cad.CurveRange(local);
        auto p = range ? cad.CurvePoint(local, (range->first + range->second) / 2) : std::nullopt;
        if (!p)
            return Outcome::Failed("part " + std::to_string(part) + " has no edge " +
                                   std::to_string(local));
        point = *p;
        break;
    }
    case PickKind::Vertex: {
        auto p = cad.VertexPosition(local);
        if (!p)
            return Outcome::Failed("part " + std::to_string(part) + " has no vertex " +
                                   std::to_string(local));
        point = *p;
        break;
    }
    }
    point = toScene.Apply(point);

    int type = kind == PickKind::Part   ? kSelectPart
               : kind == PickKind::Face ? kSelectFace
               : kind == PickKind::Edge ? kSelectEdge
                                        : kSelectVertex;
    std::vector<int> ids;
    if (kind != PickKind::Part)
        ids.push_back(local);
    auto running = doc->state.running;
    if (running && running->running) {
        int mask = running->selectionSource->mask, level = running->selectionSource->level;
        int partBit = cad.Kind() == kShapeSheet ? 4 : 8;
        bool taken;
        if (level == 8) {
            taken = (mask & partBit) != 0;
            type = kSelectPart;
            ids.clear();
        } else {
            taken = type == kSelectPart     ? (mask & partBit) != 0
                    : type == kSelectFace   ? (mask & 1) != 0
                    : type == kSelectEdge   ? (mask & 2) != 0
                                            : level == 7;
        }
        if (!taken) {
            context_->records.AddCall("pick ignored " + what);
            return Outcome::Done("pick ignored by the filter");
        }
        auto& source = running->selectionSource->events;
        context_->records.AddEvent("select 4");
        source.Fire(context_->records, "select 4", [&](SelectEvents& e) {
            e.OnPreSelect(item, type, ids, point);
            return S_OK;
        });
        int refused = 0;
        context_->records.AddEvent("select 1");
        source.Fire(context_->records, "select 1", [&](SelectEvents& e) {
            int answer = e.OnSelect(item, type, ids, point);
            if (answer != 0)
                refused = answer;
            return S_OK;
        });
        if (refused)
            return Outcome::Done("pick refused by the add-in (" + std::to_string(refused) + ")");
    }

    auto& sel = doc->state.selection;
    bool add = true, remove = modifier == PickModifier::Ctrl;
    if (modifier == PickModifier::None)
        sel = {};
    if (type == kSelectPart) {
        toggle(sel.whole, item->state.id, add, remove);
    } else {
        auto& parts = sel.Entry(item->state.id);
        auto& list = type == kSelectFace ? parts.faces
                     : type == kSelectEdge ? parts.edges
                                           : parts.vertices;
        toggle(list, local, add, remove);
        sel.DropEmpty();
    }
    doc->SelectionChanged();
    return Outcome::Done("picked " + what);
}

Outcome Session::Mouse(const std::string& event, int x, int y, int flags) {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    static const char* const kEvents[] = {"move", "ldown", "lup", "rdown",
                                          "rup",  "ldblclk", "rdblclk"};
    if (std::find(std::begin(kEvents), std::end(kEvents), event) == std::end(kEvents))
        return Outcome::Failed("unknown mouse event '" + event +
                               "' (move, ldown, lup, rdown, rup, ldblclk, rdblclk)");
    std::string what = "mouse " + event + " " + std::to_string(x) + " " + std::to_string(y) +
                       " " + std::to_string(flags);
    context_->records.AddEvent(what);
    auto extensions = doc->state.extensions;
    for (auto& [clsid, object] : extensions) {
        auto mouse = Query<EdoMouse>(object);
        auto edo = Query<ExtensionDataObject>(object);
        CallAddin(context_->records, what + " " + clsid, [&]() -> HResult {
            if (event == "move")
                return mouse ? mouse->OnMouseMove(x, y, flags) : S_OK;
            if (event == "ldown")
                return mouse ? mouse->OnLButtonDown(x, y, flags) : S_OK;
            if (event == "lup")
                return mouse ? mouse->OnLButtonUp(x, y, flags) : S_OK;
            if (event == "rdown")
                return mouse ? mouse->OnRButtonDown(x, y, flags) : S_OK;
            if (event == "rdblclk")
                return mouse ? mouse->OnRButtonDblClk(x, y, flags) : S_OK;
            if (event == "rup")
                return edo ? edo->OnRButtonUp(x, y, flags) : S_OK;
            return edo ? edo->OnLButtonDblClk(x, y, flags) : S_OK;
        });
    }
    if (auto running = doc->state.running; running && running->running)
        running->mouseSource->events.Fire(context_->records, what, [&](MouseEvents& e) {
            if (event == "move")
                return e.OnMouseMove(x, y, flags);
            if (event == "ldown")
                return e.OnLButtonDown(x, y, flags);
            if (event == "lup")
                return e.OnLButtonUp(x, y, flags);
            if (event == "rdown")
                return e.OnRButtonDown(x, y, flags);
            if (event == "rup")
                return e.OnRButtonUp(x, y, flags);
            return e.OnDoubleClick(x, y, flags);
        });
    return Outcome::Done(what);
}

// The host's own entries of its context menu over the scene.
constexpr int kMenuZoomAll = 101;
constexpr int kMenuProperties = 102;

Outcome Session::ShowMenu(std::vector<MenuLine>& lines) {
    lines.clear();
    menuOwners_.clear();
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    auto menu = std::make_shared<Menu>(context_);
    menu->Add(-1, kMenuZoomAll, 0)->caption = "Zoom All";
    menu->Add(-1, kMenuProperties, 0)->caption = "Properties";
    auto extensions = doc->state.extensions;
    for (size_t i = 0; i < extensions.size(); i++) {
        auto interaction = Query<EdoInteraction>(extensions[i].second);
        if (!interaction)
            continue;
        std::vector<std::shared_ptr<MenuEntry>> before = menu->entries;
        CallAddin(context_->records, "menu " + extensions[i].first,
                  [&] { return interaction->BuildContextMenu(menu); });
        for (const auto& entry : menu->entries)
            if (std::find(before.begin(), before.end(), entry) == before.end())
                menuOwners_.push_back({entry->id, i});
    }
    for (const auto& entry : menu->entries)
        lines.push_back({entry->id, entry->caption, entry->description});
    return Outcome::Done();
}

Outcome Session::ChooseMenu(int id) {
    std::vector<MenuLine> lines;
    Outcome shown = ShowMenu(lines);
    if (!shown.Ok())
        return shown;
    if (std::none_of(lines.begin(), lines.end(), [&](auto& l) { return l.id == id; }))
        return Outcome::Failed("the menu has no entry " + std::to_string(id));
    auto doc = app_->active;
    for (auto& [entry, owner] : menuOwners_)
        if (entry == id) {
            auto interaction = Query<EdoInteraction>(doc->state.extensions[owner].second);
            HResult hr = CallAddin(context_->records, "menu choice " + std::to_string(id),
                                   [&] { return interaction->OnMenuCommand(id); });
            return Failed(hr) ? Outcome::Failed("menu entry " + std::to_string(id) +
                                                " answered " + HResultText(hr))
                              : Outcome::Done("chose " + std::to_string(id));
        }
    context_->records.AddCall("menu host entry " + std::to_string(id));
    if (id == kMenuZoomAll) {
        doc->FitCamera();
        doc->Redraw();
    }
    return Outcome::Done("chose " + std::to_string(id));
}

// ---------------------------------------------------------------------------------------------
// The view's picture, through the graphics stand-in.

Outcome Session::Image(const std::string& path) {
    auto doc = app_->active;
    if (!doc)
        return Outcome::Failed("no document is open");
    doc->Redraw();
    doc->DrawParts();
    if (!doc->graphics->SaveImage(absolutePath(path), doc->state.width, doc->state.height))
        return Outcome::Failed("cannot write the image '" + path + "' (PNG or BMP by its name)");
    return Outcome::Done("wrote " + path);
}

// The user-interface stand-in: its driver's script words and its clock.

Outcome Session::Ui(const std::string& line) {
    ui::Driver& driver = ui::TheDriver();
    ui::Driver::Status status = driver.RunScriptLine(line);
    if (status == ui::Driver::Status::Ok)
        return Outcome::Done();
    return {static_cast<int>(status), driver.FailureText()};
}

Outcome Session::Advance(int milliseconds) {
    ui::Loop::Instance().AdvanceClock(milliseconds);
    return Outcome::Done();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Child processes of this program that have not ended (zombies waiting to be reaped by their
// owner count as ended).
int runningChildren() {
    int count = 0;
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        // pid (comm) state ppid ...: the name may hold blanks, so read after the last ')'.
        size_t close = text.rfind(')');
        if (close == std::string::npos || close + 4 > text.size())
            continue;
        char state = text[close + 2];
        long ppid = std::strtol(text.c_str() + close + 4, nullptr, 10);
        if (ppid == self && state != 'Z' && state != 'X')
            count++;
    }
    closedir(proc);
    return count;
}

} // namespace

Outcome Session::WaitProcess(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    while (runningChildren() > 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return Outcome::Failed("processes still running after " +
                                   std::to_string(timeoutMs / 1000) + " s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Outcome::Done("no process runs");
}

} // namespace host

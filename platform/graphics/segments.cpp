// The segment tree: keys, paths, the open stack, includes, moving, copying and deleting.
//
// The database (database.h) owns one tree. Segments are found by path from the root, from the
// open segment or from a library root ("?Include Library" is the root's "include library"
// segment, "?driver" its "driver" segment); names compare in lower case with single blanks.
// Deleting a subtree first removes its keys from the maps, so later calls with those keys fail
// quietly (counted) instead of touching freed memory.
#include "graphics/database.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace gfx {

namespace {

Database* g_db = nullptr;

void MakeRoot(Database& db) {
    db.root = std::make_unique<Segment>();
    db.root->key = db.nextKey++;
    db.segments[db.root->key] = db.root.get();
}

Segment* FindChild(Segment* owner, const std::string& name) {
    if (name.size() > 1 && name[0] == '@') {
        Key k = std::strtoll(name.c_str() + 1, nullptr, 10);
        for (auto& c : owner->children)
            if (c->key == k)
                return c.get();
        return nullptr;
    }
    for (auto& c : owner->children)
        if (!c->name.empty() && c->name == name)
            return c.get();
    return nullptr;
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        parts.push_back(NormaliseName(path.substr(start, slash - start)));
        start = slash + 1;
    }
    return parts;
}

std::unique_ptr<Segment> Detach(Segment* s) {
    Segment* owner = s->owner;
    auto it = std::find_if(owner->children.begin(), owner->children.end(),
                           [&](const std::unique_ptr<Segment>& c) { return c.get() == s; });
    std::unique_ptr<Segment> taken = std::move(*it);
    owner->children.erase(it);
    return taken;
}

std::unique_ptr<Segment> CopyTree(const Segment& src, Segment* owner) {
    Database& db = Db();
    auto copy = std::make_unique<Segment>();
    copy->key = NewKey();
    copy->name = src.name;
    copy->owner = owner;
    copy->attrs = src.attrs;
    copy->driverWidth = src.driverWidth;
    copy->driverHeight = src.driverHeight;
    db.segments[copy->key] = copy.get();
    for (const auto& g : src.geometry) {
        auto gc = std::make_unique<Geometry>(*g);
        gc->key = NewKey();
        gc->owner = copy.get();
        db.geometry[gc->key] = gc.get();
        copy->geometry.push_back(std::move(gc));
    }
    for (const auto& inc : src.includes) {
        auto ic = std::make_unique<Include>(*inc);
        ic->key = NewKey();
        ic->owner = copy.get();
        db.includes[ic->key] = ic.get();
        copy->includes.push_back(std::move(ic));
    }
    for (const auto& c : src.children)
        copy->children.push_back(CopyTree(*c, copy.get()));
    return copy;
}

void DeleteGeometry(Geometry* g) {
    Segment* owner = g->owner;
    Db().geometry.erase(g->key);
    if (Db().inkLine == g->key)
        Db().inkLine = -1;
    auto& list = owner->geometry;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::unique_ptr<Geometry>& p) { return p.get() == g; }),
               list.end());
    NoteActivity(owner, kActivityGeometry);
}

void DeleteInclude(Include* inc) {
    Segment* owner = inc->owner;
    Db().includes.erase(inc->key);
    auto& list = owner->includes;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::unique_ptr<Include>& p) { return p.get() == inc; }),
               list.end());
    NoteActivity(owner, kActivitySegments);
}

void DeleteSegmentObject(Segment* s) {
    if (!s->owner) { // the root: empty it instead
        FlushContents("/", "everything");
        return;
    }
    Segment* owner = s->owner;
    NoteActivity(owner, kActivitySegments);
    ForgetSubtree(s);
    Detach(s);
}

// Which geometry kinds a flush word names (every kind for "geometry").
bool FlushKinds(const std::string& word, std::vector<GeoKind>* kinds) {
    struct Entry {
        const char* name;
        GeoKind kind;
    };
    static const Entry kWords[] = {
        {"shells", GeoKind::Shell},
        {"shell", GeoKind::Shell},
        {"meshes", GeoKind::Mesh},
        {"mesh", GeoKind::Mesh},
        {"polylines", GeoKind::Polyline},
        {"polyline", GeoKind::Polyline},
        {"polygons", GeoKind::Polygon},
        {"polygon", GeoKind::Polygon},
        {"lines", GeoKind::Line},
        {"line", GeoKind::Line},
        {"markers", GeoKind::Marker},
        {"marker", GeoKind::Marker},
        {"text", GeoKind::Text},
        {"images", GeoKind::Image},
        {"image", GeoKind::Image},
        {"cutting planes", GeoKind::CuttingPlane},
        {"cutting plane", GeoKind::CuttingPlane},
    };
    if (word == "geometry") {
        for (int k = 0; k <= int(GeoKind::CuttingPlane); ++k)
            kinds->push_back(GeoKind(k));
        return true;
    }
    for (const Entry& e : kWords)
        if (word == e.name) {
            kinds->push_back(e.kind);
            return true;
        }
    return false;
}

void FlushOne(Segment* s, const std::vector<GeoKind>& kinds, bool segments, bool includes,
              bool attributes) {
    Database& db = Db();
    if (!kinds.empty()) {
        auto& list = s->geometry;
        bool changed = false;
        for (auto& g : list)
            if (std::find(kinds.begin(), kinds.end(), g->kind) != kinds.end()) {
                db.geometry.erase(g->key);
                if (db.inkLine == g->key)
                    db.inkLine = -1;
                g.reset();
                changed = true;
            }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        if (changed)
            NoteActivity(s, kActivityGeometry);
    }
    if (includes && !s->includes.empty()) {
        for (auto& inc : s->includes)
            db.includes.erase(inc->key);
        s->includes.clear();
        NoteActivity(s, kActivitySegments);
    }
    if (segments && !s->children.empty()) {
        for (auto& c : s->children)
            ForgetSubtree(c.get());
        s->children.clear();
        NoteActivity(s, kActivitySegments);
    }
    if (attributes) {
        bool hadMatrix = s->attrs.matrix.has_value();
        s->attrs = Attributes();
        NoteActivity(s, kActivityAttributes | (hadMatrix ? kActivityPlacement : 0));
    }
}

void DumpSegment(const Segment& s, int depth, std::ostringstream& out) {
    std::string indent(size_t(depth) * 2, ' ');
    out << indent << (s.owner ? (s.name.empty() ? "@" + std::to_string(s.key) : s.name) : "/")
        << " [" << s.key << "]\n";
    const Attributes& a = s.attrs;
    auto line = [&](const char* what, const std::string& text) {
        if (!text.empty())
            out << indent << "  " << what << ": " << text << "\n";
    };
    line("visibility", FormatBitSetting(a.visibility));
    line("selectability", FormatBitSetting(a.selectability));
    line("color", FormatColorSetting(a.color));
    line("color map", a.colorMapText);
    line("heuristics", FormatOptions(a.heuristics));
    line("rendering options", FormatOptions(a.renderingOptions));
    line("text font", FormatOptions(a.textFont));
    line("driver options", FormatOptions(a.driverOptions));
    line("callbacks", FormatOptions(a.callbacks));
    if (a.markerSize)
        line("marker size", std::to_string(*a.markerSize));
    if (a.markerSymbol)
        line("marker symbol", *a.markerSymbol);
    if (a.lineWeight)
        line("line weight", std::to_string(*a.lineWeight));
    if (a.edgeWeight)
        line("edge weight", std::to_string(*a.edgeWeight));
    if (a.textAlignment)
        line("text alignment", *a.textAlignment);
    if (a.window) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%g, %g, %g, %g", (*a.window)[0], (*a.window)[1],
                      (*a.window)[2], (*a.window)[3]);
        line("window", buf);
    }
    if (a.windowPattern)
        line("window pattern", *a.windowPattern);
    if (a.camera)
        line("camera", "set");
    if (a.matrix)
        line("modelling matrix", "set");
    for (const auto& g : s.geometry) {
        out << indent << "  " << GeoKindName(g->kind) << " [" << g->key << "]";
        if (g->IsSurface())
            out << " points " << g->PointCount() << " face list " << g->FaceListLength();
        if (g->kind == GeoKind::Text)
            out << " \"" << g->text << "\"";
        out << "\n";
    }
    for (const auto& inc : s.includes)
        out << indent << "  include [" << inc->key << "] -> " << SegmentPath(inc->target) << "\n";
    for (const auto& c : s.children)
        DumpSegment(*c, depth + 1, out);
}

} // namespace

// --- Database -------------------------------------------------------------------------------

Database& Db() {
    if (!g_db) {
        g_db = new Database();
        MakeRoot(*g_db);
    }
    return *g_db;
}

Diagnostics& MutableDiagnostics() {
    return Db().diagnostics;
}

void ResetDatabase() {
    delete g_db;
    g_db = new Database();
    MakeRoot(*g_db);
}

const Diagnostics& GetDiagnostics() {
    return Db().diagnostics;
}

Key NewKey() {
    return Db().nextKey++;
}

const char* GeoKindName(GeoKind kind) {
    switch (kind) {
    case GeoKind::Shell:
        return "shell";
    case GeoKind::Mesh:
        return "mesh";
    case GeoKind::Polyline:
        return "polyline";
    case GeoKind::Polygon:
        return "polygon";
    case GeoKind::Line:
        return "line";
    case GeoKind::Marker:
        return "marker";
    case GeoKind::Text:
        return "text";
    case GeoKind::Image:
        return "image";
    case GeoKind::CuttingPlane:
        return "cutting plane";
    }
    return "";
}

Segment* SegmentByKey(Key key) {
    auto it = Db().segments.find(key);
    return it == Db().segments.end() ? nullptr : it->second;
}

Geometry* GeometryByKey(Key key) {
    auto it = Db().geometry.find(key);
    return it == Db().geometry.end() ? nullptr : it->second;
}

Segment* OpenSeg() {
    Database& db = Db();
    if (!db.openStack.empty())
        if (Segment* s = SegmentByKey(db.openStack.back()))
            return s;
    ++db.diagnostics.invalidKeys;
    return nullptr;
}

Segment* NewChild(Segment* owner, std::string_view name) {
    auto child = std::make_unique<Segment>();
    child->key = NewKey();
    child->name = NormaliseName(name);
    child->owner = owner;
    Segment* s = child.get();
    Db().segments[s->key] = s;
    owner->children.push_back(std::move(child));
    NoteActivity(owner, kActivitySegments);
    return s;
}

Segment* ResolvePath(std::string_view path, bool create, bool* subtree) {
    Database& db = Db();
    if (subtree)
        *subtree = false;
    std::string trimmed = NormaliseName(path);
    Segment* base = nullptr;
    if (!db.openStack.empty())
        base = SegmentByKey(db.openStack.back());
    if (!base)
        base = db.root.get();
    if (trimmed.empty())
        return create ? NewChild(base, "") : nullptr;

    std::vector<std::string> parts = SplitPath(trimmed);
    Segment* s = base;
    size_t first = 0;
    if (trimmed[0] == '/') {
        s = db.root.get();
    } else if (trimmed[0] == '?') {
        // A library root: "?Include Library", "?driver", ... below the root.
        std::string top = NormaliseName(std::string_view(parts[0]).substr(1));
        s = FindChild(db.root.get(), top);
        if (!s) {
            if (!create)
                return nullptr;
            s = NewChild(db.root.get(), top);
        }
        first = 1;
    }
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (s->owner)
                s = s->owner;
            continue;
        }
        if (part == "...") {
            if (i + 1 != parts.size())
                return nullptr;
            if (subtree)
                *subtree = true;
            continue;
        }
        Segment* child = FindChild(s, part);
        if (!child) {
            if (!create || part[0] == '@')
                return nullptr;
            child = NewChild(s, part);
        }
        s = child;
    }
    return s;
}

bool IsWithin(const Segment* s, const Segment* ancestor) {
    for (; s; s = s->owner)
        if (s == ancestor)
            return true;
    return false;
}

bool IsDriver(const Segment* s) {
    return s && s->owner && s->owner->owner && s->owner->owner->owner == Db().root.get() &&
           s->owner->owner->name == "driver";
}

Segment* DriverOf(const Segment* s) {
    for (; s; s = s->owner)
        if (IsDriver(s))
            return const_cast<Segment*>(s);
    return nullptr;
}

void NoteActivity(Segment* s, unsigned flags) {
    Database& db = Db();
    if (!s)
        return;
    auto found = db.pendingActivity.find(s->key);
    if (found != db.pendingActivity.end() && (found->second & flags) == flags)
        return; // already noted here, so also at every owner and includer
    std::vector<Segment*> work{s};
    std::set<Segment*> seen;
    while (!work.empty()) {
        Segment* x = work.back();
        work.pop_back();
        if (!seen.insert(x).second)
            continue;
        db.pendingActivity[x->key] |= flags;
        if (x->owner)
            work.push_back(x->owner);
        for (const auto& [key, inc] : db.includes)
            if (inc->target == x->key)
                work.push_back(inc->owner);
    }
}

void ForgetSubtree(Segment* s) {
    Database& db = Db();
    for (auto& g : s->geometry) {
        db.geometry.erase(g->key);
        if (db.inkLine == g->key)
            db.inkLine = -1;
    }
    for (auto& inc : s->includes)
        db.includes.erase(inc->key);
    for (auto& c : s->children)
        ForgetSubtree(c.get());
    db.segments.erase(s->key);
    db.pendingActivity.erase(s->key);
    if (db.currentDriver == s->key)
        db.currentDriver = -1;
}

std::string DumpTree(Key segment) {
    const Segment* s = segment == -1 ? Db().root.get() : SegmentByKey(segment);
    if (!s)
        return "";
    std::ostringstream out;
    DumpSegment(*s, 0, out);
    return out.str();
}

void DefineSystemOptions(std::string_view options) {
    OptionList items;
    if (!ParseOptions(options, &items)) {
        ++MutableDiagnostics().malformedOptions;
        return;
    }
    std::string& kept = Db().systemOptions;
    if (!kept.empty())
        kept += ", ";
    kept += FormatOptions(items);
}

std::string ShowSystemOptions() {
    return Db().systemOptions;
}

// --- Segments -------------------------------------------------------------------------------

Key OpenSegment(std::string_view path) {
    Segment* s = ResolvePath(path, true);
    if (!s) {
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    Db().openStack.push_back(s->key);
    return s->key;
}

bool OpenSegmentByKey(Key segment) {
    if (!SegmentByKey(segment)) {
        ++MutableDiagnostics().invalidKeys;
        return false;
    }
    Db().openStack.push_back(segment);
    return true;
}

void CloseSegment() {
    Database& db = Db();
    if (!db.openStack.empty())
        db.openStack.pop_back();
}

Key CurrentSegment() {
    Database& db = Db();
    if (db.openStack.empty() || !SegmentByKey(db.openStack.back()))
        return -1;
    return db.openStack.back();
}

Key CreateSegment(std::string_view path) {
    Segment* s = ResolvePath(path, true);
    return s ? s->key : -1;
}

Key FindSegment(std::string_view path) {
    if (NormaliseName(path).empty())
        return -1;
    Segment* s = ResolvePath(path, false);
    return s ? s->key : -1;
}

void DeleteSegment(std::string_view path) {
    if (Segment* s = ResolvePath(path, false))
        DeleteSegmentObject(s);
}

void DeleteByKey(Key key) {
    Database& db = Db();
    if (Segment* s = SegmentByKey(key))
        DeleteSegmentObject(s);
    else if (Geometry* g = GeometryByKey(key))
        DeleteGeometry(g);
    else if (auto it = db.includes.find(key); it != db.includes.end())
        DeleteInclude(it->second);
    else
        ++db.diagnostics.invalidKeys;
}

void FlushContents(std::string_view path, std::string_view what) {
    bool subtree = false;
    Segment* s = ResolvePath(path, false, &subtree);
    if (!s) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    OptionList words;
    if (!ParseOptions(what, &words)) {
        ++MutableDiagnostics().malformedOptions;
        return;
    }
    std::vector<GeoKind> kinds;
    bool segments = false, includes = false, attributes = false;
    for (const OptionItem& w : words) {
        if (w.name == "everything") {
            FlushKinds("geometry", &kinds);
            segments = includes = attributes = true;
        } else if (w.name == "segments" || w.name == "subsegments") {
            segments = true;
        } else if (w.name == "includes") {
            includes = true;
        } else if (w.name == "attributes") {
            attributes = true;
        } else if (!FlushKinds(w.name, &kinds)) {
            ++MutableDiagnostics().malformedOptions;
        }
    }
    std::vector<Segment*> targets{s};
    if (subtree && !segments) {
        for (size_t i = 0; i < targets.size(); ++i)
            for (auto& c : targets[i]->children)
                targets.push_back(c.get());
    }
    for (Segment* t : targets)
        FlushOne(t, kinds, segments, includes, attributes);
}

void MoveSegment(std::string_view from, std::string_view to) {
    Segment* s = ResolvePath(from, false);
    std::string target = NormaliseName(to);
    size_t slash = target.rfind('/');
    std::string ownerPath = slash == std::string::npos ? "." : target.substr(0, slash);
    if (ownerPath.empty())
        ownerPath = "/";
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    Segment* owner = ResolvePath(ownerPath, true);
    if (!s || !s->owner || !owner || IsWithin(owner, s) || name.empty() ||
        (FindChild(owner, name) && FindChild(owner, name) != s)) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    NoteActivity(s->owner, kActivitySegments);
    std::unique_ptr<Segment> taken = Detach(s);
    taken->owner = owner;
    taken->name = name;
    owner->children.push_back(std::move(taken));
    NoteActivity(owner, kActivitySegments);
}

void MoveByKey(Key key, std::string_view ownerPath) {
    Database& db = Db();
    Segment* owner = ResolvePath(ownerPath, true);
    if (!owner) {
        ++db.diagnostics.invalidKeys;
        return;
    }
    if (Segment* s = SegmentByKey(key)) {
        if (!s->owner || IsWithin(owner, s) ||
            (!s->name.empty() && FindChild(owner, s->name) && FindChild(owner, s->name) != s)) {
            ++db.diagnostics.invalidKeys;
            return;
        }
        if (s->owner == owner)
            return;
        NoteActivity(s->owner, kActivitySegments);
        std::unique_ptr<Segment> taken = Detach(s);
        taken->owner = owner;
        owner->children.push_back(std::move(taken));
        NoteActivity(owner, kActivitySegments);
    } else if (Geometry* g = GeometryByKey(key)) {
        Segment* from = g->owner;
        if (from == owner)
            return;
        auto it = std::find_if(from->geometry.begin(), from->geometry.end(),
                               [&](const std::unique_ptr<Geometry>& p) { return p.get() == g; });
        std::unique_ptr<Geometry> taken = std::move(*it);
        from->geometry.erase(it);
        taken->owner = owner;
        owner->geometry.push_back(std::move(taken));
        NoteActivity(from, kActivityGeometry);
        NoteActivity(owner, kActivityGeometry);
    } else if (auto inc = db.includes.find(key); inc != db.includes.end()) {
        Include* i = inc->second;
        Segment* from = i->owner;
        auto it = std::find_if(from->includes.begin(), from->includes.end(),
                               [&](const std::unique_ptr<Include>& p) { return p.get() == i; });
        std::unique_ptr<Include> taken = std::move(*it);
        from->includes.erase(it);
        taken->owner = owner;
        owner->includes.push_back(std::move(taken));
        NoteActivity(from, kActivitySegments);
        NoteActivity(owner, kActivitySegments);
    } else {
        ++db.diagnostics.invalidKeys;
    }
}

Key CopySegment(std::string_view source, std::string_view destination) {
    Segment* src = ResolvePath(source, false);
    if (!src) {
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    std::string target = NormaliseName(destination);
    size_t slash = target.rfind('/');
    std::string ownerPath = slash == std::string::npos ? "." : target.substr(0, slash);
    if (ownerPath.empty())
        ownerPath = "/";
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    Segment* owner = ResolvePath(ownerPath, true);
    if (!owner || IsWithin(owner, src)) {
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    if (Segment* existing = FindChild(owner, name))
        DeleteSegmentObject(existing);
    std::unique_ptr<Segment> copy = CopyTree(*src, owner);
    copy->name = name;
    Key key = copy->key;
    owner->children.push_back(std::move(copy));
    NoteActivity(owner, kActivitySegments);
    return key;
}

void RenameSegment(Key segment, std::string_view name) {
    Segment* s = SegmentByKey(segment);
    if (!s || !s->owner) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    std::string n = NormaliseName(name);
    if (!n.empty()) {
        Segment* clash = FindChild(s->owner, n);
        if (clash && clash != s) {
            ++MutableDiagnostics().invalidKeys;
            return;
        }
    }
    s->name = n;
    NoteActivity(s->owner, kActivitySegments);
}

Key IncludeSegment(std::string_view path) {
    Segment* target = ResolvePath(path, true);
    if (!target)
        return -1;
    return IncludeSegmentByKey(target->key);
}

Key IncludeSegmentByKey(Key segment) {
    Segment* owner = OpenSeg();
    Segment* target = SegmentByKey(segment);
    if (!owner)
        return -1;
    if (!target || IsWithin(owner, target)) { // an include of an owner would never end
        ++MutableDiagnostics().invalidKeys;
        return -1;
    }
    auto inc = std::make_unique<Include>();
    inc->key = NewKey();
    inc->target = segment;
    inc->owner = owner;
    Key key = inc->key;
    Db().includes[key] = inc.get();
    owner->includes.push_back(std::move(inc));
    NoteActivity(owner, kActivitySegments);
    return key;
}

bool IsValidKey(Key key) {
    Database& db = Db();
    return db.segments.count(key) || db.geometry.count(key) || db.includes.count(key);
}

std::string KeyStatus(Key key) {
    return IsValidKey(key) ? "valid" : "invalid";
}

std::string KeyType(Key key) {
    if (SegmentByKey(key))
        return "segment";
    if (Geometry* g = GeometryByKey(key))
        return GeoKindName(g->kind);
    if (Db().includes.count(key))
        return "include";
    return "";
}

std::string SegmentPath(Key segment) {
    Segment* s = SegmentByKey(segment);
    if (!s)
        return "";
    if (!s->owner)
        return "/";
    std::vector<std::string> names;
    for (; s->owner; s = s->owner)
        names.push_back(s->name.empty() ? "@" + std::to_string(s->key) : s->name);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + *it;
    return path;
}

std::string SegmentName(Key segment) {
    Segment* s = SegmentByKey(segment);
    return s ? s->name : "";
}

Key OwnerOf(Key key) {
    Database& db = Db();
    if (Segment* s = SegmentByKey(key))
        return s->owner ? s->owner->key : -1;
    if (Geometry* g = GeometryByKey(key))
        return g->owner->key;
    if (auto it = db.includes.find(key); it != db.includes.end())
        return it->second->owner->key;
    ++db.diagnostics.invalidKeys;
    return -1;
}

namespace {

// The keys of one of a segment's lists (children, geometry or includes), in order.
template <typename T>
std::vector<Key> KeysOf(Key segment, std::vector<std::unique_ptr<T>> Segment::*list) {
    std::vector<Key> keys;
    if (Segment* s = SegmentByKey(segment))
        for (auto& item : s->*list)
            keys.push_back(item->key);
    return keys;
}

} // namespace

std::vector<Key> Subsegments(Key segment) {
    return KeysOf(segment, &Segment::children);
}
std::vector<Key> GeometryOf(Key segment) {
    return KeysOf(segment, &Segment::geometry);
}
std::vector<Key> IncludesOf(Key segment) {
    return KeysOf(segment, &Segment::includes);
}

Key IncludedSegment(Key include) {
    auto it = Db().includes.find(include);
    if (it == Db().includes.end() || !SegmentByKey(it->second->target))
        return -1;
    return it->second->target;
}

Path PathOf(Key key) {
    Segment* s = SegmentByKey(key);
    if (!s)
        if (Geometry* g = GeometryByKey(key))
            s = g->owner;
    Path path;
    for (; s; s = s->owner)
        path.insert(path.begin(), s->key);
    return path;
}

bool ExpandPath(const Path& path, std::vector<Segment*>* out) {
    out->clear();
    if (path.empty())
        return false;
    std::vector<Segment*> given;
    for (Key k : path) {
        Segment* s = SegmentByKey(k);
        if (!s)
            return false;
        given.push_back(s);
    }
    // The first segment brings its owners.
    for (Segment* s = given[0]; s; s = s->owner)
        out->insert(out->begin(), s);
    for (size_t i = 1; i < given.size(); ++i) {
        Segment* prev = out->back();
        Segment* next = given[i];
        // Walk up from `next` to `prev` (a subsegment) or to a segment `prev` includes.
        std::vector<Segment*> chain;
        Segment* x = next;
        bool joined = false;
        for (; x; x = x->owner) {
            if (x == prev) {
                joined = true;
                break;
            }
            chain.insert(chain.begin(), x);
            bool included = false;
            for (auto& inc : prev->includes)
                if (inc->target == x->key)
                    included = true;
            if (included) {
                joined = true;
                break;
            }
        }
        if (!joined)
            return false;
        out->insert(out->end(), chain.begin(), chain.end());
    }
    return true;
}

} // namespace gfx

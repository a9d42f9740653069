// Scene files: a tokenizer for words and quoted words, a statement reader that checks each
// line, and a whole-file check of ids, parents and cycles.
#include "host/scene_file.h"

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace host {

namespace fs = std::filesystem;

namespace {

// The index in this table is the unit code, "in" being 3 for example, so reordering the words
// would change the codes. UnitCode and UnitWord write the length 6 out, so both must change along
// with the table.
const char* const kUnitWords[] = {"mm", "cm", "m", "in", "ft", "yd"};

} // namespace

// Scans the line once, left to right. `words` is emptied first, so a caller can reuse one vector
// for many lines, and a blank or comment line gives an empty vector and true.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& why) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        // Tested just where a word would start: `a#b` stays one word, while `a #b` ends after `a`.
        if (c == '#')
            break;
        std::string word;
        if (c == '"') {
            i++;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                // A backslash takes the next character as it stands, whatever it is, so `\"` does
                // not close the word and `\n` gives a plain n.
                if (d == '\\' && i < line.size()) {
                    word += line[i++];
                } else if (d == '"') {
                    closed = true;
                    break;
                } else {
                    word += d;
                }
            }
            if (!closed) {
                why = "unterminated quoted word";
                return false;
            }
        } else {
            // Inside an unquoted word, quotes, backslashes and "#" are ordinary characters.
            // Stopping at '\r' keeps the carriage return of a CRLF line out of the last word.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // Reached for `""` too, so an empty quoted word counts as a word. A closing quote ends the
        // word without a blank: `"a"b` gives a and b.
        words.push_back(word);
    }
    return true;
}

bool ParseNumber(const std::string& word, double& value) {
    if (word.empty())
        return false;
    std::istringstream in(word);
    // The classic locale keeps the point as decimal separator whatever the program's global locale
    // is.
    in.imbue(std::locale::classic());
    in >> value;
    // Extraction stops at the first character that cannot belong to the number, so eof is set when
    // the whole word was used: "1.5" passes, "1.5x" does not. `value` may have been overwritten
    // even when the result is false.
    return !in.fail() && in.eof() && std::isfinite(value);
}

// Inverse of SplitWords for one word: a"b becomes "a\"b", which reads back as a"b.
std::string QuoteWord(const std::string& word) {
    // An empty word has to be quoted, or it would vanish between the blanks when read back.
    bool plain = !word.empty();
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#')
            plain = false;
    if (plain)
        return word;
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool ParseInt(const std::string& word, int& value) {
    double d;
    // Going through a double accepts "2.0" and "1e3" (1000) and refuses "2.5". The bound of 2e9
    // lies below 2147483647, so the cast cannot overflow a 32-bit int. `value` stays untouched on
    // failure.
    if (!ParseNumber(word, d) || d != std::floor(d) || std::abs(d) > 2e9)
        return false;
    value = static_cast<int>(d);
    return true;
}

namespace {

// 17 significant digits are enough to read back the same double, at the price of text such as
// 0.10000000000000001 for 0.1.
std::string number(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << v;
    return out.str();
}

// Reads the statement of one line into `scene`.
class LineReader {
public:
    LineReader(const std::vector<std::string>& words, const fs::path& folder)
        : words_(words), folder_(folder) {}

    // Takes the statement word, then lets the helpers consume words through `at_`. The line must
    // hold at least one word. On failure `scene` may already be partly changed, for instance with
    // unit -1, so the caller has to give it up.
    bool Read(SceneFile& scene, std::string& why) {
        const std::string& key = words_[0];
        at_ = 1;
        if (key == "unit") {
            std::string w;
            if (!word(w, "a unit", why))
                return false;
            scene.unit = UnitCode(w);
            if (scene.unit < 0)
                return fail("unknown unit '" + w + "' (mm, cm, m, in, ft, yd)", why);
        } else if (key == "rendering") {
            if (!integer(scene.rendering, "a rendering mode", why))
                return false;
        } else if (key == "driver") {
            if (!word(scene.driver, "a driver name", why))
                return false;
        } else if (key == "window") {
            if (!integer(scene.width, "a width", why) || !integer(scene.height, "a height", why))
                return false;
            if (scene.width < 1 || scene.height < 1)
                return fail("the window needs a positive width and height", why);
        } else if (key == "camera") {
            // Filled apart from the scene and stored after the checks, so an incomplete camera is
            // not kept. The keys may come in any order, and without "field" the struct's default
            // stays.
            SceneFileCamera camera;
            bool position = false, target = false;
            while (at_ < words_.size()) {
                std::string k = words_[at_++];
                if (k == "position") {
                    position = true;
                    if (!vec(camera.position, why))
                        return false;
                } else if (k == "target") {
                    target = true;
                    if (!vec(camera.target, why))
                        return false;
                } else if (k == "field") {
                    if (!real(camera.field, "a field angle", why))
                        return false;
                    if (camera.field <= 0 || camera.field >= M_PI)
                        return fail("the field angle must lie between 0 and pi", why);
                } else {
                    return fail("unknown camera key '" + k + "'", why);
                }
            }
            if (!position || !target)
                return fail("the camera needs a position and a target", why);
            scene.camera = camera;
        } else if (key == "assembly" || key == "part") {
            SceneFileItem item;
            // Has to be set before itemKeys, which asks IsAssembly to decide whether "file" and
            // "type" are allowed.
            if (key == "assembly")
                item.type = 2;
            if (!integer(item.id, "an id", why))
                return false;
            // Id 0 must stay free, because a parent of 0 means the item is at the top.
            if (item.id < 1)
                return fail("ids are positive", why);
            if (!itemKeys(item, why))
                return false;
            if (!item.IsAssembly() && item.file.empty())
                return fail("part " + std::to_string(item.id) + " has no file", why);
            // Waits until the keys are read, since the default depends on the file: "/a/bolt.step"
            // gives the name "bolt". An explicit empty name gets the default as well.
            if (item.name.empty())
                item.name = item.IsAssembly() ? "Assembly" + std::to_string(item.id)
                                          : fs::path(item.file).stem().string();
            scene.items.push_back(item);
        } else {
            return fail("unknown statement '" + key + "'", why);
        }
        // Catches surplus words after statements of fixed length: "unit mm cm" fails with
        // "unexpected 'cm'". The camera and item loops have used up their words by now.
        if (at_ < words_.size())
            return fail("unexpected '" + words_[at_] + "'", why);
        return true;
    }

private:
    // Reads keys in any order until the words run out; a repeated key overwrites the earlier
    // value. The parent is merely stored here, as its item may come later in the file.
    bool itemKeys(SceneFileItem& item, std::string& why) {
        while (at_ < words_.size()) {
            std::string k = words_[at_++];
            if (k == "name") {
                if (!word(item.name, "a name", why))
                    return false;
            } else if (k == "file" && !item.IsAssembly()) {
                std::string f;
                if (!word(f, "a file", why))
                    return false;
                fs::path p(f);
                // Purely textual, without touching the disk, so a missing part file goes unnoticed
                // here. With the folder /a, "parts/../bolt.step" becomes "/a/bolt.step".
                item.file = (p.is_absolute() ? p : folder_ / p).lexically_normal().string();
            } else if (k == "type" && !item.IsAssembly()) {
                if (!integer(item.type, "a type", why))
                    return false;
                // Type 2 must be refused: it would turn the part into an assembly halfway through
                // its keys.
                if (item.type != 1 && item.type != 20)
                    return fail("a part's type is 1 or 20", why);
            } else if (k == "parent") {
                if (!integer(item.parent, "a parent id", why))
                    return false;
            } else if (k == "move") {
                if (!vec(item.move, why))
                    return false;
            } else if (k == "turn") {
                if (!vec(item.turnAxis, why) || !real(item.turnDegrees, "an angle", why))
                    return false;
                // A zero vector gives no direction to turn about. The axis need not have length 1
                // here.
                if (Length(item.turnAxis) == 0)
                    return fail("a turn needs a nonzero axis", why);
            } else if (k == "hidden") {
                item.hidden = true;
            } else if (k == "excluded") {
                item.excluded = true;
            } else if (k == "suppressed") {
                item.suppressed = true;
            } else {
                return fail("unknown key '" + k + "'", why);
            }
        }
        return true;
    }
    // Returns false so that callers can set the reason and leave in one statement.
    bool fail(const std::string& text, std::string& why) {
        why = text;
        return false;
    }
    // The one place that takes values from the line. `at_` is at least 1, so the preceding word
    // exists for the message: "window 800" gives "missing a height after '800'".
    bool word(std::string& out, const char* what, std::string& why) {
        if (at_ >= words_.size())
            return fail(std::string("missing ") + what + " after '" + words_[at_ - 1] + "'", why);
        out = words_[at_++];
        return true;
    }
    bool real(double& out, const char* what, std::string& why) {
        std::string w;
        if (!word(w, what, why))
            return false;
        if (!ParseNumber(w, out))
            return fail(std::string("'") + w + "' is not " + what, why);
        return true;
    }
    bool integer(int& out, const char* what, std::string& why) {
        std::string w;
        if (!word(w, what, why))
            return false;
        if (!ParseInt(w, out))
            return fail(std::string("'") + w + "' is not " + what, why);
        return true;
    }
    bool vec(Vec3& out, std::string& why) {
        return real(out.x, "a number", why) && real(out.y, "a number", why) &&
               real(out.z, "a number", why);
    }

    // Held by reference: the vector must outlive the reader and stay unchanged while Read runs.
    const std::vector<std::string>& words_;
    fs::path folder_;
    size_t at_ = 1;
};

} // namespace

int UnitCode(const std::string& word) {
    for (int i = 0; i < 6; i++)
        if (word == kUnitWords[i])
            return i;
    return -1;
}

std::string UnitWord(int code) { return code >= 0 && code < 6 ? kUnitWords[code] : "mm"; }

// Works in two stages: first each line by itself, then ids, parents and cycles over the whole
// file, because items may refer to later ones. On failure `scene` can hold what was read so far.
bool ReadSceneFile(const std::string& path, SceneFile& scene, std::string& error) {
    scene = SceneFile{};
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the scene file '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Made absolute so that the stored part paths do not depend on a later change of the working
    // directory.
    fs::path folder = fs::absolute(path).parent_path();
    std::string line, why;
    std::vector<std::string> words;
    int number = 0;
    auto fail = [&](int at, const std::string& text) {
        error = path + ":" + std::to_string(at) + ": " + text;
        return false;
    };
    while (std::getline(in, line)) {
        number++;
        if (!SplitWords(line, words, why))
            return fail(number, why);
        if (words.empty())
            continue;
        // A grown item count tells that this line added an item, which then gets its line number
        // for the messages of the whole-file checks.
        size_t before = scene.items.size();
        if (!LineReader(words, folder).Read(scene, why))
            return fail(number, why);
        if (scene.items.size() > before)
            scene.items.back().line = number;
    }

    // The pointers stay valid because `scene.items` no longer grows from here on.
    std::map<int, const SceneFileItem*> byId;
    // emplace keeps the first item of an id, so the error names the line of the later duplicate.
    for (const auto& item : scene.items)
        if (!byId.emplace(item.id, &item).second)
            return fail(item.line, "duplicate id " + std::to_string(item.id));
    for (const auto& item : scene.items) {
        if (item.parent == 0)
            continue;
        auto it = byId.find(item.parent);
        if (it == byId.end())
            return fail(item.line, "unknown parent " + std::to_string(item.parent));
        if (!it->second->IsAssembly())
            return fail(item.line, "parent " + std::to_string(item.parent) + " is no assembly");
    }
    // Climbs from the item to the top and fails when an id comes up twice. With 1 below 2 and 2
    // below 1, `seen` starts as {1}, takes 2, then meets 1 again. The lookup byId[p] relies on the
    // loop before, which made sure that the parents exist.
    for (const auto& item : scene.items) {
        std::set<int> seen{item.id};
        for (int p = item.parent; p != 0; p = byId[p]->parent)
            if (!seen.insert(p).second)
                return fail(item.line, "item " + std::to_string(item.id) +
                                           " is its own ancestor (a cycle of parents)");
    }
    return true;
}

// Leaves out values equal to the reader's defaults, such as type 1, parent 0 or a zero move, and a
// missing camera gives no line, so reading the text restores them.
std::string SceneFileText(const SceneFile& scene, const std::string& path) {
    fs::path folder = fs::absolute(path).parent_path();
    std::ostringstream out;
    out << "unit " << UnitWord(scene.unit) << "\n";
    out << "rendering " << scene.rendering << "\n";
    out << "driver " << QuoteWord(scene.driver) << "\n";
    out << "window " << scene.width << " " << scene.height << "\n";
    if (scene.camera) {
        const auto& c = *scene.camera;
        out << "camera position " << number(c.position.x) << " " << number(c.position.y) << " "
            << number(c.position.z) << " target " << number(c.target.x) << " "
            << number(c.target.y) << " " << number(c.target.z) << " field " << number(c.field)
            << "\n";
    }
    for (const auto& item : scene.items) {
        out << (item.IsAssembly() ? "assembly " : "part ") << item.id;
        if (!item.IsAssembly()) {
            fs::path file(item.file);
            fs::path relative = file.lexically_relative(folder);
            // Compares the first path component, not a text prefix. For the folder /a,
            // "/a/parts/x.step" is written as "parts/x.step", while "/b/x.step" would start with
            // ".." and keeps its full path.
            bool below = !relative.empty() && *relative.begin() != "..";
            out << " file " << QuoteWord(below ? relative.string() : file.string());
            if (item.type != 1)
                out << " type " << item.type;
        }
        out << " name " << QuoteWord(item.name);
        if (item.parent)
            out << " parent " << item.parent;
        if (!(item.move == Vec3{}))
            out << " move " << number(item.move.x) << " " << number(item.move.y) << " "
                << number(item.move.z);
        // Without an angle the axis has no effect and is dropped; reading back gives the default
        // axis.
        if (item.turnDegrees != 0)
            out << " turn " << number(item.turnAxis.x) << " " << number(item.turnAxis.y) << " "
                << number(item.turnAxis.z) << " " << number(item.turnDegrees);
        if (item.hidden)
            out << " hidden";
        if (item.excluded)
            out << " excluded";
        if (item.suppressed)
            out << " suppressed";
        out << "\n";
    }
    return out.str();
}

bool WriteSceneFile(const SceneFile& scene, const std::string& path, std::string& error) {
    std::string text = SceneFileText(scene, path);
    // Placed beside the target, so the rename stays within one folder and the old file remains
    // intact until the new text is complete.
    std::string temporary = path + ".tmp";
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write '" + path + "': " + std::strerror(errno);
            return false;
        }
        out << text;
        // Pushes the buffered text out now, so that a full disk, for instance, shows in the check
        // below and not unseen in the destructor.
        out.flush();
        if (!out) {
            error = "cannot write '" + path + "'";
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // The message must be built before the removal, which reuses `ec` and overwrites the
        // rename's error.
        error = "cannot write '" + path + "': " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace host

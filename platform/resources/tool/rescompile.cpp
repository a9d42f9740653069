// rescompile: turns resource data files into a C source that defines one constant
// `ResTable` (resources/resdata.h). It runs at build time; a file that does not parse, or an
// id given twice, stops the build with the file and line.
//
//   rescompile --out FILE.c --symbol NAME --name TEXT INPUT.res...
//
// Data file syntax, one statement per line; "#" starts a comment outside quotes; texts are
// in double quotes with the escapes \n \t \r \" \\ and \xHH:
//
//   string ID "text"
//   dialog ID "caption" WIDTH HEIGHT [STYLE...]
//     CLASS ID "caption" X Y WIDTH HEIGHT [STYLE...] [items "text"...]
//   end
//   menu ID
//     popup "text"
//       item ID "text"
//       separator
//     end
//   end
//   bitmap ID WIDTH HEIGHT
//
// Control classes and style words are those of resdata.h. Numbers are decimal or 0x hex;
// a control id may be -1 (statics nobody addresses), any other id stands once per dialog.
#include "resources/resdata.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Where {
    std::string file;
    int line = 0;
    std::string Text() const { return file + ":" + std::to_string(line); }
};

struct Failure {
    Where where;
    std::string message;
};

[[noreturn]] void failAt(const Where& where, const std::string& message) {
    throw Failure{where, message};
}

struct Token {
    std::string text;
    bool quoted = false;
};

struct Control {
    Where where;
    int id = -1;
    std::string cls, caption;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    std::vector<std::string> items;
};

struct Dialog {
    Where where;
    int id = 0;
    std::string caption;
    int cx = 0, cy = 0;
    uint32_t style = 0;
    std::vector<Control> controls;
};

struct MenuItem {
    int id = 0;
    std::string text;
    int depth = 0;
    uint32_t flags = 0;
};

struct Menu {
    Where where;
    int id = 0;
    std::vector<MenuItem> items;
};

struct Bitmap {
    Where where;
    int id = 0, width = 0, height = 0;
};

struct Resources {
    std::map<int, std::pair<Where, std::string>> strings;
    std::map<int, Dialog> dialogs;
    std::map<int, Menu> menus;
    std::map<int, Bitmap> bitmaps;
};

const std::map<std::string, uint32_t>& styleWords() {
    static const std::map<std::string, uint32_t> words = {
        {"hidden", RES_HIDDEN},       {"disabled", RES_DISABLED},
        {"group", RES_GROUP},         {"default", RES_DEFAULT},
        {"multiline", RES_MULTILINE}, {"readonly", RES_READONLY},
        {"sorted", RES_SORTED},       {"dropdownlist", RES_DROPDOWNLIST},
        {"tabstops", RES_TABSTOPS},   {"notify", RES_NOTIFY},
        {"vertical", RES_VERTICAL},   {"bitmap", RES_BITMAP},
        {"child", RES_CHILD},         {"sysmenu", RES_SYSMENU},
        {"password", RES_PASSWORD},   {"number", RES_NUMBER},
        {"autocheck", RES_AUTOCHECK}, {"border", RES_BORDER},
    };
    return words;
}

bool isControlClass(const std::string& word) {
    static const char* const classes[] = {"static", "edit",   "button", "check", "radio",
                                          "group",  "combo",  "list",   "slider", "tree",
                                          "tab",    "progress", "frame"};
    for (const char* c : classes)
        if (word == c)
            return true;
    return false;
}

std::vector<Token> tokenize(const std::string& line, const Where& where) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token t;
            t.quoted = true;
            i++;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                if (i >= line.size())
                    break;
                char e = line[i++];
                switch (e) {
                case 'n': t.text += '\n'; break;
                case 't': t.text += '\t'; break;
                case 'r': t.text += '\r'; break;
                case '"': t.text += '"'; break;
                case '\\': t.text += '\\'; break;
                case 'x': {
                    std::string hex;
                    while (i < line.size() && hex.size() < 2 && std::isxdigit(static_cast<unsigned char>(line[i])))
                        hex += line[i++];
                    if (hex.empty())
                        failAt(where, "\\x without hex digits");
                    t.text += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                    break;
                }
                default:
                    failAt(where, std::string("unknown escape \\") + e);
                }
            }
            if (!closed)
                failAt(where, "text not closed by a double quote");
            tokens.push_back(t);
        } else {
            Token t;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '"' && line[i] != '#')
                t.text += line[i++];
            tokens.push_back(t);
        }
    }
    return tokens;
}

class Parser {
public:
    Parser(Resources& out, const std::string& file) : out_(out) { where_.file = file; }

    void Run() {
        std::ifstream in(where_.file);
        if (!in)
            failAt(where_, "cannot open the file");
        std::string line;
        while (std::getline(in, line)) {
            where_.line++;
            std::vector<Token> t = tokenize(line, where_);
            if (t.empty())
                continue;
            statement(t);
        }
        if (dialog_)
            failAt(dialog_->where, "dialog " + std::to_string(dialog_->id) + " has no \"end\"");
        if (menu_)
            failAt(menu_->where, "menu " + std::to_string(menu_->id) + " has no \"end\"");
    }

private:
    int number(const Token& t, const char* what) {
        if (t.quoted || t.text.empty())
            failAt(where_, std::string("expected ") + what + ", found \"" + t.text + "\"");
        char* end = nullptr;
        long v = std::strtol(t.text.c_str(), &end, 0);
        if (*end != '\0' || v < -2147483647L || v > 2147483647L)
            failAt(where_, std::string("expected ") + what + ", found " + t.text);
        return static_cast<int>(v);
    }
    int id(const Token& t) {
        int v = number(t, "an id");
        if (v <= 0)
            failAt(where_, "ids are positive: " + t.text);
        return v;
    }
    const std::string& text(const Token& t, const char* what) {
        if (!t.quoted)
            failAt(where_, std::string("expected ") + what + " in double quotes, found " + t.text);
        return t.text;
    }
    void need(const std::vector<Token>& t, size_t count, const char* form) {
        if (t.size() < count)
            failAt(where_, std::string("too few words; the form is: ") + form);
    }
    void exactly(const std::vector<Token>& t, size_t count, const char* form) {
        if (t.size() != count)
            failAt(where_, std::string("expected: ") + form);
    }
    uint32_t styles(const std::vector<Token>& t, size_t from, size_t to) {
        uint32_t style = 0;
        for (size_t i = from; i < to; i++) {
            auto it = styleWords().find(t[i].text);
            if (t[i].quoted || it == styleWords().end())
                failAt(where_, "unknown style word " + t[i].text);
            style |= it->second;
        }
        return style;
    }
    template <class Map>
    void unique(Map& map, int key, const char* kind) {
        auto it = map.find(key);
        if (it != map.end())
            failAt(where_, std::string(kind) + " " + std::to_string(key) +
                               " is defined twice (first at " + whereOf(it->second).Text() + ")");
    }
    static const Where& whereOf(const std::pair<Where, std::string>& v) { return v.first; }
    template <class T>
    static const Where& whereOf(const T& v) {
        return v.where;
    }

    void statement(const std::vector<Token>& t) {
        const std::string& word = t[0].quoted ? std::string() : t[0].text;
        if (dialog_) {
            if (word == "end") {
                exactly(t, 1, "end");
                out_.dialogs.emplace(dialog_->id, *dialog_);
                dialog_.reset();
                return;
            }
            control(t);
            return;
        }
        if (menu_) {
            menuLine(t);
            return;
        }
        if (word == "string") {
            exactly(t, 3, "string ID \"text\"");
            int key = id(t[1]);
            unique(out_.strings, key, "string");
            out_.strings.emplace(key, std::make_pair(where_, text(t[2], "the text")));
        } else if (word == "dialog") {
            need(t, 5, "dialog ID \"caption\" WIDTH HEIGHT [STYLE...]");
            Dialog d;
            d.where = where_;
            d.id = id(t[1]);
            unique(out_.dialogs, d.id, "dialog");
            d.caption = text(t[2], "the caption");
            d.cx = number(t[3], "the width");
            d.cy = number(t[4], "the height");
            if (d.cx <= 0 || d.cy <= 0)
                failAt(where_, "a dialog's size must be positive");
            d.style = styles(t, 5, t.size());
            dialog_ = d;
        } else if (word == "menu") {
            exactly(t, 2, "menu ID");
            Menu m;
            m.where = where_;
            m.id = id(t[1]);
            unique(out_.menus, m.id, "menu");
            menu_ = m;
            depth_ = 0;
        } else if (word == "bitmap") {
            exactly(t, 4, "bitmap ID WIDTH HEIGHT");
            Bitmap b;
            b.where = where_;
            b.id = id(t[1]);
            unique(out_.bitmaps, b.id, "bitmap");
            b.width = number(t[2], "the width");
            b.height = number(t[3], "the height");
            if (b.width <= 0 || b.height <= 0)
                failAt(where_, "a bitmap's size must be positive");
            out_.bitmaps.emplace(b.id, b);
        } else {
            failAt(where_, "unknown statement " + (t[0].quoted ? "\"" + t[0].text + "\"" : word));
        }
    }

    void control(const std::vector<Token>& t) {
        if (t[0].quoted || !isControlClass(t[0].text))
            failAt(where_, "unknown control class " + t[0].text);
        need(t, 7, "CLASS ID \"caption\" X Y WIDTH HEIGHT [STYLE...] [items \"text\"...]");
        Control c;
        c.where = where_;
        c.cls = t[0].text;
        c.id = number(t[1], "a control id");
        if (c.id == 0 || c.id < -1)
            failAt(where_, "a control id is positive, or -1 for none");
        c.caption = text(t[2], "the caption");
        c.x = number(t[3], "x");
        c.y = number(t[4], "y");
        c.cx = number(t[5], "the width");
        c.cy = number(t[6], "the height");
        if (c.x < 0 || c.y < 0 || c.cx < 0 || c.cy < 0)
            failAt(where_, "a control's rectangle must not be negative");
        size_t itemsAt = t.size();
        for (size_t i = 7; i < t.size(); i++) {
            if (!t[i].quoted && t[i].text == "items") {
                itemsAt = i;
                break;
            }
        }
        c.style = styles(t, 7, itemsAt);
        for (size_t i = itemsAt + 1; i < t.size(); i++)
            c.items.push_back(text(t[i], "an item"));
        if (itemsAt < t.size() && c.cls != "combo" && c.cls != "list")
            failAt(where_, "only combo and list controls have items");
        if (c.id != -1) {
            for (const Control& other : dialog_->controls)
                if (other.id == c.id)
                    failAt(where_, "control " + std::to_string(c.id) + " stands twice in dialog " +
                                       std::to_string(dialog_->id) + " (first at " +
                                       other.where.Text() + ")");
        }
        dialog_->controls.push_back(c);
    }

    void menuLine(const std::vector<Token>& t) {
        const std::string& word = t[0].quoted ? std::string() : t[0].text;
        MenuItem item;
        item.depth = depth_;
        if (word == "end") {
            exactly(t, 1, "end");
            if (depth_ == 0) {
                out_.menus.emplace(menu_->id, *menu_);
                menu_.reset();
            } else {
                depth_--;
            }
            return;
        }
        if (word == "popup") {
            exactly(t, 2, "popup \"text\"");
            item.text = text(t[1], "the text");
            item.flags = RES_MENU_POPUP;
            depth_++;
        } else if (word == "item") {
            exactly(t, 3, "item ID \"text\"");
            item.id = id(t[1]);
            item.text = text(t[2], "the text");
        } else if (word == "separator") {
            exactly(t, 1, "separator");
            item.flags = RES_MENU_SEPARATOR;
        } else {
            failAt(where_, "unknown menu statement " + word);
        }
        menu_->items.push_back(item);
    }

    Resources& out_;
    Where where_;
    std::optional<Dialog> dialog_;
    std::optional<Menu> menu_;
    int depth_ = 0;
};

std::string cString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127 && c != '?') {
            out += static_cast<char>(c); // "?" is escaped: no trigraphs
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string write(const Resources& r, const std::string& symbol, const std::string& name,
                  const std::vector<std::string>& inputs) {
    std::ostringstream c;
    c << "/* Generated by rescompile from";
    for (const std::string& f : inputs)
        c << " " << f;
    c << ". Do not edit. */\n#include \"resources/resdata.h\"\n\n";
    if (!r.strings.empty()) {
        c << "static const ResString strings[] = {\n";
        for (const auto& [id, s] : r.strings)
            c << "    {" << id << ", " << cString(s.second) << "},\n";
        c << "};\n\n";
    }
    for (const auto& [id, d] : r.dialogs) {
        for (size_t i = 0; i < d.controls.size(); i++) {
            const Control& k = d.controls[i];
            if (k.items.empty())
                continue;
            c << "static const char* const items_" << id << "_" << i << "[] = {";
            for (const std::string& item : k.items)
                c << cString(item) << ", ";
            c << "};\n";
        }
        if (d.controls.empty())
            continue;
        c << "static const ResControl controls_" << id << "[] = {\n";
        for (size_t i = 0; i < d.controls.size(); i++) {
            const Control& k = d.controls[i];
            c << "    {" << k.id << ", " << cString(k.cls) << ", " << cString(k.caption) << ", "
              << k.x << ", " << k.y << ", " << k.cx << ", " << k.cy << ", " << k.style << "u, "
              << k.items.size() << ", ";
            if (k.items.empty())
                c << "0";
            else
                c << "items_" << id << "_" << i;
            c << "},\n";
        }
        c << "};\n";
    }
    if (!r.dialogs.empty()) {
        c << "\nstatic const ResDialog dialogs[] = {\n";
        for (const auto& [id, d] : r.dialogs) {
            c << "    {" << id << ", " << cString(d.caption) << ", " << d.cx << ", " << d.cy << ", "
              << d.style << "u, " << d.controls.size() << ", ";
            if (d.controls.empty())
                c << "0";
            else
                c << "controls_" << id;
            c << "},\n";
        }
        c << "};\n\n";
    }
    for (const auto& [id, m] : r.menus) {
        if (m.items.empty())
            continue;
        c << "static const ResMenuItem menu_" << id << "[] = {\n";
        for (const MenuItem& item : m.items)
            c << "    {" << item.id << ", " << cString(item.text) << ", " << item.depth << ", "
              << item.flags << "u},\n";
        c << "};\n";
    }
    if (!r.menus.empty()) {
        c << "\nstatic const ResMenu menus[] = {\n";
        for (const auto& [id, m] : r.menus)
            c << "    {" << id << ", " << m.items.size() << ", "
              << (m.items.empty() ? std::string("0") : "menu_" + std::to_string(id)) << "},\n";
        c << "};\n\n";
    }
    if (!r.bitmaps.empty()) {
        c << "static const ResBitmap bitmaps[] = {\n";
        for (const auto& [id, b] : r.bitmaps)
            c << "    {" << id << ", " << b.width << ", " << b.height << "},\n";
        c << "};\n\n";
    }
    c << "extern const ResTable " << symbol << ";\n";
    c << "const ResTable " << symbol << " = {RES_TABLE_MAGIC, RES_TABLE_VERSION, " << cString(name)
      << ",\n    " << r.strings.size() << ", " << (r.strings.empty() ? "0" : "strings") << ",\n    "
      << r.dialogs.size() << ", " << (r.dialogs.empty() ? "0" : "dialogs") << ",\n    "
      << r.menus.size() << ", " << (r.menus.empty() ? "0" : "menus") << ",\n    "
      << r.bitmaps.size() << ", " << (r.bitmaps.empty() ? "0" : "bitmaps") << "};\n";
    return c.str();
}

int usage() {
    std::fputs("usage: rescompile --out FILE.c --symbol NAME --name TEXT INPUT.res...\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string out, symbol, name;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if ((a == "--out" || a == "--symbol" || a == "--name") && i + 1 < argc) {
            (a == "--out" ? out : a == "--symbol" ? symbol : name) = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            inputs.push_back(a);
        }
    }
    if (out.empty() || symbol.empty() || inputs.empty())
        return usage();
    Resources resources;
    try {
        for (const std::string& file : inputs)
            Parser(resources, file).Run();
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: error: %s\n", f.where.Text().c_str(), f.message.c_str());
        return 1;
    }
    std::string source = write(resources, symbol, name, inputs);
    std::string temporary = out + ".tmp";
    {
        std::ofstream o(temporary, std::ios::trunc);
        o << source;
        if (!o.flush()) {
            std::fprintf(stderr, "rescompile: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "rescompile: cannot rename %s to %s\n", temporary.c_str(), out.c_str());
        return 1;
    }
    return 0;
}

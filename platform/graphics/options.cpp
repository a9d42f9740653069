// Option texts: tokenizer and parser, the colour table, visibility and colour names.
#include "graphics/options.h"

#include "graphics/database.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gfx {

// --- Tokens and parser ----------------------------------------------------------------------

namespace {

enum class Tok { Word, Comma, Open, Close, Equals, End };

struct Token {
    Tok kind;
    std::string text;
};

std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        switch (c) {
        case ',':
            tokens.push_back({Tok::Comma, ","});
            ++i;
            continue;
        case '(':
            tokens.push_back({Tok::Open, "("});
            ++i;
            continue;
        case ')':
            tokens.push_back({Tok::Close, ")"});
            ++i;
            continue;
        case '=':
            tokens.push_back({Tok::Equals, "="});
            ++i;
            continue;
        default:
            break;
        }
        size_t start = i;
        while (i < text.size()) {
            char d = text[i];
            if (std::isspace(static_cast<unsigned char>(d)) || d == ',' || d == '(' || d == ')' ||
                d == '=')
                break;
            ++i;
        }
        std::string word(text.substr(start, i - start));
        for (char& ch : word)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        tokens.push_back({Tok::Word, word});
    }
    tokens.push_back({Tok::End, ""});
    return tokens;
}

class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // list := item { [","] item } up to `closer` (End or Close).
    bool List(OptionList* out, Tok closer) {
        while (true) {
            const Token& t = Peek();
            if (t.kind == closer)
                return true;
            if (t.kind == Tok::Comma) {
                ++pos_;
                continue;
            }
            if (t.kind == Tok::Open) {
                // An unnamed list as an item: "(r=1 g=0 b=0)" in a list of colours.
                ++pos_;
                OptionItem item;
                item.hasList = item.hasValue = true;
                if (!List(&item.list, Tok::Close) || !Expect(Tok::Close))
                    return false;
                out->push_back(std::move(item));
            } else if (t.kind != Tok::Word || !Item(out)) {
                return false;
            }
            const Token& after = Peek();
            if (after.kind != Tok::Comma && after.kind != closer && after.kind != Tok::Word &&
                after.kind != Tok::Open)
                return false;
        }
    }

    bool AtEnd() const { return tokens_[pos_].kind == Tok::End; }
    bool Expect(Tok kind) {
        if (tokens_[pos_].kind != kind)
            return false;
        ++pos_;
        return true;
    }

  private:
    const Token& Peek(size_t ahead = 0) const {
        size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }

    // Words of a name: up to "=", ",", "(" or ")".
    std::string Words() {
        std::string s;
        while (Peek().kind == Tok::Word) {
            if (!s.empty())
                s += ' ';
            s += Peek().text;
            ++pos_;
        }
        return s;
    }

    // Words of a value: as Words, but stops before a word that starts the next item
    // ("0.6 g = 0.6": the value is "0.6").
    std::string ValueWords() {
        std::string s;
        while (Peek().kind == Tok::Word) {
            if (!s.empty() && StartsItem())
                break;
            if (!s.empty())
                s += ' ';
            s += Peek().text;
            ++pos_;
        }
        return s;
    }

    // Whether the words from here form "name =".
    bool StartsItem() const {
        size_t i = pos_;
        while (tokens_[i].kind == Tok::Word)
            ++i;
        return tokens_[i].kind == Tok::Equals && i > pos_ && i - pos_ <= 4;
    }

    bool Item(OptionList* out) {
        std::vector<std::string> names;
        std::string name = Words();
        if (name.empty())
            return false;
        names.push_back(name);
        OptionItem value;
        while (Peek().kind == Tok::Equals) {
            ++pos_;
            if (Peek().kind == Tok::Open) {
                ++pos_;
                value.hasList = true;
                if (!List(&value.list, Tok::Close) || !Expect(Tok::Close))
                    return false;
                value.hasValue = true;
                break;
            }
            // A chain "a = b = value": words followed by "=" are another name.
            std::string words = ValueWords();
            if (words.empty())
                return false;
            if (Peek().kind == Tok::Equals) {
                names.push_back(words);
                continue;
            }
            value.value = words;
            value.hasValue = true;
            break;
        }
        for (const std::string& n : names) {
            OptionItem item = value;
            item.name = n;
            if (item.name.rfind("no ", 0) == 0 && !item.hasValue) {
                item.name = item.name.substr(3);
                item.negated = true;
            }
            out->push_back(std::move(item));
        }
        return true;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

std::string FormatItem(const OptionItem& item) {
    if (item.name.empty() && item.hasList)
        return "(" + FormatOptions(item.list) + ")";
    std::string s = item.negated ? "no " + item.name : item.name;
    if (item.hasList)
        s += " = (" + FormatOptions(item.list) + ")";
    else if (item.hasValue)
        s += " = " + item.value;
    return s;
}

} // namespace

bool ParseOptions(std::string_view text, OptionList* out) {
    Parser parser(Tokenize(text));
    OptionList items;
    if (!parser.List(&items, Tok::End) || !parser.AtEnd())
        return false;
    *out = std::move(items);
    return true;
}

std::string FormatOptions(const OptionList& items) {
    std::string s;
    for (const OptionItem& item : items) {
        if (!s.empty())
            s += ", ";
        s += FormatItem(item);
    }
    return s;
}

void MergeOptions(OptionList* into, const OptionList& items) {
    for (const OptionItem& item : items) {
        auto same = std::find_if(into->begin(), into->end(),
                                 [&](const OptionItem& o) { return o.name == item.name; });
        if (same != into->end())
            *same = item;
        else
            into->push_back(item);
    }
}

const OptionItem* FindOption(const OptionList& items, std::string_view name) {
    for (const OptionItem& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

std::string NormaliseName(std::string_view text) {
    std::string s;
    bool blank = false;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !s.empty();
            continue;
        }
        if (blank)
            s += ' ';
        blank = false;
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool OptionIsOn(const OptionItem& item) {
    if (item.negated)
        return false;
    if (!item.hasValue || item.hasList)
        return true;
    return item.value != "off" && item.value != "no" && item.value != "false" && item.value != "0";
}

// --- Colours --------------------------------------------------------------------------------

namespace {

struct NamedColor {
    const char* name;
    Rgb rgb;
};

// The one colour table. The compound names run in hue from blue over cyan, green and yellow to
// red, so that the contour colour maps built from them show distinct bands.
const NamedColor kColorTable[] = {
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"cyan", {0, 1, 1}},
    {"magenta", {1, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"grey", {0.5f, 0.5f, 0.5f}},
    {"gray", {0.5f, 0.5f, 0.5f}},
    {"light grey", {0.75f, 0.75f, 0.75f}},
    {"light gray", {0.75f, 0.75f, 0.75f}},
    {"dark grey", {0.25f, 0.25f, 0.25f}},
    {"dark gray", {0.25f, 0.25f, 0.25f}},
    {"orange", {1, 0.5f, 0}},
    {"pink", {1, 0.75f, 0.8f}},
    {"purple", {0.5f, 0, 0.5f}},
    {"brown", {0.6f, 0.4f, 0.2f}},
    {"bluer cyan", {0, 0.5f, 1}},
    {"bluish cyan", {0, 0.75f, 1}},
    {"greener yellow", {0.5f, 1, 0}},
    {"reddish yellow", {1, 0.8f, 0}},
    {"redder yellow", {1, 0.6f, 0}},
    {"red yellow", {1, 0.4f, 0}},
};

const Rgb kUnknownColor{0.5f, 0.5f, 0.5f};

bool NumberValue(const std::string& text, double* v) {
    if (text.empty())
        return false;
    char* end = nullptr;
    *v = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

bool LookUpColorName(std::string_view name, Rgb* out) {
    std::string n = NormaliseName(name);
    for (const NamedColor& c : kColorTable)
        if (n == c.name) {
            *out = c.rgb;
            return true;
        }
    return false;
}

bool ColorFromOption(const OptionItem& item, Rgb* out) {
    if (item.hasList) {
        double rgb[3] = {0, 0, 0};
        bool seen = false;
        for (const OptionItem& part : item.list) {
            double v = 0;
            if (!part.hasValue || !NumberValue(part.value, &v))
                return false;
            if (part.name == "r" || part.name == "red")
                rgb[0] = v;
            else if (part.name == "g" || part.name == "green")
                rgb[1] = v;
            else if (part.name == "b" || part.name == "blue")
                rgb[2] = v;
            else
                return false;
            seen = true;
        }
        if (!seen)
            return false;
        *out = Rgb{float(std::clamp(rgb[0], 0.0, 1.0)), float(std::clamp(rgb[1], 0.0, 1.0)),
                   float(std::clamp(rgb[2], 0.0, 1.0))};
        return true;
    }
    std::string name = item.hasValue ? item.value : item.name;
    if (name.empty())
        return false;
    if (!LookUpColorName(name, out)) {
        *out = kUnknownColor;
        ++MutableDiagnostics().unknownColors;
    }
    return true;
}

bool ParseColor(std::string_view text, Rgb* color) {
    OptionList items;
    if (!ParseOptions(text, &items) || items.empty())
        return false;
    OptionItem item;
    if (items.size() == 1) {
        item = items[0];
        if (item.hasValue && !item.hasList)
            return false;
    } else {
        item.hasList = true;
        item.list = items; // "r=1 g=0 b=0" without parentheses
    }
    return ColorFromOption(item, color);
}

std::string FormatRgb(Rgb c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "r=%.9g g=%.9g b=%.9g", c.r, c.g, c.b);
    return buf;
}

const std::vector<Rgb>& DefaultColorMap() {
    static const std::vector<Rgb> map = {
        {0, 0, 0}, {1, 1, 1}, {0.75f, 0.75f, 0.75f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
        {1, 0, 1}, {1, 1, 0}, {0.5f, 0.5f, 0.5f},
    };
    return map;
}

Rgb DefaultColor(ColorChannel channel) {
    switch (channel) {
    case kColFaces:
        return {0.7f, 0.7f, 0.7f};
    case kColSpecular:
        return {0.5f, 0.5f, 0.5f};
    case kColTransmission:
        return {0, 0, 0};
    case kColWindows:
        return {1, 1, 1};
    case kColAmbient:
        return {0.35f, 0.35f, 0.35f};
    case kColLights:
        return {1, 1, 1};
    default:
        return {0, 0, 0};
    }
}

Rgb MapEntry(const std::vector<Rgb>& map, double index) {
    if (map.empty())
        return kUnknownColor;
    double f = std::floor(index);
    if (!(f >= 0))
        f = 0;
    size_t i = std::min(static_cast<size_t>(f), map.size() - 1);
    return map[i];
}

Rgb ResolveColor(const ColorSpec& spec, const std::vector<Rgb>& map) {
    if (!spec.byIndex)
        return spec.rgb;
    if (map.empty())
        return kUnknownColor;
    double x = std::clamp(spec.index, 0.0, double(map.size() - 1));
    size_t i = static_cast<size_t>(std::floor(x));
    double t = x - double(i);
    if (i + 1 >= map.size() || t == 0)
        return map[i];
    const Rgb& a = map[i];
    const Rgb& b = map[i + 1];
    return Rgb{float(a.r + (b.r - a.r) * t), float(a.g + (b.g - a.g) * t),
               float(a.b + (b.b - a.b) * t)};
}

bool ParseColorMap(std::string_view text, std::vector<Rgb>* map) {
    OptionList items;
    if (!ParseOptions(text, &items) || items.empty())
        return false;
    std::vector<Rgb> colors;
    for (const OptionItem& item : items) {
        Rgb c;
        if (item.hasValue && !item.hasList)
            return false;
        if (!ColorFromOption(item, &c))
            return false;
        colors.push_back(c);
    }
    *map = std::move(colors);
    return true;
}

// --- Visibility -----------------------------------------------------------------------------

uint32_t VisibilityBits(std::string_view name) {
    std::string n = NormaliseName(name);
    struct Entry {
        const char* name;
        uint32_t bits;
    };
    static const Entry kNames[] = {
        {"faces", kVisFaces},
        {"face", kVisFaces},
        {"polygons", kVisFaces},
        {"edges", kVisEdges},
        {"edge", kVisEdges},
        {"lines", kVisLines},
        {"line", kVisLines},
        {"polylines", kVisLines},
        {"markers only", kVisMarkersOnly},
        {"marker only", kVisMarkersOnly},
        {"vertices", kVisVertices},
        {"vertex", kVisVertices},
        {"markers", kVisMarkers},
        {"marker", kVisMarkers},
        {"text", kVisText},
        {"images", kVisImages},
        {"image", kVisImages},
        {"windows", kVisWindows},
        {"window", kVisWindows},
        {"cutting planes", kVisCuttingPlanes},
        {"cutting plane", kVisCuttingPlanes},
        {"lights", kVisLights},
        {"lighting", kVisLights},
        {"geometry", kVisGeometry},
        {"everything", kVisEverything},
    };
    for (const Entry& e : kNames)
        if (n == e.name)
            return e.bits;
    return 0;
}

uint32_t LightsBits(std::string_view name) {
    std::string n = NormaliseName(name);
    if (n == "faces" || n == "face")
        return kVisLightsFaces;
    if (n == "edges" || n == "edge")
        return kVisLightsEdges;
    if (n == "markers" || n == "marker" || n == "vertices")
        return kVisLightsMarkers;
    if (n == "everything")
        return kVisLights;
    return 0;
}

namespace {

void SetBits(BitSetting* s, uint32_t bits, bool on) {
    s->set |= bits;
    if (on)
        s->value |= bits;
    else
        s->value &= ~bits;
}

} // namespace

bool ApplyVisibilityText(std::string_view text, BitSetting* setting) {
    OptionList items;
    if (!ParseOptions(text, &items))
        return false;
    BitSetting s = *setting;
    for (const OptionItem& item : items) {
        uint32_t bits = VisibilityBits(item.name);
        if (bits == 0) {
            MergeOptions(&s.unknown, {item});
            continue;
        }
        if (bits == kVisLights && item.hasList) {
            for (const OptionItem& sub : item.list) {
                uint32_t lb = LightsBits(sub.name);
                if (lb == 0)
                    MergeOptions(&s.unknown, {item});
                else
                    SetBits(&s, lb, OptionIsOn(sub));
            }
            continue;
        }
        // A bare name ("faces") switches it on, as does a list value.
        SetBits(&s, bits, OptionIsOn(item));
    }
    *setting = std::move(s);
    return true;
}

std::string FormatBitSetting(const BitSetting& setting) {
    struct Entry {
        const char* name;
        uint32_t bit;
    };
    static const Entry kOrder[] = {
        {"faces", kVisFaces},
        {"edges", kVisEdges},
        {"lines", kVisLines},
        {"markers only", kVisMarkersOnly},
        {"vertices", kVisVertices},
        {"text", kVisText},
        {"images", kVisImages},
        {"windows", kVisWindows},
        {"cutting planes", kVisCuttingPlanes},
    };
    std::string s;
    auto add = [&](const std::string& part) {
        if (!s.empty())
            s += ", ";
        s += part;
    };
    for (const Entry& e : kOrder)
        if (setting.set & e.bit)
            add(std::string(e.name) + " = " + ((setting.value & e.bit) ? "on" : "off"));
    if (setting.set & kVisLights) {
        std::string l;
        static const Entry kLights[] = {
            {"faces", kVisLightsFaces}, {"edges", kVisLightsEdges}, {"markers", kVisLightsMarkers}};
        for (const Entry& e : kLights)
            if (setting.set & e.bit) {
                if (!l.empty())
                    l += ", ";
                l += std::string(e.name) + " = " + ((setting.value & e.bit) ? "on" : "off");
            }
        add("lights = (" + l + ")");
    }
    if (!setting.unknown.empty())
        add(FormatOptions(setting.unknown));
    return s;
}

// --- Colour settings ------------------------------------------------------------------------

bool ColorSetting::Any() const {
    for (const ColorSpec& c : channel)
        if (c.set)
            return true;
    return !unknown.empty();
}

uint32_t ColorChannelBits(std::string_view type) {
    std::string n = NormaliseName(type);
    auto bit = [](ColorChannel c) { return 1u << c; };
    const uint32_t geometry =
        bit(kColFaces) | bit(kColEdges) | bit(kColLines) | bit(kColMarkers) | bit(kColText);
    if (n == "faces" || n == "face" || n == "polygons" || n == "diffuse" || n == "diffuse color" ||
        n == "front")
        return bit(kColFaces);
    if (n == "specular")
        return bit(kColSpecular);
    if (n == "transmission")
        return bit(kColTransmission);
    if (n == "edges" || n == "edge")
        return bit(kColEdges);
    if (n == "lines" || n == "line" || n == "polylines")
        return bit(kColLines);
    if (n == "markers" || n == "marker" || n == "vertices" || n == "vertex")
        return bit(kColMarkers);
    if (n == "text")
        return bit(kColText);
    if (n == "windows" || n == "window")
        return bit(kColWindows);
    if (n == "ambient light" || n == "ambient")
        return bit(kColAmbient);
    if (n == "lights" || n == "light")
        return bit(kColLights);
    if (n == "geometry")
        return geometry;
    if (n == "everything")
        return geometry | bit(kColWindows);
    return 0;
}

namespace {

void SetChannels(ColorSetting* s, uint32_t bits, const ColorSpec& spec) {
    for (int c = 0; c < kColChannels; ++c)
        if (bits & (1u << c))
            s->channel[c] = spec;
}

// Reads one "types = value" item: a colour, or a list of sub-channels
// ("faces = (specular = ..., transmission = ...)").
bool ApplyColorItem(const OptionItem& item, uint32_t bits, ColorSetting* s) {
    ColorSpec spec;
    spec.set = true;
    if (item.hasList && item.list.size() == 1 && item.list[0].name == "index") {
        // "(index = 2)": an entry of the colour map.
        char* end = nullptr;
        const std::string& v = item.list[0].value;
        spec.byIndex = true;
        spec.index = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0')
            return false;
        SetChannels(s, bits, spec);
        return true;
    }
    if (item.hasList && !item.list.empty()) {
        const std::string& first = item.list.front().name;
        bool isColor = first == "r" || first == "g" || first == "b" || first == "red" ||
                       first == "green" || first == "blue";
        if (!isColor) {
            for (const OptionItem& sub : item.list) {
                uint32_t subBits = ColorChannelBits(sub.name);
                if (subBits == 0 || !sub.hasValue) {
                    MergeOptions(&s->unknown, {item});
                    continue;
                }
                // A sub-channel of a face type names the face part; of other types the type.
                uint32_t target = subBits;
                if (subBits == (1u << kColFaces))
                    target = bits;
                if (!ApplyColorItem(sub, target, s))
                    return false;
            }
            return true;
        }
    }
    if (!ColorFromOption(item, &spec.rgb))
        return false;
    SetChannels(s, bits, spec);
    return true;
}

} // namespace

bool ApplyColorText(std::string_view text, ColorSetting* setting) {
    OptionList items;
    if (!ParseOptions(text, &items))
        return false;
    ColorSetting s = *setting;
    for (const OptionItem& item : items) {
        if (!item.hasValue) {
            // A bare colour colours everything.
            Rgb c;
            if (ColorChannelBits(item.name) != 0 || !ColorFromOption(item, &c))
                return false;
            ColorSpec spec;
            spec.set = true;
            spec.rgb = c;
            SetChannels(&s, ColorChannelBits("everything"), spec);
            continue;
        }
        uint32_t bits = ColorChannelBits(item.name);
        if (bits == 0) {
            MergeOptions(&s.unknown, {item});
            continue;
        }
        if (!ApplyColorItem(item, bits, &s))
            return false;
    }
    *setting = std::move(s);
    return true;
}

bool ApplyColorTypes(std::string_view types, const ColorSpec& spec, ColorSetting* setting) {
    OptionList items;
    if (!ParseOptions(types, &items) || items.empty())
        return false;
    uint32_t bits = 0;
    for (const OptionItem& item : items) {
        uint32_t b = ColorChannelBits(item.name);
        if (b == 0 || item.hasValue)
            return false;
        bits |= b;
    }
    SetChannels(setting, bits, spec);
    return true;
}

std::string FormatColorSetting(const ColorSetting& setting) {
    static const char* kNames[kColChannels] = {
        "faces",   "specular", "transmission", "edges",         "lines",
        "markers", "text",     "windows",      "ambient light", "lights"};
    std::string s;
    for (int c = 0; c < kColChannels; ++c) {
        const ColorSpec& spec = setting.channel[c];
        if (!spec.set)
            continue;
        if (!s.empty())
            s += ", ";
        std::string value;
        if (spec.byIndex) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "(index = %.17g)", spec.index);
            value = buf;
        } else {
            value = "(" + FormatRgb(spec.rgb) + ")";
        }
        if (c == kColSpecular || c == kColTransmission)
            s += std::string("faces = (") + kNames[c] + " = " + value + ")";
        else
            s += std::string(kNames[c]) + " = " + value;
    }
    if (!setting.unknown.empty()) {
        if (!s.empty())
            s += ", ";
        s += FormatOptions(setting.unknown);
    }
    return s;
}

} // namespace gfx

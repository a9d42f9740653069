// Option texts: the grammar every attribute is written in, and the colour table.
#include "graphics/options.h"

#include "gfx_test_util.h"

namespace {

using gfxtest::GfxTest;

class GfxOptions : public GfxTest {};

// Parses and writes the items back, to compare whole structures at once.
std::string Roundtrip(std::string_view text) {
    gfx::OptionList items;
    if (!gfx::ParseOptions(text, &items))
        return "<malformed>";
    return gfx::FormatOptions(items);
}

TEST_F(GfxOptions, TextsTheAddInWrites) {
    struct Case {
        const char* text;
        const char* items;
    } cases[] = {
        {"lines = markers = text = red", "lines = red, markers = red, text = red"},
        {"faces=(specular=(r=0.6 g=0.6 b=0.6))",
         "faces = (specular = (r = 0.6, g = 0.6, b = 0.6))"},
        {"no backplane culling, no hidden surfaces", "no backplane culling, no hidden surfaces"},
        {"lights = (faces = on, edges = off, markers = off), cutting plane = on, markers = off",
         "lights = (faces = on, edges = off, markers = off), cutting plane = on, markers = off"},
        {"attribute lock=(camera,visibility=(lights))",
         "attribute lock = (camera, visibility = (lights))"},
        {"transparency=(style=screendoor, hsra=depth peeling)",
         "transparency = (style = screendoor, hsra = depth peeling)"},
        {"transforms = off, size = 0.0125 wru, italic = on, bold = on",
         "transforms = off, size = 0.0125 wru, italic = on, bold = on"},
        {"use window id = -4294967296", "use window id = -4294967296"},
        {"debug = 0x00001000, no restrip on edit, no warning, no info,no errors",
         "debug = 0x00001000, no restrip on edit, no warning, no info, no errors"},
        {"color interpolation=(no faces, no edges, markers)",
         "color interpolation = (no faces, no edges, markers)"},
        {"  Faces = ON ", "faces = on"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Roundtrip(c.text), c.items) << c.text;
}

TEST_F(GfxOptions, BrokenTextsAreRefusedWhole) {
    for (const char* text : {"faces = (on", "faces = on)", "= on", "faces =", "a = (b = )"})
        EXPECT_EQ(Roundtrip(text), "<malformed>") << text;
}

TEST_F(GfxOptions, EveryContourColourNameIsInTheTable) {
    const char* names[] = {"blue",          "bluer cyan",     "bluish cyan", "cyan",
                           "green",         "greener yellow", "yellow",      "reddish yellow",
                           "redder yellow", "red yellow",     "red",         "light grey",
                           "white",         "black",          "grey"};
    std::vector<gfxtest::Pixel> seen;
    for (const char* name : names) {
        gfx::Rgb c;
        ASSERT_TRUE(gfx::LookUpColorName(name, &c)) << name;
        seen.push_back(gfxtest::Bytes(c));
    }
    // The contour bands differ from each other.
    for (size_t i = 0; i < 11; ++i)
        for (size_t j = i + 1; j < 11; ++j)
            EXPECT_NE(seen[i], seen[j]) << names[i] << " / " << names[j];
}

TEST_F(GfxOptions, ColourTextsByNameAndValue) {
    gfx::Rgb c;
    ASSERT_TRUE(gfx::ParseColor("(R=1.0 G=0.0 B=0.0)", &c));
    EXPECT_EQ(c, (gfx::Rgb{1, 0, 0}));
    ASSERT_TRUE(gfx::ParseColor("r=0.25 g=0.5 b=1", &c));
    EXPECT_EQ(c, (gfx::Rgb{0.25f, 0.5f, 1}));
    ASSERT_TRUE(gfx::ParseColor("Light Grey", &c));
    EXPECT_EQ(c, (gfx::Rgb{0.75f, 0.75f, 0.75f}));
    EXPECT_FALSE(gfx::ParseColor("faces = red", &c));
}

TEST_F(GfxOptions, UnknownColourNameGivesGreyAndIsCounted) {
    gfx::Rgb c;
    ASSERT_TRUE(gfx::ParseColor("chartreuse-ish", &c));
    EXPECT_EQ(c, (gfx::Rgb{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(gfx::GetDiagnostics().unknownColors, 1);
}

TEST_F(GfxOptions, ColourMapLookUpIsBandedAndClamped) {
    std::vector<gfx::Rgb> map;
    ASSERT_TRUE(gfx::ParseColorMap("black, (r=1 g=0 b=0), white", &map));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(gfx::MapEntry(map, 0.99), (gfx::Rgb{0, 0, 0}));
    EXPECT_EQ(gfx::MapEntry(map, 1.0), (gfx::Rgb{1, 0, 0}));
    EXPECT_EQ(gfx::MapEntry(map, 7.5), (gfx::Rgb{1, 1, 1}));
    EXPECT_EQ(gfx::MapEntry(map, -3), (gfx::Rgb{0, 0, 0}));
    // A colour by a fractional index blends its two neighbours.
    gfx::ColorSpec half;
    half.set = half.byIndex = true;
    half.index = 1.5;
    EXPECT_EQ(gfx::ResolveColor(half, map), (gfx::Rgb{1, 0.5f, 0.5f}));
}

} // namespace

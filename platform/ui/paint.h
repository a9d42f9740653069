// Painting: a `PaintContext` records what a window draws as a list of operations in client
// pixels (pens, lines, circles, rectangles, text, clipping), so tests read back what was
// drawn instead of pixels. Nothing is rasterised here; a window whose picture is needed as
// pixels has a painter (Window::SetPainter) that answers Window::CopyClient.
#pragma once

#include "ui/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Colours are 0x00BBGGRR as the desktop platform's RGB macro makes them.
constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

enum class PenStyle { Solid, Dash, Dot, Null };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    uint32_t color = 0;
    bool operator==(const Pen&) const = default;
};

struct Font {
    std::string face;
    int height = 0; // pixels; 0: the default height
    int weight = 400;
    bool operator==(const Font&) const = default;
};

// Text layout flags of DrawText.
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_SINGLELINE = 0x0020;

struct DrawOp {
    enum class Kind {
        Pen,       // pen
        Font,      // font
        TextColor, // color
        Transparent, // transparent text background on (a) or off
        MoveTo,    // a
        LineTo,    // a
        Ellipse,   // rect
        Rectangle, // rect
        FillRect,  // rect, color
        Text,      // a, text (TextOut) or rect, text, format (DrawText)
        Clip,      // rect: the clip rectangle after the intersection
        Save,      // a.x: the level saved
        Restore,   // a.x: the level restored
    };
    explicit DrawOp(Kind k, Point at = {}, Rect r = {}) : kind(k), a(at), rect(r) {}
    Kind kind;
    Point a;
    Rect rect;
    uint32_t color = 0;
    Pen pen;
    Font font;
    std::string text;
    unsigned format = 0;
};

class PaintContext {
public:
    // A context for a client area of `size` pixels (the clip starts as the whole area).
    explicit PaintContext(Size size = {}) : clip_{0, 0, size.cx, size.cy} {}

    // Selects a pen and returns the one selected before.
    Pen SelectPen(const Pen& pen);
    Font SelectFont(const Font& font);
    uint32_t SetTextColor(uint32_t color);
    void SetTransparent(bool transparent);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Ellipse(const Rect& r);
    // A circle of `radius` around (x, y), drawn as the ellipse of its square.
    void Circle(int x, int y, int radius) { Ellipse({x - radius, y - radius, x + radius, y + radius}); }
    void Rectangle(const Rect& r);
    void FillSolidRect(const Rect& r, uint32_t color);
    void TextOut(int x, int y, const std::string& text);
    void DrawText(const std::string& text, const Rect& r, unsigned format);
    // Narrows the clip to its intersection with `r`.
    void IntersectClipRect(const Rect& r);
    // Saves pen, font, colours and clip; returns the level to restore (1, 2, ...).
    int SaveDC();
    // Restores the state saved at `level` (negative: that many levels back).
    bool RestoreDC(int level);
    // The size of a text in the selected font: 6 pixels per character at the default
    // height of 13, scaled with the font height.
    Size GetTextExtent(const std::string& text) const;

    const Pen& CurrentPen() const { return pen_; }
    const Rect& ClipRect() const { return clip_; }
    Point CurrentPosition() const { return at_; }
    const std::vector<DrawOp>& Ops() const { return ops_; }
    // The operations as text lines, one per operation ("line 0,0 10,10", "circle 5,5 r3",
    // "text 2,3 \"label\"", ...), for tests and dumps.
    std::vector<std::string> Describe() const;

private:
    struct State {
        Pen pen;
        Font font;
        uint32_t textColor;
        bool transparent;
        Rect clip;
    };
    Pen pen_;
    Font font_;
    uint32_t textColor_ = 0;
    bool transparent_ = false;
    Rect clip_;
    Point at_;
    std::vector<State> saved_;
    std::vector<DrawOp> ops_;
};

} // namespace ui

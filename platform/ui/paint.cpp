// The recording paint context.
#include "ui/paint.h"

#include <algorithm>
#include <cstdio>

namespace ui {

// Keeps a current drawing state (pen, font, text colour, transparency, position, clip) and appends
// an operation to ops_ for changes and shapes alike, in call order. Lines, ellipses and rectangles
// carry a copy of the selected pen, and texts a copy of the text colour and font, so they read the
// same after a later selection. Transparency and clip are not copied into them; a reader takes
// those from the earlier entries. Describe turns the list into text lines.
Pen PaintContext::SelectPen(const Pen& pen) {
    Pen previous = pen_;
    pen_ = pen;
    DrawOp op(DrawOp::Kind::Pen);
    op.pen = pen;
    ops_.push_back(op);
    return previous;
}

Font PaintContext::SelectFont(const Font& font) {
    Font previous = font_;
    font_ = font;
    DrawOp op(DrawOp::Kind::Font);
    op.font = font;
    ops_.push_back(op);
    return previous;
}

uint32_t PaintContext::SetTextColor(uint32_t color) {
    uint32_t previous = textColor_;
    textColor_ = color;
    DrawOp op(DrawOp::Kind::TextColor);
    op.color = color;
    ops_.push_back(op);
    return previous;
}

void PaintContext::SetTransparent(bool transparent) {
    transparent_ = transparent;
    ops_.push_back(DrawOp(DrawOp::Kind::Transparent, {transparent ? 1 : 0, 0}, {}));
}

void PaintContext::MoveTo(int x, int y) {
    at_ = {x, y};
    ops_.push_back(DrawOp(DrawOp::Kind::MoveTo, at_, {}));
}

void PaintContext::LineTo(int x, int y) {
    DrawOp op(DrawOp::Kind::LineTo, {x, y}, {at_.x, at_.y, x, y});
    op.pen = pen_;
    ops_.push_back(op);
    at_ = {x, y};
}

void PaintContext::Ellipse(const Rect& r) {
    DrawOp op(DrawOp::Kind::Ellipse, {}, r);
    op.pen = pen_;
    ops_.push_back(op);
}

void PaintContext::Rectangle(const Rect& r) {
    DrawOp op(DrawOp::Kind::Rectangle, {}, r);
    op.pen = pen_;
    ops_.push_back(op);
}

void PaintContext::FillSolidRect(const Rect& r, uint32_t color) {
    DrawOp op(DrawOp::Kind::FillRect, {}, r);
    op.color = color;
    ops_.push_back(op);
}

void PaintContext::TextOut(int x, int y, const std::string& text) {
    DrawOp op(DrawOp::Kind::Text, {x, y}, {});
    op.text = text;
    op.color = textColor_;
    op.font = font_;
    ops_.push_back(op);
}

// No layout happens here: `format` is only recorded and the anchor is the rectangle's top left
// corner, even for centred text.
void PaintContext::DrawText(const std::string& text, const Rect& r, unsigned format) {
    DrawOp op(DrawOp::Kind::Text, r.TopLeft(), r);
    op.text = text;
    op.format = format;
    op.color = textColor_;
    op.font = font_;
    ops_.push_back(op);
}

void PaintContext::IntersectClipRect(const Rect& r) {
    clip_ = {std::max(clip_.left, r.left), std::max(clip_.top, r.top),
             std::min(clip_.right, r.right), std::min(clip_.bottom, r.bottom)};
    // Rectangles that do not meet would leave a negative width or height. Clip 0,0 10,10 with 20,0
    // 30,10 gives 20,0 10,10, which collapses to 20,0 20,0; later intersections then stay empty
    // too.
    if (clip_.IsEmpty())
        clip_ = {clip_.left, clip_.top, clip_.left, clip_.top};
    ops_.push_back(DrawOp(DrawOp::Kind::Clip, {}, clip_));
}

int PaintContext::SaveDC() {
    // The current position is not part of the saved state, so a LineTo after RestoreDC starts
    // where the last drawing call left off.
    saved_.push_back({pen_, font_, textColor_, transparent_, clip_});
    int level = static_cast<int>(saved_.size());
    ops_.push_back(DrawOp(DrawOp::Kind::Save, {level, 0}, {}));
    return level;
}

bool PaintContext::RestoreDC(int level) {
    int size = static_cast<int>(saved_.size());
    // With three levels saved, -1 becomes 3 (the newest) and -3 becomes 1. Level 0 stays 0 and is
    // refused below, as is a level beyond the stack.
    int target = level < 0 ? size + level + 1 : level;
    if (target < 1 || target > size)
        return false;
    const State& s = saved_[static_cast<size_t>(target - 1)];
    pen_ = s.pen;
    font_ = s.font;
    textColor_ = s.textColor;
    transparent_ = s.transparent;
    clip_ = s.clip;
    // Drops the restored level and those above it, so restoring 1 of 3 empties the stack and the
    // next SaveDC returns 1 again. `s` refers into this vector, so its fields must be copied out
    // before.
    saved_.resize(static_cast<size_t>(target - 1));
    ops_.push_back(DrawOp(DrawOp::Kind::Restore, {target, 0}, {}));
    return true;
}

Size PaintContext::GetTextExtent(const std::string& text) const {
    int height = font_.height > 0 ? font_.height : 13;
    int chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) // count UTF-8 characters, not bytes
            chars++;
    // Multiplying before dividing keeps the rounding to one step for the whole text: three
    // characters at height 26 give 3 * 6 * 26 / 13 = 36 pixels.
    return {chars * 6 * height / 13, height};
}

std::vector<std::string> PaintContext::Describe() const {
    std::vector<std::string> lines;
    // snprintf cuts a line at 159 characters plus the terminator, so a long text or face name is
    // shortened rather than written past the buffer.
    char buf[160];
    for (const DrawOp& op : ops_) {
        const Rect& r = op.rect;
        switch (op.kind) {
        case DrawOp::Kind::Pen:
            // The colour prints as stored, 0x00BBGGRR, so pure red comes out as #0000ff.
            std::snprintf(buf, sizeof buf, "pen %d %d #%06x", static_cast<int>(op.pen.style),
                          op.pen.width, op.pen.color);
            break;
        case DrawOp::Kind::Font:
            std::snprintf(buf, sizeof buf, "font \"%s\" %d %d", op.font.face.c_str(),
                          op.font.height, op.font.weight);
            break;
        case DrawOp::Kind::TextColor:
            std::snprintf(buf, sizeof buf, "textcolor #%06x", op.color);
            break;
        case DrawOp::Kind::Transparent:
            std::snprintf(buf, sizeof buf, "transparent %d", op.a.x);
            break;
        case DrawOp::Kind::MoveTo:
            std::snprintf(buf, sizeof buf, "move %d,%d", op.a.x, op.a.y);
            break;
        case DrawOp::Kind::LineTo:
            std::snprintf(buf, sizeof buf, "line %d,%d %d,%d", r.left, r.top, r.right, r.bottom);
            break;
        case DrawOp::Kind::Ellipse:
            // Equal sides print as a circle: Circle(5, 5, 3) records 2,2 8,8, whose width of 6
            // gives r3.
            if (r.Width() == r.Height())
                std::snprintf(buf, sizeof buf, "circle %d,%d r%d", r.Center().x, r.Center().y,
                              r.Width() / 2);
            else
                std::snprintf(buf, sizeof buf, "ellipse %d,%d %d,%d", r.left, r.top, r.right,
                              r.bottom);
            break;
        case DrawOp::Kind::Rectangle:
            std::snprintf(buf, sizeof buf, "rectangle %d,%d %d,%d", r.left, r.top, r.right, r.bottom);
            break;
        case DrawOp::Kind::FillRect:
            std::snprintf(buf, sizeof buf, "fill %d,%d %d,%d #%06x", r.left, r.top, r.right, r.bottom,
                          op.color);
            break;
        case DrawOp::Kind::Text:
            std::snprintf(buf, sizeof buf, "text %d,%d \"%s\"", op.a.x, op.a.y, op.text.c_str());
            break;
        case DrawOp::Kind::Clip:
            std::snprintf(buf, sizeof buf, "clip %d,%d %d,%d", r.left, r.top, r.right, r.bottom);
            break;
        case DrawOp::Kind::Save:
            std::snprintf(buf, sizeof buf, "save %d", op.a.x);
            break;
        case DrawOp::Kind::Restore:
            std::snprintf(buf, sizeof buf, "restore %d", op.a.x);
            break;
        }
        lines.push_back(buf);
    }
    return lines;
}

} // namespace ui

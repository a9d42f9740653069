// Points, sizes and rectangles in pixels, and the dialog units of dialog templates.
//
// A rectangle includes its left and top edges and excludes its right and bottom ones.
// Dialog units map to pixels through fixed base units of 6 x 13 pixels: a horizontal unit
// is a quarter of the base width, a vertical unit an eighth of the base height, rounded to
// the nearest pixel.
#pragma once

namespace ui {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Point Center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    Point TopLeft() const { return {left, top}; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Rect Inflate(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    bool operator==(const Rect&) const = default;
};

// The fixed base units of dialog templates, in pixels.
constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 13;

// Dialog units to pixels (x: base x / 4 per unit, y: base y / 8 per unit, rounded).
constexpr int DialogUnitsToPixelsX(int units) { return (units * kDialogBaseX * 2 + 4) / 8; }
constexpr int DialogUnitsToPixelsY(int units) { return (units * kDialogBaseY * 2 + 8) / 16; }
constexpr Rect DialogUnitsToPixels(const Rect& r) {
    return {DialogUnitsToPixelsX(r.left), DialogUnitsToPixelsY(r.top), DialogUnitsToPixelsX(r.right),
            DialogUnitsToPixelsY(r.bottom)};
}

} // namespace ui

// Seams to the other platform stand-ins the host works with.
//
// Windows: the host hands out framework window objects (the main window, a pane's window, the
// view's window) and takes the add-in's pane window; these are the user-interface stand-in's
// window objects. Graphics: the view's drawing-library view and the add-in's segment in the
// scene are the graphics stand-in's view object and segment key.
//
// SEAM: until those stand-ins are part of the build, `UiWindow` and `GraphicsView` stay
// incomplete types and the host has no such objects (the calls answer null).
#pragma once

#include <cstdint>

namespace host {

struct UiWindow;
struct GraphicsView;
using SegmentKey = int64_t;

} // namespace host

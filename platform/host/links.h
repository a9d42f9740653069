// The other platform stand-ins the host works with.
//
// Windows: the host hands out framework window objects (the main window, a pane's window, the
// view's window) and takes the add-in's pane window: the user-interface stand-in's windows.
// Graphics: the view's drawing-library view and the add-in's segment in the scene are the
// graphics stand-in's view object and segment key.
//
// SEAM: until the graphics stand-in is part of the build, `GraphicsView` stays an incomplete
// type and the host has no such objects (the calls answer null).
#pragma once

#include <cstdint>

namespace ui {
class Window;
}

namespace host {

using UiWindow = ui::Window;
struct GraphicsView;
using SegmentKey = int64_t;

} // namespace host

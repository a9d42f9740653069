// The other platform stand-ins the host works with.
//
// Windows: the host hands out framework window objects (the main window, a pane's window, the
// view's window) and takes the add-in's pane window: the user-interface stand-in's windows.
// Graphics: the view's drawing-library view (each document's view draws its parts into it) and
// the add-in's segment in the scene are the graphics stand-in's view object and segment key.
#pragma once

#include <cstdint>

namespace ui {
class Window;
}
namespace gfx {
class View;
}

namespace host {

using UiWindow = ui::Window;
using GraphicsView = gfx::View;
using SegmentKey = int64_t;

} // namespace host

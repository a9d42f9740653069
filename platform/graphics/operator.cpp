// The operator base: the start of a drag, and mouse moves dispatched by the held buttons.
#include "graphics/view.h"

namespace gfx {

Operator::Operator(View* view, int repeat, int capture)
    : view_(view), repeat_(repeat), capture_(capture) {}

int Operator::OnLButtonDown(EventInfo& event) {
    started_ = true;
    firstPoint_ = newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

int Operator::OnLButtonUp(EventInfo& event) {
    started_ = false;
    newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

int Operator::OnMouseMove(EventInfo& event) {
    const unsigned f = event.GetFlags();
    const bool left = f & kEventLeft, right = f & kEventRight, middle = f & kEventMiddle;
    if (left && right)
        return OnLRButtonDownAndMove(event);
    if (left)
        return OnLButtonDownAndMove(event);
    if (right)
        return OnRButtonDownAndMove(event);
    if (middle)
        return OnMButtonDownAndMove(event);
    return OnHoverMove(event);
}

Operator* Operator::Clone() {
    return new Operator(view_, repeat_, capture_);
}

int Operator::OnLButtonDownAndMove(EventInfo& event) {
    newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

int Operator::OnMButtonDownAndMove(EventInfo& event) {
    newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

int Operator::OnRButtonDownAndMove(EventInfo& event) {
    newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

int Operator::OnLRButtonDownAndMove(EventInfo& event) {
    newPoint_ = event.GetMouseWindowPos();
    return kOperatorOk;
}

} // namespace gfx

// The hover operators of the node and element inquiry windows: a window attaches its own
// operator to the viewer (or adopts the viewer's when it already carries the window's
// operator name), detaches it after an inquiry by number, and lets go of it when it closes.
// The operator is recognised by its name ("DNodeInq", "DElemInq").
#pragma once

#include <functional>

class HMyBaseOperator;
class HMyBaseView;

// Whether `op` is an operator named `name`.
bool IsInquiryOperator(HMyBaseOperator* op, const char* name);
// Makes an operator named `name` the viewer's current operator and returns the one the window
// holds from now on. When the viewer's operator already carries the name it is adopted.
// Otherwise a held operator that is no longer the viewer's is destroyed, the viewer's current
// operator (if any) is detached and destroyed, and `make` builds the new one, which becomes
// the viewer's. Without a viewer `held` is returned unchanged.
HMyBaseOperator* AttachInquiryOperator(HMyBaseView* viewer, const char* name, HMyBaseOperator* held,
                                       const std::function<HMyBaseOperator*()>& make);
// Detaches the viewer's operator when it is named `name`; the window keeps it until
// "Activate" or its end.
void DetachInquiryOperator(HMyBaseView* viewer, const char* name);
// Detaches `held` when it is the viewer's current operator (the window closes).
void ReleaseInquiryOperator(HMyBaseView* viewer, HMyBaseOperator* held);

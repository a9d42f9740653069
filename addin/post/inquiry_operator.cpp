// Attaching and detaching the inquiry windows' hover operators (see inquiry_operator.h).
#include "addin/post/inquiry_operator.h"

#include "addin/viewer/hoops.h"

#include <cstring>

bool IsInquiryOperator(HMyBaseOperator* op, const char* name) {
    return op && std::strcmp(op->GetName(), name) == 0;
}

HMyBaseOperator* AttachInquiryOperator(HMyBaseView* viewer, const char* name, HMyBaseOperator* held,
                                       const std::function<HMyBaseOperator*()>& make) {
    if (!viewer)
        return held;
    HMyBaseOperator* current = viewer->GetOperator();
    if (IsInquiryOperator(current, name))
        return current;
    // A held operator that is no longer the viewer's goes first. Its end call-back clears the
    // window's pointer; the caller takes the returned one.
    if (held && held != current)
        delete held;
    if (current) {
        viewer->SetOperator(nullptr);
        delete current;
    }
    HMyBaseOperator* made = make();
    viewer->SetOperator(made);
    return made;
}

void DetachInquiryOperator(HMyBaseView* viewer, const char* name) {
    if (viewer && IsInquiryOperator(viewer->GetOperator(), name))
        viewer->SetOperator(nullptr);
}

void ReleaseInquiryOperator(HMyBaseView* viewer, HMyBaseOperator* held) {
    if (viewer && held && viewer->GetOperator() == held)
        viewer->SetOperator(nullptr);
}

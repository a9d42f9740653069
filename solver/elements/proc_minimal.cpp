// MINIMAL element procedures until the element-procedure work lands (that work replaces
// this file): a model whose elements need computing stops with a clear message.
#include "elements/loop.h"

#include "core/msg.h"
#include "core/runtime.h"

void ElementProc(int, int, int, ElemWorkArea&) {
    MsgPrint("Error! The element procedures are not available in this build.\n");
    FatalStop(0);
}
void TorviProc(int, int, int, int, ElemWorkArea&) {
    MsgPrint("Error! The Torvi procedure is not available in this build.\n");
    FatalStop(0);
}
int TorviActive() { return 0; }
void TorviSetupNodeWeights() {}

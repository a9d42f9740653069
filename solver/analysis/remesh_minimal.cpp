// MINIMAL adaptive refinement and ALE remeshing until those land (that work replaces this
// file): a model that asks for either stops with a clear message.
#include "analysis/remesh.h"

#include "core/inp_layout.h"
#include "core/msg.h"
#include "core/runtime.h"

namespace {
[[noreturn]] void notAvailable(const char* what) {
    MsgPrintf("Error! %s is not available in this build.\n", what);
    FatalStop(0);
}
} // namespace

int AdaptiveRefine(int, int, int, int, int) { notAvailable("Adaptive refinement"); }
void AleRemesh(int, int*) { notAvailable("ALE remeshing"); }

// MINIMAL bolt merge until the bolt-connection work lands (that work replaces this file): a
// model whose bolt files would be merged (VESK_SW 1 or more, with both ".SL1" and ".SL2"
// beside it) stops with a clear message instead of running without its bolts.
#include "analysis/bolt.h"

#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"

#include <filesystem>

void ResMergeBoltModelFiles() {
    if (EnvGetInt("VESK_SW") < 1)
        return;
    std::error_code ec;
    const std::string definitions = PathWithBaseW(".SL1"), nodeSets = PathWithBaseW(".SL2");
    if (!std::filesystem::exists(definitions, ec) || !std::filesystem::exists(nodeSets, ec))
        return;
    MsgPrintf("Error! The bolt connections of %s are not available in this build.\n",
              definitions.c_str());
    FatalStop(StopInput);
}

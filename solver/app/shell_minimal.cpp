// MINIMAL console shell until the application shell lands (that work replaces this file):
// runs one analysis of the model named first on the command line on an analysis thread,
// mirrors every log text to standard output in order, and exits with the run's result.
#include "app/shell.h"

#include "analysis/entry.h"
#include "win/window.h"

#include <atomic>
#include <cstdio>
#include <thread>

int AppMain(int argc, char** argv) {
    win::Window frame([](unsigned msg, uintptr_t, intptr_t lParam) -> intptr_t {
        if (msg == win::kMsgCopyData) {
            const auto* data = reinterpret_cast<const win::CopyData*>(lParam);
            if (data->size > 0) {
                std::fwrite(data->data, 1, data->size - 1, stdout);
                std::fflush(stdout);
            }
            return 1;
        }
        return 0;
    });
    std::atomic<bool> finished{false};
    int result = 1;
    const char* model = argc > 1 ? argv[1] : nullptr;
    std::thread analysis([&] {
        const char* args[3] = {"Quarnex64", model, nullptr};
        result = AnaRunAnalysis(model ? 3 : 1, args, nullptr, &frame);
        finished = true;
        frame.Wake();
    });
    frame.PumpUntil([&] { return finished.load(); });
    analysis.join();
    return result;
}

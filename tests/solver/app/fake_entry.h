// A stand-in analysis entry for the shell's tests: it reports like the real one, then runs
// until released, polling the cancel request, and returns the result it is told.
#pragma once

#include "core/cancel.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "win/sync.h"

#include <atomic>
#include <chrono>
#include <thread>

struct FakeRun {
    static inline std::atomic<bool> entered{false};
    static inline std::atomic<bool> released{false};
    static inline std::atomic<int> result{0};
    static inline std::atomic<int> runs{0};
    static inline std::string lastModel;

    static void Reset(int runResult) {
        entered = false;
        released = false;
        result = runResult;
        runs = 0;
    }

    static int Entry(int argc, const char* const* argv, ProgressControl* bar,
                     win::Window* mainWindow) {
        MsgSetMainWindow(bar, mainWindow);
        lastModel = argc > 1 ? argv[1] : "";
        runs++;
        entered = true;
        int r = result.load();
        try {
            MsgPrint("Running fake analysis\n");
            while (!released.load()) {
                AnaCheckCancel();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const FailureText& failure) {
            MsgPrintText("\nError found...", failure.what());
            r = 1;
        }
        MsgPrint("Process finished.\n");
        return r;
    }

    static void WaitEntered() {
        while (!entered.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// The common set-up of the user-interface tests: the test templates as the current
// resource table, the virtual clock, an empty loop and a strict driver, and a dialog that
// records the messages its controls send.
#pragma once

#include "resources/table.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/driver.h"
#include "ui/loop.h"
#include "win/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" const ResTable UiTestTemplates;

struct UiTest : ::testing::Test {
    res::Table table{&UiTestTemplates};
    res::Scope scope{&table};
    UiTest() {
        win::UseVirtualClock(0);
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        ui::TheDriver().SetStrict(true);
    }
    ~UiTest() override {
        ui::Loop::Instance().PumpPending();
        ui::Loop::Instance().Reset();
        ui::TheDriver().Reset();
        win::UseSystemClock();
    }
    static void pump() { ui::Loop::Instance().PumpPending(); }
    static ui::Driver& driver() { return ui::TheDriver(); }
    // Runs script lines; the failure text when one fails, "" otherwise.
    static std::string run(const std::vector<std::string>& lines) {
        ui::Driver::Status s = driver().RunScript(lines);
        return s == ui::Driver::Status::Ok ? "" : driver().FailureText();
    }
};

// A dialog that writes down what its controls tell it.
class RecordingDialog : public ui::Dialog {
public:
    explicit RecordingDialog(int templateId) : ui::Dialog(templateId) {}
    std::vector<std::string> heard;
    void clear() { heard.clear(); }
    int count(const std::string& what) const {
        int n = 0;
        for (const std::string& h : heard)
            n += h == what;
        return n;
    }
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == ui::WM_COMMAND && lParam != 0)
            heard.push_back("command " + std::to_string(ui::LowWord(wParam)) + " " +
                            std::to_string(ui::HighWord(wParam)));
        if (msg == ui::WM_NOTIFY)
            heard.push_back("notify " + std::to_string(wParam) + " " +
                            std::to_string(reinterpret_cast<ui::NotifyHeader*>(lParam)->code));
        if (msg == ui::WM_HSCROLL)
            heard.push_back("hscroll " + std::to_string(ui::LowWord(wParam)) + " " +
                            std::to_string(ui::HighWord(wParam)));
        return ui::Dialog::WindowProc(msg, wParam, lParam);
    }
};

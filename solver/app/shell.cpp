// The program's entry: the command line, the console front end and the application's run.
//
// Order: parse the argument vector; answer --version/--help at once; block the signals the
// front end handles (before any thread exists, so every thread inherits the mask); set up
// the screen, the typed input (only when standard input is a terminal) and the message
// boxes; run the application; take everything down in reverse order.
#include "app/shell.h"

#include "app/about.h"
#include "app/mainframe.h"
#include "app/veskapp.h"
#include "ui/console.h"

#include <cstdio>
#include <optional>
#include <thread>

AppCommandLine AppParseCommandLine(const std::vector<std::string>& args) {
    AppCommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        bool option = !optionsEnded && arg.size() >= 2 && arg[0] == '-';
        if (!option) {
            if (line.modelPath.empty() && !arg.empty())
                line.modelPath = arg;
            else
                line.ignored.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--help") {
            line.help = true;
        } else if (arg == "-o" || arg == "-O") {
            if (i + 1 < args.size()) {
                if (args[i + 1] == "autoexit")
                    line.autoExit = true;
                else
                    line.ignored.push_back(arg + " " + args[i + 1]);
                i++; // the option's word is no model path
            } else {
                line.ignored.push_back(arg);
            }
        } else {
            line.ignored.push_back(arg);
        }
    }
    return line;
}

void ShellPostStepHook() {}

namespace {
const char* const kUsage =
    "Usage: Quarnex64 [MODEL[.vmd] [-o autoexit]]\n"
    "       Quarnex64 --version\n"
    "Runs the analysis of MODEL, writes MODEL.log and the result files beside it and mirrors\n"
    "the log on standard output. -o autoexit (or VESK_AUTOEXIT set) ends the program after a\n"
    "clean run. Exit status: 0 clean run, 1 failed run or no model, 2 aborted.\n";
}

int AppMain(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++)
        args.emplace_back(argv[i] ? argv[i] : "");
    AppCommandLine commandLine = AppParseCommandLine(args);
    if (commandLine.version) {
        std::fputs(CAboutDlg().Text().c_str(), stdout);
        return kExitClean;
    }
    if (commandLine.help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (!commandLine.ignored.empty()) {
        for (const std::string& arg : commandLine.ignored)
            std::fprintf(stderr, "Quarnex64: argument not understood, ignored: %s\n", arg.c_str());
        std::fputs(kUsage, stderr);
    }

    ui::SignalWatcher::BlockSignals();
    bool interactive = ui::IsTerminal(0);
    ui::ConsoleScreen screen(stdout, stderr, ui::IsTerminal(2));
    std::optional<ui::ConsoleInput> input;
    if (interactive)
        input.emplace(0);
    ui::TerminalMessageBoxes boxes(screen, input ? &*input : nullptr);
    ui::MessageBoxDriver* previousDriver = ui::SetMessageBoxDriver(&boxes);

    int status = kExitFailed;
    {
        CVeskApp app;
        app.SetConsole(&screen, input ? &*input : nullptr);
        app.SetCommandLine(commandLine);
        if (app.InitInstance()) {
            win::Window& window = app.Frame()->Window();
            boxes.SetModalWait(
                [&window](const std::function<bool()>& done) { window.PumpUntil(done); },
                std::this_thread::get_id());
            ui::SignalWatcher signals(
                [&window](int signal) { window.Post(kMsgSignal, static_cast<uintptr_t>(signal), 0); });
            if (input)
                input->Start(
                    [&window, &screen](const std::string& line) {
                        screen.LineEntered();
                        window.PostText(kMsgConsoleLine, 0, line);
                    },
                    [&window] { window.Post(kMsgInputEnd, 0, 0); }, [&window] { window.Wake(); });
            status = app.Run();
        } else {
            status = app.ExitInstance();
        }
        // The reader stops before the frame it posts to goes away, and a question still open
        // on the analysis thread takes its default, so the run can end and be joined.
        if (input)
            input->Close();
        screen.Finish();
    }
    ui::SetMessageBoxDriver(previousDriver);
    return status;
}

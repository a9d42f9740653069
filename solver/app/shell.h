// The solver program's shell: entry, command line, exit statuses and the step hook.
#pragma once

#include <string>
#include <vector>

// Exit statuses of the program.
constexpr int kExitClean = 0;   // the last run was clean (or no run was asked for)
constexpr int kExitFailed = 1;  // the run failed or reported errors/warnings, or no model
constexpr int kExitAborted = 2; // the user (or an exit request) aborted a run

// Runs the solver program on its command line; returns the process exit status.
int AppMain(int argc, char** argv);

// The command line after the program name, parsed as an argument vector.
struct AppCommandLine {
    std::string modelPath; // the first plain argument ("" when none)
    bool autoExit = false; // "-o autoexit" (or "-O autoexit"): the option and its word as
                           // two arguments of their own, anywhere after the program name
    bool version = false;  // "--version"
    bool help = false;     // "--help"
    // Arguments that were not understood: unknown options, "-o" with another word or none,
    // plain arguments after the model path. The program names them with its usage on
    // standard error and goes on without them.
    std::vector<std::string> ignored;
};
// Plain arguments are those not starting with "-" (all after "--"). "-o"/"-O" takes the
// next argument as its word; only the exact word "autoexit" sets auto-exit. Any other
// option is listed in `ignored`.
AppCommandLine AppParseCommandLine(const std::vector<std::string>& args);

// Called by the step driver after each analysis step; does nothing.
void ShellPostStepHook();

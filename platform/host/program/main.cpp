// hostsim: the host program. Opens CAD documents, loads the add-in and drives it from a script
// or from the terminal.
//
//   hostsim [--addin PATH] [SCRIPT | -]
//
// With a script (or "-" for standard input as a script) the commands run in order and the first
// failure ends the program: exit status 1 when a command failed, 2 when an expectation did not
// hold or a question of the add-in went unanswered, 0 when all went through; time moves only
// by the script's "advance". Without one, commands are read from standard input (the add-in's
// questions too, answered with "ui answer ...") and a failure is reported and the input goes
// on; the exit status is then 0 at a terminal, else the first failure's.
#include "host/session.h"
#include "win/timer.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string addin, script;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--addin" && i + 1 < argc) {
            addin = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << "usage: hostsim [--addin PATH] [SCRIPT | -]\n";
            return 0;
        } else if (script.empty() && (arg == "-" || arg[0] != '-')) {
            script = arg;
        } else {
            std::cerr << "hostsim: unknown argument '" << arg << "'\n"
                      << "usage: hostsim [--addin PATH] [SCRIPT | -]\n";
            return 1;
        }
    }
    if (!script.empty())
        win::UseVirtualClock();
    int status;
    {
        host::Session session;
        if (!addin.empty())
            session.SetDefaultAddinPath(addin);
        if (script.empty()) {
            status = session.RunScript(std::cin, std::cout, std::cerr, false, isatty(0) != 0);
        } else if (script == "-") {
            status = session.RunScript(std::cin, std::cout, std::cerr, true);
        } else {
            std::ifstream in(script);
            if (!in) {
                std::cerr << "hostsim: cannot read the script '" << script
                          << "': " << std::strerror(errno) << "\n";
                return 1;
            }
            status = session.RunScript(in, std::cout, std::cerr, true);
        }
    }
    return status;
}

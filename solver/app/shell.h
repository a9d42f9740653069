// The solver program's shell.
#pragma once

// Runs the solver program on its command line; returns the process exit status.
int AppMain(int argc, char** argv);

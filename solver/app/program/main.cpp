// Quarnex64: the solver program.
#include "app/shell.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }

// The window program's entry point on Linux: the arguments are the system's, already UTF-8.
#include "app/program.h"

int main(int argc, char** argv) { return lumoset::runProgram(argc, argv); }

#pragma once
// The window program, whatever the system: the command line and the directory's claim, then
// conf.json, the services and their window. Each system's entry point (app/main.cpp, app/main_win32.cpp)
// hands it the program's arguments as UTF-8.
namespace lumoset {

// Answers the program's exit status.
int runProgram(int argc, char** argv);

}  // namespace lumoset

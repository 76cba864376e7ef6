#pragma once
// The window program, whatever the system: the command line and the directory's claim, then
// conf.json, the services and their window. Each system's entry point (app/main.cpp, app/main_win32.cpp)
// hands it the program's arguments as UTF-8.
#include "shell/window_look.h"

namespace lumoset {

// The background of the program's windows, the home view's and a link picker's: the page's
// own, so that nothing flashes before the page has drawn.
inline constexpr shell::Colour kWindowBackground{27, 38, 54, 1};

// Answers the program's exit status.
int runProgram(int argc, char** argv);

}  // namespace lumoset

#pragma once
// The link handler's desktop entry: the entry through which the desktop opens its links with
// the program, when Lumoset is the default web browser. Plain text, in the desktop entry's
// syntax (base/desktop_entry.h); where it goes is the default browser's affair
// (links/default_web_browser.h).
#include <string>

#include "service/program_call.h"

namespace lumoset {

// The entry that opens the desktop's links through the program: Exec runs
// `program (--data-home | --data-dir DIR) open %u` (with Path where the data home is not
// used), each argument quoted only where the desktop entry's rules need it, and MimeType
// names the http and https schemes and text/html. Hidden from menus: the program's own entry
// opens the window.
std::string linkHandlerText(const ProgramCall& call);

}  // namespace lumoset

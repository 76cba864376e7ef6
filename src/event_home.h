#pragma once
// HomeEvent: every operation the home view calls. Each answers a new Dto and never throws
// to the page: a foreseen failure is code 1 with its message.
#include <ostream>
#include <string>

#include "dto.h"
#include "result.h"
#include "shell_context.h"

namespace lumoset {

namespace platform {
class BrowserLookup;
}

struct HomeEvent {
  Context ctx = nullptr;

  void startup(Context context) { ctx = context; }

  Dto ListWorkspace();
  Dto AddWorkspace(std::string name);
  Dto GetCurrWorkspace();
  Dto SetCurrentWorkspace(std::string name);
  Dto LoadCurrWorkspaceConf();
  Dto LoadBrowserConf();
  Dto GetDefaultBrowserPath();
  Dto SelectPath(std::string path);
  Dto ChangeBrowserType(std::string type);
  Dto ListInstance();
  Dto AddInstance(std::string name);
  Dto StartInstance(std::string name);
};

// The error value an answer carries for a failed step, the one place where an Error becomes
// what the page sees: a program path that names no executable ("exec") is a LookupError
// {"Name": path, "Err": the error number, or {} when there is none}; a step with an error
// number and a step name is a PathError {"Op", "Path", "Err"}; an error number alone is that
// number; anything else is an error known only by its text, written {}.
Value errorValue(const Error& error);

// GetDefaultBrowserPath's answer for a given look-up, printing its progress on console: the
// program path (code 200), or code 1 with the message of the step that failed and the
// look-up's error value.
Dto defaultBrowserAnswer(platform::BrowserLookup& lookup, std::ostream& console);

}  // namespace lumoset

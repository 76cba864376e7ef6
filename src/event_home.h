#pragma once
// HomeEvent: every operation the home view calls. Each answers a new Dto and never throws
// to the page: a foreseen failure is code 1 with its message.
#include <string>

#include "dto.h"
#include "shell_context.h"

namespace lumoset {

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

}  // namespace lumoset

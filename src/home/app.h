#pragma once
#include <string>

#include "service/shell_context.h"

namespace lumoset {

struct App {
  Context ctx = nullptr;

  void startup(Context context) { ctx = context; }

  // "Hello %s, It's show time!" with the name as given.
  std::string Greet(std::string name);
};

}  // namespace lumoset

/*
 * Builds a greeting by plain concatenation; an empty name gives "Hello , It's show time!".
 */
#include "home/app.h"

namespace lumoset {

std::string App::Greet(std::string name) { return "Hello " + name + ", It's show time!"; }

}  // namespace lumoset

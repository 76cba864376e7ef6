// The page's operation of the launchers (launchers/): an instance's launcher on the desktop.
#include "home/home_event.h"
#include "launchers/launchers.h"
#include "service/failure.h"

namespace lumoset {

Dto HomeEvent::CreateInstanceShortcut(std::string name) { return answerOf(createInstanceShortcut(*this, name)); }

}  // namespace lumoset

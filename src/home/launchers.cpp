// The page's operation of the launchers (launchers/): an instance's launcher on the desktop.
#include "launchers/launchers.h"
#include "home/home_event.h"
#include "service/failure.h"

namespace lumoset {

Dto HomeEvent::CreateInstanceShortcut(std::string name) { return answerOf(createInstanceShortcut(*this, name)); }

}  // namespace lumoset

// The page's operations on profiles that move (transfer/): each answers its feature's outcome.
#include <string>

#include "home/home_event.h"
#include "service/failure.h"
#include "transfer/transfer_files.h"

namespace lumoset {

Dto HomeEvent::ChooseExportFile(std::string name) { return answerOf(chooseExportFile(*this, name)); }

Dto HomeEvent::ChooseImportFile() { return answerOf(chooseImportFile(*this)); }

}  // namespace lumoset

// The page's operations on profiles that move (transfer/): each answers its feature's outcome.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "service/failure.h"
#include "transfer/profile_import.h"
#include "transfer/profile_transfer.h"
#include "transfer/transfer_files.h"

namespace lumoset {

// Neither the name nor the path is checked here, so a refusal can only come from exportInstance
// and reaches the page through answerOf.
Dto HomeEvent::ExportInstance(std::string name, std::string path) {
  return answerOf(exportInstance(*this, name, path));
}

// The path comes first here and the name second, the reverse of ExportInstance; both are strings,
// so swapped arguments would still compile.
Dto HomeEvent::ImportInstance(std::string path, std::string name) {
  return answerOf(importInstance(*this, path, name));
}

Dto HomeEvent::InspectArchive(std::string path) { return answerOf(inspectArchive(*this, path)); }

Dto HomeEvent::ImportInstanceWithArgs(std::string path, std::string name, std::vector<std::string> args) {
  // args is this call's own copy and is not used again, so it is moved instead of copied a second
  // time.
  return answerOf(importInstanceWithArgs(*this, path, name, std::move(args)));
}

Dto HomeEvent::DuplicateInstance(std::string name, std::string newName) {
  return answerOf(duplicateInstance(*this, name, newName));
}

// Only runs the choice: nothing is exported until ExportInstance is called separately with a path.
Dto HomeEvent::ChooseExportFile(std::string name) { return answerOf(chooseExportFile(*this, name)); }

Dto HomeEvent::ChooseImportFile() { return answerOf(chooseImportFile(*this)); }

Dto HomeEvent::ListImportableProfiles() { return answerOf(listImportableProfiles(*this)); }

Dto HomeEvent::ImportProfile(std::string path, std::string name) { return answerOf(importProfile(*this, path, name)); }

}  // namespace lumoset

#pragma once
// Choosing the file an instance is exported to or imported from, in the native dialogs: the
// operations of the page's ChooseExportFile and ChooseImportFile.
#include <optional>
#include <string>

#include "service/dto.h"
#include "service/failure.h"

namespace lumoset {

struct Session;

// The path the user chose, or none where the dialog was closed (only logged: closing it is how
// the user changes their mind). As the answer's data, the path or null.
struct ChosenFile {
  std::optional<std::string> path;

  operator Value() const;  // NOLINT: implicit, the answer's data
};

// The save dialog for the instance's archive, "<name>.lumoset-profile" suggested in the home
// directory; the instance must be there.
Outcome<ChosenFile> chooseExportFile(const Session& session, const std::string& name);

// The open dialog for an archive to import.
Outcome<ChosenFile> chooseImportFile(const Session& session);

}  // namespace lumoset

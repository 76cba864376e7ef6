#pragma once
// The kinds of server a shared workspace's folder may be on, and which one an address is: the
// address the user gives checked and written the way its kind keeps it (remote.json's url), and
// the folder at an address opened. A new kind of server is a folder of its own beside webdav/
// and one line in the factory's table.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sharing/shared_folder.h"

namespace lumoset {

// The address in its kind's form; nullopt when no kind of server takes it.
std::optional<std::string> sharedFolderAddress(std::string_view url);

// The folder at the address, going as the account; none when no kind of server takes it.
std::unique_ptr<SharedFolder> openSharedFolder(std::string_view address, const FolderAccount& account);

}  // namespace lumoset

#pragma once
// The WebDAV kind of shared folder: the workspace's folder a WebDAV collection, each instance a
// collection in it, a lease an exclusive write lock on the instance's collection (its owner text
// in <D:owner>), an archive replaced by a PUT under a temporary name and a MOVE on the
// conditions of the lock and the ETag of the copy it replaces (dav_client.h makes each request).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sharing/shared_folder.h"

namespace lumoset::remote {

// The address of a WebDAV folder as remote.json keeps it (parseDavUrl's form: https, or http to
// this machine, no credentials in it); nullopt for one it refuses.
std::optional<std::string> webDavAddress(std::string_view url);

// The folder at the address, going as the account; none for an address webDavAddress refuses.
std::unique_ptr<SharedFolder> openWebDavFolder(std::string_view address, const FolderAccount& account);

}  // namespace lumoset::remote

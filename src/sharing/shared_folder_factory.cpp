#include "sharing/shared_folder_factory.h"

#include "sharing/webdav/webdav_folder.h"

namespace lumoset {
namespace {

struct FolderKind {
  std::optional<std::string> (*address)(std::string_view url);
  std::unique_ptr<SharedFolder> (*open)(std::string_view address, const FolderAccount& account);
};

// One line a kind, asked in this order: the first that takes an address is its kind (a kind
// whose addresses another would take as well comes before that one).
constexpr FolderKind kFolderKinds[] = {
    {remote::webDavAddress, remote::openWebDavFolder},
};

}  // namespace

std::optional<std::string> sharedFolderAddress(std::string_view url) {
  for (const FolderKind& kind : kFolderKinds) {
    if (std::optional<std::string> address = kind.address(url)) return address;
  }
  return std::nullopt;
}

std::unique_ptr<SharedFolder> openSharedFolder(std::string_view address, const FolderAccount& account) {
  for (const FolderKind& kind : kFolderKinds) {
    if (kind.address(address)) return kind.open(address, account);
  }
  return nullptr;
}

}  // namespace lumoset

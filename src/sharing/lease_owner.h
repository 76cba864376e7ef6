#pragma once
// Who holds an instance's lease: the owner text of the WebDAV lock on its folder, written and
// read back by Lumoset as {"lumoset":1,"id":..,"host":..,"user":..,"since":..}: the holder's
// data directory's id (store/machine_id.h), its host and user for people to read, and since an
// RFC 3339 UTC time. A text without "id" (written by a Lumoset before ids) reads with an empty
// id; another program's lock reads as no lease of ours.
#include <optional>
#include <string>
#include <string_view>

namespace lumoset::remote {

struct LeaseOwner {
  std::string host;
  std::string user;
  std::string since;
  std::string id{};  // empty: an owner text written without one

  bool operator==(const LeaseOwner&) const = default;
};

std::string encodeLeaseOwner(const LeaseOwner& owner);

// nullopt for a text that is not such a record.
std::optional<LeaseOwner> decodeLeaseOwner(std::string_view text);

}  // namespace lumoset::remote

#include "sharing/lease_owner.h"

#include <nlohmann/json.hpp>

namespace lumoset::remote {

std::string encodeLeaseOwner(const LeaseOwner& owner) {
  nlohmann::ordered_json record;
  record["lumoset"] = 1;
  if (!owner.id.empty()) record["id"] = owner.id;
  record["host"] = owner.host;
  record["user"] = owner.user;
  record["since"] = owner.since;
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<LeaseOwner> decodeLeaseOwner(std::string_view text) {
  const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
  if (!record.is_object() || !record.contains("lumoset")) return std::nullopt;
  LeaseOwner owner;
  for (const auto& [key, field] : {std::pair{"host", &owner.host}, {"user", &owner.user}, {"since", &owner.since}}) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    *field = found->get<std::string>();
  }
  if (const auto id = record.find("id"); id != record.end()) {
    if (!id->is_string()) return std::nullopt;
    owner.id = id->get<std::string>();
  }
  return owner;
}

}  // namespace lumoset::remote

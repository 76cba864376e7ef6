#include "sharing/instance_record.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace lumoset::remote {
namespace {

// A whole number from 0 to kMaxRecordNumber. A fraction, a negative number, a number beyond
// (read as unsigned or as a double once past 2^64) or anything that is no number: nullopt.
std::optional<std::int64_t> recordNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(kMaxRecordNumber)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0 || n > kMaxRecordNumber) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

}  // namespace

std::string encodeInstanceRecord(const InstanceRecord& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = record.version;
  out["host"] = record.host;
  out["user"] = record.user;
  out["browserVersion"] =
      record.browserVersion ? nlohmann::ordered_json(*record.browserVersion) : nlohmann::ordered_json(nullptr);
  out["time"] = record.time;
  if (record.size) out["size"] = *record.size;
  std::string text;
  json::appendJson(text, out);
  return text;
}

Result<InstanceRecord> decodeInstanceRecord(std::string_view text) {
  const auto refused = [](std::string why) { return fail(Error{0, "", "", "instance record: " + std::move(why)}); };
  if (text.size() > kInstanceRecordMaxBytes)
    return refused("larger than " + std::to_string(kInstanceRecordMaxBytes) + " bytes");
  const nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return refused("not a JSON object");
  InstanceRecord record;
  const auto version = in.find("version");
  if (version == in.end()) return refused("version is missing");
  const std::optional<std::int64_t> number = recordNumber(*version);
  if (!number) return refused("version is not a whole number from 0 to 2^53 - 1");
  record.version = *number;
  if (const auto size = in.find("size"); size != in.end()) {
    record.size = recordNumber(*size);
    if (!record.size) return refused("size is not a whole number from 0 to 2^53 - 1");
  }
  const auto readString = [&](const char* key, std::string& target) {
    const auto it = in.find(key);
    if (it == in.end() || !it->is_string()) return false;
    target = it->get<std::string>();
    return true;
  };
  if (!readString("host", record.host)) return refused("host is not a string");
  if (!readString("user", record.user)) return refused("user is not a string");
  if (!readString("time", record.time)) return refused("time is not a string");
  if (const auto it = in.find("browserVersion"); it != in.end() && !it->is_null()) {
    if (!it->is_string()) return refused("browserVersion is neither a string nor null");
    record.browserVersion = it->get<std::string>();
  }
  return record;
}

}  // namespace lumoset::remote

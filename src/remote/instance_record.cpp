/*
 * Turns an InstanceRecord into JSON text and reads such text back, checking it on the way.
 * Decoding tests the size, then the JSON syntax, then the members' types and the version's range,
 * and the first failure ends it with an error that carries only a text. Members it does not look
 * for are ignored, so a record with additional ones still decodes.
 */
#include "remote/instance_record.h"

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace lumoset::remote {

std::string encodeInstanceRecord(const InstanceRecord& record) {
  // The ordered object keeps the members as set here; the plain json type would sort them by key.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = record.version;
  out["host"] = record.host;
  out["user"] = record.user;
  out["browserVersion"] =
      record.browserVersion ? nlohmann::ordered_json(*record.browserVersion) : nlohmann::ordered_json(nullptr);
  out["time"] = record.time;
  std::string text;
  json::appendJson(text, out);
  return text;
}

Result<InstanceRecord> decodeInstanceRecord(std::string_view text) {
  const auto refused = [](std::string why) { return fail(Error{0, "", "", "instance record: " + std::move(why)}); };
  if (text.size() > kInstanceRecordMaxBytes)
    return refused("larger than " + std::to_string(kInstanceRecordMaxBytes) + " bytes");
  // With exceptions off, malformed text yields a discarded value, which the next line turns into
  // an error.
  const nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return refused("not a JSON object");
  InstanceRecord record;
  const auto version = in.find("version");
  if (version == in.end() || !version->is_number_integer()) return refused("version is not a whole number");
  // JSON's numbers from 0 up read as unsigned, those below as signed.
  if (version->is_number_unsigned() ? version->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()
                                    : version->get<std::int64_t>() < 0) {
    return refused("version is not a whole number from 0 up to 2^63 - 1");
  }
  // The range check has to come first: 2^63 parses as unsigned and would not fit std::int64_t.
  record.version = version->get<std::int64_t>();
  const auto readString = [&](const char* key, std::string& target) {
    const auto it = in.find(key);
    if (it == in.end() || !it->is_string()) return false;
    target = it->get<std::string>();
    return true;
  };
  if (!readString("host", record.host)) return refused("host is not a string");
  if (!readString("user", record.user)) return refused("user is not a string");
  if (!readString("time", record.time)) return refused("time is not a string");
  // Missing and null are treated alike: the field is left unset, which encoding writes as null.
  if (const auto it = in.find("browserVersion"); it != in.end() && !it->is_null()) {
    if (!it->is_string()) return refused("browserVersion is neither a string nor null");
    record.browserVersion = it->get<std::string>();
  }
  return record;
}

}  // namespace lumoset::remote

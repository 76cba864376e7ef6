#pragma once
// The small record beside an instance's profile archive on the server, which says who wrote the
// archive last:
//   {"version":7,"host":"desk","user":"li","browserVersion":"120.0.6099.224"|null,
//    "time":"2026-12-18T03:16:25Z","size":73400320}
// version counts the archive's uploads; size is the archive's length in bytes (records written
// before it was kept have none). Both are whole numbers from 0 to kMaxRecordNumber, the range in
// which every JSON reader holds a number exactly, so that a record's numbers never wrap here or
// in another program. Members of other names are left alone; a member of the wrong kind makes
// the record unreadable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::remote {

// The record's name in the instance's folder, and the largest one read.
inline constexpr std::string_view kInstanceRecordName = "record.json";
// The instance's profile archive beside it, in the portable format of an export.
inline constexpr std::string_view kProfileArchiveName = "profile.tar.zst";
inline constexpr std::size_t kInstanceRecordMaxBytes = 64 * 1024;
// The largest version or size a record holds: 2^53 - 1.
inline constexpr std::int64_t kMaxRecordNumber = (std::int64_t{1} << 53) - 1;

struct InstanceRecord {
  std::int64_t version = 0;
  std::string host;
  std::string user;
  std::optional<std::string> browserVersion;
  std::string time;                  // RFC 3339 UTC
  std::optional<std::int64_t> size;  // the archive's bytes, when the writer told them
};

std::string encodeInstanceRecord(const InstanceRecord& record);

// Fails (a text for the log) when the text is not a JSON object, version (or size, where there is
// one) is not a whole number from 0 to kMaxRecordNumber, host, user or time is not a string, or
// browserVersion is neither a string nor null.
Result<InstanceRecord> decodeInstanceRecord(std::string_view text);

}  // namespace lumoset::remote

#pragma once
// The manifest of a profile archive: the first entry of the archive, a small JSON record that
// says what the archive holds before anything of it is unpacked.
//   {"format":1,"browserType":"chrome","browserVersion":"120.0.6099.224"|null,
//    "settings":{launch settings, the remark with them},"exported":"2026-12-18T03:16:25Z"}
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "browser/launch_settings.h"

namespace lumoset {

// The archive entry that holds the manifest, and the largest one read.
inline constexpr std::string_view kManifestEntry = "lumoset-profile.json";
inline constexpr std::size_t kManifestMaxBytes = 1 << 20;
// The manifest format this program writes and reads.
inline constexpr int kManifestFormat = 1;

struct ProfileManifest {
  int format = kManifestFormat;
  std::string browserType;
  std::optional<std::string> browserVersion;
  LaunchSettings settings;
  std::string exported;  // RFC 3339 UTC
};

std::string encodeManifest(const ProfileManifest& manifest);

// Fails (with a text for the log) when the text is not such a record, its format is not one
// this program reads, or a member is missing or of another kind.
Result<ProfileManifest> decodeManifest(std::string_view text);

}  // namespace lumoset

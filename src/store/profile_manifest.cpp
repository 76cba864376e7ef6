#include "store/profile_manifest.h"

#include <nlohmann/json.hpp>

namespace lumoset {

std::string encodeManifest(const ProfileManifest& manifest) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["format"] = manifest.format;
  out["browserType"] = manifest.browserType;
  out["browserVersion"] =
      manifest.browserVersion ? nlohmann::ordered_json(*manifest.browserVersion) : nlohmann::ordered_json(nullptr);
  out["settings"] = manifest.settings;
  out["exported"] = manifest.exported;
  return out.dump();
}

Result<ProfileManifest> decodeManifest(std::string_view text) {
  const auto refused = [](std::string why) { return fail(Error{0, "", "", "manifest: " + std::move(why)}); };
  const nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return refused("not a JSON object");
  try {
    ProfileManifest manifest;
    manifest.format = in.at("format").get<int>();
    if (manifest.format != kManifestFormat)
      return refused("format " + std::to_string(manifest.format) + " is not read here");
    manifest.browserType = in.at("browserType").get<std::string>();
    if (const auto it = in.find("browserVersion"); it != in.end() && !it->is_null()) {
      manifest.browserVersion = it->get<std::string>();
    }
    if (const auto it = in.find("settings"); it != in.end() && !it->is_null()) {
      manifest.settings = it->get<LaunchSettings>();
    }
    manifest.exported = in.value("exported", "");
    return manifest;
  } catch (const nlohmann::json::exception& e) {
    return refused(e.what());
  }
}

}  // namespace lumoset

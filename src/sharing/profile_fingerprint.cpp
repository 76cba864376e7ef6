#include "sharing/profile_fingerprint.h"

#include <cstdint>
#include <string_view>

#include "browser/profile_files.h"
#include "browser/profile_version.h"
#include "platform/tree_facts.h"
#include "store/conf.h"
#include "store/profile_manifest.h"
#include "store/settings_store.h"

namespace lumoset {
namespace {

class Fnv1a {
 public:
  // Each part ends with a byte no name holds, so that two parts never read as one.
  void add(std::string_view bytes) {
    for (const char c : bytes) step(static_cast<unsigned char>(c));
    step(0);
  }
  void add(std::uint64_t number) { add(std::to_string(number)); }

  std::string hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 0; i < 16; ++i) out[15 - i] = kDigits[(hash_ >> (4 * i)) & 0xF];
    return out;
  }

 private:
  void step(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001b3ull;
  }
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

Result<std::string> profileFingerprint(const InstanceTarget& target) {
  const Result<WorkspaceConf> conf = readWorkspaceConf(target.workspace.name);
  if (!conf) return fail(conf.error());
  const Result<SettingsFile> settings = readSettings(target.workspace.dir);
  if (!settings) return fail(settings.error());
  const std::string type = conf->BrowserType;
  const Result<std::vector<platform::TreeFact>> facts = platform::treeFacts(
      target.profileDir, [&type](std::string_view relative) { return leftOutOfProfileCopy(type, relative); });
  if (!facts) return fail(facts.error());

  // The manifest as the archive would carry it, but for the time of its writing.
  ProfileManifest manifest;
  manifest.browserType = type;
  manifest.browserVersion = profileBrowserVersion(type, target.profileDir);
  if (const auto own = settings->instances.find(target.name); own != settings->instances.end()) {
    manifest.settings = own->second;
  }
  Fnv1a hash;
  hash.add(encodeManifest(manifest));
  for (const platform::TreeFact& fact : *facts) {
    hash.add(fact.directory ? "d" : "f");
    hash.add(fact.relative);
    hash.add(fact.size);
    hash.add(static_cast<std::uint64_t>(fact.modifiedNs));
  }
  return hash.hex();
}

}  // namespace lumoset

#include "store/machine_id.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <string_view>

#include "platform/files.h"
#include "platform/paths.h"

namespace lumoset {
namespace {

constexpr std::size_t kIdLength = 32;

std::string idPath(const std::string& dataDir) { return platform::joinPath({dataDir, kMachineIdFile}); }

bool isMachineId(std::string_view text) {
  if (text.size() != kIdLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::optional<std::string>> readFrom(const std::string& path) {
  if (!platform::exists(path)) return std::optional<std::string>{};
  Result<std::string> content = platform::readFile(path);
  if (!content) return fail(content.error());
  std::string id = std::move(content).value();
  if (id.ends_with('\n')) id.pop_back();
  if (!isMachineId(id)) return fail(Error{0, "", path, "decode " + path + ": not a machine id"});
  return std::optional<std::string>(std::move(id));
}

}  // namespace

Result<std::optional<std::string>> readMachineId(const std::string& dataDir) { return readFrom(idPath(dataDir)); }

std::string newMachineId() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  while (id.size() < kIdLength) {
    std::uint32_t bits = random();
    for (int i = 0; i < 8; ++i, bits >>= 4) id += kDigits[bits & 0xf];
  }
  return id;
}

Result<std::string> keepMachineId(const std::string& dataDir, const std::string& candidate) {
  const std::string path = idPath(dataDir);
  if (!isMachineId(candidate)) return fail(Error{EINVAL, "", path, "keep " + path + ": not a machine id"});
  const Result<platform::ChangeLock> lock = platform::lockForChange(path);
  if (!lock) return fail(lock.error());
  Result<std::optional<std::string>> kept = readFrom(path);
  if (!kept) return fail(std::move(kept).error());
  if (*kept) return std::move(**kept);
  if (const Result<void> written = platform::replaceFile(path, candidate + "\n"); !written)
    return fail(written.error());
  return candidate;
}

}  // namespace lumoset

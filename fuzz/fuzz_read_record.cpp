// libFuzzer target: the record reader that loads conf.json and workspace.json, fed any bytes.
//
// Besides crashes, undefined behaviour and hangs (the sanitizers and libFuzzer's time-out),
// it checks what the reader promises: a text that is not one JSON value changes no field,
// and a record it reads whole is read back the same after the exact writer wrote it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

namespace {

constexpr char kUntouched[] = "\x01untouched";

// Stops the run, so libFuzzer keeps the input that broke the promise.
void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumoset::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string path = kUntouched, type = kUntouched, workspace = kUntouched;
  const Field fields[] = {{"browserPath", &path}, {"browserType", &type}, {"workspace", &workspace}};
  const ReadResult read = readRecord(text, fields);

  if (read.status == ReadStatus::Invalid) {
    require(path == kUntouched && type == kUntouched && workspace == kUntouched);
    require(!read.error.empty());
    return 0;
  }
  if (read.status != ReadStatus::Ok) {
    require(!read.error.empty());
    return 0;
  }

  // Whatever the fields now hold, written out and read again, comes back unchanged.
  const Member members[] = {{"browserPath", path}, {"browserType", type}, {"workspace", workspace}};
  const std::string written = stringObject(members);
  std::string path2, type2, workspace2;
  const Field again[] = {{"browserPath", &path2}, {"browserType", &type2}, {"workspace", &workspace2}};
  require(readRecord(written, again).status == ReadStatus::Ok);
  // The writer replaces bytes that are not UTF-8 with \ufffd: then only what it writes must
  // stay the same; otherwise the texts themselves must.
  const Member members2[] = {{"browserPath", path2}, {"browserType", type2}, {"workspace", workspace2}};
  require(stringObject(members2) == written);
  if (written.find("\\ufffd") == std::string::npos) {
    require(path2 == path && type2 == type && workspace2 == workspace);
  }
  return 0;
}

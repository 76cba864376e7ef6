// libFuzzer target: the hosts of links and of link rules, fed any bytes, as a URL and as a
// rule's host.
//
// Besides crashes, undefined behaviour and hangs, it checks what the keys promise: a key is
// read back as itself from its own text, a rule's name holds only lower-case letters, digits,
// '-' and '.' in labels of 1 to 63, and every key falls under itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "browser/link_host.h"

namespace {

using lumoset::HostKey;

// Stops the run, so libFuzzer keeps the input that broke the promise.
void require(bool condition) {
  if (!condition) std::abort();
}

// The key written back into a link.
std::string asLink(const HostKey& key) {
  if (key.kind == HostKey::Kind::IPv6) return "http://[" + key.text + "]/";
  return "http://" + key.text + "/";
}

bool plainName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    if (++label > 63) return false;
  }
  return label > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<HostKey> url = lumoset::urlHost(text)) {
    require(lumoset::hostMatches(*url, *url));
    require(lumoset::urlHost(asLink(*url)) == url);
  }
  if (const std::optional<HostKey> rule = lumoset::ruleHost(text)) {
    require(lumoset::hostMatches(*rule, *rule));
    require(lumoset::ruleHost(rule->text) == rule);
    require(lumoset::urlHost(asLink(*rule)) == rule);
    if (rule->kind == HostKey::Kind::Name) require(plainName(rule->text));
  }
  return 0;
}

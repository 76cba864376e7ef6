// The environment on POSIX systems: getenv for one variable, environ for the whole list.
#include <cstdlib>

#include "platform/environment.h"

extern char** environ;

namespace lumoset::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): nothing here sets one
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> environmentWithout(const std::vector<std::string_view>& prefixes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!entryNamed(*entry, prefixes)) entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace lumoset::platform

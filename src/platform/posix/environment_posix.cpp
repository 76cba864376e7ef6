#include <cstdlib>

#include "platform/environment.h"

namespace lumoset::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe): nothing here sets one
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace lumoset::platform

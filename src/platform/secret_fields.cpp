// The label, the checks and the wiping that the secret stores of both systems share.
#include "platform/secret_fields.h"

#include <cerrno>
#include <cstddef>
#include <utility>

namespace lumoset::platform {

std::string secretLabel(const SecretKey& key) { return "Lumoset: " + key.workspace + " (" + key.url + ")"; }

namespace secret {

bool storableText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead == 0) return false;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      value = (value << 6) | (bytes[i + k] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::optional<Error> unstorable(const SecretKey& key, std::string_view password) {
  const std::pair<const char*, std::string_view> fields[] = {
      {"data directory", key.dataDir}, {"workspace", key.workspace}, {"url", key.url}, {"user", key.user},
      {"password", password},
  };
  for (const auto& [name, text] : fields) {
    if (storableText(text)) continue;
    Error error;
    error.err = EINVAL;
    error.op = "secret";
    error.text = std::string("secret: the ") + name + " is not UTF-8 text without NUL";
    return error;
  }
  return std::nullopt;
}

void wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

}  // namespace secret
}  // namespace lumoset::platform

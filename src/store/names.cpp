#include "store/names.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace lumoset {

bool isValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (platform::isSeparator(c) || c == '\0') return false;
  }
  return platform::isPortableElement(name) && !isPartialName(name);
}

namespace {

// The code points of a UTF-8 text, or nullopt when it is not UTF-8 (an overlong form, a
// surrogate, a code point beyond U+10FFFF or a sequence cut short).
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    out.push_back(point);
    i += length;
  }
  return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The names Windows takes for a device in any folder, with or without an extension (and before
// blanks).
bool isDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
    return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

bool isValidNewName(std::string_view name) {
  if (!isValidName(name)) return false;
  const std::optional<std::vector<char32_t>> points = codePoints(name);
  if (!points) return false;
  for (const char32_t c : *points) {
    if (isControl(c) || std::u32string_view(U"\\<>:\"|?*").find(c) != std::u32string_view::npos) return false;
  }
  if (isWhiteSpace(points->front()) || isWhiteSpace(points->back()) || points->back() == U'.') return false;
  return !isDeviceName(name);
}

bool isPartialName(std::string_view name) {
  const std::size_t mark = name.rfind(kPartialMark);
  if (mark == std::string_view::npos) return false;
  const std::string_view tail = name.substr(mark + std::string_view(kPartialMark).size());
  return !tail.empty() && tail.find_first_not_of("0123456789-") == std::string_view::npos;
}

std::optional<std::string> childPath(std::string_view dir, std::string_view name) {
  if (!isValidName(name)) return std::nullopt;
  return platform::joinPath({dir, name});
}

bool isValidWorkspaceOrNone(std::string_view name) { return name.empty() || isValidName(name); }

std::optional<std::string> workspacePath(std::string_view dataDir, std::string_view workspace) {
  if (workspace.empty()) return platform::joinPath({dataDir});
  return childPath(dataDir, workspace);
}

Error invalidWorkspaceName(std::string_view name) {
  Error error;
  error.err = EINVAL;
  error.text = "invalid workspace name '" + std::string(name) + "'";
  return error;
}

}  // namespace lumoset

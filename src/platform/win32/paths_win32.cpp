// Path syntax on Windows: both '\' and '/' separate, '\' is written; a path may begin with a
// volume name, a drive ("C:") or a share ("\\server\share"), which cleaning keeps as it is
// and which stays with the directory part. The elements after it are cleaned as on every
// system (platform/path_cleaning.h).
#include "platform/path_cleaning.h"
#include "platform/paths.h"

namespace lumoset::platform {

namespace {

constexpr char kSeparator = '\\';

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the volume name at the start of path: "C:" (2), "\\server\share", the
// device forms "\\?\C:", "\\.\pipe" and "\\?\UNC\server\share"; 0 when there is none.
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return 2;
  if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
  // The elements after the leading two separators that belong to the volume.
  std::size_t elements = 2;  // server and share
  std::size_t i = 2;
  if ((path[2] == '?' || path[2] == '.') && (path.size() == 3 || isSeparator(path[3]))) {
    // A device path: "\\?\C:", "\\.\device", or "\\?\UNC\server\share".
    i = 4;
    const std::string_view rest = i < path.size() ? path.substr(i) : std::string_view();
    const bool unc = rest.size() >= 3 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
                     (rest[2] == 'C' || rest[2] == 'c') && (rest.size() == 3 || isSeparator(rest[3]));
    elements = unc ? 3 : 1;
    if (i >= path.size()) return path.size();
  }
  for (std::size_t n = 0; n < elements; ++n) {
    while (i < path.size() && !isSeparator(path[i])) ++i;
    if (n + 1 < elements) {
      if (i >= path.size()) return path.size();
      ++i;
    }
  }
  return i;
}

// The volume name as written, with '\' for '/'.
std::string volumeOf(std::string_view path, std::size_t length) {
  std::string volume(path.substr(0, length));
  for (char& c : volume) {
    if (c == '/') c = kSeparator;
  }
  return volume;
}

}  // namespace

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isPortableElement(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // The device names, which the system takes for the device in any folder, with or without
  // an extension (and before blanks).
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
    return false;
  }
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' && stem[3] <= '9') {
    return false;
  }
  return true;
}

bool isAbsolute(std::string_view path) {
  const std::size_t volLen = volumeLength(path);
  if (volLen == 0) return false;
  if (volLen > 2 || isSeparator(path[0])) return true;  // a share or a device path
  return path.size() > 2 && isSeparator(path[2]);       // "C:\", not "C:x"
}

std::string cleanPath(std::string_view original) {
  const std::size_t volLen = volumeLength(original);
  std::string_view path = original.substr(volLen);
  if (path.empty()) {
    // A share or a device alone stays as it is; a drive alone means its working directory.
    if (volLen > 1 && isSeparator(original[0]) && isSeparator(original[1])) return volumeOf(original, volLen);
    return std::string(original) + ".";
  }
  const bool rooted = isSeparator(path.front());
  std::string out = lexical::cleanElements(path, kSeparator);
  // A relative path whose first element holds a colon would read as a drive: ".\c:x".
  if (volLen == 0 && !rooted) {
    const std::size_t first = out.find(kSeparator);
    if (out.substr(0, first).find(':') != std::string::npos) out.insert(0, ".\\");
  }
  return volumeOf(original, volLen) + out;
}

std::string joinPath(std::initializer_list<std::string_view> elements) {
  std::string joined;
  char last = '\0';
  for (std::string_view element : elements) {
    if (joined.empty()) {
      // The first non-empty element goes in unchanged.
    } else if (isSeparator(last)) {
      // Never make a share ("\\...") out of elements that were none.
      while (!element.empty() && isSeparator(element.front())) element.remove_prefix(1);
    } else if (last == ':') {
      // "C:" and "x" give "C:x", relative to the drive's working directory.
    } else if (!element.empty()) {
      joined.push_back(kSeparator);
      last = kSeparator;
    }
    if (!element.empty()) {
      joined += element;
      last = element.back();
    }
  }
  if (joined.empty()) return {};
  return cleanPath(joined);
}

std::string directoryPart(std::string_view path) {
  const std::size_t volLen = volumeLength(path);
  std::size_t i = path.size();
  while (i > volLen && !isSeparator(path[i - 1])) --i;
  const std::string dir = cleanPath(path.substr(volLen, i - volLen));
  if (dir == "." && volLen > 2) return volumeOf(path, volLen);
  return volumeOf(path, volLen) + dir;
}

std::string lastElement(std::string_view path) {
  if (path.empty()) return {};
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeLength(path));
  std::size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return std::string(1, kSeparator);
  return std::string(path);
}

}  // namespace lumoset::platform

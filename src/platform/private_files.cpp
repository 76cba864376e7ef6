// The names of temporaries, the same on every system.
#include <string>

#include "platform/private_files.h"

namespace lumoset::platform {

namespace {

// The decimal digits at the front of text, taken off it; false when there are none.
bool takeDigits(std::string_view& text, std::string_view& digits) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0 || n > 20) return false;
  digits = text.substr(0, n);
  text.remove_prefix(n);
  return true;
}

// "<digits>-<digits>" at the front of text, taken off it; the first digits.
bool takePair(std::string_view& text, std::string_view& first) {
  std::string_view second;
  if (!takeDigits(text, first) || text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return takeDigits(text, second);
}

}  // namespace

std::optional<long> leftoverMaker(std::string_view name, std::string_view stem, std::string_view mark) {
  if (mark.empty()) return std::nullopt;
  std::size_t at = 0;
  if (stem.empty()) {
    at = name.find(mark);
    if (at == std::string_view::npos) return std::nullopt;
  } else {
    if (name.substr(0, stem.size()) != stem) return std::nullopt;
    at = stem.size();
  }
  if (name.substr(at, mark.size()) != mark) return std::nullopt;
  std::string_view tail = name.substr(at + mark.size());
  std::string_view pid;
  if (!takePair(tail, pid)) return std::nullopt;
  constexpr std::string_view kNested = ".partial-";
  while (!tail.empty()) {
    std::string_view ignored;
    if (tail.substr(0, kNested.size()) != kNested) return std::nullopt;
    tail.remove_prefix(kNested.size());
    if (!takePair(tail, ignored)) return std::nullopt;
  }
  if (pid.size() > 9) return std::nullopt;  // no pid is that large
  const long maker = std::stol(std::string(pid));
  if (maker <= 0) return std::nullopt;
  return maker;
}

}  // namespace lumoset::platform

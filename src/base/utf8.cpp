#include "base/utf8.h"

namespace lumoset::utf8 {

namespace {

constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

Rune decode(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = at(0);
  constexpr Rune bad{kReplacement, 1};

  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xC2 || b0 > 0xF4) return bad;  // a continuation byte, an overlong lead, or > U+10FFFF

  // The range the second byte may take depends on the lead: this is what rules out overlong
  // forms (E0, F0), UTF-16 surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  std::size_t size = 0;
  char32_t value = 0;
  if (b0 < 0xE0) {
    size = 2;
    value = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    size = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else {
    size = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  if (left < 2) return bad;
  const unsigned char b1 = at(1);
  if (b1 < lo || b1 > hi) return bad;
  value = (value << 6) | (b1 & 0x3F);
  for (std::size_t i = 2; i < size; ++i) {
    if (i >= left || !isContinuation(at(i))) return bad;
    value = (value << 6) | (at(i) & 0x3F);
  }
  return {value, size};
}

void append(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace lumoset::utf8

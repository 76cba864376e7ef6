#pragma once
// UTF-8 decoding shared by the JSON writer, the JSON reader and the command-line splitter.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumoset::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Rune {
  char32_t value;    // kReplacement when the bytes at the position are not a valid character
  std::size_t size;  // bytes consumed: 1 for an invalid byte, so each bad byte is one rune
};

// Decodes the character starting at text[pos] (pos < text.size()). Overlong forms, surrogates
// and values above U+10FFFF are invalid; an invalid or truncated sequence consumes one byte.
Rune decode(std::string_view text, std::size_t pos);

// Appends the UTF-8 encoding of a code point.
void append(std::string& out, char32_t cp);

}  // namespace lumoset::utf8

/*
 * Walks the text one character at a time, copying what a terminal merely shows and escaping the
 * rest. ASCII is settled byte by byte; anything from 0x80 up goes through utf8::decode, whose size
 * moves the position on.
 */
#include "base/terminal_text.h"

#include "base/utf8.h"

namespace lumoset {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

void appendCodePoint(std::string& out, char32_t cp) {
  out += "\\u";
  // Four digits are enough: actedOn lets nothing above U+2069 through.
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
}

bool actedOn(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string terminalText(std::string_view text, LineEnds lineEnds) {
  std::string out;
  out.reserve(text.size());
  const bool keep = lineEnds == LineEnds::Kept;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      // A '\r' without '\n' right after it is escaped even under LineEnds::Kept.
      const bool lineEnd = byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
      if ((byte < 0x20 && !(keep && lineEnd)) || byte == 0x7F) {
        appendByte(out, byte);
      } else {
        out.push_back(text[at]);
      }
      ++at;
      continue;
    }
    const utf8::Rune rune = utf8::decode(text, at);
    // A genuine U+FFFD in the text takes three bytes, so size 1 singles out an invalid byte.
    if (rune.value == utf8::kReplacement && rune.size == 1) {
      appendByte(out, byte);
    } else if (actedOn(rune.value)) {
      appendCodePoint(out, rune.value);
    } else {
      out.append(text.substr(at, rune.size));
    }
    at += rune.size;
  }
  return out;
}

}  // namespace lumoset

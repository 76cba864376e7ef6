#include "base/desktop_entry.h"

#include "base/utf8.h"

namespace lumoset {

bool fitsDesktopEntry(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    // A real U+FFFD takes three bytes; a byte that is no character, one.
    if (rune.value == utf8::kReplacement && rune.size == 1) return false;
    pos += rune.size;
  }
  return true;
}

std::string desktopEntryLine(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value) + "\n";
}

std::string execQuoted(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) {
    if (!out.empty()) out.push_back(' ');
    out.push_back('"');
    for (const char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
      if (c == '%') out.push_back('%');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

std::string escapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 || i + 1 == text.size() ? "\\s" : " "; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string unescapedValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (const char c = text[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default: out.push_back('\\'); out.push_back(c);
    }
  }
  return out;
}

}  // namespace lumoset

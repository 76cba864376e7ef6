#include "browser/link_host.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/punycode.h"
#include "base/utf8.h"

namespace lumoset {
namespace {

// How strictly a name is taken: a link's host as browsers take it, or a rule's as the user
// may write it.
enum class Strictness { Link, Rule };

constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxName = 253;

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hexValue(char32_t c) {
  if (isDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The lower case of the capital letters of the Latin-1, Greek and Cyrillic blocks as well, the
// ones a host name is most often typed with; other scripts' letters are taken as they are.
char32_t lowerLetter(char32_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return lower(c);
}

// The full stops of CJK text that browsers take for '.' in a host.
bool isDot(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// What a link's host may not hold (the URL Standard's forbidden host code points, and '%',
// which is gone once the escapes are decoded).
bool forbiddenInLink(char32_t c) {
  if (c <= 0x20 || c == 0x7F) return true;
  for (char f : std::string_view("#%/:<>?@[\\]^|")) {
    if (c == static_cast<unsigned char>(f)) return true;
  }
  return false;
}

bool allowedInRule(char32_t c) { return isLetter(c) || isDigit(c) || c == '-' || c >= 0xA0; }

// The percent escapes of a link's host decoded; none for a '%' that starts no escape.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
    const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// One part of an IPv4 address as the URL Standard reads it: decimal, hexadecimal after "0x",
// octal after a leading 0.
std::optional<std::uint64_t> ipv4Part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int d = hexValue(static_cast<unsigned char>(c));
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return value;
}

// Whether the name's last label is a number, which makes the whole host an IPv4 address.
bool endsInNumber(const std::vector<std::string>& labels) {
  if (labels.empty()) return false;
  std::string_view last = labels.back();
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && isDigit(static_cast<unsigned char>(c));
  if (digits) return true;
  if (last.size() < 2 || last[0] != '0' || last[1] != 'x') return false;
  for (char c : last.substr(2)) {
    if (hexValue(static_cast<unsigned char>(c)) < 0) return false;
  }
  return true;
}

std::optional<HostKey> ipv4(const std::vector<std::string>& labels) {
  if (labels.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> parts;
  for (const std::string& label : labels) {
    const std::optional<std::uint64_t> part = ipv4Part(label);
    if (!part) return std::nullopt;
    parts.push_back(*part);
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] > 255) return std::nullopt;
  }
  const std::size_t shift = 8 * (5 - parts.size());
  if (shift < 32 && parts.back() >= (std::uint64_t{1} << shift)) return std::nullopt;
  std::uint64_t address = parts.back();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) address += parts[i] << (8 * (3 - i));
  std::string text;
  for (int i = 3; i >= 0; --i) {
    text += std::to_string((address >> (8 * i)) & 0xFF);
    if (i > 0) text.push_back('.');
  }
  return HostKey{HostKey::Kind::IPv4, std::move(text)};
}

// An IPv6 address without its brackets, read as the URL Standard reads it ("::" for a run of
// zero groups, an IPv4 address in the last two).
std::optional<HostKey> ipv6(std::string_view s) {
  std::array<std::uint32_t, 8> groups{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  if (!s.empty() && s[0] == ':') {
    if (s.size() < 2 || s[1] != ':') return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (i < s.size()) {
    if (piece == 8) return std::nullopt;
    if (s[i] == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && i < s.size() && hexValue(static_cast<unsigned char>(s[i])) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(hexValue(static_cast<unsigned char>(s[i])));
      ++i;
      ++length;
    }
    if (i < s.size() && s[i] == '.') {
      if (length == 0 || piece > 6) return std::nullopt;
      i -= length;
      int numbers = 0;
      while (i < s.size()) {
        if (numbers > 0) {
          if (s[i] != '.' || numbers >= 4) return std::nullopt;
          ++i;
        }
        if (i >= s.size() || !isDigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        int part = -1;
        while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) {
          const int d = s[i] - '0';
          if (part == 0) return std::nullopt;
          part = part < 0 ? d : part * 10 + d;
          if (part > 255) return std::nullopt;
          ++i;
        }
        groups[piece] = groups[piece] * 0x100 + static_cast<std::uint32_t>(part);
        ++numbers;
        if (numbers == 2 || numbers == 4) ++piece;
      }
      if (numbers != 4) return std::nullopt;
      break;
    }
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (i >= s.size()) return std::nullopt;
    } else if (i < s.size()) {
      return std::nullopt;
    }
    groups[piece++] = value;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(groups[piece], groups[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  std::string text;
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t g = 0; g < 8; ++g) {
    if (g > 0) text.push_back(':');
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const std::uint32_t d = (groups[g] >> shift) & 0xF;
      if (d == 0 && !started && shift > 0) continue;
      started = true;
      text.push_back(kHex[d]);
    }
  }
  return HostKey{HostKey::Kind::IPv6, std::move(text)};
}

// A host name, or an IPv4 address written as one: its labels in lower case, Unicode ones in
// their Punycode form.
std::optional<HostKey> name(std::string_view text, Strictness strictness) {
  std::vector<std::u32string> labels(1);
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    if (rune.value == utf8::kReplacement) return std::nullopt;
    pos += rune.size;
    if (isDot(rune.value)) {
      labels.emplace_back();
      continue;
    }
    const char32_t c = lowerLetter(rune.value);
    if (strictness == Strictness::Rule ? !allowedInRule(c) : forbiddenInLink(c)) return std::nullopt;
    if (c >= 0x80 && c < 0xA0) return std::nullopt;
    labels.back().push_back(c);
  }
  // One trailing dot names the same host.
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();

  std::vector<std::string> ascii;
  std::string joined;
  for (const std::u32string& label : labels) {
    if (label.empty()) return std::nullopt;
    std::string one;
    bool basic = true;
    for (char32_t c : label) basic = basic && c < 0x80;
    // Each character takes at least one letter of the ASCII form: a longer label never fits,
    // and is not encoded at all.
    if (label.size() > kMaxLabel) return std::nullopt;
    if (basic) {
      for (char32_t c : label) one.push_back(static_cast<char>(c));
    } else {
      const std::optional<std::string> encoded = punycode::encode(label);
      if (!encoded) return std::nullopt;
      one = "xn--" + *encoded;
    }
    if (one.size() > kMaxLabel) return std::nullopt;
    if (!joined.empty()) joined.push_back('.');
    joined += one;
    ascii.push_back(std::move(one));
  }
  if (endsInNumber(ascii)) return ipv4(ascii);
  if (joined.size() > kMaxName) return std::nullopt;
  return HostKey{HostKey::Kind::Name, std::move(joined)};
}

bool equalsLower(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lowerWord[i])) return false;
  }
  return true;
}

// The URL as browsers read it: without leading and trailing blanks and control characters,
// and without tabs and line breaks anywhere.
std::string cleaned(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string out;
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<HostKey> urlHost(std::string_view input) {
  const std::string url = cleaned(input);
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string_view scheme = std::string_view(url).substr(0, colon);
  if (!equalsLower(scheme, "http") && !equalsLower(scheme, "https")) return std::nullopt;

  // For these schemes browsers take any run of slashes and backslashes before the host.
  std::string_view rest = std::string_view(url).substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
    if (port.size() > 5) return std::nullopt;
    for (char c : port) {
      if (!isDigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return ipv6(host);
  }
  if (const std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
  }
  for (char c : port) {
    if (!isDigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return std::nullopt;
  if (host.empty()) return std::nullopt;
  const std::optional<std::string> decoded = percentDecoded(host);
  if (!decoded) return std::nullopt;
  return name(*decoded, Strictness::Link);
}

std::optional<HostKey> ruleHost(std::string_view host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return std::nullopt;
    return ipv6(host.substr(1, host.size() - 2));
  }
  if (host.find(':') != std::string_view::npos) return ipv6(host);
  const bool wildcard = host.starts_with("*.");
  if (wildcard) host.remove_prefix(2);
  std::optional<HostKey> key = name(host, Strictness::Rule);
  if (wildcard && key && key->kind != HostKey::Kind::Name) return std::nullopt;
  return key;
}

bool hostMatches(const HostKey& rule, const HostKey& url) {
  if (rule.kind != url.kind) return false;
  if (rule.text == url.text) return true;
  if (rule.kind != HostKey::Kind::Name) return false;
  return url.text.size() > rule.text.size() && url.text.ends_with(rule.text) &&
         url.text[url.text.size() - rule.text.size() - 1] == '.';
}

}  // namespace lumoset

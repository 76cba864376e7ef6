#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace lumoset::json {

// ---- writing ----

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendControl(std::string& out, unsigned char c) {
  out += "\\u00";
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        // Kept out of the output so it can be embedded in HTML and script text safely.
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        case '&': out += "\\u0026"; break;
        default:
          if (c < 0x20) {
            appendControl(out, c);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++pos;
      continue;
    }
    const utf8::Rune rune = utf8::decode(text, pos);
    if (rune.value == utf8::kReplacement && rune.size == 1) {
      out += "\\ufffd";
    } else if (rune.value == 0x2028) {
      out += "\\u2028";  // line and paragraph separators end a line in script text
    } else if (rune.value == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(text.substr(pos, rune.size));
    }
    pos += rune.size;
  }
  out.push_back('"');
}

void appendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendStringList(std::string& out, const std::vector<std::string>& list) {
  if (list.empty()) {
    out += "null";
    return;
  }
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendString(out, list[i]);
  }
  out.push_back(']');
}

void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // JSON has no such number
    return;
  }
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // A negative exponent loses its leading zero: 1e-07 is written 1e-7.
  const std::size_t n = text.size();
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
    out.append(text.substr(0, n - 2)).push_back(text[n - 1]);
    return;
  }
  out.append(text);
}

namespace {

void appendBase64(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.push_back('"');
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 0x3F]);
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  out.push_back('"');
}

template <class Json>
void appendAny(std::string& out, const Json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded: out += "null"; return;
    case Type::boolean: out += value.template get<bool>() ? "true" : "false"; return;
    case Type::number_integer: appendInt(out, value.template get<std::int64_t>()); return;
    case Type::number_unsigned: {
      char buffer[24];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.template get<std::uint64_t>());
      out.append(buffer, result.ptr);
      return;
    }
    case Type::number_float: appendDouble(out, value.template get<double>()); return;
    case Type::string: appendString(out, value.template get_ref<const std::string&>()); return;
    case Type::binary: appendBase64(out, value.get_binary()); return;
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        appendAny(out, element);
      }
      out.push_back(']');
      return;
    }
    case Type::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, it.key());
        out.push_back(':');
        appendAny(out, it.value());
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void appendJson(std::string& out, const nlohmann::json& value) { appendAny(out, value); }

void appendJson(std::string& out, const nlohmann::ordered_json& value) { appendAny(out, value); }

std::string stringObject(std::span<const Member> members) {
  std::string out = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendString(out, members[i].key);
    out.push_back(':');
    appendString(out, members[i].value);
  }
  out.push_back('}');
  return out;
}

// ---- key matching ----

namespace {

// Simple case folding of one character as far as it can make a key equal to one of the
// (ASCII) record keys: ASCII letters, and the two other characters whose folding is an ASCII
// letter. Every other character stands for itself. Bytes that are not valid UTF-8 map to
// values outside the Unicode range so they only ever equal the same byte.
char32_t foldForKey(std::string_view text, std::size_t pos, std::size_t& size) {
  const utf8::Rune rune = utf8::decode(text, pos);
  size = rune.size;
  if (rune.value == utf8::kReplacement && rune.size == 1) {
    return 0x110000 + static_cast<unsigned char>(text[pos]);
  }
  if (rune.value >= U'A' && rune.value <= U'Z') return rune.value + (U'a' - U'A');
  if (rune.value == 0x212A) return U'k';  // KELVIN SIGN
  if (rune.value == 0x017F) return U's';  // LATIN SMALL LETTER LONG S
  return rune.value;
}

}  // namespace

bool keysFoldEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t sa = 0, sb = 0;
    if (foldForKey(a, i, sa) != foldForKey(b, j, sb)) return false;
    i += sa;
    j += sb;
  }
  return i == a.size() && j == b.size();
}

// ---- reading ----

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

char32_t hex4(std::string_view t, std::size_t pos) {
  char32_t value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = t[i];
    value <<= 4;
    if (isDigit(c)) {
      value |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<char32_t>(c - 'a' + 10);
    } else {
      value |= static_cast<char32_t>(c - 'A' + 10);
    }
  }
  return value;
}

// Is t[pos..] a complete \uXXXX escape?
bool isUnicodeEscape(std::string_view t, std::size_t pos) {
  return pos + 6 <= t.size() && t[pos] == '\\' && t[pos + 1] == 'u' && isHex(t[pos + 2]) && isHex(t[pos + 3]) &&
         isHex(t[pos + 4]) && isHex(t[pos + 5]);
}

// Copies the escape at t[i] (a backslash inside a string) to `out` and answers the index after
// it. A \u escape of a UTF-16 surrogate that is not the first half of a valid pair becomes
// \ufffd; a valid pair is copied whole; any other escape is copied as it is, for the parser to
// check.
std::size_t copyEscape(std::string_view t, std::size_t i, std::string& out) {
  if (!isUnicodeEscape(t, i)) {
    const std::size_t n = std::min<std::size_t>(2, t.size() - i);
    out.append(t.substr(i, n));
    return i + n;
  }
  const char32_t unit = hex4(t, i + 2);
  if (unit < 0xD800 || unit > 0xDFFF) {
    out.append(t.substr(i, 6));
    return i + 6;
  }
  if (unit <= 0xDBFF && isUnicodeEscape(t, i + 6)) {
    const char32_t low = hex4(t, i + 8);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      out.append(t.substr(i, 12));
      return i + 12;
    }
  }
  out += "\\ufffd";
  return i + 6;
}

// Rewrites the text so that the strict parser accepts exactly what the reading rules accept,
// with the same string contents:
// - inside strings, each byte that is not part of valid UTF-8 becomes U+FFFD;
// - a \u escape of a UTF-16 surrogate that is not the first half of a valid pair becomes
//   \ufffd;
// - every syntactically valid number becomes 0 (its value is never used, and a value too
//   large for a double would otherwise be refused).
// Everything else is copied unchanged, so text that is not valid JSON stays invalid. A NUL
// byte outside strings makes the text invalid at once (the parser would take it as the end
// of the input and ignore what follows); inside strings the parser refuses it itself.
bool prepare(std::string_view t, std::string& out) {
  out.clear();
  out.reserve(t.size());
  bool inString = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (!inString) {
      if (c == '"') {
        inString = true;
        out.push_back(c);
        ++i;
      } else if (c == '-' || isDigit(c)) {
        // The longest run of number characters: after a number only white space, ',', ']'
        // or '}' may follow, so the run is either one number or not valid JSON at all.
        std::size_t j = i;
        while (j < t.size() &&
               (isDigit(t[j]) || t[j] == '-' || t[j] == '+' || t[j] == '.' || t[j] == 'e' || t[j] == 'E')) {
          ++j;
        }
        const std::string_view run = t.substr(i, j - i);
        if (isNumber(run)) {
          out.push_back('0');
        } else {
          out.append(run);
        }
        i = j;
      } else if (c == '\0') {
        return false;
      } else {
        out.push_back(c);
        ++i;
      }
      continue;
    }
    if (c == '"') {
      inString = false;
      out.push_back(c);
      ++i;
    } else if (c == '\\') {
      i = copyEscape(t, i, out);
    } else if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(c);
      ++i;
    } else {
      const utf8::Rune rune = utf8::decode(t, i);
      if (rune.value == utf8::kReplacement && rune.size == 1) {
        utf8::append(out, utf8::kReplacement);
      } else {
        out.append(t.substr(i, rune.size));
      }
      i += rune.size;
    }
  }
  return true;
}

enum class Kind { Null, Bool, Number, String, Object, Array };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
  }
  return "a value";
}

// Collects the string members of a top-level object that match the record's keys. Values
// are staged and only applied once the whole text has proved valid.
class RecordSax {
 public:
  using json = nlohmann::json;

  explicit RecordSax(std::span<const Field> fields) : fields_(fields), staged_(fields.size()) {}

  bool null() { return value(Kind::Null, nullptr); }
  bool boolean(bool) { return value(Kind::Bool, nullptr); }
  bool number_integer(json::number_integer_t) { return value(Kind::Number, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return value(Kind::Number, nullptr); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::Number, nullptr); }
  bool string(json::string_t& text) { return value(Kind::String, &text); }
  bool binary(json::binary_t&) { return value(Kind::Array, nullptr); }

  bool start_object(std::size_t) {
    value(Kind::Object, nullptr);
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    value(Kind::Array, nullptr);
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }

  bool key(json::string_t& key) {
    if (depth_ == 1 && topObject_) pending_ = match(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!message.empty() && message.front() == '[') {
      const auto end = message.find("] ");
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    parseError_ = "invalid JSON: " + message;
    return false;
  }

  const std::string& parseError() const { return parseError_; }
  const std::string& typeError() const { return typeError_; }

  void apply() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (staged_[i]) *fields_[i].target = std::move(*staged_[i]);
    }
  }

 private:
  int match(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].key == key) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (keysFoldEqual(fields_[i].key, key)) return static_cast<int>(i);
    }
    return -1;
  }

  bool value(Kind kind, std::string* text) {
    if (depth_ == 0) {
      if (kind == Kind::Object) {
        topObject_ = true;
      } else if (kind != Kind::Null) {
        wrongType(std::string("cannot read ") + kindName(kind) + " into a record");
      }
    } else if (depth_ == 1 && topObject_ && pending_ >= 0) {
      const auto index = static_cast<std::size_t>(pending_);
      pending_ = -1;
      if (kind == Kind::String) {
        staged_[index] = std::move(*text);
      } else if (kind != Kind::Null) {
        wrongType(std::string("cannot read ") + kindName(kind) + " into the text member \"" +
                  std::string(fields_[index].key) + "\"");
      }
    }
    return true;
  }

  void wrongType(std::string message) {
    if (typeError_.empty()) typeError_ = std::move(message);  // the first one is reported
  }

  std::span<const Field> fields_;
  std::vector<std::optional<std::string>> staged_;
  int depth_ = 0;
  bool topObject_ = false;
  int pending_ = -1;
  std::string parseError_;
  std::string typeError_;
};

}  // namespace

ReadResult readRecord(std::string_view text, std::span<const Field> fields) {
  // The parser would skip a leading byte-order mark; here it is not white space, so the text
  // is not valid JSON.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return {ReadStatus::Invalid, "invalid JSON: byte-order mark before the value"};
  }
  std::string prepared;
  if (!prepare(text, prepared)) {
    return {ReadStatus::Invalid, "invalid JSON: NUL byte outside a string"};
  }
  RecordSax sax(fields);
  const bool valid = nlohmann::json::sax_parse(prepared, &sax, nlohmann::json::input_format_t::json, true);
  if (!valid) {
    return {ReadStatus::Invalid, sax.parseError().empty() ? std::string("invalid JSON") : sax.parseError()};
  }
  sax.apply();
  if (!sax.typeError().empty()) return {ReadStatus::WrongType, sax.typeError()};
  return {ReadStatus::Ok, {}};
}

std::string replaceLoneSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (inString && c == '\\') {
      i = copyEscape(text, i, out);
      continue;
    }
    if (c == '"') inString = !inString;
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace lumoset::json

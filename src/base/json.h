#pragma once
// The exact JSON writer and the tolerant record reader.
//
// Writing: compact UTF-8, fields in declaration order; strings escape '"', '\\', the short
// control escapes, other controls as lowercase \u00XX, '<' '>' '&' as \u003c \u003e \u0026,
// U+2028 and U+2029, and every byte that is not part of valid UTF-8 as \ufffd.
// Any other JSON value (nlohmann's, made by a type's to_json) is written by the same rules.
//
// Reading: the whole text must be one JSON value; record members are matched by key exactly,
// then case-insensitively (simple case folding); strings set fields, null leaves them, any
// other type leaves them and marks the read as failed; the last occurrence of a key wins.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lumoset::json {

void appendString(std::string& out, std::string_view text);
void appendInt(std::string& out, std::int64_t value);
// An empty listing has no list at all: it is written as null.
void appendStringList(std::string& out, const std::vector<std::string>& list);

// Writes a JSON value compactly: every string (object keys too) as appendString writes it,
// object members in the value's own order (sorted by key for nlohmann::json, as inserted for
// ordered_json), integers in decimal, other numbers in the shortest form that reads back as the
// same double, in plain notation from 1e-6 up to 1e21 and in exponent notation (e-7, e+21)
// outside it, a number that is not finite as null, and binary data as a base64 string.
void appendJson(std::string& out, const nlohmann::json& value);
void appendJson(std::string& out, const nlohmann::ordered_json& value);
void appendDouble(std::string& out, double value);

// Writes an object of string members, keys and values in the order given.
struct Member {
  std::string_view key;
  std::string_view value;
};
std::string stringObject(std::span<const Member> members);

// One field of a record that the reader may fill.
struct Field {
  std::string_view key;  // the field's JSON key
  std::string* target;
};

enum class ReadStatus {
  Ok,         // valid JSON: an object (matched members applied) or null (nothing applied)
  Invalid,    // not one valid JSON text (empty, truncated, trailing characters...): nothing applied
  WrongType,  // valid JSON, but the top level is not an object or null, or a matched member
              // holds neither a string nor null; the other matched members were applied
};

struct ReadResult {
  ReadStatus status;
  std::string error;  // a readable reason when status is not Ok
};

ReadResult readRecord(std::string_view text, std::span<const Field> fields);

// The text with every \u escape of a lone UTF-16 surrogate inside a string replaced by \ufffd,
// everything else unchanged. JavaScript strings may hold lone surrogates, and JSON.stringify
// writes them as such escapes, which a strict parser refuses; a decoder that takes them as
// U+FFFD reads every string the page can send.
std::string replaceLoneSurrogates(std::string_view text);

// True when the two keys are equal under simple case folding, as far as that can make a key
// equal to an ASCII record key: ASCII letters fold, and so do the only two other characters
// whose simple folding is an ASCII letter, U+212A KELVIN SIGN (k) and U+017F LATIN SMALL
// LETTER LONG S (s). Every other character must be the same on both sides.
bool keysFoldEqual(std::string_view a, std::string_view b);

}  // namespace lumoset::json

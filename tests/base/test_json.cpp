// UTF-8 decoding, the exact JSON writer (texts, any JSON value, the result envelope's data) and
// the tolerant record reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/utf8.h"
#include "service/dto.h"

namespace lumoset {
namespace {

using namespace std::string_literals;

// ---- UTF-8 ----

struct DecodeCase {
  std::string bytes;
  char32_t value;
  std::size_t size;
};

TEST(Utf8Decode, AcceptsEachFormAtItsBoundsAndRejectsEverythingElseOneByteAtATime) {
  const DecodeCase cases[] = {
      {"A", U'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // a real U+FFFD is three bytes, not an error
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // overlong forms
      {"\xC0\x80", 0xFFFD, 1},
      {"\xC1\xBF", 0xFFFD, 1},
      {"\xE0\x9F\xBF", 0xFFFD, 1},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1},
      // UTF-16 surrogates
      {"\xED\xA0\x80", 0xFFFD, 1},
      {"\xED\xBF\xBF", 0xFFFD, 1},
      // above U+10FFFF
      {"\xF4\x90\x80\x80", 0xFFFD, 1},
      {"\xF5\x80\x80\x80", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
      // a continuation byte alone, truncated and interrupted sequences
      {"\x80", 0xFFFD, 1},
      {"\xC3", 0xFFFD, 1},
      {"\xE4\xB8", 0xFFFD, 1},
      {"\xF0\x9F\x98", 0xFFFD, 1},
      {"\xE4"
       "A"
       "\x80",
       0xFFFD, 1},
      {"\xF0\x9F"
       "A"
       "\x80",
       0xFFFD, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const utf8::Rune rune = utf8::decode(c.bytes, 0);
    EXPECT_EQ(rune.value, c.value);
    EXPECT_EQ(rune.size, c.size);
  }
}

TEST(Utf8Decode, DecodesAtTheGivenPosition) {
  const std::string text = "a\xE5\xB7\xA5";
  EXPECT_EQ(utf8::decode(text, 1).value, U'\u5DE5');
  EXPECT_EQ(utf8::decode(text, 1).size, 3u);
  EXPECT_EQ(utf8::decode(text, 2).size, 1u);  // inside a character: one bad byte
}

TEST(Utf8Append, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [cp, bytes] : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(cp));
    std::string out = "x";
    utf8::append(out, cp);
    EXPECT_EQ(out, "x" + bytes);
  }
}

// A whole text as decoding sees it: each byte that is not part of a valid character becomes
// U+FFFD, valid characters stay as they are.
std::string sanitize(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    if (rune.value == utf8::kReplacement && rune.size == 1) {
      utf8::append(out, utf8::kReplacement);
    } else {
      out.append(text.substr(pos, rune.size));
    }
    pos += rune.size;
  }
  return out;
}

TEST(Utf8Decode, ReplacesEachBadByteOfATextAndKeepsValidText) {
  EXPECT_EQ(sanitize("a\xFF"
                     "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(sanitize("\xE5\xB7\xA5\xE4\xBD"), "\xE5\xB7\xA5\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(sanitize("\xEF\xBF\xBD"), "\xEF\xBF\xBD");
  EXPECT_EQ(sanitize(""), "");
}

// ---- writer ----

TEST(JsonWriteString, EscapesExactlyWhatTheFormAsksAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"team", R"("team")"},
      {"a\"b", R"("a\"b")"},
      {"C:\\Apps\\chrome.exe", R"("C:\\Apps\\chrome.exe")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      // other controls: \u00 and two lowercase hex digits, never \v or \a or \e
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x07\x0B\x1B\x1F", R"("\u0001\u0007\u000b\u001b\u001f")"},
      {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
      {"<script>", R"("\u003cscript\u003e")"},
      // printable ASCII edges, the slash and DEL stay as they are
      {" ~/'\x7F", "\" ~/'\x7F\""},
      {"\xC3\xA9\xE5\xB7\xA5\xE4\xBD\x9C\xF0\x9F\x98\x80", "\"\xC3\xA9\xE5\xB7\xA5\xE4\xBD\x9C\xF0\x9F\x98\x80\""},
      // line and paragraph separators; their neighbours stay
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},
      // one \ufffd per byte that is not part of a valid character
      {"\xFF", R"("\ufffd")"},
      {"a\xC3", R"("a\ufffd")"},
      {"\xC3(", R"("\ufffd(")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xE5\xB7", R"("\ufffd\ufffd")"},
      // a well-formed U+FFFD is a character like any other
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::string out = "[";
    json::appendString(out, text);
    EXPECT_EQ(out, "[" + expected);
  }
}

TEST(JsonWriteInt, WritesDecimalWithSignOnlyWhenNegative) {
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0"},
      {1, "1"},
      {200, "200"},
      {-1, "-1"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, expected] : cases) {
    std::string out;
    json::appendInt(out, value);
    EXPECT_EQ(out, expected);
  }
}

TEST(JsonWriteList, EmptyListingIsNullAndEntriesAreCommaSeparatedStrings) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "null"},
      {{""}, R"([""])"},
      {{"Alpha"}, R"(["Alpha"])"},
      {{"Alpha", "a&b", "\xE5\xB7\xA5\xE4\xBD\x9C"}, "[\"Alpha\",\"a\\u0026b\",\"\xE5\xB7\xA5\xE4\xBD\x9C\"]"},
  };
  for (const auto& [list, expected] : cases) {
    std::string out;
    json::appendStringList(out, list);
    EXPECT_EQ(out, expected);
  }
}

TEST(JsonWriteObject, KeepsTheGivenOrderWithoutAnyBlank) {
  const json::Member members[] = {{"Path", "C:\\x"}, {"lastWorkspace", "a&b"}};
  EXPECT_EQ(json::stringObject(members), R"({"Path":"C:\\x","lastWorkspace":"a\u0026b"})");
  EXPECT_EQ(json::stringObject({}), "{}");
}

TEST(JsonWriteValue, WritesAnyValueWithTheSameStringRules) {
  using nlohmann::ordered_json;
  const std::pair<ordered_json, std::string> cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {false, "false"},
      {0, "0"},
      {-42, "-42"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      // the shortest form that reads back as the same double; plain from 1e-6 up to 1e21
      {1.5, "1.5"},
      {3.0, "3"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {123456789e15, "1.23456789e+23"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {-2.5e-10, "-2.5e-10"},
      {1e-100, "1e-100"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      // strings, keys included, as appendString writes them
      {"a<b>&\xE2\x80\xA8\xFF", R"("a\u003cb\u003e\u0026\u2028\ufffd")"},
      {ordered_json::array(), "[]"},
      {ordered_json::object(), "{}"},
      {ordered_json::array({1, "x", nullptr, ordered_json::array({true})}), R"([1,"x",null,[true]])"},
      // an ordered value keeps the order of its members
      {ordered_json{{"z", 1}, {"<a>", "\n"}}, R"({"z":1,"\u003ca\u003e":"\n"})"},
      {ordered_json::binary({0x00, 0xFF, 0x10, 0x41}), R"("AP8QQQ==")"},
      {ordered_json::binary({'a', 'b', 'c'}), R"("YWJj")"},
      {ordered_json::binary({'a', 'b'}), R"("YWI=")"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    std::string out;
    json::appendJson(out, value);
    EXPECT_EQ(out, expected);
  }
  // nlohmann::json keeps its members by key.
  std::string out;
  json::appendJson(out, nlohmann::json{{"z", 1}, {"a", nlohmann::json::array({"&"})}});
  EXPECT_EQ(out, R"({"a":["\u0026"],"z":1})");
}

// ---- the result envelope's other data ----

TEST(DtoJsonData, CarriesAnyValueAndWritesItByTheSameRules) {
  EXPECT_EQ(toJson(success(jsonData(nlohmann::ordered_json{{"name", "<x>"}, {"on", true}}))),
            R"({"code":200,"msg":"success","data":{"name":"\u003cx\u003e","on":true}})");
  EXPECT_EQ(toJson(failure("失败", jsonData(nlohmann::ordered_json::array({1, 2.5})))),
            R"({"code":1,"msg":"失败","data":[1,2.5]})");
  EXPECT_EQ(toJson(success(JsonData{})), R"({"code":200,"msg":"success","data":null})");
  // A copy of the envelope shares the value.
  const Dto dto = success(jsonData(nlohmann::ordered_json::array({"a"})));
  const Dto copy = dto;
  EXPECT_EQ(toJson(copy), toJson(dto));
}

// ---- key folding ----

TEST(JsonKeys, FoldAsciiLettersAndTheTwoCharactersThatFoldOntoThem) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"Path", "Path", true},
      {"Path", "path", true},
      {"Path", "PATH", true},
      {"lastWorkspace", "LASTWORKSPACE", true},
      {"lastWorkspace", "lastWor\xE2\x84\xAAspace", true},  // KELVIN SIGN ~ k
      {"lastWorkspace", "la\xC5\xBFtWorkspace", true},      // LONG S ~ s
      {"S", "\xC5\xBF", true},
      {"K", "\xE2\x84\xAA", true},
      {"Path", "Pat", false},
      {"Path", "Paths", false},
      {"Path", "Path ", false},
      {"a", "\xC3\xA1", false},
      {"i", "\xC4\xB0", false},  // capital I with dot has no simple folding onto i
      {"ss", "\xC3\x9F", false},
      {"\xFF", "\xFE", false},
      {"\xFF", "\xEF\xBF\xBD", false},
      {"\xFF", "\xFF", true},
      {"", "", true},
      {"", "a", false},
      {"@", "`", false},  // neighbours of the letter ranges do not fold
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(json::keysFoldEqual(c.a, c.b), c.equal);
    EXPECT_EQ(json::keysFoldEqual(c.b, c.a), c.equal);
  }
}

// ---- reader ----

struct ReadCase {
  std::string text;
  json::ReadStatus status;
  std::string path;  // Path after the read; starts as "oldP"
  std::string last;  // lastWorkspace after the read; starts as "oldL"
};

constexpr auto Ok = json::ReadStatus::Ok;
constexpr auto Invalid = json::ReadStatus::Invalid;
constexpr auto WrongType = json::ReadStatus::WrongType;

void checkRead(const ReadCase& c) {
  std::string path = "oldP", last = "oldL";
  const json::Field fields[] = {{"Path", &path}, {"lastWorkspace", &last}};
  const json::ReadResult result = json::readRecord(c.text, fields);
  EXPECT_EQ(result.status, c.status) << result.error;
  EXPECT_EQ(result.status == Ok, result.error.empty()) << result.error;
  EXPECT_EQ(path, c.path);
  EXPECT_EQ(last, c.last);
}

TEST(JsonRead, MatchesKeysExactlyThenByFoldingAndTheLastOccurrenceWins) {
  const ReadCase cases[] = {
      {R"({"Path":"a","lastWorkspace":"b"})", Ok, "a", "b"},
      {R"({"path":"C:\\Apps\\chrome.exe","LASTWORKSPACE":"team"})", Ok, "C:\\Apps\\chrome.exe", "team"},
      {"{\"lastwor\xE2\x84\xAAspace\":\"k\"}", Ok, "oldP", "k"},
      {R"({"lastwor\u212Aspace":"k"})", Ok, "oldP", "k"},
      {"{\"PAT\xC5\xBF\":\"x\"}", Ok, "oldP", "oldL"},  // long s is an s, not an h
      {"{\"la\xC5\xBFtWorkspace\":\"s\"}", Ok, "oldP", "s"},
      {R"({"Path ":"a"," lastWorkspace":"b"})", Ok, "oldP", "oldL"},
      {R"({"other":"x","Path":"a","more":[1,{"Path":"no"}]})", Ok, "a", "oldL"},
      {R"({"other":{"Path":"nested"},"lastWorkspace":"top"})", Ok, "oldP", "top"},
      {R"({"Path":"a","Path":"b"})", Ok, "b", "oldL"},
      {R"({"Path":"a","path":"b"})", Ok, "b", "oldL"},
      {R"({"path":"a","Path":"b"})", Ok, "b", "oldL"},
      {R"({"PATH":"a","pAtH":"b","Path":"c","path":"d"})", Ok, "d", "oldL"},
      {R"({"lastWorkspace":"a","LastWorkspace":"b","lastworkspace":"c"})", Ok, "oldP", "c"},
      {R"({})", Ok, "oldP", "oldL"},
      {" \t\r\n{\"Path\":\"a\"} \t\r\n", Ok, "a", "oldL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    checkRead(c);
  }
}

TEST(JsonRead, ExactMatchComesBeforeFoldingAndFoldingTakesTheFirstField) {
  std::string lower, upper;
  const json::Field fields[] = {{"name", &lower}, {"NAME", &upper}};
  EXPECT_EQ(json::readRecord(R"({"NAME":"u","name":"l","Name":"f"})", fields).status, Ok);
  EXPECT_EQ(lower, "f");
  EXPECT_EQ(upper, "u");
}

TEST(JsonRead, StringsSetNullLeavesOtherTypesLeaveAndMarkWrongType) {
  const ReadCase cases[] = {
      {R"({"Path":null,"lastWorkspace":null})", Ok, "oldP", "oldL"},
      {R"({"Path":5,"lastWorkspace":"team"})", WrongType, "oldP", "team"},
      {R"({"lastWorkspace":"team","Path":5})", WrongType, "oldP", "team"},
      {R"({"Path":-1.5e3})", WrongType, "oldP", "oldL"},
      {R"({"Path":true})", WrongType, "oldP", "oldL"},
      {R"({"Path":false})", WrongType, "oldP", "oldL"},
      {R"({"Path":{}})", WrongType, "oldP", "oldL"},
      {R"({"Path":{"Path":"inner"}})", WrongType, "oldP", "oldL"},
      {R"({"Path":[],"lastWorkspace":"after"})", WrongType, "oldP", "after"},
      {R"({"Path":["x"]})", WrongType, "oldP", "oldL"},
      {R"({"PATH":"a","Path":5})", WrongType, "a", "oldL"},
      {R"({"Path":5,"path":"b"})", WrongType, "b", "oldL"},
      {R"({"other":5,"more":[true,null]})", Ok, "oldP", "oldL"},  // unmatched keys are free
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    checkRead(c);
  }
}

TEST(JsonRead, TopLevelNullIsNothingAndAnyOtherNonObjectIsWrongType) {
  const ReadCase cases[] = {
      {"null", Ok, "oldP", "oldL"},
      {" null\n", Ok, "oldP", "oldL"},
      {"[]", WrongType, "oldP", "oldL"},
      {R"([{"Path":"x"}])", WrongType, "oldP", "oldL"},
      {R"("Path")", WrongType, "oldP", "oldL"},
      {"5", WrongType, "oldP", "oldL"},
      {"1e400", WrongType, "oldP", "oldL"},
      {"true", WrongType, "oldP", "oldL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    checkRead(c);
  }
}

TEST(JsonRead, TextThatIsNotOneJsonValueAppliesNothing) {
  const ReadCase cases[] = {
      {"", Invalid, "oldP", "oldL"},
      {" \n", Invalid, "oldP", "oldL"},
      {R"({"Path":"a")", Invalid, "oldP", "oldL"},
      {R"({"Path":"a)", Invalid, "oldP", "oldL"},
      {R"({"Path":"a"} x)", Invalid, "oldP", "oldL"},
      {R"({"Path":"a"}{})", Invalid, "oldP", "oldL"},
      {R"({"Path":"a"}})", Invalid, "oldP", "oldL"},
      {R"({"Path":"a"} null)", Invalid, "oldP", "oldL"},
      {R"({"Path":"a",})", Invalid, "oldP", "oldL"},
      {R"({"Path":"a" "lastWorkspace":"b"})", Invalid, "oldP", "oldL"},
      {R"({'Path':'a'})", Invalid, "oldP", "oldL"},
      {R"({Path:"a"})", Invalid, "oldP", "oldL"},
      {R"({"Path":"a"} // note)", Invalid, "oldP", "oldL"},
      {R"(/* note */ {"Path":"a"})", Invalid, "oldP", "oldL"},
      {R"({"Path":nul})", Invalid, "oldP", "oldL"},
      {R"({"Path":True})", Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\"}\x00"s, Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\"}\x00{"s, Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\x00\"}"s, Invalid, "oldP", "oldL"},
      {"\x00"s, Invalid, "oldP", "oldL"},
      // the byte-order mark is not white space
      {"\xEF\xBB\xBF{\"Path\":\"a\"}", Invalid, "oldP", "oldL"},
      {" \xEF\xBB\xBF{\"Path\":\"a\"}", Invalid, "oldP", "oldL"},
      // control characters must be escaped inside strings; other white space is no separator
      {"{\"Path\":\"a\nb\"}", Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\x1F\"}", Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\"\x0B}", Invalid, "oldP", "oldL"},
      {"{\"Path\":\"a\"\xC2\xA0}", Invalid, "oldP", "oldL"},
      // bad escapes
      {R"({"Path":"\x"})", Invalid, "oldP", "oldL"},
      {R"({"Path":"\u12"})", Invalid, "oldP", "oldL"},
      {R"({"Path":"\u12G4"})", Invalid, "oldP", "oldL"},
      {R"({"Path":"\U0041"})", Invalid, "oldP", "oldL"},
      {R"({"Path":"\'"})", Invalid, "oldP", "oldL"},
      // bytes that are not UTF-8 outside strings
      {"{\"Path\":\"a\"}\xFF", Invalid, "oldP", "oldL"},
      {"{\xFF:\"a\"}", Invalid, "oldP", "oldL"},
      // an invalid member after a matched one still applies nothing
      {R"({"Path":"a","lastWorkspace":"b","x":01})", Invalid, "oldP", "oldL"},
      {R"({"Path":"a","x":[1,2})", Invalid, "oldP", "oldL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    checkRead(c);
  }
}

TEST(JsonRead, AnySyntacticallyValidNumberIsAcceptedAndAnyOtherIsNot) {
  const std::pair<std::string, json::ReadStatus> cases[] = {
      {"0", Ok},
      {"-0", Ok},
      {"12", Ok},
      {"-12.50", Ok},
      {"1e5", Ok},
      {"1E+5", Ok},
      {"1e-5", Ok},
      {"0.5e10", Ok},
      {"1e400", Ok},
      {"-1e400", Ok},
      {"1e-400", Ok},
      {"123456789012345678901234567890", Ok},
      {"18446744073709551616", Ok},
      {"01", Invalid},
      {"-", Invalid},
      {"-a", Invalid},
      {"+1", Invalid},
      {".5", Invalid},
      {"1.", Invalid},
      {"1.e5", Invalid},
      {"1e", Invalid},
      {"1e+", Invalid},
      {"1-2", Invalid},
      {"1.2.3", Invalid},
      {"0x10", Invalid},
      {"NaN", Invalid},
      {"Infinity", Invalid},
      {"-Infinity", Invalid},
      {"1 2", Invalid},
  };
  for (const auto& [number, status] : cases) {
    SCOPED_TRACE(number);
    checkRead({R"({"x":)" + number + R"(,"Path":"a"})", status, status == Ok ? "a" : "oldP", "oldL"});
    checkRead({R"({"Path":)" + number + "}", status == Ok ? WrongType : Invalid, "oldP", "oldL"});
  }
}

TEST(JsonRead, StringsAreDecodedWithEscapesSurrogatesAndBadBytesAsReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {R"("C:\\Apps\\chrome.exe")", "C:\\Apps\\chrome.exe"},
      {R"("a\u0026b")", "a&b"},
      {R"("\"\/\b\f\n\r\t")", "\"/\b\f\n\r\t"},
      {R"("\u00e9\u5DE5")", "\xC3\xA9\xE5\xB7\xA5"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      // a surrogate that is not the first half of a valid pair is U+FFFD
      {R"("\ud800")", fffd},
      {R"("\ud800x")", fffd + "x"},
      {R"("\udc00")", fffd},
      {R"("\udc00\ud800")", fffd + fffd},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\ud800\udc00")", fffd + "\xF0\x90\x80\x80"},
      {R"("\ud800\\u0041")", fffd + "\\u0041"},
      // raw bytes that are not valid UTF-8: one U+FFFD per byte
      {"\"a\xFF"
       "b\"",
       "a" + fffd + "b"},
      {"\"\xC3\"", fffd},
      {"\"\xED\xA0\x80\"", fffd + fffd + fffd},
      {"\"\xC0\xAF\"", fffd + fffd},
      {"\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"\"\xE5\xB7\xA5\xE4\xBD\"", "\xE5\xB7\xA5" + fffd + fffd},
      {"\"\xEF\xBF\xBD\x7F\"", fffd + "\x7F"},
  };
  for (const auto& [literal, decoded] : cases) {
    SCOPED_TRACE(testing::PrintToString(literal));
    checkRead({R"({"Path":)" + literal + "}", Ok, decoded, "oldL"});
  }
}

TEST(JsonSurrogates, OnlyLoneSurrogateEscapesInsideStringsChange) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":["\ud800","\udc00x"]})", R"({"a":["\ufffd","\ufffdx"]})"},
      {R"(["\ud83d\ude00","\uD800\uDFFF"])", R"(["\ud83d\ude00","\uD800\uDFFF"])"},
      {R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])"},
      // an escaped quote does not end the string, an escaped backslash is not an escape
      {R"(["\"\ud800","\\ud800"])", R"(["\"\ufffd","\\ud800"])"},
      // keys are strings too; text outside strings is left for the parser to judge
      {R"({"\udc01":1} \ud800)", R"({"\ufffd":1} \ud800)"},
      {R"(["\ud80)", R"(["\ud80)"},
      {"[\"\\", "[\"\\"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(json::replaceLoneSurrogates(text), expected);
  }
}

TEST(JsonRead, InvalidBytesInAKeyAreReplacementsAndMatchNoRecordKey) {
  checkRead({"{\"Pat\xFF\":\"a\",\"\xFFPath\":\"b\"}", Ok, "oldP", "oldL"});
  std::string value;
  const json::Field fields[] = {{"\xEF\xBF\xBD", &value}};
  EXPECT_EQ(json::readRecord("{\"\xFF\":\"x\"}", fields).status, Ok);
  EXPECT_EQ(value, "x");
}

TEST(JsonRead, LargeAndDeepTextsAreReadWithoutHarm) {
  const std::size_t tenMegabytes = 10u << 20;
  const std::string big(tenMegabytes, 'x');
  checkRead({R"({"Path":")" + big + R"(","lastWorkspace":"b"})", Ok, big, "b"});
  checkRead({std::string(tenMegabytes, ' ') + R"({"Path":"a"})", Ok, "a", "oldL"});
  checkRead({R"({"x":)" + std::string(tenMegabytes, '7') + R"(,"Path":"a"})", Ok, "a", "oldL"});
  checkRead({std::string(tenMegabytes, '['), Invalid, "oldP", "oldL"});
  std::string bytes(tenMegabytes, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  checkRead({bytes, Invalid, "oldP", "oldL"});
  const std::size_t depth = 100000;
  checkRead(
      {R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"Path":"deep"})", Ok, "deep", "oldL"});
  checkRead({R"({"Path":)" + std::string(depth, '[') + std::string(depth, ']') + "}", WrongType, "oldP", "oldL"});
}

}  // namespace
}  // namespace lumoset

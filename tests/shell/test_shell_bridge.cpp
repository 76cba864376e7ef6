// The call mechanism fed raw page messages: exact answer bytes, exact error lines, typed
// parameters and results, the gate on the start-up hook, the order of answers and the task pool
// that runs the calls.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/dto.h"
#include "service/failure.h"
#include "shell/bridge.h"
#include "shell/log.h"
#include "support/gate.h"

namespace lumoset::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testsupport::Gate;

// Collects log lines and answers from any thread.
class Recorder {
 public:
  // The returned function keeps a pointer to this Recorder, so the Recorder must outlive the
  // logger that calls it. The line is copied because a view does not own its text.
  Logger::Sink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  // Answers are appended in the order they are delivered, which is what the tests of answer order
  // compare. Like sink(), the function points back at this Recorder.
  Bridge::Deliver deliver() {
    return [this](std::string answer) {
      // Notified under the lock: once a waiter sees the answer, this task is done with us.
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
      cv_.notify_all();
    };
  }
  // Waits until n answers arrived; a generous deadline keeps a broken bridge from hanging.
  std::vector<std::string> waitForAnswers(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The condition is tested before any waiting, so answers that came earlier count and no
    // notification can be missed.
    bool arrived = cv_.wait_for(lock, std::chrono::seconds(30), [&] { return answers_.size() >= n; });
    EXPECT_TRUE(arrived) << "only " << answers_.size() << " of " << n << " answers arrived";
    // The whole list is returned, not just the first n, so a caller that compares it exactly also
    // notices a surplus answer. After a timeout it holds whatever did arrive.
    return answers_;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Guards both lists; only the answers have a waiter, so the sink notifies nobody.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  std::vector<std::string> answers_;
};

// The service behind most tests. Its operations note their decoded arguments in calls, which shows
// what reached C++ apart from what was answered. A started bridge may run them on several threads
// at once, hence the mutex around calls.
struct TestService {
  std::mutex mutex;
  std::vector<std::string> calls;
  // Must point at a gate before Slow is called, since Slow does not check it for null;
  // StartedBridge sets it in its constructor.
  Gate* slowGate = nullptr;
  // Written by the start-up hook and read by Context() without the mutex: this relies on the
  // bridge running no call until the hook has returned.
  const int* context = nullptr;

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }

  std::string Echo(std::string text) {
    record("Echo(" + text + ")");
    return text;
  }
  // The bar between the two texts makes swapped arguments visible in the result: "x" and "y" must
  // give "x|y".
  Dto Join(std::string a, std::string b) {
    record("Join(" + a + "," + b + ")");
    return success(a + "|" + b);
  }
  Dto Nothing() {
    record("Nothing()");
    return success();
  }
  // Fails by returning a Dto, so the page gets it as a result with code 1; compare Explode, whose
  // exception becomes the answer's error.
  Dto Refuse(std::string name) {
    record("Refuse(" + name + ")");
    return failure("实例已存在");
  }
  // Throws without recording itself, so calls stays empty even though the operation does run; the
  // exception's text becomes the error of the answer.
  Dto Explode(std::string) { throw std::runtime_error("disk on fire"); }
  // Holds the thread it runs on until the test opens the gate, so a test decides when this call
  // may finish.
  Dto Slow() {
    slowGate->wait();
    return success("slow");
  }
  Dto Fast() { return success("fast"); }
  // Tells whether the start-up hook had stored the context when the call ran.
  std::string Context() { return context ? "stored" : "missing"; }
};

// A feature's functions of the service: typed outcomes, made the page's Dto where they are bound.
Outcome<std::vector<std::string>> splitWords(TestService& service, const std::string& text) {
  service.record("Split(" + text + ")");
  std::vector<std::string> words;
  // Each turn takes the text up to the next space. "a b" gives "a" (0 to 1), then "b" (2 to 3),
  // and start becomes 4, which ends the loop. Two spaces in a row give an empty word between them;
  // a space at the end gives none.
  for (std::size_t start = 0; start < text.size();) {
    // find returns npos when no space is left; the minimum turns that into the end of the text, so
    // that end + 1 below cannot wrap round to 0.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}
// Leaves no record of its call, which is why its row in the answers test expects an empty list.
// The Fault reaches the page as code 1 with the same words that Refuse spells out itself.
Outcome<void> refuseTyped(const TestService&, std::string) { return refuse(Fault::InstanceExists); }

// A free function takes the service as its first parameter, so the names listed for the page start
// with the second. The order of the binds matters: bindingsJson() lists the operations in it. The
// service is bound by reference and must outlive the calls.
void bindTestService(Bridge& bridge, TestService& service) {
  bridge.service("Test", service)
      .bind("Split", splitWords, {"text"})
      .bind("RefuseTyped", refuseTyped, {"name"})
      .bind("Echo", &TestService::Echo, {"text"})
      .bind("Join", &TestService::Join, {"a", "b"})
      .bind("Nothing", &TestService::Nothing)
      .bind("Refuse", &TestService::Refuse, {"name"})
      .bind("Explode", &TestService::Explode, {"why"})
      .bind("Slow", &TestService::Slow)
      .bind("Fast", &TestService::Fast)
      .bind("Context", &TestService::Context);
}

// One message with the exact bytes of its answer. The calls tell an argument that was decoded
// wrongly from a result that was written wrongly.
struct Case {
  const char* what;
  std::string message;
  std::string answer;
  std::vector<std::string> calls;  // what the service saw
};

// Feeds messages straight to process(), without start(). It returns the finished answer, so a test
// can read service.calls afterwards without taking the mutex.
class BridgeProcess : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the recorder has to come first because
  // logger and bridge take functions that point into it. The service comes last but is complete by
  // the time the body binds it.
  BridgeProcess() : logger(LogLevel::Error, recorder.sink()), bridge(logger, recorder.deliver()) {
    bindTestService(bridge, service);
  }
  Recorder recorder;
  Logger logger;
  Bridge bridge;
  TestService service;
};

TEST_F(BridgeProcess, AnswersSuccessfulCallsWithTheEncodedResult) {
  // The UTF-8 bytes of U+FFFD, the replacement character that stands in for a surrogate without
  // its partner.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"a text result is a JSON string",
       R"({"id":1,"name":"main.Test.Echo","args":["World"]})",
       R"({"id":1,"result":"World"})",
       {"Echo(World)"}},
      {"null arrives as the empty text",
       R"({"id":2,"name":"main.Test.Echo","args":[null]})",
       R"({"id":2,"result":""})",
       {"Echo()"}},
      {"the exact writer escapes the result",
       R"({"id":3,"name":"main.Test.Echo","args":["a&b<c>\u2028"]})",
       R"({"id":3,"result":"a\u0026b\u003cc\u003e\u2028"})",
       {"Echo(a&b<c>\xE2\x80\xA8)"}},
      {"a Dto is written whole, arguments in order",
       R"({"id":4,"name":"main.Test.Join","args":["x","y"]})",
       R"({"id":4,"result":{"code":200,"msg":"success","data":"x|y"}})",
       {"Join(x,y)"}},
      {"an operation without parameters",
       R"({"id":5,"name":"main.Test.Nothing","args":[]})",
       R"({"id":5,"result":{"code":200,"msg":"success","data":null}})",
       {"Nothing()"}},
      {"a failed Dto is still a result, not an error",
       R"({"id":6,"name":"main.Test.Refuse","args":["a"]})",
       R"({"id":6,"result":{"code":1,"msg":"实例已存在","data":null}})",
       {"Refuse(a)"}},
      {"a feature's outcome is the page's Dto",
       R"({"id":10,"name":"main.Test.Split","args":["a b"]})",
       R"({"id":10,"result":{"code":200,"msg":"success","data":["a","b"]}})",
       {"Split(a b)"}},
      {"a feature's failure is the Dto of its kind's words",
       R"({"id":11,"name":"main.Test.RefuseTyped","args":["a"]})",
       R"({"id":11,"result":{"code":1,"msg":"实例已存在","data":null}})",
       {}},
      {"the id comes back as it was sent",
       R"({"id":"call-7","name":"main.Test.Echo","args":["x"]})",
       R"({"id":"call-7","result":"x"})",
       {"Echo(x)"}},
      {"missing args count as none",
       R"({"id":8,"name":"main.Test.Nothing"})",
       R"({"id":8,"result":{"code":200,"msg":"success","data":null}})",
       {"Nothing()"}},
      // JSON.stringify writes a lone surrogate of a page string as an escape of its own.
      {"a lone surrogate arrives as U+FFFD",
       R"({"id":9,"name":"main.Test.Join","args":["\ud800x","\udfff"]})",
       R"({"id":9,"result":{"code":200,"msg":"success","data":")" + fffd + "x|" + fffd + R"("}})",
       {"Join(" + fffd + "x," + fffd + ")"}},
      {"a surrogate pair stays one character, an escaped backslash stays text",
       R"({"id":10,"name":"main.Test.Echo","args":["\ud83d\ude00 \\ud800"]})",
       "{\"id\":10,\"result\":\"\xF0\x9F\x98\x80 \\\\ud800\"}",
       {"Echo(\xF0\x9F\x98\x80 \\ud800)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The service is shared by all rows, so what the previous one recorded has to go first.
    service.calls.clear();
    // Compared as bytes, so member order, spacing and the choice of escapes all count, not just
    // the JSON value.
    EXPECT_EQ(bridge.process(c.message), c.answer);
    EXPECT_EQ(service.calls, c.calls);
  }
  // None of these rows may log an error, not even those whose Dto reports a failure.
  EXPECT_THAT(recorder.lines(), IsEmpty());
}

TEST_F(BridgeProcess, RejectsFailedCallsAndWritesTheTwoErrorLines) {
  struct ErrorCase {
    const char* what;
    std::string message;
    std::string id;
    std::string error;
  };
  // The number of arguments is checked as well as their types, and only the first argument that
  // does not fit is named. For an unknown operation the name is quoted as the page sent it, group
  // and all.
  const std::vector<ErrorCase> cases = {
      {"no argument", R"({"id":1,"name":"main.Test.Echo","args":[]})", "1",
       "error parsing arguments: received 0 arguments to method 'main.Test.Echo', expected 1"},
      {"too many arguments", R"({"id":2,"name":"main.Test.Nothing","args":["x"]})", "2",
       "error parsing arguments: received 1 arguments to method 'main.Test.Nothing', expected 0"},
      {"a number", R"({"id":3,"name":"main.Test.Echo","args":[42]})", "3",
       "error parsing arguments: json: cannot unmarshal number into value of type string"},
      {"a bool", R"({"id":4,"name":"main.Test.Echo","args":[true]})", "4",
       "error parsing arguments: json: cannot unmarshal bool into value of type string"},
      {"an object", R"({"id":5,"name":"main.Test.Echo","args":[{"a":1}]})", "5",
       "error parsing arguments: json: cannot unmarshal object into value of type string"},
      {"the second argument is the bad one", R"({"id":6,"name":"main.Test.Join","args":["x",[1]]})", "6",
       "error parsing arguments: json: cannot unmarshal array into value of type string"},
      {"an unknown operation", R"({"id":7,"name":"main.Test.Nope","args":[]})", "7",
       "method 'main.Test.Nope' not registered"},
      {"a name without its group", R"({"id":8,"name":"Test.Echo","args":["x"]})", "8",
       "method 'Test.Echo' not registered"},
      {"an operation that throws", R"({"id":9,"name":"main.Test.Explode","args":["x"]})", "9", "disk on fire"},
      {"args that are not a list", R"({"id":10,"name":"main.Test.Echo","args":"x"})", "10",
       "json: cannot unmarshal string into field args of type list"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    service.calls.clear();
    // The id and the error are pasted in unescaped, so a row's error text may hold only characters
    // that the writer leaves alone, such as single quotes.
    std::string expected = "{\"id\":" + c.id + ",\"error\":\"" + c.error + "\"}";
    EXPECT_EQ(bridge.process(c.message), expected);
    EXPECT_THAT(service.calls, IsEmpty()) << "the operation must not run";
  }
  // Each failure wrote its two lines, in order.
  std::vector<std::string> lines = recorder.lines();
  ASSERT_EQ(lines.size(), 2 * cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The first line repeats the raw message next to the error, the second has the error alone;
    // the level's prefix and the newline come from the logger.
    EXPECT_EQ(lines[2 * i], "ERR | process message error: " + cases[i].message + " -> " + cases[i].error + "\n");
    EXPECT_EQ(lines[2 * i + 1], "ERR | " + cases[i].error + "\n");
  }
}

TEST_F(BridgeProcess, RejectsAnUnreadableMessageWithTheDecodersText) {
  std::string answer = bridge.process("{not json");
  // Only the start is compared, as the rest is the JSON library's own wording. No id can be read
  // from this text, so the answer carries null.
  EXPECT_THAT(answer, StartsWith(R"({"id":null,"error":"[json.exception.parse_error)"));
  std::vector<std::string> lines = recorder.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("ERR | process message error: {not json -> [json.exception"));
  EXPECT_THAT(lines[1], StartsWith("ERR | [json.exception.parse_error"));
}

TEST_F(BridgeProcess, SettlesARefusedMessageWhoseIdCanStillBeRead) {
  // The comma before the closing brace makes the message invalid JSON, but the id stands before
  // the error and is still found. An answer with a null id would not tell which call had failed.
  std::string answer = bridge.process(R"({"id":17,"name":"main.Test.Echo","args":["x"],})");
  EXPECT_THAT(answer, StartsWith(R"({"id":17,"error":"[json.exception.parse_error)"));
  EXPECT_THAT(service.calls, IsEmpty());
  EXPECT_EQ(recorder.lines().size(), 2u);
}

TEST_F(BridgeProcess, EscapesTheErrorTextInTheAnswer) {
  std::string answer = bridge.process(R"({"id":1,"name":"main.Test.<\"x\">","args":[]})");
  EXPECT_EQ(answer, R"({"id":1,"error":"method 'main.Test.\u003c\"x\"\u003e' not registered"})");
}

TEST_F(BridgeProcess, ListsTheBoundOperationsForThePage) {
  TestService other;
  // The same member function bound to a second object under another name. Both services appear in
  // the one "main" group, each with only its own operations, in the order they were bound.
  bridge.service("Other", other).bind("Echo", &TestService::Echo, {"text"});
  EXPECT_EQ(
      bridge.bindingsJson(),
      R"({"main":{"Test":["Split","RefuseTyped","Echo","Join","Nothing","Refuse","Explode","Slow","Fast","Context"],)"
      R"("Other":["Echo"]}})");
}

// ---- typed bindings ----

// A record with a JSON mapping; members the page leaves out keep their defaults.
struct Entry {
  std::string name;
  bool pinned = false;
  int count = 0;
};
// Generates both conversions; a key missing from the JSON takes its value from a default-made
// Entry. Results list the members sorted by key (count, name, pinned), not in the order given
// here.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Entry, name, pinned, count)

// Keeps its members in the order it writes them.
struct Point {
  int y = 0;
  int x = 0;
};
// Takes ordered_json because plain json sorts its keys: there "x" would come before "y" and the
// order this mapping chose would be lost.
void to_json(nlohmann::ordered_json& j, const Point& p) { j = {{"y", p.y}, {"x", p.x}}; }
void from_json(const nlohmann::json& j, Point& p) {
  // at() throws when a key is missing, so unlike Entry a Point must be complete. {"y":1} passes
  // this line and fails on the next, which gives the "key 'x' not found" in the refusal test.
  j.at("y").get_to(p.y);
  j.at("x").get_to(p.x);
}

struct Catalogue {
  // Needs no lock: the tests that call these operations go through process() one call at a time
  // and read the list after it returned.
  std::vector<std::string> calls;

  // A record and a bool in, a list of records out.
  std::vector<Entry> Filter(Entry pattern, bool pinnedOnly) {
    calls.push_back("Filter(" + pattern.name + "," + std::to_string(pattern.pinned) + "," +
                    std::to_string(pattern.count) + "," + std::to_string(pinnedOnly) + ")");
    // Pattern {"a", false, 2} gives {"a", true, 3}: both changes show that the record really
    // passed through C++ and was not just echoed.
    std::vector<Entry> found{{pattern.name, true, pattern.count + 1}};
    // The second record appears only when pinnedOnly is false, so the result shows how the bool
    // was decoded; its name consists of characters the writer must escape.
    if (!pinnedOnly) found.push_back({"<&>", false, 0});
    return found;
  }
  Dto Wrap(std::vector<Entry> entries) {
    calls.push_back("Wrap(" + std::to_string(entries.size()) + ")");
    return success(jsonData(entries));
  }
  // Two integer widths in one call; a is widened to 64 bits before the addition, so the sum is not
  // cut to 32.
  std::int64_t Add(int a, std::int64_t b) {
    calls.push_back("Add");
    return a + b;
  }
  double Half(double value) { return value / 2; }
  std::vector<std::uint8_t> Bytes(std::vector<std::uint8_t> bytes) { return bytes; }
  // The members of Point are y, then x, so this sets y to the old x and x to the old y:
  // {"x":1,"y":2} becomes y = 1, x = 2.
  Point Swap(const Point& p) { return Point{p.x, p.y}; }
  // Keeps "no text" apart from an empty one: null comes back as null, while an empty text would
  // come back as "!".
  std::optional<std::string> Maybe(std::optional<std::string> text) {
    return text ? std::optional<std::string>(*text + "!") : std::nullopt;
  }
  void Touch() { calls.push_back("Touch"); }
  bool IsEmpty(const std::string& text) const { return text.empty(); }
};

class TypedBridge : public ::testing::Test {
 protected:
  TypedBridge() : logger(LogLevel::Error, recorder.sink()), bridge(logger, recorder.deliver()) {
    bridge.service("Catalogue", catalogue)
        .bind("Filter", &Catalogue::Filter, {"pattern", "pinnedOnly"})
        .bind("Wrap", &Catalogue::Wrap, {"entries"})
        .bind("Add", &Catalogue::Add, {"a", "b"})
        .bind("Half", &Catalogue::Half, {"value"})
        .bind("Bytes", &Catalogue::Bytes, {"bytes"})
        .bind("Swap", &Catalogue::Swap, {"point"})
        .bind("Maybe", &Catalogue::Maybe, {"text"})
        .bind("Touch", &Catalogue::Touch)
        .bind("IsEmpty", &Catalogue::IsEmpty, {"text"});
  }
  // Puts the arguments into the message as raw JSON, so a row can send any shape, malformed types
  // included. The id is always 1, which the expected answers build on.
  std::string call(std::string_view name, std::string_view args) {
    return bridge.process(R"({"id":1,"name":"main.Catalogue.)" + std::string(name) + R"(","args":)" +
                          std::string(args) + "}");
  }
  Recorder recorder;
  Logger logger;
  Bridge bridge;
  Catalogue catalogue;
};

TEST_F(TypedBridge, DecodesRecordsBoolsNumbersAndListsAndWritesResultsWithTheExactWriter) {
  struct TypedCase {
    const char* what;
    std::string name;
    std::string args;
    std::string result;
  };
  // The second number of the Add row is 2^53 + 1, which a double cannot hold: read as one it would
  // become 9007199254740992 and the sum would end in 344 instead of 345. In the row of nulls the
  // name is empty, the count 0 + 1, and pinnedOnly false brings the second record.
  const std::vector<TypedCase> cases = {
      {"a record and a bool in, a list of records out (members by key, texts escaped)", "Filter",
       R"([{"name":"a","pinned":false,"count":2},false])",
       R"([{"count":3,"name":"a","pinned":true},{"count":0,"name":"\u003c\u0026\u003e","pinned":false}])"},
      {"members left out keep their defaults, unknown ones are ignored", "Filter", R"([{"name":"b","extra":[1]},true])",
       R"([{"count":1,"name":"b","pinned":true}])"},
      {"null is the default record and false", "Filter", "[null,null]",
       R"([{"count":1,"name":"","pinned":true},{"count":0,"name":"\u003c\u0026\u003e","pinned":false}])"},
      {"a Dto carries the records as its data", "Wrap", R"([[{"name":"x\u2028"}]])",
       R"({"code":200,"msg":"success","data":[{"count":0,"name":"x\u2028","pinned":false}]})"},
      {"an empty list of records is an empty list", "Wrap", "[[]]", R"({"code":200,"msg":"success","data":[]})"},
      {"null is the empty list", "Wrap", "[null]", R"({"code":200,"msg":"success","data":[]})"},
      {"integers of each width", "Add", "[-2147483648,9007199254740993]", "9007197107257345"},
      {"a floating-point number in its shortest form", "Half", "[3]", "1.5"},
      {"small and large numbers in exponent form", "Half", "[2e-7]", "1e-7"},
      {"a list of numbers", "Bytes", "[[0,255]]", "[0,255]"},
      {"a record keeps the member order its mapping writes", "Swap", R"([{"x":1,"y":2}])", R"({"y":1,"x":2})"},
      {"an optional text: null is none", "Maybe", "[null]", "null"},
      {"an optional text: a text", "Maybe", R"(["a"])", R"("a!")"},
      {"void answers null", "Touch", "[]", "null"},
      {"a const operation with a text by reference", "IsEmpty", R"([""])", "true"},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call(c.name, c.args), R"({"id":1,"result":)" + c.result + "}");
  }
  EXPECT_THAT(recorder.lines(), IsEmpty());
}

TEST_F(TypedBridge, RefusesArgumentsOfAnotherTypeWithTheDecodersText) {
  struct RefusedCase {
    std::string name;
    std::string args;
    std::string error;
  };
  const std::string prefix = "error parsing arguments: json: cannot unmarshal ";
  // A number of the wrong kind or out of range is quoted with its value: 3000000000 exceeds the
  // int32 limit of 2147483647, and 256 the uint8 limit of 255. In a list, the element's type is
  // named when an element is wrong, and []Entry when the value is no list at all.
  const std::vector<RefusedCase> cases = {
      {"Filter", R"([{},"yes"])", prefix + "string into value of type bool"},
      {"Filter", R"([{},1])", prefix + "number into value of type bool"},
      {"Filter", R"([[],true])", prefix + "array into value of type Entry"},
      {"Filter", R"(["a",true])", prefix + "string into value of type Entry"},
      {"Filter", R"([{"name":5},true])",
       prefix + "object into value of type Entry: type must be string, but is number"},
      {"Swap", R"([{"y":1}])", prefix + "object into value of type Point: key 'x' not found"},
      {"Wrap", R"([{"name":"a"}])", prefix + "object into value of type []Entry"},
      {"Wrap", R"([[{"name":"a"},3]])", prefix + "number into value of type Entry"},
      {"Add", R"([1.5,1])", prefix + "number 1.5 into value of type int32"},
      {"Add", R"([3000000000,1])", prefix + "number 3000000000 into value of type int32"},
      {"Add", R"([1,"2"])", prefix + "string into value of type int64"},
      {"Half", R"([true])", prefix + "bool into value of type float64"},
      {"Bytes", R"([[256]])", prefix + "number 256 into value of type uint8"},
      {"Bytes", R"([[-1]])", prefix + "number -1 into value of type uint8"},
      {"Maybe", R"([1])", prefix + "number into value of type string"},
      {"IsEmpty", R"([{}])", prefix + "object into value of type string"},
      {"Filter", R"([{}])",
       "error parsing arguments: received 1 arguments to method 'main.Catalogue.Filter', expected 2"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name + c.args);
    EXPECT_EQ(call(c.name, c.args), R"({"id":1,"error":")" + c.error + R"("})");
  }
  // Filter, Wrap and Add would each have left an entry here; the remaining operations in the table
  // record nothing, so for them the error answer is the evidence.
  EXPECT_THAT(catalogue.calls, IsEmpty()) << "no operation runs with an argument it cannot take";
  EXPECT_EQ(recorder.lines().size(), 2 * cases.size());
}

TEST_F(TypedBridge, DescribesEachOperationForThePagesApiModule) {
  std::vector<std::string> described;
  for (const OperationInfo& op : bridge.operations()) {
    // Flattens one description into a line such as "Catalogue.Add(a: number, b: number) ->
    // number", followed by each record type it refers to in brackets. Names and types of the
    // parameters are parallel lists.
    std::string line = op.service + "." + op.operation + "(";
    for (std::size_t i = 0; i < op.parameters.size(); ++i) {
      line += (i ? ", " : "") + op.parameters[i] + ": " + op.parameterTypes[i];
    }
    line += ") -> " + op.resultType;
    for (const std::string& type : op.typedefs) line += " [" + type + "]";
    described.push_back(line);
  }
  // These are JavaScript's types: every integer width and double become number, an optional adds
  // null, void is null. Only records and Dto bring a typedef along; Wrap needs two, for its result
  // and for its parameter.
  EXPECT_THAT(described,
              ElementsAre("Catalogue.Filter(pattern: Entry, pinnedOnly: boolean) -> Array<Entry> [Entry]",
                          "Catalogue.Wrap(entries: Array<Entry>) -> Dto [Dto] [Entry]",
                          "Catalogue.Add(a: number, b: number) -> number", "Catalogue.Half(value: number) -> number",
                          "Catalogue.Bytes(bytes: Array<number>) -> Array<number>",
                          "Catalogue.Swap(point: Point) -> Point [Point]",
                          "Catalogue.Maybe(text: (string|null)) -> (string|null)", "Catalogue.Touch() -> null",
                          "Catalogue.IsEmpty(text: string) -> boolean"));
  // The properties follow the order in which the members are written as JSON: sorted by key for
  // Entry, y before x for Point below.
  EXPECT_EQ(bridge.types().at("Entry"),
            "/**\n * @typedef {Object} Entry\n * @property {number} count\n * @property {string} name\n"
            " * @property {boolean} pinned\n */\n");
  EXPECT_EQ(bridge.types().at("Point"),
            "/**\n * @typedef {Object} Point\n * @property {number} y\n * @property {number} x\n */\n");
}

TEST(BridgeTasks, HandlesNoCallBeforeTheStartupHookHasStoredTheContext) {
  Recorder recorder;
  Logger logger(LogLevel::Error, recorder.sink());
  Bridge bridge(logger, recorder.deliver());
  TestService service;
  bindTestService(bridge, service);

  Gate hookMayFinish;
  // Static, so the pointer that the hook stores in the service stays valid however long a task may
  // still hold it.
  static const int context = 1;
  // start() has to return while the hook is still waiting; if it ran the hook to its end first,
  // the test would never get to the line that opens the gate.
  bridge.start([&] {
    hookMayFinish.wait();
    service.context = &context;
  });
  bridge.handleMessage(R"({"id":1,"name":"main.Test.Context","args":[]})");
  // Opened only after the message was handed over, so the call arrives while the context is still
  // null. A bridge that ran it straight away would answer "missing".
  hookMayFinish.open();
  EXPECT_THAT(recorder.waitForAnswers(1), ElementsAre(R"({"id":1,"result":"stored"})"));
}

// A started bridge whose slow operation waits until slowMayFinish opens.
class StartedBridge : public ::testing::Test {
 protected:
  StartedBridge() : logger(LogLevel::Error, recorder.sink()), bridge(logger, recorder.deliver()) {
    // Must happen before any Slow call. The gate is declared last but is already built when the
    // constructor's body runs.
    service.slowGate = &slowMayFinish;
    bindTestService(bridge, service);
    // An empty hook: there is nothing to wait for, so calls can be taken from here on.
    bridge.start({});
  }
  Recorder recorder;
  Logger logger;
  Bridge bridge;
  TestService service;
  Gate slowMayFinish;
};

TEST_F(StartedBridge, DeliversAnswersInTheOrderTheOperationsFinish) {
  // The slow call is made first; the fast one overtakes it on a task of its own.
  bridge.handleMessage(R"({"id":1,"name":"main.Test.Slow","args":[]})");
  bridge.handleMessage(R"({"id":2,"name":"main.Test.Fast","args":[]})");
  EXPECT_THAT(recorder.waitForAnswers(1),
              ElementsAre(R"({"id":2,"result":{"code":200,"msg":"success","data":"fast"}})"));
  // The gate stays shut until the fast answer has been checked, so the order is forced by the test
  // and does not depend on timing.
  slowMayFinish.open();
  EXPECT_THAT(recorder.waitForAnswers(2),
              ElementsAre(R"({"id":2,"result":{"code":200,"msg":"success","data":"fast"}})",
                          R"({"id":1,"result":{"code":200,"msg":"success","data":"slow"}})"));
}

TEST_F(StartedBridge, RunsEveryCallAtOnceHoweverManyAreWaiting) {
  // A finished call leaves an idle task behind; the calls after it find it busy and still
  // run at once: the fast ones overtake every slow one that is waiting.
  bridge.handleMessage(R"({"id":0,"name":"main.Test.Fast","args":[]})");
  recorder.waitForAnswers(1);
  // A pool limited to this many threads or fewer would have them all blocked, and call 99 below
  // would never be answered before the deadline.
  constexpr int kSlow = 12;
  for (int id = 1; id <= kSlow; ++id) {
    bridge.handleMessage(R"({"id":)" + std::to_string(id) + R"(,"name":"main.Test.Slow","args":[]})");
  }
  bridge.handleMessage(R"({"id":99,"name":"main.Test.Fast","args":[]})");
  // Two answers are due at this point, those of calls 0 and 99. The slow ones cannot be among them
  // while the gate is shut, so the last one must be 99.
  EXPECT_EQ(recorder.waitForAnswers(2).back(), R"({"id":99,"result":{"code":200,"msg":"success","data":"fast"}})");
  slowMayFinish.open();
  // Waits for all 14 answers, so no slow call is still using the gate or the service when the
  // fixture is taken down.
  EXPECT_EQ(recorder.waitForAnswers(2 + kSlow).size(), 2u + kSlow);
}

TEST(TaskPoolRun, RunsEveryTaskAtOnceWhetherThreadsAreIdleOrBusy) {
  // The mutex, the condition and both counters are captured by reference in the tasks, so they are
  // declared before the pool and outlive it.
  std::mutex mutex;
  std::condition_variable cv;
  int running = 0;
  // Counts over both rounds, unlike running, which starts again at 0 for each.
  int finished = 0;
  constexpr int kTogether = 8;
  {
    TaskPool pool;
    // Every task of a round waits until all of the round run at the same time: a pool that
    // held one back would never finish the round. The second round finds the first round's
    // threads idle, or some still on their way to it.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < kTogether; ++i) {
        pool.run([&] {
          std::unique_lock lock(mutex);
          ++running;
          cv.notify_all();
          // Waiting releases the mutex, which lets the other tasks of the round get in and count
          // themselves; the eighth finds the condition true and its notification wakes the rest.
          cv.wait_for(lock, std::chrono::seconds(30), [&] { return running >= kTogether; });
          ++finished;
          cv.notify_all();
        });
      }
      std::unique_lock lock(mutex);
      // The target is 8 after the first round and 16 after the second, because finished is never
      // reset.
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return finished == kTogether * (round + 1); }))
          << "round " << round << ": only " << running << " tasks ran together";
      // Done under the lock and only once all tasks of the round have finished, so none still
      // compares it. Without the reset the next round would count on from 8, and its first task
      // would see 9 >= 8 and pass without waiting for the others.
      running = 0;
    }
  }
}

}  // namespace
}  // namespace lumoset::shell

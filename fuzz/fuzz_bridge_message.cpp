// libFuzzer target: the call mechanism fed raw page messages, as the page's script would post
// them, through both ways the shell uses it: handled on the calling thread, and handed to a
// task of its own whose answer is delivered.
//
// Besides crashes, undefined behaviour and hangs, it checks that every message gets exactly
// one answer, that the answer is a JSON object carrying the message's id and either a result
// or an error, that a failed call writes its two error lines and a successful one none, and
// that a well-formed call to a bound operation is answered with that operation's result.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "bridge.h"
#include "home/app.h"
#include "log.h"
#include "service/dto.h"

namespace {

using lumoset::shell::Bridge;
using lumoset::shell::Logger;
using nlohmann::json;

void require(bool condition) {
  if (!condition) std::abort();
}

// Operations of every shape the page can reach: no parameter, one, two; a text or a Dto as the
// result; one that fails as a Dto and one that throws.
struct Service {
  std::string Echo(std::string text) { return text; }
  lumoset::Dto Join(std::string a, std::string b) { return lumoset::success(a + "|" + b); }
  lumoset::Dto Nothing() { return lumoset::success(); }
  lumoset::Dto Refuse(std::string) { return lumoset::failure("实例已存在"); }
  lumoset::Dto Explode(std::string) { throw std::runtime_error("the operation broke"); }
};

struct Harness {
  std::mutex mutex;
  std::condition_variable delivered;
  std::vector<std::string> answers;
  long lines = 0;

  Logger logger{lumoset::LogLevel::Error, [this](std::string_view) {
                  std::lock_guard lock(mutex);
                  ++lines;
                }};
  Bridge bridge{logger, [this](std::string answer) {
                  std::lock_guard lock(mutex);
                  answers.push_back(std::move(answer));
                  delivered.notify_all();
                }};
  Service service;
  lumoset::App app;

  Harness() {
    bridge.service("App", app).bind("Greet", &lumoset::App::Greet, {"name"});
    bridge.service("Test", service)
        .bind("Echo", &Service::Echo, {"text"})
        .bind("Join", &Service::Join, {"a", "b"})
        .bind("Nothing", &Service::Nothing)
        .bind("Refuse", &Service::Refuse, {"name"})
        .bind("Explode", &Service::Explode, {"why"});
    bridge.start({});
  }

  long lineCount() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

Harness& harness() {
  static Harness* h = new Harness();  // never destroyed: tasks may outlive a static's end
  return *h;
}

// The text argument as the bridge decodes it, or false when it is neither a string nor null.
bool textOf(const json& argument, std::string& out) {
  if (argument.is_string()) {
    out = argument.get<std::string>();
    return true;
  }
  out.clear();
  return argument.is_null();
}

// The expected answer of a well-formed call to a bound operation, or "" when the message is
// not one. "error" means the call must be rejected even though it is well formed.
std::string expectedResult(const json& message) {
  const auto name = message.find("name");
  if (name == message.end() || !name->is_string()) return "";
  std::vector<std::string> args;
  if (const auto list = message.find("args"); list != message.end() && !list->is_null()) {
    if (!list->is_array()) return "";
    for (const json& argument : *list) {
      std::string text;
      if (!textOf(argument, text)) return "";
      args.push_back(std::move(text));
    }
  }
  Service s;
  lumoset::App app;
  const std::string& n = name->get_ref<const std::string&>();
  using lumoset::shell::encodeResult;
  if (n == "main.App.Greet" && args.size() == 1) return encodeResult(app.Greet(args[0]));
  if (n == "main.Test.Echo" && args.size() == 1) return encodeResult(s.Echo(args[0]));
  if (n == "main.Test.Join" && args.size() == 2) return encodeResult(s.Join(args[0], args[1]));
  if (n == "main.Test.Nothing" && args.empty()) return encodeResult(s.Nothing());
  if (n == "main.Test.Refuse" && args.size() == 1) return encodeResult(s.Refuse(args[0]));
  if (n == "main.Test.Explode" && args.size() == 1) return "error";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  const std::string raw(reinterpret_cast<const char*>(data), size);

  // On the calling thread.
  const long linesBefore = h.lineCount();
  const std::string answer = h.bridge.process(raw);
  const long linesWritten = h.lineCount() - linesBefore;

  const json parsed = json::parse(answer, nullptr, false);
  require(parsed.is_object() && parsed.contains("id"));
  const bool isResult = parsed.contains("result");
  const bool isError = parsed.contains("error");
  require(isResult != isError && parsed.size() == 2);
  if (isError) require(parsed["error"].is_string() && !parsed["error"].get_ref<const std::string&>().empty());
  require(linesWritten == (isError ? 2 : 0));

  // What the message said, read by a reader of its own; a lone surrogate escape reads as U+FFFD.
  const json message = json::parse(lumoset::json::replaceLoneSurrogates(raw), nullptr, false);
  if (message.is_object()) {
    // The id goes back exactly as the bridge's own writer gives it; none gives null.
    const auto id = message.find("id");
    const std::string idText = id == message.end() ? "null" : id->dump(-1, ' ', false, json::error_handler_t::replace);
    require(answer.rfind("{\"id\":" + idText + ",", 0) == 0);

    const std::string expected = expectedResult(message);
    if (expected.empty() || expected == "error") {
      require(isError);
    } else {
      require(isResult);
      const std::string tail = ",\"result\":" + expected + "}";
      require(answer.size() >= tail.size() && answer.compare(answer.size() - tail.size(), tail.size(), tail) == 0);
    }
  } else {
    // Unreadable: rejected, under null or under the number the message began with.
    const json& id = parsed["id"];
    require(isError);
    require(id.is_null() || (id.is_number_unsigned() && raw.rfind("{\"id\":" + id.dump() + ",", 0) == 0));
  }

  // On a task of its own: exactly one answer is delivered, the same one. A task costs a
  // thread, so only every eighth message (chosen by its bytes, so a rerun is the same) goes
  // this way too.
  if (std::hash<std::string>{}(raw) % 8 != 0) return 0;
  std::unique_lock lock(h.mutex);
  const std::size_t before = h.answers.size();
  lock.unlock();
  h.bridge.handleMessage(raw);
  lock.lock();
  h.delivered.wait(lock, [&] { return h.answers.size() > before; });
  require(h.answers.size() == before + 1 && h.answers.back() == answer);
  h.answers.clear();
  return 0;
}

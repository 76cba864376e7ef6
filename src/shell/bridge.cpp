#include "bridge.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "json.h"

namespace lumoset::shell {
namespace {

// An argument that cannot become its parameter's type.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string_view jsonKind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "number";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    case nlohmann::json::value_t::string: return "string";
    default: return "null";
  }
}

// The id goes back exactly as it came; a message without one is answered with null.
std::string encodeId(const nlohmann::json* id) {
  if (id == nullptr) return "null";
  return id->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The id of a message that begins {"id":<digits>, or null.
std::string leadingId(std::string_view raw) {
  constexpr std::string_view kStart = "{\"id\":";
  if (raw.substr(0, kStart.size()) != kStart) return "null";
  std::size_t end = kStart.size();
  while (end < raw.size() && end - kStart.size() < 16 && raw[end] >= '0' && raw[end] <= '9') ++end;
  if (end == kStart.size() || end >= raw.size() || raw[end] != ',') return "null";
  // A JSON number has no leading zero: taking "007" would make the answer itself unreadable.
  if (raw[kStart.size()] == '0' && end - kStart.size() > 1) return "null";
  return std::string(raw.substr(kStart.size(), end - kStart.size()));
}

std::string answerResult(const std::string& id, const std::string& result) {
  std::string out = "{\"id\":";
  out.append(id).append(",\"result\":").append(result).push_back('}');
  return out;
}

std::string answerError(const std::string& id, std::string_view error) {
  std::string out = "{\"id\":";
  out.append(id).append(",\"error\":");
  json::appendString(out, error);
  out.push_back('}');
  return out;
}

}  // namespace

std::string encodeResult(const Dto& dto) { return toJson(dto); }

std::string encodeResult(const std::string& text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

std::string decodeTextArgument(const nlohmann::json& argument) {
  if (argument.is_string()) return argument.get<std::string>();
  if (argument.is_null()) return std::string();
  throw ArgumentError("json: cannot unmarshal " + std::string(jsonKind(argument)) +
                      " into value of type string");
}

Bridge::Bridge(const Logger& logger, Deliver deliver)
    : logger_(logger), deliver_(std::move(deliver)) {}

void Bridge::add(std::string qualifiedName, std::size_t arity, Invoker invoke) {
  order_.push_back(qualifiedName);
  bindings_.insert_or_assign(std::move(qualifiedName), Binding{arity, std::move(invoke)});
}

std::string Bridge::bindingsJson() const {
  // main -> service -> operations, services and operations in the order they were bound.
  nlohmann::ordered_json services = nlohmann::ordered_json::object();
  for (const std::string& service : serviceOrder_) services[service] = nlohmann::ordered_json::array();
  for (const std::string& name : order_) {
    std::string_view rest = std::string_view(name).substr(5);  // after "main."
    std::size_t dot = rest.find('.');
    services[std::string(rest.substr(0, dot))].push_back(std::string(rest.substr(dot + 1)));
  }
  nlohmann::ordered_json table;
  table["main"] = std::move(services);
  return table.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- the task pool ----

// One thread, idle or at work. An idle thread waits on its own condition for a task handed to
// it directly, so each task gets a thread of its own and none waits behind another.
struct PoolWorker {
  std::condition_variable wake;
  std::function<void()> task;
};

struct TaskPool::State {
  std::mutex mutex;
  std::vector<PoolWorker*> idle;  // the most recently idle last: it is the warmest
  bool closing = false;
  std::chrono::milliseconds linger;

  void work(std::function<void()> task) {
    PoolWorker self;
    for (;;) {
      task();
      task = nullptr;  // what it captured goes before the thread waits
      std::unique_lock lock(mutex);
      if (closing) return;
      idle.push_back(&self);
      self.wake.wait_for(lock, linger, [&] { return self.task || closing; });
      if (!self.task) {
        // Still listed as idle (nobody handed it a task): it leaves the list and ends.
        std::erase(idle, &self);
        return;
      }
      task = std::move(self.task);
      self.task = nullptr;
    }
  }
};

TaskPool::TaskPool(std::chrono::milliseconds linger) : state_(std::make_shared<State>()) {
  state_->linger = linger;
}

TaskPool::~TaskPool() {
  std::lock_guard lock(state_->mutex);
  state_->closing = true;
  for (PoolWorker* worker : state_->idle) worker->wake.notify_one();
}

void TaskPool::run(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->idle.empty()) {
      PoolWorker* worker = state_->idle.back();
      state_->idle.pop_back();
      worker->task = std::move(task);
      worker->wake.notify_one();
      return;
    }
  }
  // The thread holds the state, so it can finish its task after the pool has gone.
  std::thread([state = state_, task = std::move(task)]() mutable { state->work(std::move(task)); })
      .detach();
}

// ---- calls ----

void Bridge::start(std::function<void()> hook) {
  std::thread([this, hook = std::move(hook)] {
    if (hook) hook();
    std::lock_guard lock(startMutex_);
    started_.store(true, std::memory_order_release);
    startedCv_.notify_all();
  }).detach();
}

void Bridge::waitUntilStarted() const {
  // Always through the mutex: a caller that saw the flag without it could go on to destroy
  // the bridge while the start-up task is still inside notify_all.
  std::unique_lock lock(startMutex_);
  startedCv_.wait(lock, [this] { return started_.load(std::memory_order_acquire); });
}

void Bridge::handleMessage(std::string raw) {
  tasks_.run([this, raw = std::move(raw)] {
    waitUntilStarted();
    deliver_(process(raw));
  });
}

std::string Bridge::process(std::string_view raw) const {
  std::string id = "null";
  auto fail = [&](std::string_view error) {
    logger_.error(std::string("process message error: ").append(raw).append(" -> ").append(error));
    logger_.error(error);
    return answerError(id, error);
  };

  nlohmann::json message;
  try {
    // A page string may hold a lone surrogate; it arrives as U+FFFD, not as a refused message.
    message = nlohmann::json::parse(json::replaceLoneSurrogates(raw));
  } catch (const nlohmann::json::exception& e) {
    // The page's runtime writes the id first; recovering it lets even a message the decoder
    // refuses settle its call.
    id = leadingId(raw);
    return fail(e.what());
  }
  if (!message.is_object()) {
    return fail("json: cannot unmarshal " + std::string(jsonKind(message)) +
                " into value of type call message");
  }
  auto idIt = message.find("id");
  id = encodeId(idIt == message.end() ? nullptr : &*idIt);

  std::string name;
  if (auto it = message.find("name"); it != message.end() && !it->is_null()) {
    if (!it->is_string()) {
      return fail("json: cannot unmarshal " + std::string(jsonKind(*it)) +
                  " into field name of type string");
    }
    name = it->get<std::string>();
  }
  std::vector<nlohmann::json> args;
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_array()) {
      return fail("json: cannot unmarshal " + std::string(jsonKind(*it)) +
                  " into field args of type list");
    }
    args.assign(it->begin(), it->end());
  }

  auto binding = bindings_.find(name);
  if (binding == bindings_.end()) return fail("method '" + name + "' not registered");
  if (args.size() != binding->second.arity) {
    return fail("error parsing arguments: received " + std::to_string(args.size()) +
                " arguments to method '" + name + "', expected " +
                std::to_string(binding->second.arity));
  }

  try {
    return answerResult(id, binding->second.invoke(args));
  } catch (const ArgumentError& e) {
    return fail(std::string("error parsing arguments: ") + e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("the operation failed with an unknown error");
  }
}

}  // namespace lumoset::shell

#include "shell/bridge.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/json.h"

namespace lumoset::shell {
namespace {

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

Bridge::Bridge(const Logger& logger, Deliver deliver) : logger_(logger), deliver_(std::move(deliver)) {}

Bridge::~Bridge() {
  if (starter_.joinable()) starter_.join();
}

void Bridge::add(OperationInfo info, Invoker invoke) {
  std::string qualifiedName = "main." + info.service + "." + info.operation;
  const std::size_t arity = info.parameters.size();
  operations_.push_back(std::move(info));
  bindings_.insert_or_assign(std::move(qualifiedName), Binding{arity, std::move(invoke)});
}

std::string Bridge::bindingsJson() const {
  // main -> service -> operations, services and operations in the order they were bound.
  nlohmann::ordered_json services = nlohmann::ordered_json::object();
  for (const std::string& service : serviceOrder_) services[service] = nlohmann::ordered_json::array();
  for (const OperationInfo& op : operations_) services[op.service].push_back(op.operation);
  nlohmann::ordered_json table;
  table["main"] = std::move(services);
  return table.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- calls ----

void Bridge::start(std::function<void()> hook) {
  starter_ = std::thread([this, hook = std::move(hook)] {
    if (hook) hook();
    std::lock_guard lock(startMutex_);
    started_.store(true, std::memory_order_release);
    startedCv_.notify_all();
  });
}

void Bridge::waitUntilStarted() const {
  // Always through the mutex: a caller that saw the flag without it could go on to destroy
  // the bridge while the start-up task is still inside notify_all.
  std::unique_lock lock(startMutex_);
  startedCv_.wait(lock, [this] { return started_.load(std::memory_order_acquire); });
}

void Bridge::handleMessage(std::string raw) {
  if (stopped_.load(std::memory_order_acquire)) return;
  tasks_.run([this, raw = std::move(raw)] {
    waitUntilStarted();
    deliver_(process(raw));
  });
}

bool Bridge::stop(std::chrono::milliseconds grace) {
  stopped_.store(true, std::memory_order_release);
  return tasks_.stop(grace);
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
    return fail("json: cannot unmarshal " + std::string(jsonKind(message)) + " into value of type call message");
  }
  auto idIt = message.find("id");
  id = encodeId(idIt == message.end() ? nullptr : &*idIt);

  std::string name;
  if (auto it = message.find("name"); it != message.end() && !it->is_null()) {
    if (!it->is_string()) {
      return fail("json: cannot unmarshal " + std::string(jsonKind(*it)) + " into field name of type string");
    }
    name = it->get<std::string>();
  }
  std::vector<nlohmann::json> args;
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_array()) {
      return fail("json: cannot unmarshal " + std::string(jsonKind(*it)) + " into field args of type list");
    }
    args.assign(it->begin(), it->end());
  }

  auto binding = bindings_.find(name);
  if (binding == bindings_.end()) return fail("method '" + name + "' not registered");
  if (args.size() != binding->second.arity) {
    return fail("error parsing arguments: received " + std::to_string(args.size()) + " arguments to method '" + name +
                "', expected " + std::to_string(binding->second.arity));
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

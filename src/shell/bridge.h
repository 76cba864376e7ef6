#pragma once
// The call mechanism between the page and the bound services.
//
// A binding is made from a service's member function, so its arity and parameter types come
// from the signature: bind("AddWorkspace", &HomeEvent::AddWorkspace). The page calls it under
// its qualified name main.<Service>.<Operation> with the message
//   {"id":<any JSON>,"name":"main.HomeEvent.AddWorkspace","args":["team"]}
// Each argument must be a JSON string or null (null gives the empty text). The answer is
//   {"id":<id>,"result":<the encoded result>}   or   {"id":<id>,"error":"<text>"}
// and every call gets exactly one. A failed call also writes two error lines:
// "process message error: <message> -> <error>" and then the error alone.
//
// Every message is handled on a task of its own, and no call is handled before the start-up
// hook has finished. Answers go to the deliver function from the task that finished, so they
// arrive in the order in which their operations finish.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dto.h"
#include "log.h"

namespace lumoset::shell {

// Results an operation may return, in their JSON form.
std::string encodeResult(const Dto& dto);
std::string encodeResult(const std::string& text);

// Decodes one argument into a text: a JSON string as it is, null as the empty text. Anything
// else fails with a decoder message such as
// "json: cannot unmarshal number into value of type string".
std::string decodeTextArgument(const nlohmann::json& argument);

// Runs every task it is given on a thread of its own at once, so one slow task delays only
// itself and there is no bound on how many run together. Threads are kept for the next task:
// a task goes to an idle thread when there is one, otherwise a new thread starts. A thread
// that stays idle for `linger` ends.
class TaskPool {
 public:
  explicit TaskPool(std::chrono::milliseconds linger = std::chrono::seconds(10));
  // Idle threads end at once; threads still running a task end after it.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void run(std::function<void()> task);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class Bridge {
 public:
  // Receives each finished answer; called on the task that finished the call.
  using Deliver = std::function<void(std::string answer)>;
  using Invoker = std::function<std::string(const std::vector<nlohmann::json>& args)>;

  Bridge(const Logger& logger, Deliver deliver);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  template <class Service>
  class ServiceBinder {
   public:
    // Binds one public operation. Every parameter must be a text (std::string); the result
    // a Dto or a text.
    template <class Result, class... Params>
    ServiceBinder& bind(std::string_view operation, Result (Service::*fn)(Params...)) {
      static_assert((std::is_same_v<std::remove_cvref_t<Params>, std::string> && ...),
                    "bound operations take texts");
      Service* target = &service_;
      bridge_.add(qualified(operation), sizeof...(Params),
                  [target, fn](const std::vector<nlohmann::json>& args) {
                    return invoke(*target, fn, args, std::index_sequence_for<Params...>{});
                  });
      return *this;
    }

   private:
    friend class Bridge;
    ServiceBinder(Bridge& bridge, std::string name, Service& service)
        : bridge_(bridge), name_(std::move(name)), service_(service) {}

    std::string qualified(std::string_view operation) const {
      return "main." + name_ + "." + std::string(operation);
    }

    template <class Result, class... Params, std::size_t... I>
    static std::string invoke(Service& service, Result (Service::*fn)(Params...),
                              const std::vector<nlohmann::json>& args, std::index_sequence<I...>) {
      // Decode every argument before the operation runs, in order, so the first bad one is
      // the one reported.
      std::tuple<std::remove_cvref_t<Params>...> decoded;
      ((std::get<I>(decoded) = decodeTextArgument(args[I])), ...);
      return encodeResult((service.*fn)(std::move(std::get<I>(decoded))...));
    }

    Bridge& bridge_;
    std::string name_;
    Service& service_;
  };

  // Starts the bindings of one service; services are offered in the order they are added.
  template <class Service>
  ServiceBinder<Service> service(std::string name, Service& instance) {
    serviceOrder_.push_back(name);
    return ServiceBinder<Service>(*this, std::move(name), instance);
  }

  // The bound operations for the page's runtime, grouped as the page sees them:
  // {"main":{"App":["Greet"],"HomeEvent":["ListWorkspace",...]}}, in binding order.
  std::string bindingsJson() const;

  // Runs the start-up hook on a task of its own. Calls wait until it has returned.
  void start(std::function<void()> hook);

  // Hands the raw call message to a new task and returns at once.
  void handleMessage(std::string raw);

  // Handles one call on the calling thread and returns its answer, writing the error lines
  // of a failed call. Does not wait for the start-up hook.
  std::string process(std::string_view raw) const;

 private:
  struct Binding {
    std::size_t arity;
    Invoker invoke;
  };

  void add(std::string qualifiedName, std::size_t arity, Invoker invoke);
  void waitUntilStarted() const;

  const Logger& logger_;
  Deliver deliver_;
  std::vector<std::string> serviceOrder_;
  std::vector<std::string> order_;  // qualified names in binding order
  std::map<std::string, Binding, std::less<>> bindings_;

  mutable std::mutex startMutex_;
  mutable std::condition_variable startedCv_;
  std::atomic<bool> started_ = false;
  TaskPool tasks_;
};

}  // namespace lumoset::shell

#pragma once
// The call mechanism between the page and the bound services.
//
// A binding is made from a service's member function, so its arity and parameter types come
// from the signature; the parameters are named for the page's generated API module, and the
// compiler checks that there is one name per parameter:
//   bind("AddWorkspace", &HomeEvent::AddWorkspace, {"name"})
// or from a feature's function of the service's session, whose typed outcome becomes the
// page's Dto at this edge (answerOf), so that a new operation needs no member of its own:
//   bind("StartInstance", startInstance, {"name"})   // Outcome<void> startInstance(Session&, ...)
// Parameters and results may be of any type codec.h describes: texts, bools, numbers, lists,
// records with a JSON mapping. The page calls an operation under its qualified name
// main.<Service>.<Operation> with the message
//   {"id":<any JSON>,"name":"main.HomeEvent.AddWorkspace","args":["team"]}
// Each argument is decoded into its parameter's type (a text parameter takes a JSON string or
// null, null giving the empty text). The answer is
//   {"id":<id>,"result":<the encoded result>}   or   {"id":<id>,"error":"<text>"}
// and every call gets exactly one. A failed call also writes two error lines:
// "process message error: <message> -> <error>" and then the error alone.
//
// Every message is handled on a task of its own, and no call is handled before the start-up
// hook has finished. Answers go to the deliver function from the task that finished, so they
// arrive in the order in which their operations finish. Once stopped, the bridge takes no more
// messages.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/dto.h"
#include "service/failure.h"
#include "shell/codec.h"
#include "shell/log.h"
#include "shell/tasks.h"

namespace lumoset::shell {

// One bound operation as the page's generated API module describes it.
struct OperationInfo {
  std::string service;
  std::string operation;
  std::vector<std::string> parameters;      // names, in order
  std::vector<std::string> parameterTypes;  // JSDoc types, in order
  std::string resultType;                   // JSDoc type
  std::vector<std::string> typedefs;        // the records (and Dto) these types name
};

class Bridge {
 public:
  // Receives each finished answer; called on the task that finished the call.
  using Deliver = std::function<void(std::string answer)>;
  using Invoker = std::function<std::string(const std::vector<nlohmann::json>& args)>;

  Bridge(const Logger& logger, Deliver deliver);
  // Waits for the start-up hook's task; see stop() for the calls'.
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  template <class Service>
  class ServiceBinder {
   public:
    // Binds an operation without parameters.
    template <class Result>
    ServiceBinder& bind(std::string_view operation, Result (Service::*fn)()) {
      return add<Result>(operation, fn, {}, std::index_sequence<>{});
    }
    template <class Result>
    ServiceBinder& bind(std::string_view operation, Result (Service::*fn)() const) {
      return add<Result>(operation, fn, {}, std::index_sequence<>{});
    }

    // An operation with parameters needs their names.
    template <class Fn>
    ServiceBinder& bind(std::string_view, Fn) {
      static_assert(sizeof(Fn) == 0, "name the operation's parameters: bind(\"Op\", &Service::Op, {\"name\", ...})");
      return *this;
    }

    // Binds an operation with its parameters' names, one per parameter:
    // bind("Join", &Service::Join, {"first", "second"}).
    template <class Result, class... Params, std::size_t N>
    ServiceBinder& bind(std::string_view operation, Result (Service::*fn)(Params...), const char* const (&names)[N]) {
      static_assert(N == sizeof...(Params), "give one name for each parameter of the operation");
      return add<Result, Params...>(operation, fn, std::vector<std::string>(names, names + N),
                                    std::index_sequence_for<Params...>{});
    }
    template <class Result, class... Params, std::size_t N>
    ServiceBinder& bind(std::string_view operation, Result (Service::*fn)(Params...) const,
                        const char* const (&names)[N]) {
      static_assert(N == sizeof...(Params), "give one name for each parameter of the operation");
      return add<Result, Params...>(operation, fn, std::vector<std::string>(names, names + N),
                                    std::index_sequence_for<Params...>{});
    }

    // Binds a feature's function whose first parameter is the service (or what it is made
    // of, its Session) with its other parameters' names; an Outcome it answers is made the
    // page's Dto (answerOf).
    template <class Result, class Self, class... Params, std::size_t N>
    requires std::is_base_of_v<std::remove_const_t<Self>, Service> ServiceBinder& bind(std::string_view operation,
                                                                                       Result (*fn)(Self&, Params...),
                                                                                       const char* const (&names)[N]) {
      static_assert(N == sizeof...(Params), "give one name for each parameter of the operation");
      return addFunction<Result, Params...>(operation, fn, std::vector<std::string>(names, names + N),
                                            std::index_sequence_for<Params...>{});
    }
    template <class Result, class Self>
    requires std::is_base_of_v<std::remove_const_t<Self>, Service> ServiceBinder& bind(std::string_view operation,
                                                                                       Result (*fn)(Self&)) {
      return addFunction<Result>(operation, fn, {}, std::index_sequence<>{});
    }

   private:
    friend class Bridge;
    ServiceBinder(Bridge& bridge, std::string name, Service& service)
        : bridge_(bridge), name_(std::move(name)), service_(service) {}

    template <class Result, class... Params, class Fn, std::size_t... I>
    ServiceBinder& add(std::string_view operation, Fn fn, std::vector<std::string> names, std::index_sequence<I...>) {
      OperationInfo info{name_, std::string(operation), std::move(names), {}, {}, {}};
      TypeTable used;
      (info.parameterTypes.push_back(jsType<std::remove_cvref_t<Params>>(used)), ...);
      info.resultType = jsType<std::remove_cvref_t<Result>>(used);
      for (const auto& entry : used) info.typedefs.push_back(entry.first);
      bridge_.types_.merge(used);
      Service* target = &service_;
      bridge_.add(std::move(info), [target, fn](const std::vector<nlohmann::json>& args) {
        (void)args;  // not read by an operation without parameters
        // Every argument is decoded before the operation runs, in order, so the first bad one
        // is the one reported.
        std::tuple<std::remove_cvref_t<Params>...> decoded{decodeArgument<std::remove_cvref_t<Params>>(args[I])...};
        if constexpr (std::is_void_v<Result>) {
          ((*target).*fn)(std::move(std::get<I>(decoded))...);
          return std::string("null");
        } else {
          return encodeResult(((*target).*fn)(std::move(std::get<I>(decoded))...));
        }
      });
      return *this;
    }

    template <class Result, class... Params, class Fn, std::size_t... I>
    ServiceBinder& addFunction(std::string_view operation, Fn fn, std::vector<std::string> names,
                               std::index_sequence<I...>) {
      Service* target = &service_;
      const auto member = [target, fn](std::remove_cvref_t<Params>... args) {
        if constexpr (std::is_same_v<Result, Dto>) {
          return fn(*target, std::move(args)...);
        } else {
          return answerOf(fn(*target, std::move(args)...));
        }
      };
      using Answer = decltype(member(std::declval<std::remove_cvref_t<Params>>()...));
      OperationInfo info{name_, std::string(operation), std::move(names), {}, {}, {}};
      TypeTable used;
      (info.parameterTypes.push_back(jsType<std::remove_cvref_t<Params>>(used)), ...);
      info.resultType = jsType<Answer>(used);
      for (const auto& entry : used) info.typedefs.push_back(entry.first);
      bridge_.types_.merge(used);
      bridge_.add(std::move(info), [member](const std::vector<nlohmann::json>& args) {
        (void)args;  // not read by an operation without parameters
        std::tuple<std::remove_cvref_t<Params>...> decoded{decodeArgument<std::remove_cvref_t<Params>>(args[I])...};
        return encodeResult(member(std::move(std::get<I>(decoded))...));
      });
      return *this;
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

  // The services in the order they were added, and every operation in binding order, with the
  // JSDoc typedefs of the records their parameters and results use.
  const std::vector<std::string>& services() const { return serviceOrder_; }
  const std::vector<OperationInfo>& operations() const { return operations_; }
  const TypeTable& types() const { return types_; }

  // Runs the start-up hook on a task of its own. Calls wait until it has returned.
  void start(std::function<void()> hook);

  // Hands the raw call message to a new task and returns at once; after stop() it is dropped.
  void handleMessage(std::string raw);

  // Handles one call on the calling thread and returns its answer, writing the error lines
  // of a failed call. Does not wait for the start-up hook.
  std::string process(std::string_view raw) const;

  // The pool the calls run on; other work of the shell (the page log) runs there too.
  TaskPool& tasks() { return tasks_; }

  // Takes no more messages, lets the calls that are running finish for at most `grace`, then
  // ends the pool's threads; true when every call has finished.
  bool stop(std::chrono::milliseconds grace);

 private:
  struct Binding {
    std::size_t arity;
    Invoker invoke;
  };

  void add(OperationInfo info, Invoker invoke);
  void waitUntilStarted() const;

  const Logger& logger_;
  Deliver deliver_;
  std::vector<std::string> serviceOrder_;
  std::vector<OperationInfo> operations_;  // in binding order
  TypeTable types_;
  std::map<std::string, Binding, std::less<>> bindings_;

  mutable std::mutex startMutex_;
  mutable std::condition_variable startedCv_;
  std::atomic<bool> started_ = false;
  std::thread starter_;
  std::atomic<bool> stopped_ = false;
  TaskPool tasks_;
};

}  // namespace lumoset::shell

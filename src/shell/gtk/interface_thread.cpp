// The request goes to the default main context as an idle source that owns a share of it; the
// asking thread keeps the other share and waits on its answer.
#include "shell/gtk/interface_thread.h"

#include <glib.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace lumoset::shell::gtk {
namespace {

struct Request {
  std::function<bool()> take;
  std::promise<bool> answer;
};

gboolean takeNow(gpointer data) {
  std::unique_ptr<std::shared_ptr<Request>> holder(static_cast<std::shared_ptr<Request>*>(data));
  Request& request = **holder;
  request.answer.set_value(request.take());
  return G_SOURCE_REMOVE;
}

}  // namespace

bool askInterfaceThread(std::function<bool()> take) {
  auto request = std::make_shared<Request>();
  request->take = std::move(take);
  std::future<bool> answer = request->answer.get_future();
  g_idle_add_full(G_PRIORITY_DEFAULT, takeNow, new std::shared_ptr<Request>(request), nullptr);
  if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
  return answer.get();
}

}  // namespace lumoset::shell::gtk

#include "host.h"

#include <utility>

namespace lumoset::shell {

// The dialogs' side: a dialog answered after the host has gone finds this, not the host.
struct Host::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool closing = false;
};

bool isHome(std::string_view uri) {
  return uri.substr(0, kHome.size()) == kHome || uri == kHome.substr(0, kHome.size() - 1);
}

Host::Host(const Logger& logger, const std::function<void(Bridge&)>& bind, EmbeddedTree page,
           EmbeddedTree runtime, Console console)
    : logger_(logger),
      console_(std::move(console)),
      shared_(std::make_shared<Shared>()),
      bridge_(logger, [this](std::string answer) { deliver(std::move(answer)); }) {
  if (bind) bind(bridge_);
  server_ = std::make_unique<PageServer>(page, runtime, bridge_.bindingsJson());
}

Host::~Host() = default;

void Host::start(std::function<void(Context)> onStartup) {
  bridge_.start([this, onStartup = std::move(onStartup)] {
    if (onStartup) onStartup(this);
  });
}

// ---- the page ----

Response Host::serve(std::string_view uri, std::string_view path) const {
  if (!isHome(uri)) return Response{404, "text/plain; charset=utf-8", "404 page not found\n"};
  return server_->get(path.empty() ? std::string_view("/") : path);
}

void Host::receive(Channel channel, std::string text) {
  {
    std::lock_guard lock(answersMutex_);
    if (closed_) return;
  }
  if (channel == Channel::Call) {
    bridge_.handleMessage(std::move(text));
  } else {
    handlePageLog(logger_, bridge_.tasks(), std::move(text));
  }
}

// ---- answers, settled on the interface thread ----

void Host::deliver(std::string answer) {
  std::lock_guard lock(answersMutex_);
  if (closed_) return;
  settles_.append("i.settle(").append(answer).append(");");
  if (!scheduled_) {
    scheduled_ = true;
    window_->dispatch([this] { settleQueued(); });
  }
}

void Host::settleQueued() {
  std::string script = "{const i=window.__lumosetIPC;if(i){";
  {
    std::lock_guard lock(answersMutex_);
    if (closed_) return;
    script += settles_;
    settles_.clear();
    scheduled_ = false;
  }
  script += "}}";
  window_->evaluateScript(script);
}

// ---- the window's life ----

void Host::pageLoaded() {
  if (shown_) return;
  shown_ = true;
  window_->show();
}

void Host::pageProcessEnded(std::string_view why) {
  logger_.error(std::string("the web view's page process ").append(why));
  pageLoaded();
}

void Host::quitOnce() {
  if (quitting_) return;
  quitting_ = true;
  window_->quit();
}

void Host::interrupted() {
  if (quitting_) return;
  console_(kInterruptedText);
  quitOnce();
}

void Host::windowClosed() {
  {
    std::lock_guard lock(answersMutex_);
    closed_ = true;
  }
  quitOnce();
}

bool Host::finish(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(answersMutex_);
    closed_ = true;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
  return bridge_.stop(grace);
}

// ---- the services' shell context ----

void Host::log(LogLevel level, std::string_view message) { logger_.log(level, message); }

DialogResult Host::openFileDialog(const OpenDialogRequest& request) {
  struct Wait {
    bool done = false;
    DialogResult result;
  };
  auto wait = std::make_shared<Wait>();
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return DialogResult{false, {}, std::string(kWindowClosedText)};
  }
  window_->openFileDialog(request, [shared = shared_, wait](DialogResult result) {
    {
      std::lock_guard lock(shared->mutex);
      wait->done = true;
      wait->result = std::move(result);
    }
    shared->changed.notify_all();
  });
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait(lock, [&] { return wait->done || shared_->closing; });
  if (!wait->done) return DialogResult{false, {}, std::string(kWindowClosedText)};
  return std::move(wait->result);
}

}  // namespace lumoset::shell

#include "shell/window_host.h"

#include <utility>

#include "base/json.h"

namespace lumoset::shell {

// The dialogs' side: a dialog answered after the host has gone finds this, not the host.
struct Host::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool closing = false;
};

bool isHome(std::string_view uri, std::string_view home) {
  return uri.substr(0, home.size()) == home || uri == home.substr(0, home.size() - 1);
}

std::string_view Window::home() const { return kHome; }

Host::Host(const Logger& logger, const std::function<void(Bridge&)>& bind, EmbeddedTree page, EmbeddedTree runtime,
           Console console)
    : logger_(logger),
      console_(std::move(console)),
      shared_(std::make_shared<Shared>()),
      bridge_(logger, [this](std::string answer) { deliver(answer); }) {
  if (bind) bind(bridge_);
  server_ = std::make_unique<PageServer>(page, runtime, bridge_.bindingsJson());
}

Host::~Host() = default;

void Host::attach(Window& window) {
  window_ = &window;
  home_ = window.home();
}

void Host::start(std::function<void(Context)> onStartup) {
  bridge_.start([this, onStartup = std::move(onStartup)] {
    if (onStartup) onStartup(this);
  });
}

// ---- the page ----

Response Host::serve(std::string_view uri, std::string_view path) const {
  if (!isHome(uri, home_)) return Response{404, "text/plain; charset=utf-8", "404 page not found\n"};
  return server_->get(path.empty() ? std::string_view("/") : path);
}

void Host::receive(Channel channel, std::string text) {
  if (closed_.load(std::memory_order_acquire)) return;
  if (channel == Channel::Call) {
    bridge_.handleMessage(std::move(text));
  } else {
    handlePageLog(logger_, bridge_.tasks(), std::move(text));
  }
}

// ---- answers, settled on the interface thread ----

bool AnswerQueue::push(std::string_view answer) {
  std::string piece = "i.settle(";
  piece.append(answer).append(");");
  return append(piece);
}

bool AnswerQueue::pushEvent(std::string_view event, std::string_view data) {
  std::string piece = "i.emit(";
  json::appendString(piece, event);
  piece.append(",").append(data).append(");");
  return append(piece);
}

bool AnswerQueue::append(std::string_view piece) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  settles_.append(piece);
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

std::optional<std::string> AnswerQueue::takeScript() {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  std::string script = "{const i=window.__lumosetIPC;if(i){";
  script.append(settles_).append("}}");
  settles_.clear();
  scheduled_ = false;
  return script;
}

void AnswerQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  settles_.clear();
}

void Host::deliver(std::string_view answer) {
  if (answers_.push(answer)) schedule();
}

void Host::emit(std::string_view event, std::string_view data) {
  if (closed_.load(std::memory_order_acquire)) return;
  if (answers_.pushEvent(event, data)) schedule();
}

void Host::repeat(std::chrono::milliseconds interval, std::function<void()> job) {
  repeater_.add(interval, std::move(job));
}

void Host::closeWindow() {
  // After the answers queued so far: they are settled (and dropped) first.
  window_->dispatch([this] { window_->close(); });
}

void Host::schedule() {
  // Ahead of redraws, like any event from outside.
  window_->dispatch([this] {
    if (auto script = answers_.takeScript()) window_->evaluateScript(*script);
  });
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
  if (quitting_ || closed_.load(std::memory_order_acquire)) return;
  const auto now = std::chrono::steady_clock::now();
  while (!reloads_.empty() && now - reloads_.front() >= std::chrono::minutes(1)) reloads_.pop_front();
  if (reloads_.size() >= kPageReloads) {
    logger_.error("the page is not loaded again: its process ended " + std::to_string(kPageReloads + 1) +
                  " times within a minute");
    return;
  }
  reloads_.push_back(now);
  logger_.info("the page is loaded again");
  window_->reload();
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
  closed_.store(true, std::memory_order_release);
  answers_.close();
  quitOnce();
}

bool Host::finish(std::chrono::milliseconds grace) {
  closed_.store(true, std::memory_order_release);
  repeater_.stop();
  answers_.close();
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

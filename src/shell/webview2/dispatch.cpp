#include "shell/webview2/dispatch.h"

#include <utility>

namespace lumoset::shell::webview2 {

void DispatchQueue::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  if (!queued_.empty() && !posted_) posted_ = ::PostMessageW(window_, message_, 0, 0) != 0;
}

void DispatchQueue::push(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(fn));
  if (posted_ || window_ == nullptr) return;
  posted_ = ::PostMessageW(window_, message_, 0, 0) != 0;
  // The window has gone: nothing will take the work.
  if (!posted_) queued_.clear();
}

void DispatchQueue::run() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    work.swap(queued_);
    posted_ = false;
  }
  for (std::function<void()>& fn : work) fn();
}

}  // namespace lumoset::shell::webview2

#pragma once
// Work handed to the interface thread from any thread: functions queued under a mutex, and one
// private message posted to a window of that thread, whose procedure runs everything queued by
// then, in order. A posted message is taken before the window is repainted, and also inside
// the modal loops of the system (a dialog, the window being moved or sized).
#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

namespace lumoset::shell::webview2 {

class DispatchQueue {
 public:
  explicit DispatchQueue(UINT message) : message_(message) {}

  // The window whose thread runs the work; work queued before is posted for now.
  void attach(HWND window);
  // From any thread: queues fn, and posts the message unless one is on its way. Work queued
  // once the window has gone is dropped, never run.
  void push(std::function<void()> fn);
  // On the window's thread, when its procedure gets the message: runs what was queued.
  void run();

 private:
  const UINT message_;
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::vector<std::function<void()>> queued_;
  bool posted_ = false;
};

}  // namespace lumoset::shell::webview2

#pragma once
// The window shell as the services see it, recording what they ask of it.
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/shell_context.h"

namespace lumoset::testsupport {

// The window shell as the services see it: records every log line and every dialog request,
// and answers dialogs with what the test set.
class RecordingShell : public Shell {
 public:
  struct Line {
    LogLevel level;
    std::string text;
    bool operator==(const Line&) const = default;
  };

  void log(LogLevel level, std::string_view message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(message)});
  }
  DialogResult openFileDialog(const OpenDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    return answer_;
  }

  void emit(std::string_view event, std::string_view data) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::string(data)});
  }
  // Repeated jobs are kept for the test to run when it wants.
  void repeat(std::chrono::milliseconds, std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  void runRepeatedJobs() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs = jobs_;
    }
    for (auto& job : jobs) job();
  }
  // Each event sent, as {event, data}.
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  void closeWindow() override {
    std::lock_guard lock(mutex_);
    ++closeRequests_;
  }
  int closeRequests() const {
    std::lock_guard lock(mutex_);
    return closeRequests_;
  }

  void answerDialog(DialogResult answer) { answer_ = std::move(answer); }
  // Forgets the lines recorded so far.
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<OpenDialogRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<Line> errors() const {
    std::vector<Line> out;
    for (const Line& line : lines()) {
      if (line.level == LogLevel::Error) out.push_back(line);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  int closeRequests_ = 0;
  std::vector<Line> lines_;
  std::vector<OpenDialogRequest> requests_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::function<void()>> jobs_;
  DialogResult answer_{false, "", "cancelled"};
};

inline std::ostream& operator<<(std::ostream& os, const RecordingShell::Line& line) {
  return os << "{" << static_cast<int>(line.level) << ", " << line.text << "}";
}

}  // namespace lumoset::testsupport

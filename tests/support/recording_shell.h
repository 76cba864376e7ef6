#pragma once
// The window shell as the services see it, recording what they ask of it.
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell_context.h"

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
  std::vector<Line> lines_;
  std::vector<OpenDialogRequest> requests_;
  DialogResult answer_{false, "", "cancelled"};
};

inline std::ostream& operator<<(std::ostream& os, const RecordingShell::Line& line) {
  return os << "{" << static_cast<int>(line.level) << ", " << line.text << "}";
}

}  // namespace lumoset::testsupport

#pragma once
// The shell's logger and the page log.
//
// Every line is a level prefix ("TRA | ", "DEB | ", "INF | ", "WAR | ", "ERR | "), the message
// and a line end, written whole in one go so lines from concurrent tasks never interleave.
// A line is written when its level is at least the logger's level; fatal lines are always
// written and end the process with status 1.
#include <functional>
#include <string>
#include <string_view>

#include "shell_context.h"

namespace lumoset::shell {

class Logger {
 public:
  // Receives each finished line, line end included.
  using Sink = std::function<void(std::string_view line)>;

  // Writes to standard error.
  explicit Logger(LogLevel level = LogLevel::Error);
  Logger(LogLevel level, Sink sink);

  LogLevel level() const { return level_; }
  bool enabled(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(level_); }

  void log(LogLevel level, std::string_view message) const;
  void trace(std::string_view message) const { log(LogLevel::Trace, message); }
  void debug(std::string_view message) const { log(LogLevel::Debug, message); }
  void info(std::string_view message) const { log(LogLevel::Info, message); }
  void warning(std::string_view message) const { log(LogLevel::Warning, message); }
  void error(std::string_view message) const { log(LogLevel::Error, message); }
  // "FAT | " and the message, whatever the level; then the process ends with status 1.
  [[noreturn]] void fatal(std::string_view message) const;

  static std::string_view prefix(LogLevel level);

 private:
  LogLevel level_;
  Sink sink_;
};

// Writes the text to standard error in as few writes as it takes, retrying interrupted ones.
void writeStderr(std::string_view text);

// One message of the page log, as the shell's page script posts it:
// {"level":"info"|"warning"|"error","message":"<text>"}. Each message is written on a task of
// its own, so two messages sent one after the other may come out in either order. A message
// that cannot be read is reported at error level.
void handlePageLog(const Logger& logger, std::string raw);

// The same, on the calling thread (what each task runs).
void writePageLog(const Logger& logger, std::string_view raw);

}  // namespace lumoset::shell

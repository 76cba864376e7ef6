#pragma once
// The shell's logger and the page log.
//
// Every line is a level prefix ("TRA | ", "DEB | ", "INF | ", "WAR | ", "ERR | "), the message
// and a line end, written whole in one go so lines from concurrent tasks never interleave.
// A line is written when its level is at least the logger's level.
//
// The program's logger writes to standard error at the error level unless the environment
// variable LUMOSET_LOG_LEVEL names another: trace, debug, info, warning or error, in any case.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/shell_context.h"
#include "shell/tasks.h"

namespace lumoset::shell {

class Logger {
 public:
  // Receives each finished line, line end included.
  using Sink = std::function<void(std::string_view line)>;

  // Writes to standard error.
  explicit Logger(LogLevel level = LogLevel::Error);
  Logger(LogLevel level, Sink sink);

  LogLevel level() const { return level_; }
  // Set before the logger is shared between threads.
  void setLevel(LogLevel level) { level_ = level; }
  bool enabled(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(level_); }

  void log(LogLevel level, std::string_view message) const;
  void info(std::string_view message) const { log(LogLevel::Info, message); }
  void warning(std::string_view message) const { log(LogLevel::Warning, message); }
  void error(std::string_view message) const { log(LogLevel::Error, message); }
  // Writes the line at the level whatever the logger's level.
  void always(LogLevel level, std::string_view message) const;

  static std::string_view prefix(LogLevel level);

 private:
  LogLevel level_;
  Sink sink_;
};

// The level a name gives: trace, debug, info, warning or error, in any case; none for any other.
std::optional<LogLevel> parseLogLevel(std::string_view name);

inline constexpr const char* kLogLevelVariable = "LUMOSET_LOG_LEVEL";

// Sets the logger's level from the value of LUMOSET_LOG_LEVEL (null when it is not set). An
// unset or empty value keeps the level; a value that names no level keeps it too and is
// reported once, as a warning line written whatever the level:
// "LUMOSET_LOG_LEVEL: unknown level '<value>' (trace, debug, info, warning or error); keeping <level>".
void applyLogLevel(Logger& logger, const char* value);

// Writes the text to standard error in as few writes as it takes, retrying interrupted ones,
// every character a terminal would act on but the line ends escaped (terminalText).
void writeStderr(std::string_view text);

// One message of the page log, as the shell's page script posts it:
// {"level":"info"|"warning"|"error","message":"<text>"}. Each message is written on a task of
// its own from the pool, so two messages sent one after the other may come out in either
// order. A message that cannot be read is reported at error level.
void handlePageLog(const Logger& logger, TaskPool& tasks, std::string raw);

// The same, on the calling thread (what each task runs).
void writePageLog(const Logger& logger, std::string_view raw);

}  // namespace lumoset::shell

#include "shell/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/terminal_text.h"
#include "platform/files.h"

namespace lumoset::shell {

void writeStderr(std::string_view text) {
  // Messages and log lines carry texts of others (names from disk, a server's answers): nothing
  // in them reaches the terminal raw but the line ends.
  const std::string shown = terminalText(text, LineEnds::Kept);
  // One mutex for the whole process keeps each line whole even where a single write could be
  // split (a pipe takes at most PIPE_BUF bytes atomically).
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  platform::writeAll(platform::StandardStream::Error, shown);
}

Logger::Logger(LogLevel level) : Logger(level, [](std::string_view line) { writeStderr(line); }) {}

Logger::Logger(LogLevel level, Sink sink) : level_(level), sink_(std::move(sink)) {}

std::string_view Logger::prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "TRA | ";
    case LogLevel::Debug: return "DEB | ";
    case LogLevel::Info: return "INF | ";
    case LogLevel::Warning: return "WAR | ";
    case LogLevel::Error: return "ERR | ";
  }
  return "ERR | ";
}

void Logger::log(LogLevel level, std::string_view message) const {
  if (enabled(level)) always(level, message);
}

void Logger::always(LogLevel level, std::string_view message) const {
  std::string line;
  line.reserve(prefix(level).size() + message.size() + 1);
  line.append(prefix(level)).append(message).push_back('\n');
  sink_(line);
}

std::optional<LogLevel> parseLogLevel(std::string_view name) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {
      {"trace", LogLevel::Trace},     {"debug", LogLevel::Debug}, {"info", LogLevel::Info},
      {"warning", LogLevel::Warning}, {"error", LogLevel::Error},
  };
  for (const auto& [known, level] : kNames) {
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      same = c == known[i];
    }
    if (same) return level;
  }
  return std::nullopt;
}

namespace {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "trace";
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "error";
}

}  // namespace

void applyLogLevel(Logger& logger, const char* value) {
  if (value == nullptr || *value == '\0') return;
  if (const auto level = parseLogLevel(value)) {
    logger.setLevel(*level);
    return;
  }
  logger.always(LogLevel::Warning, std::string(kLogLevelVariable)
                                       .append(": unknown level '")
                                       .append(value)
                                       .append("' (trace, debug, info, warning or error); keeping ")
                                       .append(levelName(logger.level())));
}

void writePageLog(const Logger& logger, std::string_view raw) {
  nlohmann::json message = nlohmann::json::parse(raw, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    logger.error(std::string("page log: unreadable message: ").append(raw));
    return;
  }
  auto level = message.find("level");
  auto text = message.find("message");
  if (level == message.end() || !level->is_string() || text == message.end() || !text->is_string()) {
    logger.error(std::string("page log: unreadable message: ").append(raw));
    return;
  }
  const std::string& name = level->get_ref<const std::string&>();
  const std::string& body = text->get_ref<const std::string&>();
  if (name == "info") {
    logger.info(body);
  } else if (name == "warning") {
    logger.warning(body);
  } else if (name == "error") {
    logger.error(body);
  } else {
    logger.error(std::string("page log: unknown level '").append(name).append("': ").append(body));
  }
}

void handlePageLog(const Logger& logger, TaskPool& tasks, std::string raw) {
  tasks.run([&logger, raw = std::move(raw)] { writePageLog(logger, raw); });
}

}  // namespace lumoset::shell

// The shell's logger (levels, prefixes, the level from LUMOSET_LOG_LEVEL) and the page log.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/log.h"

namespace lumoset::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks which lines a logger lets through and how they look, by giving it a sink that keeps the
// lines together with the threads that wrote them. Logger and writePageLog are checked straight
// after the call, without waiting. handlePageLog hands its work to a task pool, so that test waits
// on the condition variable before it looks. The same record serves the environment setting, whose
// report of an unknown level is itself a log line.
struct Lines {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  // Filled under the same lock as lines, so entry i is the thread that wrote line i.
  std::vector<std::thread::id> threads;

  Logger::Sink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
      threads.push_back(std::this_thread::get_id());
      cv.notify_all();
    };
  }
  std::vector<std::string> waitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    // A timeout is recorded as a failure, and the copy returned may then hold fewer than n lines.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= n; }));
    return lines;
  }
};

// In rising order of severity, which the tests rely on when they work out the expected lines.
constexpr LogLevel kAll[] = {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error};

TEST(Logger, WritesALineAtOrAboveItsLevelWithTheLevelsPrefix) {
  const std::vector<std::string> every = {"TRA | m\n", "DEB | m\n", "INF | m\n", "WAR | m\n", "ERR | m\n"};
  for (LogLevel level : kAll) {
    SCOPED_TRACE(static_cast<int>(level));
    Lines out;
    Logger logger(level, out.sink());
    for (LogLevel message : kAll) logger.log(message, "m");
    // The levels count from Trace as 1, so level - 1 is the number of lines left out. Info is 3,
    // which skips TRA and DEB and leaves INF, WAR and ERR.
    std::vector<std::string> expected(every.begin() + (static_cast<int>(level) - 1), every.end());
    // Read without the lock or a wait, which relies on log having called the sink before it
    // returns.
    EXPECT_EQ(out.lines, expected);
  }
}

TEST(Logger, WritesOnlyErrorsByDefault) {
  Logger logger;
  EXPECT_EQ(logger.level(), LogLevel::Error);
  EXPECT_FALSE(logger.enabled(LogLevel::Warning));
  EXPECT_TRUE(logger.enabled(LogLevel::Error));
}

TEST(LoggerLevel, ParsesTheFiveNamesInAnyCaseAndNothingElse) {
  // The whole name has to match: spaces around it are not trimmed, short forms such as "warn" are
  // refused, and so is a level's number.
  const std::vector<std::pair<std::string, std::optional<LogLevel>>> cases = {
      {"trace", LogLevel::Trace},     {"debug", LogLevel::Debug},     {"info", LogLevel::Info},
      {"warning", LogLevel::Warning}, {"error", LogLevel::Error},     {"ERROR", LogLevel::Error},
      {"Debug", LogLevel::Debug},     {"wArNiNg", LogLevel::Warning}, {"", std::nullopt},
      {"warn", std::nullopt},         {"err", std::nullopt},          {" info", std::nullopt},
      {"info ", std::nullopt},        {"fatal", std::nullopt},        {"3", std::nullopt},
      {"\xC4\xB0nfo", std::nullopt},
  };
  for (const auto& [name, level] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(parseLogLevel(name), level);
  }
}

TEST(LoggerLevel, TheEnvironmentValueSetsTheLevelAndAnUnknownOneIsReportedOnceAndIgnored) {
  struct Case {
    const char* value;  // LUMOSET_LOG_LEVEL, null when unset
    LogLevel level;     // the logger's level afterwards
    std::vector<std::string> lines;
  };
  // The report of an unknown level is a warning, yet it is expected while the logger stays at
  // Error, so it is written whatever the level in force.
  const std::vector<Case> cases = {
      {nullptr, LogLevel::Error, {}},
      {"", LogLevel::Error, {}},
      {"info", LogLevel::Info, {}},
      {"TRACE", LogLevel::Trace, {}},
      {"Warning", LogLevel::Warning, {}},
      {"error", LogLevel::Error, {}},
      {"verbose",
       LogLevel::Error,
       {"WAR | LUMOSET_LOG_LEVEL: unknown level 'verbose' (trace, debug, info, warning or error); "
        "keeping error\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    Lines out;
    Logger logger(LogLevel::Error, out.sink());
    // The logger starts at Error, so a value that is ignored shows up as that level being kept.
    applyLogLevel(logger, c.value);
    EXPECT_EQ(logger.level(), c.level);
    EXPECT_EQ(out.lines, c.lines);
    // The level in force decides what is written afterwards.
    out.lines.clear();
    for (LogLevel level : kAll) logger.log(level, "m");
    // One line for each level from the one in force up to Error, which is 5: Error gives 6 - 5 = 1
    // line, Info gives 6 - 3 = 3 and Trace gives 5.
    EXPECT_EQ(out.lines.size(), 6u - static_cast<std::size_t>(c.level));
  }
}

TEST(PageLog, WritesEachLevelThroughTheLogger) {
  struct Case {
    LogLevel loggerLevel;
    std::string message;
    std::vector<std::string> lines;
  };
  // Known levels pass through the logger's own threshold. An unknown level or an unreadable
  // message is written as an error, so it appears even at the strictest level. A message that is
  // not a string counts as unreadable, and the raw text is then quoted in full.
  const std::vector<Case> cases = {
      {LogLevel::Error, R"({"level":"error","message":"响应结果格式错误: x"})", {"ERR | 响应结果格式错误: x\n"}},
      {LogLevel::Error, R"({"level":"warning","message":"w"})", {}},
      {LogLevel::Error, R"({"level":"info","message":"i"})", {}},
      {LogLevel::Info, R"({"level":"warning","message":"w"})", {"WAR | w\n"}},
      {LogLevel::Info, R"({"level":"info","message":"i"})", {"INF | i\n"}},
      {LogLevel::Error, R"({"level":"loud","message":"x"})", {"ERR | page log: unknown level 'loud': x\n"}},
      {LogLevel::Error, "nonsense", {"ERR | page log: unreadable message: nonsense\n"}},
      {LogLevel::Error,
       R"({"level":"error","message":3})",
       {"ERR | page log: unreadable message: {\"level\":\"error\",\"message\":3}\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Lines out;
    Logger logger(c.loggerLevel, out.sink());
    writePageLog(logger, c.message);
    EXPECT_EQ(out.lines, c.lines);
  }
}

TEST(PageLog, WritesEachMessageOnATaskOfItsOwn) {
  Lines out;
  Logger logger(LogLevel::Error, out.sink());
  // Declared last, so the pool is destroyed before the logger and the lines that its tasks use.
  TaskPool tasks;
  handlePageLog(logger, tasks, R"({"level":"error","message":"one"})");
  handlePageLog(logger, tasks, R"({"level":"error","message":"two"})");
  std::vector<std::string> lines = out.waitFor(2);
  std::sort(lines.begin(), lines.end());  // the two tasks may finish in either order
  EXPECT_THAT(lines, ElementsAre("ERR | one\n", "ERR | two\n"));
  std::lock_guard lock(out.mutex);
  // Neither message may be written on the caller's thread. Two lines have arrived by now, so both
  // thread entries exist.
  EXPECT_NE(out.threads[0], std::this_thread::get_id());
  EXPECT_NE(out.threads[1], std::this_thread::get_id());
}

}  // namespace
}  // namespace lumoset::shell

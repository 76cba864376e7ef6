#pragma once
// A writer killed at random moments while it changes conf.json's Path, then a workspace's
// browser path, then its type, through the store, over and over: the values it writes and what
// the files must hold after each kill. Each system's test starts and kills the writer its own
// way; this part is the same for all of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "store/conf.h"

namespace lumoset::testsupport {

// The j-th value a writer of round r writes for the field with this tag ('p' Path, 'b' browser
// path, 't' browser type): unique, and long enough that a torn copy could not pass for a whole one.
inline std::string writerValue(char tag, int round, long j) {
  return std::string(1, tag) + std::to_string(round) + "." + std::to_string(j) + ":" + std::string(100, tag);
}

// The sequence number j of a whole value of round r for the tag, or -1 when the text is none.
inline long indexInRound(const std::string& text, char tag, int round) {
  const std::string head = std::string(1, tag) + std::to_string(round) + ".";
  if (text.rfind(head, 0) != 0) return -1;
  const auto colon = text.find(':', head.size());
  if (colon == std::string::npos || colon == head.size()) return -1;
  for (std::size_t i = head.size(); i < colon; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  if (text.compare(colon + 1, std::string::npos, std::string(100, tag)) != 0) return -1;
  return std::stol(text.substr(head.size(), colon - head.size()));
}

// What conf.json and the workspace "team"'s workspace.json hold between the kills. They start
// as the writer's values of round 0 (the test writes them before the first round).
class KilledWriterFiles {
 public:
  // Checks the files' bytes after the writer of `round` was killed, once `changes` of its
  // changes had returned: each file is one whole record, each field holds its old value or a
  // whole value of this round, and a change that had returned before the kill is there.
  // Reports what is wrong and answers false; otherwise what they hold becomes the old values.
  bool check(const std::string& confBytes, const std::string& workspaceBytes, int round, int changes) {
    std::string confPath, confLast;
    const json::Field confFields[] = {{"Path", &confPath}, {"lastWorkspace", &confLast}};
    WorkspaceConf team;
    const json::Field teamFields[] = {
        {"browserPath", &team.BrowserPath}, {"browserType", &team.BrowserType}, {"workspace", &team.Workspace}};
    // A field whose changes of this round had returned `returned` times holds at least that
    // value; one never changed yet holds its old value or a whole new one. The writer changes
    // Path, the browser path and the type in turn, so of `changes` returned changes
    // (changes + 2) / 3 were of Path, (changes + 1) / 3 of the browser path, changes / 3 of the type.
    const auto holds = [&](const std::string& now, const std::string& old, char tag, int returned) {
      const long index = indexInRound(now, tag, round);
      if (returned > 0) return index >= returned;
      return now == old || index >= 1;
    };
    const bool confOk = json::readRecord(confBytes, confFields).status == json::ReadStatus::Ok && confLast == "team" &&
                        holds(confPath, path_, 'p', (changes + 2) / 3);
    const bool teamOk = json::readRecord(workspaceBytes, teamFields).status == json::ReadStatus::Ok &&
                        team.Workspace == "team" && holds(team.BrowserPath, browser_, 'b', (changes + 1) / 3) &&
                        holds(team.BrowserType, type_, 't', changes / 3);
    EXPECT_TRUE(confOk) << "round " << round << " after " << changes << " changes: conf.json holds " << confBytes;
    EXPECT_TRUE(teamOk) << "round " << round << " after " << changes << " changes: workspace.json holds "
                        << workspaceBytes;
    if (!confOk || !teamOk) return false;
    path_ = confPath;
    browser_ = team.BrowserPath;
    type_ = team.BrowserType;
    return true;
  }

 private:
  std::string path_ = writerValue('p', 0, 0);
  std::string browser_ = writerValue('b', 0, 0);
  std::string type_ = writerValue('t', 0, 0);
};

// The names of the temporary files that killed writes left in the directories.
inline std::vector<std::string> temporaryFiles(const std::vector<std::filesystem::path>& dirs) {
  std::vector<std::string> names;
  for (const std::filesystem::path& dir : dirs) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".tmp") continue;
      const std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
  }
  return names;
}

// A kill between a temporary file's creation and its rename leaves the temporary behind, never
// touching the record: at most one for each of the two files.
inline void expectAtMostOneTemporaryPerFile(const std::vector<std::string>& left) {
  EXPECT_LE(left.size(), 2u) << "at most one temporary per file";
  for (const std::string& name : left) {
    EXPECT_TRUE(name == ".conf.json.tmp" || name == ".workspace.json.tmp") << name;
  }
}

}  // namespace lumoset::testsupport

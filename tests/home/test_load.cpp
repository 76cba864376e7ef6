// Eight threads issue ten thousand mixed operations through HomeEvent against one working
// directory, as many page calls in flight at once would. Every answer must be one of the
// documented ones; a reader thread checks that conf.json and every workspace.json parse as
// whole records at every moment; and afterwards the history of writes shows that no change
// was lost: each write of a workspace.json builds on the one before it, every acknowledged
// change was written, and every file ends as the last write left it. The history is read from
// disk: each new version of a workspace.json is read as it is renamed into place.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json.h"
#include "home/home_event.h"
#include "service/dto.h"
#include "store/conf.h"
#include "support/answers.h"
#include "support/operations.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;

constexpr int kThreads = 8;
constexpr int kOperations = 10000;
const std::vector<std::string> kWorkspaces = {"w0", "w1", "w2", "w3"};

// Values a thread writes carry its number and a sequence number, "<prefix><thread>.<seq>", so
// every value is unique and a torn one is recognisable.
bool isTagged(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  if (text.size() < 3 || text[0] < '0' || text[0] > '7' || text[1] != '.') return false;
  text.remove_prefix(2);
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool isTypeValue(const std::string& text) { return isTagged(text, "T"); }
bool isPathValue(const std::string& text) { return isTagged(text, "/opt/browsers/P"); }
bool isInstanceName(const std::string& text) { return text == "shared" || isTagged(text, "i"); }
bool isNewWorkspace(const std::string& text) { return text == "extra" || isTagged(text, "n"); }

bool isFixedWorkspace(const std::string& name) {
  return std::find(kWorkspaces.begin(), kWorkspaces.end(), name) != kWorkspaces.end();
}

// The dialog answers each thread with the path that thread set before calling SelectPath.
thread_local std::string dialogChoice;

class LoadShell : public Shell {
 public:
  void log(LogLevel level, std::string_view message) override {
    if (level < LogLevel::Error) return;
    std::lock_guard lock(mutex_);
    errors_.emplace_back(message);
  }
  DialogResult openFileDialog(const OpenDialogRequest&) override { return {true, dialogChoice, ""}; }
  void emit(std::string_view, std::string_view) override {}
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
};

// What went wrong, from any thread; the first few are kept for the report.
class Problems {
 public:
  void add(std::string what) {
    std::lock_guard lock(mutex_);
    ++count_;
    if (kept_.size() < 20) kept_.push_back(std::move(what));
  }
  int count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::string report() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : kept_) out += line + "\n";
    return out;
  }

 private:
  mutable std::mutex mutex_;
  int count_ = 0;
  std::vector<std::string> kept_;
};

struct Record {
  bool ok = false;
  WorkspaceConf conf;
};

Record parseWorkspaceRecord(const std::string& bytes) {
  Record record;
  const json::Field fields[] = {{"browserPath", &record.conf.BrowserPath},
                                {"browserType", &record.conf.BrowserType},
                                {"workspace", &record.conf.Workspace}};
  record.ok = json::readRecord(bytes, fields).status == json::ReadStatus::Ok;
  return record;
}

// Every version of each workspace.json, in the order they were written. The store writes a
// file's new content to a temporary file in the same directory and renames it over the file
// while it holds that file's change lock; this test's rename (below) reads the temporary file
// just before, and keeps what it read once the rename has succeeded, so for one path the order
// of the versions is the order of the writes.
class WriteHistory {
 public:
  void start() { recording_ = true; }
  void stop() { recording_ = false; }
  bool recording() const { return recording_; }
  void add(std::string path, std::string bytes) {
    std::lock_guard lock(mutex_);
    history_[std::move(path)].push_back(std::move(bytes));
  }
  std::map<std::string, std::vector<std::string>> taken() {
    std::lock_guard lock(mutex_);
    return history_;
  }

 private:
  std::atomic<bool> recording_{false};
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> history_;
};

WriteHistory writeHistory;

// Standard output goes to /dev/null while it lives: the store prints a console line for each of
// the thousands of writes, which nobody reads here.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

class Load : public testsupport::Operations {
 protected:
  Load() { home.startup(&loadShell); }

  // A browser the default-browser lookup finds, so a new workspace's record starts filled.
  void installDefaultBrowser() {
    testsupport::installFakeBrowser(sandbox.root() / "bin" / "google-chrome");
    makeDefaultBrowser("google-chrome %U");
    defaultBrowser = (sandbox.root() / "bin" / "google-chrome").string();
  }

  bool isKnownPath(const std::string& path) const {
    return path.empty() || path == defaultBrowser || isPathValue(path);
  }
  bool isKnownType(const std::string& type) const { return type.empty() || type == "chrome" || isTypeValue(type); }
  // A whole record of one of the fixed workspaces, or of a new one.
  bool isWholeRecord(const WorkspaceConf& conf, const std::string& workspace) const {
    return conf.Workspace == workspace && isKnownPath(conf.BrowserPath) && isKnownType(conf.BrowserType);
  }

  LoadShell loadShell;
  std::string defaultBrowser;
};

struct Acknowledged {
  std::vector<std::string> types;       // ChangeBrowserType answered 200
  std::vector<std::string> paths;       // SelectPath answered 200
  std::vector<std::string> instances;   // AddInstance of a name of its own answered 200
  std::vector<std::string> workspaces;  // AddWorkspace of a name of its own answered 200
};

TEST_F(Load, EightThreadsOfMixedOperationsGetDocumentedAnswersAndLoseNoChange) {
  installDefaultBrowser();
  std::optional<QuietStdout> quiet(std::in_place);
  writeHistory.start();
  for (const auto& name : kWorkspaces) {
    ASSERT_EQ(toJson(home.AddWorkspace(name)), R"({"code":200,"msg":"success","data":null})");
  }
  ASSERT_EQ(toJson(home.SetCurrentWorkspace("w0")), R"({"code":200,"msg":"success","data":""})");

  Problems problems;
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};

  // Reads the files as they are on disk, over and over, while the operations run.
  std::thread reader([&] {
    const fs::path conf = sandbox.work() / "conf.json";
    while (!done) {
      std::string path, last;
      const json::Field fields[] = {{"Path", &path}, {"lastWorkspace", &last}};
      const std::string bytes = readText(conf);
      if (json::readRecord(bytes, fields).status != json::ReadStatus::Ok || !isKnownPath(path) ||
          !isFixedWorkspace(last)) {
        problems.add("conf.json not a whole record: " + bytes);
      }
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(data(), ec)) {
        const std::string name = entry.path().filename().string();
        std::string content;
        const fs::path file = entry.path() / "workspace.json";
        // A new workspace has its directory a moment before its record: a missing file is
        // no torn one.
        if (!fs::exists(file, ec)) continue;
        content = readText(file);
        const Record record = parseWorkspaceRecord(content);
        if (!record.ok || !isWholeRecord(record.conf, name)) {
          problems.add("workspace.json of " + name + " not a whole record: " + content);
        }
      }
      ++reads;
    }
  });

  std::vector<Acknowledged> acknowledged(kThreads);
  std::atomic<int> answers{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      std::mt19937 random(7919u * static_cast<unsigned>(t + 1));
      Acknowledged& mine = acknowledged[t];
      const std::string me = std::to_string(t);
      const auto expect = [&](bool ok, const char* op, const Dto& answer) {
        ++answers;
        if (!ok) problems.add(std::string(op) + " answered " + toJson(answer));
      };
      const auto isAnswer = [](const Dto& d, std::int64_t code, const char* msg) {
        return ::testing::Matches(testsupport::IsAnswer(code, msg))(d);
      };
      const auto noData = [](const Dto& d) { return std::holds_alternative<std::monostate>(d.Data); };
      const auto mkdirRace = [](const Dto& d) {
        const auto* error = std::get_if<PathError>(&d.Data);
        return error && error->Op == "mkdir" && error->Err == EEXIST;
      };

      for (int i = 0; i < kOperations / kThreads; ++i) {
        const std::string seq = me + "." + std::to_string(i);
        const int pick = static_cast<int>(random() % 100);
        if (pick < 15) {
          const std::string& name = kWorkspaces[random() % kWorkspaces.size()];
          const Dto d = home.SetCurrentWorkspace(name);
          expect(toJson(d) == R"({"code":200,"msg":"success","data":""})", "SetCurrentWorkspace", d);
        } else if (pick < 20) {
          const Dto d = home.GetCurrWorkspace();
          const auto* name = std::get_if<std::string>(&d.Data);
          expect(isAnswer(d, 200, "success") && name && isFixedWorkspace(*name), "GetCurrWorkspace", d);
        } else if (pick < 35) {
          const std::string type = "T" + seq;
          const Dto d = home.ChangeBrowserType(type);
          const bool ok = toJson(d) == R"({"code":200,"msg":"success","data":""})";
          expect(ok, "ChangeBrowserType", d);
          if (ok) mine.types.push_back(type);
        } else if (pick < 50) {
          dialogChoice = "/opt/browsers/P" + seq;
          const Dto d = home.SelectPath("");
          const auto* chosen = std::get_if<std::string>(&d.Data);
          const bool ok = isAnswer(d, 200, "success") && chosen && *chosen == dialogChoice;
          expect(ok, "SelectPath", d);
          if (ok) mine.paths.push_back(dialogChoice);
        } else if (pick < 60) {
          const std::string name = "i" + seq;
          const Dto d = home.AddInstance(name);
          const bool ok = isAnswer(d, 200, "success") && noData(d);
          expect(ok, "AddInstance", d);
          if (ok) mine.instances.push_back(name);
        } else if (pick < 65) {
          // Every thread adds this one name: one creation per workspace wins, the others find
          // it there, or lose the race between the check and the creation.
          const Dto d = home.AddInstance("shared");
          expect((isAnswer(d, 200, "success") && noData(d)) || (isAnswer(d, 1, "实例已存在") && noData(d)) ||
                     (isAnswer(d, 1, "创建实例失败") && mkdirRace(d)),
                 "AddInstance(shared)", d);
        } else if (pick < 75) {
          const Dto d = home.ListInstance();
          bool ok = isAnswer(d, 200, "success");
          if (const auto* names = std::get_if<std::vector<std::string>>(&d.Data)) {
            ok = ok && std::is_sorted(names->begin(), names->end()) &&
                 std::all_of(names->begin(), names->end(), isInstanceName);
          } else {
            ok = ok && noData(d);
          }
          expect(ok, "ListInstance", d);
        } else if (pick < 85) {
          const Dto d = home.ListWorkspace();
          const auto* names = std::get_if<std::vector<std::string>>(&d.Data);
          bool ok = isAnswer(d, 200, "success") && names && std::is_sorted(names->begin(), names->end());
          for (std::size_t k = 0; ok && k < names->size(); ++k) {
            ok = isFixedWorkspace((*names)[k]) || isNewWorkspace((*names)[k]);
          }
          for (const auto& fixed : kWorkspaces) {
            ok = ok && std::find(names->begin(), names->end(), fixed) != names->end();
          }
          expect(ok, "ListWorkspace", d);
        } else if (pick < 95) {
          const Dto d = home.LoadCurrWorkspaceConf();
          const auto* conf = std::get_if<WorkspaceConf>(&d.Data);
          expect(isAnswer(d, 200, "success") && conf && isFixedWorkspace(conf->Workspace) &&
                     isWholeRecord(*conf, conf->Workspace),
                 "LoadCurrWorkspaceConf", d);
        } else if (pick < 98) {
          const bool own = random() % 2 == 0;
          const std::string name = own ? "n" + seq : "extra";
          const Dto d = home.AddWorkspace(name);
          const bool created = isAnswer(d, 200, "success") && noData(d);
          expect(created || (!own && ((isAnswer(d, 1, "目录已存在") && noData(d)) ||
                                      (isAnswer(d, 1, "创建目录失败") && mkdirRace(d)))),
                 "AddWorkspace", d);
          if (own && created) mine.workspaces.push_back(name);
        } else {
          // The application-level path: found once, then answered from conf.json's record.
          const Dto d = home.LoadBrowserConf();
          const auto* path = std::get_if<std::string>(&d.Data);
          expect(isAnswer(d, 200, "success") && path && *path == defaultBrowser, "LoadBrowserConf", d);
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  done = true;
  reader.join();
  writeHistory.stop();
  quiet.reset();

  EXPECT_EQ(answers, kOperations);
  EXPECT_EQ(problems.count(), 0) << problems.report();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(loadShell.errors(), std::vector<std::string>{});

  // conf.json holds what the process holds.
  EXPECT_EQ(readText(sandbox.work() / "conf.json"), toJson(appConfCopy()));
  EXPECT_TRUE(isFixedWorkspace(appConfCopy().LastWorkspace));

  // Each write of a workspace.json changed one field of the record written just before it:
  // a change made on a stale copy would have put back an older value of the other field.
  const auto history = writeHistory.taken();
  std::set<std::string> writtenTypes, writtenPaths;
  for (const auto& [path, writes] : history) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(writes.empty());
    for (std::size_t k = 0; k < writes.size(); ++k) {
      const Record record = parseWorkspaceRecord(writes[k]);
      ASSERT_TRUE(record.ok) << writes[k];
      writtenTypes.insert(record.conf.BrowserType);
      writtenPaths.insert(record.conf.BrowserPath);
      if (k == 0) continue;
      const Record before = parseWorkspaceRecord(writes[k - 1]);
      const int changed = (record.conf.BrowserPath != before.conf.BrowserPath) +
                          (record.conf.BrowserType != before.conf.BrowserType) +
                          (record.conf.Workspace != before.conf.Workspace);
      EXPECT_LE(changed, 1) << "write " << k << " " << writes[k] << " after " << writes[k - 1];
    }
    EXPECT_EQ(readText(path), writes.back()) << "the file is not the last record written";
  }
  for (const auto& name : kWorkspaces) {
    EXPECT_TRUE(history.count((data() / name / "workspace.json").string()))
        << name << ": no write seen; the store no longer replaces the file with rename()";
  }

  // Every acknowledged change reached a file, and every acknowledged creation is there.
  std::size_t types = 0, paths = 0, instances = 0;
  for (const Acknowledged& mine : acknowledged) {
    for (const auto& type : mine.types) EXPECT_TRUE(writtenTypes.count(type)) << type;
    for (const auto& path : mine.paths) EXPECT_TRUE(writtenPaths.count(path)) << path;
    for (const auto& name : mine.instances) {
      int found = 0;
      for (const auto& workspace : kWorkspaces) found += fs::is_directory(data() / workspace / name);
      EXPECT_EQ(found, 1) << name;
    }
    for (const auto& name : mine.workspaces) {
      const Record record = parseWorkspaceRecord(readText(data() / name / "workspace.json"));
      EXPECT_TRUE(record.ok && record.conf.Workspace == name) << name;
    }
    types += mine.types.size();
    paths += mine.paths.size();
    instances += mine.instances.size();
  }
  // The mix really exercised the changes it checks.
  EXPECT_GT(types, 0u);
  EXPECT_GT(paths, 0u);
  EXPECT_GT(instances, 0u);
}

}  // namespace
}  // namespace lumoset

// The C library's rename, seen through by the write history while it records: the new version of
// a workspace.json is read from its temporary file before it replaces the file.
extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*) noexcept;
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  const std::string_view target = to;
  constexpr std::string_view kRecord = "/workspace.json";
  if (!lumoset::writeHistory.recording() || target.size() < kRecord.size() ||
      target.substr(target.size() - kRecord.size()) != kRecord) {
    return real(from, to);
  }
  std::string bytes = lumoset::testsupport::readText(from);
  const int result = real(from, to);
  if (result == 0) lumoset::writeHistory.add(std::string(target), std::move(bytes));
  return result;
}

#pragma once
// Shared pieces of the operation tests: a temporary tree with its own working directory, XDG
// directories, HOME and PATH; a recording shell; the fake browser and what it recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conf.h"
#include "dto.h"
#include "event_home.h"
#include "shell_context.h"

namespace lumoset::testsupport {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

// A fresh tree under the system's temporary directory: work/ is the working directory, and
// the XDG directories, HOME and PATH all point inside it. Everything goes when the test ends.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "lumoset-ops-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* dir : {"work", "home", "bin", "config", "etc", "data-home", "share"}) {
      fs::create_directories(root_ / dir);
    }
    oldCwd_ = fs::current_path();
    fs::current_path(root_ / "work");
    set("HOME", root_ / "home");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_CONFIG_DIRS", root_ / "etc");
    set("XDG_DATA_HOME", root_ / "data-home");
    set("XDG_DATA_DIRS", root_ / "share");
    set("PATH", root_ / "bin");
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  ~Sandbox() {
    std::error_code ec;
    fs::current_path(oldCwd_, ec);
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    fs::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& root() const { return root_; }
  fs::path work() const { return root_ / "work"; }
  fs::path data() const { return root_ / "work" / "data"; }

  void set(const std::string& name, const fs::path& value) { setText(name, value.string()); }
  void setText(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Every path below the root, for checking that nothing was created or removed.
  std::vector<std::string> tree() const {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      paths.push_back(entry.path().lexically_relative(root_).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

 private:
  fs::path root_;
  fs::path oldCwd_;
  std::map<std::string, std::optional<std::string>> saved_;
};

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

// Installs the fake browser at path (directories made as needed), executable.
inline void installFakeBrowser(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(LUMOSET_FAKE_BROWSER, path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms(0755));
}

// What the fake browser recorded about its start.
struct LaunchRecord {
  std::map<std::string, std::string> fields;
  std::vector<std::string> argv;
};

// Waits until the fake browser has written its record (it renames the whole file into
// place), then parses it. Gives up after a minute so a launch that never happened fails.
inline LaunchRecord waitForRecord(const fs::path& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the fake browser wrote no record at " << path;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  LaunchRecord record;
  std::istringstream in(readText(path));
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "arg") record.argv.push_back(value);
    else record.fields[key] = value;
  }
  return record;
}

// Waits until the started program with this pid is no child of ours any more: ended and
// reaped (or its pid gone to someone else). A program that ended but stays a zombie fails
// after a minute.
inline void expectReapedOnceEnded(pid_t pid) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    std::ifstream in(statPath);
    std::string line;
    if (!in || !std::getline(in, line)) return;  // gone: reaped
    // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid != ::getpid()) return;  // not ours: the pid was reused
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "process " << pid << " is still our child, state " << state;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The services as the window shell holds them, in a fresh sandbox whose conf.json was just
// loaded, with a recording shell as their context.
class Operations : public ::testing::Test {
 protected:
  Operations() {
    if (const Result<void> loaded = readConfig(); !loaded) {
      throw std::runtime_error("readConfig: " + loaded.error().text);
    }
    home.startup(&shell);
  }

  fs::path data() const { return sandbox.data(); }
  fs::path record() const { return sandbox.root() / "record"; }

  // A workspace directory holding the given workspace.json content.
  void workspace(const std::string& name, const std::string& record) {
    writeText(data() / name / "workspace.json", record);
  }
  void setCurrent(const std::string& name) { ASSERT_TRUE(SetWorkSpace(name).ok()); }

  // The default browser becomes a desktop entry with this Exec line, named in mimeapps.list.
  void makeDefaultBrowser(const std::string& exec) {
    writeText(sandbox.root() / "share" / "applications" / "default-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + exec + "\n");
    writeText(sandbox.root() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/http=default-browser.desktop;\n");
  }

  std::vector<std::string> infoLines() const {
    std::vector<std::string> out;
    for (const auto& line : shell.lines()) {
      if (line.level == LogLevel::Info) out.push_back(line.text);
    }
    return out;
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (const auto& line : shell.errors()) out.push_back(line.text);
    return out;
  }

  Sandbox sandbox;
  RecordingShell shell;
  HomeEvent home;
};

}  // namespace lumoset::testsupport

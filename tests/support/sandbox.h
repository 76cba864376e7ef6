#pragma once
// A temporary working directory for each test, with its own XDG directories, HOME and PATH,
// and whole-file helpers. Every test that touches files runs in one of these.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumoset::testsupport {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes the whole file, making its directories as needed, and gives it exactly the
// permission bits perms.
inline void writeText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

// The permission bits of a path (links followed); all ones when it cannot be queried.
inline unsigned modeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0xFFFFFFFF;
  return st.st_mode & 07777;
}

// Sets the umask for the life of the object.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

// A fresh tree under the system's temporary directory: work/ is the working directory, and
// the XDG directories, HOME and PATH all point inside it. Everything goes when the object
// does: the working directory and the environment are put back, and the tree is removed, its
// entries made writable first.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "lumoset-test-XXXXXX").string();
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
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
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

// A test that runs in a sandbox of its own.
class SandboxTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return sandbox.root(); }
  fs::path work() const { return sandbox.work(); }
  fs::path data() const { return sandbox.data(); }

  Sandbox sandbox;
};

}  // namespace lumoset::testsupport

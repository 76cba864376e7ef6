#pragma once
// A temporary working directory for each test, with its own XDG directories, HOME and PATH,
// and whole-file helpers. Every test that touches files runs in one of these.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// A path from UTF-8 text and back. On POSIX systems a path is its bytes; on Windows the
// narrow form of std::filesystem is not UTF-8 both ways, so names beyond ASCII go through these.
inline fs::path u8path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
inline std::string u8string(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A text as it stands inside a JSON string: backslashes and quotes escaped (a Windows path's
// separators among them).
inline std::string jsonText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}
inline std::string jsonText(const fs::path& path) { return jsonText(u8string(path)); }

// Sets or removes an environment variable of this process, where the programs it starts see
// it too.
inline void setEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
  ::SetEnvironmentVariableW(u8path(name).c_str(), u8path(value).c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}
inline void unsetEnv(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
  ::SetEnvironmentVariableW(u8path(name).c_str(), nullptr);
#else
  ::unsetenv(name.c_str());
#endif
}

#ifdef _WIN32
// This test program's own file.
inline fs::path thisProgram() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return fs::path(self);
}

// A program the build put beside this test program (the build names it by its file name only,
// so that it is found wherever the build tree is seen from).
inline fs::path besideThisProgram(const std::string& name) { return thisProgram().parent_path() / u8path(name); }

// Whether this Windows program runs under Wine, which names itself in ntdll.
inline bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Unix path of a path under Wine; empty elsewhere.
inline std::string unixPathUnderWine(const fs::path& path) {
  using UnixFileName = char*(__cdecl*)(const wchar_t*);
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName == nullptr) return {};
  char* name = unixFileName(path.c_str());
  if (name == nullptr) return {};
  std::string out = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return out;
}

// The whole content of a file, opened as the store opens it: sharing reading, writing and
// deleting, so that it never keeps a writer from renaming a new content over the file (a
// reader that does not share deleting holds every rename back while it has the file open).
inline std::string readText(const fs::path& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  ::CloseHandle(file);
  return content;
}
#else
inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
#endif

// Writes the whole file, making its directories as needed, and gives it exactly the
// permission bits perms.
inline void writeText(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

#ifndef _WIN32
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
#endif

// Every path below root, sorted: a file with its content ("a/b=text"), a link with its target
// ("a/l->target"), a directory with a trailing '/': two trees are alike when these are.
inline std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      out.push_back(relative + "->" + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      out.push_back(relative + "=" + readText(it->path()));
    } else {
      out.push_back(relative + "/");
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A fresh tree under the system's temporary directory: work/ is the working directory, and
// the XDG directories, HOME and PATH all point inside it. Everything goes when the object
// does: the working directory and the environment are put back, and the tree is removed, its
// entries made writable first.
class Sandbox {
 public:
  Sandbox() {
#ifdef _WIN32
    // A fresh name: the process, a counter and the clock.
    static int made = 0;
    for (int attempt = 0;; ++attempt) {
      root_ = fs::temp_directory_path() / ("lumoset-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                           std::to_string(++made) + "-" + std::to_string(::GetTickCount64()));
      if (fs::create_directory(root_)) break;
      if (attempt > 100) throw std::runtime_error("no temporary directory");
    }
#else
    std::string pattern = (fs::temp_directory_path() / "lumoset-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
#endif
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
#ifndef _WIN32
    set("PATH", root_ / "bin");
#endif
    unsetEnv("XDG_CURRENT_DESKTOP");
  }
  ~Sandbox() {
    std::error_code ec;
    fs::current_path(oldCwd_, ec);
    for (auto& [name, value] : saved_) {
      if (value)
        setEnv(name, *value);
      else
        unsetEnv(name);
    }
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& root() const { return root_; }
  fs::path work() const { return root_ / "work"; }
  fs::path data() const { return root_ / "work" / "data"; }

  void set(const std::string& name, const fs::path& value) { setText(name, u8string(value)); }
  void setText(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setEnv(name, value);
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

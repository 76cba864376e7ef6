#pragma once
// The fake browser: a small program that records how it was started (its argument vector,
// working directory, descriptors, session) in the file named by LUMOSET_FAKE_RECORD.
// LUMOSET_FAKE_BROWSER is its path, given by the build (on Windows its file name, beside the
// test program).
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sandbox.h"

namespace lumoset::testsupport {

// Where the build put the fake browser.
inline fs::path fakeBrowserProgram() {
#ifdef _WIN32
  return besideThisProgram(LUMOSET_FAKE_BROWSER);
#else
  return LUMOSET_FAKE_BROWSER;
#endif
}

// Installs the fake browser at path (directories made as needed), executable.
inline void installFakeBrowser(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(fakeBrowserProgram(), path, fs::copy_options::overwrite_existing);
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
    if (key == "arg")
      record.argv.push_back(value);
    else
      record.fields[key] = value;
  }
  return record;
}

#ifdef _WIN32
// Windows keeps no child to reap: the launch closed every handle of the started program.
// This waits (a minute at most) until the program has ended, so that nothing of a test
// outlives it.
inline void expectReapedOnceEnded(int pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;  // ended already
  EXPECT_EQ(::WaitForSingleObject(process, 60000), WAIT_OBJECT_0) << "process " << pid << " still runs";
  ::CloseHandle(process);
}
#else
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
#endif

}  // namespace lumoset::testsupport

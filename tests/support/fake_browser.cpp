// A stand-in for a browser in the tests. It records how it was started into the file named
// by LUMOSET_FAKE_RECORD (one "key=value" line each: pid, ppid, sid, where descriptors 0 to 2
// lead, every open descriptor, the working directory, then one "arg=" line per argument,
// argv[0] first) and exits; with LUMOSET_FAKE_STAY set it stays until it is killed.
// The record appears at once, whole: it is written to a temporary name and renamed.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string linkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  return n < 0 ? std::string("?") : target.substr(0, static_cast<std::size_t>(n));
}

std::string openDescriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return "?";
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  std::string out;
  for (int fd : fds) out += (out.empty() ? "" : ",") + std::to_string(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("LUMOSET_FAKE_RECORD");
  if (record == nullptr) return 2;

  std::string out;
  out += "fds=" + openDescriptors() + "\n";
  out += "pid=" + std::to_string(::getpid()) + "\n";
  out += "ppid=" + std::to_string(::getppid()) + "\n";
  out += "sid=" + std::to_string(::getsid(0)) + "\n";
  for (int fd = 0; fd <= 2; ++fd) {
    out += "fd" + std::to_string(fd) + "=" + linkTarget("/proc/self/fd/" + std::to_string(fd)) + "\n";
  }
  out += "cwd=" + linkTarget("/proc/self/cwd") + "\n";
  for (int i = 0; i < argc; ++i) out += std::string("arg=") + argv[i] + "\n";

  const std::string temporary = std::string(record) + ".partial";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return 3;
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  if (std::rename(temporary.c_str(), record) != 0) return 4;

  if (std::getenv("LUMOSET_FAKE_STAY") != nullptr) {
    for (;;) ::pause();
  }
  return 0;
}

// Times two operations of HomeEvent, called in this process as the bridge calls them, against
// floors that do the least the same job needs, in alternating order so that drift in the
// machine's load falls on both alike:
//   launch:  StartInstance("a") answering, against a bare posix_spawn of the same small
//            executable with the same arguments;
//   listing: ListInstance over a workspace of <instances> instance directories, against a bare
//            readdir of that directory keeping its directories, and a byte sort of the names;
//            and, for reference, ListInstance with its answer encoded as the page receives it.
//
//   backend_bench <result.json> <scratch dir> <small executable> <launch runs> <listing runs>
//                 <instances>
//
// Writes every sample in microseconds. The scratch directory becomes the working directory,
// with conf.json naming the workspace "bench" and data/bench/ holding the instances.
#include <dirent.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "home/home_event.h"
#include "service/dto.h"
#include "service/shell_context.h"
#include "store/conf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The shell as the operations see it when the logger's level drops info lines.
class QuietShell final : public lumoset::Shell {
 public:
  void log(lumoset::LogLevel, std::string_view) override {}
  lumoset::DialogResult openFileDialog(const lumoset::OpenDialogRequest&) override { return {}; }
  void emit(std::string_view, std::string_view) override {}
  void repeat(std::chrono::milliseconds, std::function<void()>) override {}
};

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "backend_bench: %s\n", why.c_str());
  std::exit(1);
}

double micros(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// Waits for every child: the floor's spawned program, and the launched programs that come
// back to this process because it is their subreaper.
void reapAll() {
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
}

std::vector<std::string> instanceNames(int count) {
  std::set<std::string> names;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  while (static_cast<int>(names.size()) < count) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    char name[32];
    std::snprintf(name, sizeof name, "instance-%08llx", static_cast<unsigned long long>(state >> 32));
    names.insert(name);
  }
  std::vector<std::string> ordered(names.begin(), names.end());
  // Created in a scrambled order, so the directory's own order is not the sorted one.
  std::uint64_t mix = 12345;
  for (std::size_t i = ordered.size(); i > 1; --i) {
    mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    std::swap(ordered[i - 1], ordered[(mix >> 33) % i]);
  }
  return ordered;
}

std::vector<std::string> bareListing(const std::string& dir) {
  std::vector<std::string> names;
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) fail("cannot open " + dir);
  while (const dirent* entry = ::readdir(stream)) {
    if (entry->d_type != DT_DIR) continue;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

void writeSamples(std::ofstream& out, const char* name, const std::vector<double>& samples) {
  out << "\"" << name << "\":[";
  for (std::size_t i = 0; i < samples.size(); ++i) out << (i ? "," : "") << samples[i];
  out << "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: %s result.json scratch-dir small-executable launch-runs listing-runs "
                 "instances\n",
                 argv[0]);
    return 2;
  }
  const std::string resultPath = fs::absolute(argv[1]).string();
  const fs::path scratch = fs::absolute(argv[2]);
  const std::string program = fs::absolute(argv[3]).string();
  const int launchRuns = std::atoi(argv[4]);
  const int listingRuns = std::atoi(argv[5]);
  const int instances = std::atoi(argv[6]);

  // The working directory: conf.json, the workspace record and the instance directories.
  fs::remove_all(scratch);
  const fs::path workspace = scratch / "data" / "bench";
  fs::create_directories(workspace);
  std::ofstream(scratch / "conf.json") << R"({"Path":"","lastWorkspace":"bench"})";
  std::ofstream(workspace / "workspace.json")
      << R"({"browserPath":")" << program << R"(","browserType":"chrome","workspace":"bench"})";
  for (const std::string& name : instanceNames(instances)) fs::create_directory(workspace / name);
  fs::current_path(scratch);

  if (const auto loaded = lumoset::readConfig(); !loaded) fail("readConfig: " + loaded.error().text);
  std::fflush(stdout);
  QuietShell shell;
  lumoset::HomeEvent home;
  home.startup(&shell);

  // The launched programs come back to this process when their first parent leaves.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  // ---- launch ----
  const std::string instanceDir = (workspace / "a").string();
  std::string argument = "--user-data-dir=" + instanceDir;
  char* spawnArgv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
  const auto startInstance = [&] {
    const lumoset::Dto answer = home.StartInstance("a");
    if (!answer.IsSuccess()) fail("StartInstance answered " + lumoset::toJson(answer));
  };
  const auto spawnProgram = [&] {
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, spawnArgv, environ) != 0) {
      fail("posix_spawn failed");
    }
  };
  for (int i = 0; i < 20; ++i) {  // warm-up
    startInstance();
    spawnProgram();
    reapAll();
  }
  std::vector<double> launchSubject, launchFloor;
  for (int i = 0; i < launchRuns; ++i) {
    if (i % 2 == 0) {
      launchSubject.push_back(micros(startInstance));
      reapAll();
      launchFloor.push_back(micros(spawnProgram));
      reapAll();
    } else {
      launchFloor.push_back(micros(spawnProgram));
      reapAll();
      launchSubject.push_back(micros(startInstance));
      reapAll();
    }
  }

  // ---- listing ----
  const std::string dir = workspace.string();
  std::size_t listed = 0, floorListed = 0, encodedBytes = 0;
  const auto listInstance = [&] {
    const lumoset::Dto answer = home.ListInstance();
    const auto* names = std::get_if<std::vector<std::string>>(&answer.Data);
    if (!answer.IsSuccess() || !names) fail("ListInstance failed");
    listed = names->size();
  };
  const auto listAndEncode = [&] {
    const std::string text = lumoset::toJson(home.ListInstance());
    encodedBytes = text.size();
  };
  const auto bare = [&] { floorListed = bareListing(dir).size(); };
  for (int i = 0; i < 3; ++i) {  // warm-up: the directory in the cache
    listInstance();
    bare();
    listAndEncode();
  }
  std::vector<double> listSubject, listFloor, listEncoded;
  for (int i = 0; i < listingRuns; ++i) {
    if (i % 2 == 0) {
      listSubject.push_back(micros(listInstance));
      listFloor.push_back(micros(bare));
    } else {
      listFloor.push_back(micros(bare));
      listSubject.push_back(micros(listInstance));
    }
    listEncoded.push_back(micros(listAndEncode));
  }
  if (listed != static_cast<std::size_t>(instances) || floorListed != listed) {
    fail("listings disagree: ListInstance " + std::to_string(listed) + ", readdir " + std::to_string(floorListed) +
         ", expected " + std::to_string(instances));
  }

  std::ofstream out(resultPath);
  out << "{";
  writeSamples(out, "launch", launchSubject);
  out << ",";
  writeSamples(out, "launchFloor", launchFloor);
  out << ",";
  writeSamples(out, "listing", listSubject);
  out << ",";
  writeSamples(out, "listingFloor", listFloor);
  out << ",";
  writeSamples(out, "listingEncoded", listEncoded);
  out << ",\"instances\":" << listed << ",\"encodedBytes\":" << encodedBytes << "}\n";
  return 0;
}

// Profiles, archives and temporaries are their user's alone, against another local user of the
// machine: links that user planted where an export writes into a directory all may write (as
// /tmp) are never written through, and a name of theirs is never replaced; a profile's files
// cannot be read by them, a new instance's nor one made open before Lumoset next used it; and
// what an export or a copy killed on its way left is removed by the next one of its kind.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/processes.h"
#include "platform/tree_archive.h"
#include "service/answers.h"
#include "store/profile_manifest.h"
#include "support/answers.h"
#include "support/operations.h"
#include "support/other_user.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::modeOf;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

struct Status {
  bool exists = false;
  bool link = false;
  bool regular = false;
  uid_t owner = 0;
  unsigned mode = 0;
};
Status lstatOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode), S_ISREG(st.st_mode), st.st_uid, st.st_mode & 07777u};
}

class PrivateFiles : public testsupport::Operations {
 protected:
  PrivateFiles() {
    workspace("team", std::string(R"({"browserPath":")") + LUMOSET_FAKE_BROWSER +
                          R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
    EXPECT_TRUE(home.AddInstance("a").IsSuccess());
    writeText(profile("a") / "Local State", R"({"profile":{}})");
    writeText(profile("a") / "Default" / "Cookies", "a's cookies", fs::perms(0600));
  }
  ~PrivateFiles() override {
    for (int pid : platform::processDescendants(::getpid())) ::kill(pid, SIGKILL);
  }
  fs::path profile(const std::string& name) const { return data() / "team" / name; }

  // An instance as Lumoset made them before profiles were private: a directory 0755 and a
  // browser's file inside that the umask left open (Firefox's cookies.sqlite is 0644).
  void openInstance(const std::string& name) {
    fs::create_directories(profile(name) / "Default");
    fs::permissions(profile(name), fs::perms(0755));
    fs::permissions(profile(name) / "Default", fs::perms(0755));
    writeText(profile(name) / "Local State", R"({"profile":{}})");
    writeText(profile(name) / "Default" / "Cookies", name + "'s cookies", fs::perms(0644));
  }

  // Whether the other user reads the instance's cookies.
  static bool readsCookies(const testsupport::OtherUser& other, const fs::path& dir) {
    const testsupport::ProgramRun run = other.shell("cat '" + (dir / "Default" / "Cookies").string() + "'");
    return run.status == 0 && run.out.find("cookies") != std::string::npos;
  }

  testsupport::UmaskGuard umask_{022};
};

// ---- an export into a directory others write ----

TEST_F(PrivateFiles, AnExportWhereOthersWriteNeverGoesThroughTheirLinksNorReplacesTheirNames) {
  LUMOSET_OTHER_USER(other);
  const fs::path shared = root() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(01777));
  testsupport::OtherUser::letThrough(shared);
  // A file of this user's that the links lead to: nothing of it may change.
  const fs::path victim = root() / "victim";
  writeText(victim, "this user's own\n", fs::perms(0644));

  struct Case {
    const char* what;
    std::string atFinal;  // a shell command of the other user's that puts something at the name ($1)
    bool exported;
  };
  const Case cases[] = {
      {"nothing at the name", "", true},
      {"the other user's link at the name", "ln -s '" + victim.string() + "' \"$1\"", false},
      {"the other user's own file at the name", "echo theirs > \"$1\"", false},
      {"an earlier export of this user's", "", true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "a" + std::to_string(++round) + ".lumoset-profile";
    const fs::path archive = shared / file;
    const bool earlier = std::string(c.what).find("earlier") != std::string::npos;
    if (earlier) {
      writeText(archive, "an earlier archive", fs::perms(0644));
    }
    // The names a temporary had before (this pid and a counter), and random ones of the same form.
    const std::string stem = archive.string() + ".partial-" + std::to_string(::getpid()) + "-";
    const std::string plant = "for n in $(seq 1 64); do ln -s '" + victim.string() + "' '" + stem +
                              "'$n; done; for i in $(seq 1 64); do ln -s '" + victim.string() + "' '" + stem +
                              "'$(od -An -N8 -tu8 /dev/urandom | tr -d ' '); done";
    ASSERT_EQ(other.shell(plant).status, 0);
    if (!c.atFinal.empty()) {
      ASSERT_EQ(other.run("/bin/sh", {"-c", c.atFinal, "plant", archive.string()}).status, 0);
    }
    std::vector<std::string> planted;
    for (const auto& entry : fs::directory_iterator(shared)) {
      if (entry.path().filename().string().starts_with(file + ".partial-")) planted.push_back(entry.path());
    }
    ASSERT_GE(planted.size(), 64u);

    const Dto answer = home.ExportInstance("a", archive.string());

    EXPECT_EQ(readText(victim), "this user's own\n");
    EXPECT_EQ(modeOf(victim), 0644u);
    for (const std::string& path : planted) {
      const Status status = lstatOf(path);
      EXPECT_TRUE(status.link && status.owner == other.uid()) << path << " is no longer the other user's link";
    }
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(shared)) {
      if (entry.path().filename().string().starts_with(file)) ++entries;
    }
    EXPECT_EQ(entries, planted.size() + 1) << "a temporary of this user's was left";
    const Status final = lstatOf(archive);
    if (c.exported) {
      EXPECT_TRUE(answer.IsSuccess()) << answer.Msg;
      EXPECT_TRUE(final.regular && final.owner == ::geteuid());
      EXPECT_EQ(final.mode, 0600u);
      EXPECT_TRUE(platform::readFirstEntry(archive.string(), kManifestEntry, kManifestMaxBytes));
      EXPECT_NE(other.shell("cat '" + archive.string() + "'").status, 0) << "the other user read the archive";
    } else {
      EXPECT_THAT(answer, IsAnswer(1, testing::StartsWith(kExportFailed)));
      EXPECT_TRUE(final.exists && final.owner == other.uid()) << "the other user's name was replaced";
      EXPECT_EQ(final.link, c.atFinal.starts_with("ln"));
    }
  }
}

// ---- profiles closed to others ----

TEST_F(PrivateFiles, TheOtherUserReadsNoProfileNewOrMadeOpenBeforeLumosetNextUsedIt) {
  LUMOSET_OTHER_USER(other);
  testsupport::OtherUser::letThrough(profile("a"));
  // A new instance is closed from the start, whatever its browser then makes inside it.
  EXPECT_EQ(modeOf(profile("a")), 0700u);
  writeText(profile("a") / "cookies.sqlite", "a's cookies", fs::perms(0644));
  EXPECT_NE(other.shell("cat '" + (profile("a") / "cookies.sqlite").string() + "'").status, 0);

  struct Case {
    const char* what;
    std::function<Dto(HomeEvent&, const std::string&)> use;
    std::vector<std::string> made;  // instances the use makes, each as closed as the one used
  };
  const fs::path archive = root() / "old.lumoset-profile";
  const Case cases[] = {
      {"started", [](HomeEvent& h, const std::string& name) { return h.StartInstance(name); }, {}},
      {"exported",
       [&archive](HomeEvent& h, const std::string& name) { return h.ExportInstance(name, archive.string()); },
       {}},
      {"copied",
       [](HomeEvent& h, const std::string& name) { return h.DuplicateInstance(name, name + " copy"); },
       {" copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("old ") + c.what;
    openInstance(name);
    ASSERT_TRUE(readsCookies(other, profile(name))) << "the fixture's open profile must be readable to show anything";
    ASSERT_TRUE(c.use(home, name).IsSuccess()) << testing::PrintToString(errorLines());
    EXPECT_EQ(modeOf(profile(name)), 0700u);
    EXPECT_FALSE(readsCookies(other, profile(name)));
    for (const std::string& suffix : c.made) {
      EXPECT_EQ(modeOf(profile(name + suffix)), 0700u) << name + suffix;
      EXPECT_FALSE(readsCookies(other, profile(name + suffix))) << name + suffix;
    }
  }
  // The archive of a profile is as private, and so is the instance made from it.
  EXPECT_EQ(modeOf(archive), 0600u);
  ASSERT_TRUE(home.ImportInstance(archive.string(), "imported").IsSuccess());
  EXPECT_EQ(modeOf(profile("imported")), 0700u);
  EXPECT_FALSE(readsCookies(other, profile("imported")));
}

// ---- what a killed run left ----

// A shell whose progress event of the given kind blocks the process for good, once it has told
// the pipe: the moment a test kills it, mid-way through the work.
class StoppingShell : public testsupport::RecordingShell {
 public:
  StoppingShell(int tell, std::function<bool(const nlohmann::json&)> stopAt)
      : tell_(tell), stopAt_(std::move(stopAt)) {}
  void emit(std::string_view event, std::string_view data) override {
    if (event == "ProfileProgress" && stopAt_(nlohmann::json::parse(data))) {
      const char byte = 1;
      (void)!::write(tell_, &byte, 1);
      for (;;) ::pause();
    }
  }

 private:
  int tell_;
  std::function<bool(const nlohmann::json&)> stopAt_;
};

// The names in dir that hold the pid.
std::vector<std::string> namesOf(const fs::path& dir, pid_t pid) {
  std::vector<std::string> names;
  const std::string mark = "-" + std::to_string(pid) + "-";
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(mark) != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST_F(PrivateFiles, WhatAKilledExportOrCopyLeftIsTheUsersAloneAndTheNextOfItsKindRemovesIt) {
  // Bytes that do not compress, so that the copy's archive is not taken for a bomb.
  std::string history(1 << 16, '\0');
  std::mt19937 bytes(7);
  for (char& b : history) b = static_cast<char>(bytes());
  writeText(profile("a") / "Default" / "History", history);
  const fs::path exports = root() / "exports";
  fs::create_directories(exports);
  const std::string archive = (exports / "a.lumoset-profile").string();
  const auto finished = [](const nlohmann::json& p) {
    return p["filesTotal"] > 0 && p["filesDone"] == p["filesTotal"];
  };
  struct Case {
    const char* what;
    fs::path dir;  // where it leaves its temporaries
    std::function<bool(const nlohmann::json&)> stopAt;
    std::function<Dto(HomeEvent&)> run;
    std::function<Dto(HomeEvent&)> next;
  };
  const Case cases[] = {
      {"an export before its rename", exports,
       [&](const nlohmann::json& p) { return p["action"] == "export" && finished(p); },
       [&](HomeEvent& h) { return h.ExportInstance("a", archive); },
       [&](HomeEvent& h) { return h.ExportInstance("a", archive); }},
      {"a copy while it writes its archive", data() / "team",
       [](const nlohmann::json& p) {
         return p["action"] == "duplicate" && p["filesTotal"] > 0 &&
                p["filesDone"].get<int>() * 2 == p["filesTotal"].get<int>();
       },
       [](HomeEvent& h) { return h.DuplicateInstance("a", "b"); },
       [](HomeEvent& h) { return h.DuplicateInstance("a", "c"); }},
      {"a copy while it unpacks", data() / "team",
       [&](const nlohmann::json& p) { return p["action"] == "duplicate" && finished(p); },
       [](HomeEvent& h) { return h.DuplicateInstance("a", "d"); },
       [](HomeEvent& h) { return h.DuplicateInstance("a", "e"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeFds[0]);
      StoppingShell stopping(pipeFds[1], c.stopAt);
      home.startup(&stopping);
      c.run(home);
      ::_exit(3);  // finished without stopping: the parent sees the pipe closed
    }
    ::close(pipeFds[1]);
    char byte = 0;
    const ssize_t told = ::read(pipeFds[0], &byte, 1);
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(told, 1) << "the work ended before the moment it was to be killed";

    const std::vector<std::string> left = namesOf(c.dir, child);
    ASSERT_FALSE(left.empty()) << "a killed run leaves its temporaries";
    for (const std::string& name : left) {
      const Status status = lstatOf(c.dir / name);
      EXPECT_EQ(status.mode, status.regular ? 0600u : 0700u) << name;
    }
    const Dto next = c.next(home);
    EXPECT_TRUE(next.IsSuccess()) << next.Msg;
    EXPECT_THAT(namesOf(c.dir, child), testing::IsEmpty());
  }
  // What this process leaves while it runs stays: only the dead's are removed.
  const std::string mine = archive + ".partial-" + std::to_string(::getpid()) + "-1";
  writeText(mine, "under way");
  ASSERT_TRUE(home.ExportInstance("a", archive).IsSuccess());
  EXPECT_TRUE(fs::exists(mine));
}

// ---- the names of temporaries ----

TEST(TemporaryNames, OnlyATemporaryOfTheKindNamesItsMaker) {
  struct Case {
    const char* name;
    const char* stem;
    const char* mark;
    std::optional<long> maker;
  };
  const Case cases[] = {
      {"a.tar.partial-41-7", "a.tar", ".partial-", 41},
      {"a.tar.partial-41-18446744073709551615", "a.tar", ".partial-", 41},
      {"b.upload.partial-41-9.partial-41-3", "", ".upload.partial-", 41},
      {"b.copy.partial-41-9", "", ".partial-", 41},
      {"b.partial-41-9", "", ".copy.partial-", std::nullopt},
      {"ab.tar.partial-41-7", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-41", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-41-", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial--7", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-0-7", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-41-7x", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-41-7.partial-", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-notes", "a.tar", ".partial-", std::nullopt},
      {"a.tar.partial-12345678901-7", "a.tar", ".partial-", std::nullopt},
      {"工作.partial-41-7", "", ".partial-", 41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::leftoverMaker(c.name, c.stem, c.mark), c.maker) << c.name;
  }
  // Names made one after the other carry this process's pid and numbers far apart, not a
  // counter's next step that another could foresee.
  const std::string first = platform::temporaryName("/x/a", "partial");
  const std::string second = platform::temporaryName("/x/a", "partial");
  EXPECT_EQ(platform::leftoverMaker(platform::lastElement(first), "a", ".partial-"), ::getpid());
  EXPECT_EQ(platform::leftoverMaker(platform::lastElement(second), "a", ".partial-"), ::getpid());
  const auto number = [](const std::string& name) { return std::stoull(name.substr(name.rfind('-') + 1)); };
  const unsigned long long a = number(first), b = number(second);
  EXPECT_GT(a > b ? a - b : b - a, 1000000u) << first << " " << second;
}

}  // namespace
}  // namespace lumoset

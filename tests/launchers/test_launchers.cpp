// The instances' launchers: the desktop entry as GLib reads it (the Exec key through the key
// file's unescaping, the field codes and the shell quoting, and a real start through GIO), the
// entries CreateInstanceShortcut writes, how they follow renames and removals, and
// desktop-file-validate's verdict on them.
#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "launchers/launcher_entry.h"
#include "platform/data_home.h"
#include "platform/directories.h"
#include "store/names.h"
#include "support/answers.h"
#include "support/operations.h"
#include "support/run_program.h"

namespace lumoset {
namespace {

using testsupport::IsAnswer;
using testsupport::readText;
using testsupport::writeText;
namespace fs = std::filesystem;

// Names a launcher has to carry unchanged: blanks, quotes, the shell's and the key file's
// special characters, field-code look-alikes, option look-alikes, control characters that the
// key file escapes, CJK.
struct Names {
  const char* label;
  std::string workspace;
  std::string instance;
};

void PrintTo(const Names& names, std::ostream* os) { *os << names.label; }

const std::vector<Names>& nameTable() {
  static const std::vector<Names> table = {
      {"Plain", "team", "a"},
      {"CjkAndBlanks", "工作 空间", "实例 一"},
      {"Quotes", R"(q"uote)", "it's"},
      {"Backslashes", R"(back\slash)", R"(\\s\n\)"},
      {"Percent", "100%", "%u %f %% %"},
      {"DollarAndBacktick", "$HOME", "`id` $(id) ${x}"},
      {"ShellSpecials", "a;b&c|d", "<in> >out ~ * ? # ( )"},
      {"BlanksAtTheEnds", " lead", "trail "},
      {"EscapedControls", "tab\there", "new\nline\rret"},
      {"OptionLookAlikes", "--data-home", "--help"},
      {"KeyFileLookAlikes", "[Desktop Entry]", "=x # y"},
  };
  return table;
}

std::vector<std::string> arguments(const std::vector<std::string>& argv) {
  return std::vector<std::string>(argv.begin() + 1, argv.end());
}

// The Exec key of a desktop entry as GIO runs it: the key file's value (unescaped), its field
// codes expanded with no files to open ("%%" is '%'), then split by the shell's quoting rules.
std::optional<std::vector<std::string>> execArgv(GKeyFile* file) {
  gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
  if (exec == nullptr) return std::nullopt;
  std::string expanded;
  for (const char* c = exec; *c != '\0'; ++c) {
    if (*c != '%') {
      expanded.push_back(*c);
    } else if (c[1] != '\0') {
      if (*++c == '%') expanded.push_back('%');  // any other code stands for nothing here
    }
  }
  g_free(exec);
  gint argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

// The Exec value read strictly by the Desktop Entry rules, which launchers other than GIO
// follow to the letter: arguments apart by one space; a quoted one ends at the next '"' not
// after a backslash, and inside it '"', '`', '$' and '\' stand only after a backslash and a
// backslash only before them; reserved characters only inside quotes; '%' only as "%%".
// nullopt for a value that breaks a rule.
std::optional<std::vector<std::string>> strictExecArgv(std::string_view exec) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto percent = [&](std::string& arg) {
    if (i >= exec.size() || exec[i] != '%') return false;
    arg.push_back(exec[i++]);
    return true;
  };
  while (i < exec.size()) {
    std::string arg;
    if (exec[i] == '"') {
      bool closed = false;
      for (++i; i < exec.size() && !closed;) {
        const char c = exec[i++];
        if (c == '"') {
          closed = true;
        } else if (c == '\\') {
          if (i == exec.size() || std::string_view("\"`$\\").find(exec[i]) == std::string_view::npos)
            return std::nullopt;
          arg.push_back(exec[i++]);
        } else if (c == '`' || c == '$') {
          return std::nullopt;
        } else if (c == '%') {
          if (!percent(arg)) return std::nullopt;
        } else {
          arg.push_back(c);
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < exec.size() && exec[i] != ' ') {
        const char c = exec[i++];
        if (kReserved.find(c) != std::string_view::npos) return std::nullopt;
        if (c == '%' && !percent(arg)) return std::nullopt;
        if (c != '%') arg.push_back(c);
      }
    }
    out.push_back(std::move(arg));
    if (i < exec.size() && exec[i++] != ' ') return std::nullopt;
  }
  return out;
}

std::optional<std::string> keyString(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string out = value;
  g_free(value);
  return out;
}

// A desktop entry's text loaded as GLib loads it; fails the test when it cannot be.
struct KeyFile {
  explicit KeyFile(const std::string& text) {
    GError* error = nullptr;
    loaded = g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error);
    if (!loaded) {
      ADD_FAILURE() << "GLib cannot load the entry: " << error->message << "\n" << text;
      g_error_free(error);
    }
  }
  ~KeyFile() { g_key_file_free(file); }
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  GKeyFile* file = g_key_file_new();
  bool loaded = false;
};

Launcher launcherOf(const Names& names, bool dataHome) {
  return {{"/opt/Lumo set/bin/lumo%set \"x\"", dataHome, "/home/u/my $work\\dir"},
          "/home/u/my $work\\dir/data",
          names.workspace,
          names.instance};
}

class LauncherText : public ::testing::TestWithParam<Names> {};

TEST_P(LauncherText, EveryValueReadsBackAsGLibReadsItAndExecRunsTheCommandLine) {
  for (const bool dataHome : {false, true}) {
    SCOPED_TRACE(dataHome ? "data home" : "working directory");
    const Launcher launcher = launcherOf(GetParam(), dataHome);
    const std::string text = launcherText(launcher);
    const KeyFile entry(text);
    ASSERT_TRUE(entry.loaded);
    gchar* group = g_key_file_get_start_group(entry.file);
    EXPECT_STREQ(group, G_KEY_FILE_DESKTOP_GROUP) << text;
    g_free(group);

    const std::optional<std::vector<std::string>> argv = execArgv(entry.file);
    ASSERT_TRUE(argv.has_value()) << text;
    std::vector<std::string> expected = {launcher.program};
    // The data directory is named, so the entry works wherever the desktop starts it.
    if (dataHome) {
      expected.push_back("--data-home");
    } else {
      expected.insert(expected.end(), {"--data-dir", launcher.workDir});
    }
    // Without a terminal, the start asks and tells in dialogs.
    expected.insert(expected.end(), {"--ask", "--workspace", launcher.workspace, "start", "--", launcher.instance});
    EXPECT_EQ(*argv, expected);
    const std::optional<std::string> exec = keyString(entry.file, "Exec");
    ASSERT_TRUE(exec.has_value());
    EXPECT_EQ(strictExecArgv(*exec), expected) << *exec;
    // No value begins or ends with a blank, which readers of key files drop.
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);) {
      const std::string value = row.substr(row.find('=') + 1);
      EXPECT_TRUE(value.empty() || (!isblank(value.front()) && !isblank(value.back()))) << row;
    }

    // What the program makes of it: the start of that instance of that workspace.
    const Result<CliOptions> options = parseCliOptions(arguments(*argv));
    ASSERT_TRUE(options.ok()) << options.error().text;
    EXPECT_EQ(options->command, "start");
    EXPECT_EQ(options->operands, std::vector<std::string>{launcher.instance});
    EXPECT_EQ(options->workspace, launcher.workspace);
    EXPECT_EQ(options->dataHome, dataHome);

    EXPECT_EQ(keyString(entry.file, "Name"), launcher.instance + " (" + launcher.workspace + ")");
    EXPECT_EQ(keyString(entry.file, "Type"), "Application");
    EXPECT_EQ(keyString(entry.file, "Icon"), "lumoset");
    EXPECT_EQ(keyString(entry.file, "TryExec"), launcher.program);
    EXPECT_EQ(keyString(entry.file, "Path"), dataHome ? std::nullopt : std::optional<std::string>(launcher.workDir));
    const std::optional<std::string> comment = keyString(entry.file, "Comment");
    ASSERT_TRUE(comment.has_value());
    EXPECT_THAT(*comment, ::testing::HasSubstr(launcher.workspace));
    EXPECT_THAT(*comment, ::testing::HasSubstr(launcher.instance));

    EXPECT_EQ(keyString(entry.file, "X-Lumoset-DataDir"), launcher.dataDir);
    EXPECT_EQ(keyString(entry.file, "X-Lumoset-Workspace"), launcher.workspace);
    EXPECT_EQ(keyString(entry.file, "X-Lumoset-Instance"), launcher.instance);
    const std::optional<LauncherKeys> keys = readLauncherKeys(text);
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->dataDir, launcher.dataDir);
    EXPECT_EQ(keys->workspace, launcher.workspace);
    EXPECT_EQ(keys->instance, launcher.instance);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, LauncherText, ::testing::ValuesIn(nameTable()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LauncherFileName, IsAValidDesktopIdFixedByTheDataDirectoryAndBothNames) {
  const std::regex shape("lumoset-[0-9a-f]{16}\\.desktop");
  std::set<std::string> seen;
  for (const Names& names : nameTable()) {
    for (const char* dataDir : {"/w/data", "/other/data"}) {
      const std::string file = launcherFileName(dataDir, names.workspace, names.instance);
      EXPECT_TRUE(std::regex_match(file, shape)) << file;
      EXPECT_EQ(file, launcherFileName(dataDir, names.workspace, names.instance));
      EXPECT_TRUE(seen.insert(file).second) << names.label << " " << dataDir;
    }
  }
  // Where one name ends and the next begins is part of what is hashed.
  EXPECT_NE(launcherFileName("/d", "ab", "c"), launcherFileName("/d", "a", "bc"));
  EXPECT_NE(launcherFileName("/d/a", "b", "c"), launcherFileName("/d", "a/b", "c"));
}

TEST(LauncherKeysOfOtherEntries, AreNoneOfOurs) {
  EXPECT_EQ(readLauncherKeys("[Desktop Entry]\nType=Application\nName=x\nExec=x\n"), std::nullopt);
  // The keys count only in the entry's own group.
  EXPECT_EQ(readLauncherKeys("[Desktop Entry]\nX-Lumoset-DataDir=/d\n[Desktop Action a]\n"
                             "X-Lumoset-Workspace=w\nX-Lumoset-Instance=i\n"),
            std::nullopt);
  const std::optional<LauncherKeys> spaced = readLauncherKeys(
      "# a comment\n[Desktop Entry]\r\nX-Lumoset-DataDir = /d\r\n X-Lumoset-Workspace=\\sw\\\\\n"
      "X-Lumoset-Instance=i\\ti\n");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->dataDir, "/d");
  EXPECT_EQ(spaced->workspace, " w\\");
  EXPECT_EQ(spaced->instance, "i\ti");
}

TEST(ListFiles, ListsRegularFilesOnlySortedByTheirBytes) {
  testsupport::Sandbox sandbox;
  const fs::path dir = sandbox.root() / "applications";
  for (const char* name : {"工作.desktop", "b.desktop", "Alpha.desktop"}) writeText(dir / name, "");
  fs::create_directory(dir / "a-directory.desktop");
  fs::create_symlink(dir / "b.desktop", dir / "a-link.desktop");
  const Result<std::vector<std::string>> files = platform::listFiles(dir.string());
  ASSERT_TRUE(files.ok()) << files.error().text;
  EXPECT_EQ(*files, (std::vector<std::string>{"Alpha.desktop", "b.desktop", "工作.desktop"}));
  const Result<std::vector<std::string>> missing = platform::listFiles((dir / "missing").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().op, "open");
}

// ---- a real start through GIO ----

// The arguments as the fake browser records them, one "arg=" line each, program first.
std::string recordedArguments(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) out += "arg=" + arg + "\n";
  return out;
}

class LauncherStart : public testsupport::SandboxTest {
 protected:
  LauncherStart() {
    // No session bus, no display: GIO starts the program itself and tells no one.
    sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root() / "no-bus").string());
    sandbox.setText("DISPLAY", "");
    testsupport::unsetEnv("DISPLAY");
  }
};

TEST_F(LauncherStart, GioStartsTheProgramWithEveryNameUnchangedInThePathOfTheEntry) {
  // A program and a working directory whose paths need the same care as the names. (Not a
  // '%' in the program's path: GIO looks for the program before it expands the field codes,
  // so it would look for "%%" and find no program.)
  const fs::path program = root() / "bin dir $x `y` \\" / "fake \"browser\"";
  testsupport::installFakeBrowser(program);
  fs::create_directories(root() / "work dir 'a' \\ %%");
  const fs::path workDir = fs::canonical(root() / "work dir 'a' \\ %%");
  int run = 0;
  for (const Names& names : nameTable()) {
    for (const bool dataHome : {false, true}) {
      SCOPED_TRACE(std::string(names.label) + (dataHome ? " data home" : " working directory"));
      const Launcher launcher{
          {program.string(), dataHome, workDir.string()}, (workDir / "data").string(), names.workspace, names.instance};
      const fs::path entry = root() / ("entry-" + std::to_string(++run) + ".desktop");
      writeText(entry, launcherText(launcher));
      const fs::path record = root() / ("record-" + std::to_string(run));
      sandbox.set("LUMOSET_FAKE_RECORD", record);

      GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
      ASSERT_NE(info, nullptr) << readText(entry);
      GError* error = nullptr;
      const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
      g_object_unref(info);
      ASSERT_TRUE(launched) << error->message;

      testsupport::waitForRecord(record);
      const std::string recorded = readText(record);
      EXPECT_TRUE(recorded.ends_with(recordedArguments(launcherCommand(launcher)))) << recorded;
      EXPECT_THAT(recorded,
                  ::testing::HasSubstr("\ncwd=" + (dataHome ? fs::canonical(work()) : workDir).string() + "\n"));
    }
  }
}

// ---- the operations ----

// The sandbox's workspace "team" (current) with the fake browser, and the applications
// directory of its data home.
class LauncherOperations : public testsupport::Operations {
 protected:
  LauncherOperations() {
    workspace("team", R"({"browserPath":")" LUMOSET_FAKE_BROWSER R"(","browserType":"chrome","workspace":"team"})");
    setCurrent("team");
  }

  fs::path applications() const { return root() / "data-home" / "applications"; }

  // A name the rule of new names refuses (quotes, backslashes, blanks at the ends, controls) is
  // an instance made before that rule: its directory is made as an older build made it, and its
  // launcher still has to be right.
  void addInstances(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
      if (isValidNewName(name)) {
        ASSERT_EQ(home.AddInstance(name).Code, 200) << name;
      } else {
        fs::create_directories(data() / home.currentWorkspace().value_or("") / name);
      }
    }
  }

  // The launcher the test program writes for an instance of a workspace in the sandbox's
  // working directory.
  Launcher expected(const std::string& workspace, const std::string& instance) const {
    const fs::path workDir = fs::canonical(work());
    return {{fs::read_symlink("/proc/self/exe").string(), false, workDir.string()},
            (workDir / "data").string(),
            workspace,
            instance};
  }

  fs::path entryOf(const Launcher& launcher) const {
    return applications() / launcherFileName(launcher.dataDir, launcher.workspace, launcher.instance);
  }

  // Creates the launcher, expecting the answer that names its file.
  fs::path create(const std::string& instance) {
    const fs::path path = entryOf(expected(home.currentWorkspace().value_or(""), instance));
    EXPECT_THAT(home.CreateInstanceShortcut(instance), IsAnswer(200, "success", "\"" + path.string() + "\""));
    return path;
  }

  // The names of the files in the applications directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    if (!fs::exists(applications())) return out;
    for (const auto& entry : fs::directory_iterator(applications())) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(LauncherOperations, CreatingWritesTheEntryInAPrivateApplicationsDirectoryAndAgainReplacesIt) {
  addInstances({"a", "b"});
  const testsupport::UmaskGuard umask(022);
  const fs::path path = create("a");
  EXPECT_EQ(readText(path), launcherText(expected("team", "a")));
  EXPECT_EQ(testsupport::modeOf(applications()), 0700u);

  writeText(path, "changed by hand");
  EXPECT_EQ(create("a"), path);
  EXPECT_EQ(readText(path), launcherText(expected("team", "a")));
  // Written whole and renamed into place: no temporary file is left.
  const fs::path other = create("b");
  EXPECT_EQ(entries(), (std::vector<std::string>{std::min(path, other).filename().string(),
                                                 std::max(path, other).filename().string()}));
  EXPECT_EQ(infoLines().back(), "创建快捷方式: b -> " + other.string());
}

TEST_F(LauncherOperations, TheApplicationsDirectoryAndItsParentsAreMadeWhereTheyAreMissing) {
  addInstances({"a"});
  sandbox.set("XDG_DATA_HOME", root() / "new" / "share");
  const Dto answer = home.CreateInstanceShortcut("a");
  ASSERT_EQ(answer.Code, 200) << toJson(answer);
  const fs::path path = testsupport::answerData(answer).get<std::string>();
  EXPECT_EQ(path.parent_path(), root() / "new" / "share" / "applications");
  EXPECT_EQ(readText(path), launcherText(expected("team", "a")));
}

TEST_F(LauncherOperations, AProgramWorkingInTheDataHomeIsStartedWithTheDataHomeOption) {
  const fs::path dataHome = root() / "data-home" / "lumoset";
  ASSERT_TRUE(platform::enterDirectory(dataHome.string()).ok());
  writeText(dataHome / "data" / "team" / "workspace.json", "{}");
  fs::create_directories(dataHome / "data" / "team" / "a");
  home.workspace = "team";
  const Dto answer = home.CreateInstanceShortcut("a");
  ASSERT_EQ(answer.Code, 200) << toJson(answer);
  Launcher launcher = expected("team", "a");
  launcher.dataHome = true;
  launcher.workDir = fs::canonical(dataHome).string();
  launcher.dataDir = launcher.workDir + "/data";
  EXPECT_EQ(testsupport::answerData(answer), entryOf(launcher).string());
  const std::string text = readText(entryOf(launcher));
  EXPECT_EQ(text, launcherText(launcher));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("\nPath=")));
}

TEST_F(LauncherOperations, OnlyAnInstanceOfTheCurrentWorkspaceGetsOne) {
  addInstances({"a"});
  writeText(data() / "team" / "a-file", "");
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"ghost", "实例不存在"},
           {"a-file", "实例不存在"},
           {"", "名称不合法"},
           {"../team", "名称不合法"},
           {"bad\xff", "名称不合法"},
       }) {
    if (name == "bad\xff") fs::create_directories(data() / "team" / name);
    EXPECT_THAT(home.CreateInstanceShortcut(name), IsAnswer(1, message, "null")) << name;
  }
  // With none chosen, a workspace is no instance.
  setCurrent("");
  EXPECT_THAT(home.CreateInstanceShortcut("team"), IsAnswer(1, "实例不存在", "null"));
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(LauncherOperations, AnApplicationsDirectoryThatCannotBeMadeIsAFailureToldAndLogged) {
  addInstances({"a"});
  writeText(root() / "data-home" / "applications", "a file in the way");
  const Dto answer = home.CreateInstanceShortcut("a");
  EXPECT_THAT(answer, IsAnswer(1, "创建快捷方式失败"));
  EXPECT_EQ(testsupport::answerData(answer)["Op"], "mkdir");
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_TRUE(errorLines()[0].starts_with("创建快捷方式失败: ")) << errorLines()[0];
}

TEST_F(LauncherOperations, RemovingAnInstanceOrAWorkspaceTakesItsLaunchersAlong) {
  struct Case {
    const char* name;
    std::function<Dto(HomeEvent&)> remove;
    std::vector<std::string> gone;  // instances of "team" whose launchers go
  };
  const std::vector<Case> cases = {
      {"DeleteInstance", [](HomeEvent& h) { return h.DeleteInstance("a"); }, {"a"}},
      {"PurgeInstance", [](HomeEvent& h) { return h.PurgeInstance("a"); }, {"a"}},
      {"DeleteWorkspace", [](HomeEvent& h) { return h.DeleteWorkspace("team"); }, {"a", "b c"}},
      {"PurgeWorkspace", [](HomeEvent& h) { return h.PurgeWorkspace("team"); }, {"a", "b c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(applications());
    fs::remove_all(data());
    workspace("team", R"({"browserPath":")" LUMOSET_FAKE_BROWSER R"(","browserType":"chrome","workspace":"team"})");
    workspace("other", R"({"browserPath":")" LUMOSET_FAKE_BROWSER R"(","browserType":"chrome","workspace":"other"})");
    setCurrent("other");
    addInstances({"a"});
    const fs::path othersA = create("a");
    setCurrent("team");
    addInstances({"a", "b c", "d"});
    const fs::path a = create("a"), bc = create("b c");
    // One of another data directory with the same names, and one the user made.
    Launcher foreign = expected("team", "a");
    foreign.dataDir = "/elsewhere/data";
    writeText(entryOf(foreign), launcherText(foreign));
    writeText(applications() / "lumoset-mine.desktop", "[Desktop Entry]\nType=Application\nName=m\nExec=m\n");

    EXPECT_THAT(c.remove(home), IsAnswer(200, "success", "null"));
    const std::vector<std::string> gone = c.gone;
    EXPECT_EQ(fs::exists(a), std::find(gone.begin(), gone.end(), "a") == gone.end());
    EXPECT_EQ(fs::exists(bc), std::find(gone.begin(), gone.end(), "b c") == gone.end());
    EXPECT_TRUE(fs::exists(othersA));
    EXPECT_EQ(readText(entryOf(foreign)), launcherText(foreign));
    EXPECT_TRUE(fs::exists(applications() / "lumoset-mine.desktop"));
    EXPECT_TRUE(errorLines().empty()) << errorLines().front();
  }
}

TEST_F(LauncherOperations, RenamingAnInstanceRewritesItsLauncherForTheNewName) {
  addInstances({"a", "b"});
  const fs::path old = create("a");
  EXPECT_THAT(home.RenameInstance("a", "新 '名' %1"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(old));
  const Launcher renamed = expected("team", "新 '名' %1");
  EXPECT_EQ(readText(entryOf(renamed)), launcherText(renamed));

  // An instance without one gets none.
  EXPECT_THAT(home.RenameInstance("b", "c"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(entries(), std::vector<std::string>{entryOf(renamed).filename().string()});
  // A refused rename leaves the launcher as it was.
  EXPECT_THAT(home.RenameInstance("新 '名' %1", "c"), IsAnswer(1, "实例已存在", "null"));
  EXPECT_EQ(readText(entryOf(renamed)), launcherText(renamed));
}

TEST_F(LauncherOperations, RenamingAWorkspaceRewritesTheLaunchersOfItsInstancesOnly) {
  addInstances({"a", "b", "no launcher"});
  const fs::path a = create("a"), b = create("b");
  workspace("other", "{}");
  setCurrent("other");
  addInstances({"a"});
  const fs::path othersA = create("a");
  const std::string othersText = readText(othersA);
  Launcher foreign = expected("team", "a");
  foreign.dataDir = "/elsewhere/data";
  writeText(entryOf(foreign), launcherText(foreign));

  EXPECT_THAT(home.RenameWorkspace("team", "工作 $w"), IsAnswer(200, "success", "null"));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  for (const char* instance : {"a", "b"}) {
    const Launcher renamed = expected("工作 $w", instance);
    EXPECT_EQ(readText(entryOf(renamed)), launcherText(renamed)) << instance;
  }
  EXPECT_FALSE(fs::exists(entryOf(expected("工作 $w", "no launcher"))));
  EXPECT_EQ(readText(othersA), othersText);
  EXPECT_EQ(readText(entryOf(foreign)), launcherText(foreign));
  EXPECT_EQ(entries().size(), 4u);
  EXPECT_TRUE(errorLines().empty());
}

TEST_F(LauncherOperations, WrittenEntriesPassDesktopFileValidate) {
  const char* validator = "/usr/bin/desktop-file-validate";
  if (!fs::exists(validator)) GTEST_SKIP() << "desktop-file-validate is not installed";
  for (const Names& names : nameTable()) {
    SCOPED_TRACE(names.label);
    fs::remove_all(data());
    workspace(names.workspace, "{}");
    setCurrent(names.workspace);
    addInstances({names.instance});
    const fs::path path = create(names.instance);
    const testsupport::ProgramRun run = testsupport::runProgram(validator, {path.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out + run.err, "") << readText(path);
  }
}

}  // namespace
}  // namespace lumoset

// Windows: the instances' launchers as Start-menu shortcuts. The shortcut read back through the
// shell's own IShellLinkW and its arguments split by CommandLineToArgvW, as the program gets
// them; its name for people and what a found shortcut starts; and the shortcuts the operations
// write and keep true when an instance or its workspace is renamed or removed.
//
// The Start menu's Programs folder is pointed into each case's sandbox (support/start_menu.h),
// so nothing lands in the prefix's real Start menu; Wine's menu builder, which would copy a
// Start-menu shortcut into the Unix desktop's menus, is kept from starting.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "launchers/launcher_shortcut.h"
#include "platform/shortcut.h"
#include "support/answers.h"
#include "support/operations.h"
#include "support/start_menu.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using testsupport::IsAnswer;
using testsupport::u8path;
using testsupport::u8string;

// COM on the test's thread, for reading shortcuts the shell's way.
struct ComApartment {
  ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { ::CoUninitialize(); }
};

// A shortcut as the shell reads it, arguments still as one command line.
struct RawShortcut {
  bool loaded = false;
  std::wstring target, arguments, workingDirectory, description, iconFile;
  int iconIndex = -1;
};

RawShortcut rawShortcut(const fs::path& path) {
  RawShortcut out;
  IShellLinkW* link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link)))) {
    return out;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      out.loaded = true;
      std::wstring text(65536, L'\0');
      const auto got = [&text] { return std::wstring(text.c_str()); };
      WIN32_FIND_DATAW found{};
      if (SUCCEEDED(link->GetPath(text.data(), 65536, &found, SLGP_RAWPATH))) out.target = got();
      if (SUCCEEDED(link->GetArguments(text.data(), 65536))) out.arguments = got();
      if (SUCCEEDED(link->GetWorkingDirectory(text.data(), 65536))) out.workingDirectory = got();
      if (SUCCEEDED(link->GetDescription(text.data(), 65536))) out.description = got();
      if (SUCCEEDED(link->GetIconLocation(text.data(), 65536, &out.iconIndex))) out.iconFile = got();
    }
    file->Release();
  }
  link->Release();
  return out;
}

// A command line's arguments after the program, split as the program's C run time splits them.
std::vector<std::string> splitArguments(const std::wstring& arguments) {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW((L"program " + arguments).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(u8string(fs::path(argv[i])));
  ::LocalFree(argv);
  return out;
}

using testsupport::thisProgram;

bool samePath(const std::wstring& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && fs::equivalent(fs::path(a), b, ec);
}

// ---- the shortcut's name and what a found one starts ----

TEST(ShortcutFileName, NamesTheInstanceAndWorkspaceWithoutWhatWindowsForbids) {
  const std::string cjk45 = [] {
    std::string s;
    for (int i = 0; i < 45; ++i) s += "实";
    return s;
  }();
  const std::string emoji41 = [] {
    std::string s;
    for (int i = 0; i < 41; ++i) s += "😀";
    return s;
  }();
  const std::string ascii40(40, 'w');
  struct Case {
    const char* name;
    std::string workspace, instance;
    int copy;
    std::string expected;
  } cases[] = {
      {"Plain", "team", "a", 1, "a (team).lnk"},
      {"CjkAndBlanks", "工作 空间", "实例 一", 1, "实例 一 (工作 空间).lnk"},
      {"Forbidden", "w/x\\y", "a<b>c:d\"e|f?g*h", 1, "a_b_c_d_e_f_g_h (w_x_y).lnk"},
      {"Controls", "w", "tab\there\nx\x7f", 1, "tab_here_x\x7f (w).lnk"},
      {"LaterCopy", "team", "a", 2, "a (team) 2.lnk"},
      {"CutWhereLong", ascii40, cjk45, 1, cjk45.substr(0, 40 * 3) + "… (" + ascii40 + ").lnk"},
      {"OneCharacterIsOneCodePoint", emoji41, "a", 1, "a (" + emoji41.substr(0, 40 * 4) + "…).lnk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutFileName(c.workspace, c.instance, c.copy), c.expected) << c.name;
  }
}

TEST(ShortcutStart, IsReadOnlyFromALaunchersArguments) {
  const auto shortcut = [](std::vector<std::string> arguments, std::string workDir = "C:\\w") {
    platform::Shortcut s;
    s.target = "C:\\Lumoset\\lumoset.exe";
    s.arguments = std::move(arguments);
    s.workingDirectory = std::move(workDir);
    return s;
  };
  struct Case {
    const char* name;
    platform::Shortcut shortcut;
    std::optional<ShortcutStart> expected;
  } cases[] = {
      {"WorkingDirectory", shortcut({"--workspace", "team", "start", "--", "a"}),
       ShortcutStart{false, "C:\\w", "team", "a"}},
      {"DataHome", shortcut({"--data-home", "--workspace", "t", "start", "--", "--help"}, ""),
       ShortcutStart{true, "", "t", "--help"}},
      {"DataDir", shortcut({"--data-dir", "D:\\我的 数据", "--workspace", "team", "start", "--", "a"}, ""),
       ShortcutStart{false, "D:\\我的 数据", "team", "a"}},
      {"DataDirAsking", shortcut({"--data-dir", "D:\\d", "--ask", "--workspace", "team", "start", "--", "a"}, ""),
       ShortcutStart{false, "D:\\d", "team", "a"}},
      {"DataHomeAsking", shortcut({"--data-home", "--ask", "--workspace", "t", "start", "--", "a"}, ""),
       ShortcutStart{true, "", "t", "a"}},
      {"AskTwice", shortcut({"--data-home", "--ask", "--ask", "--workspace", "t", "start", "--", "a"}, ""),
       std::nullopt},
      {"DataDirWithoutValue", shortcut({"--data-dir", "--workspace", "team", "start", "--", "a"}, ""), std::nullopt},
      {"NoWorkingDirectory", shortcut({"--workspace", "team", "start", "--", "a"}, ""), std::nullopt},
      {"NoDashes", shortcut({"--workspace", "team", "start", "a"}), std::nullopt},
      {"MoreArguments", shortcut({"--workspace", "team", "start", "--", "a", "b"}), std::nullopt},
      {"AnotherCommand", shortcut({"--workspace", "team", "stop", "--", "a"}), std::nullopt},
      {"AnotherOrder", shortcut({"start", "--workspace", "team", "--", "a"}), std::nullopt},
      {"LinkHandler", shortcut({"--data-home", "open", "--", "https://example.org/"}), std::nullopt},
      {"None", shortcut({}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ShortcutStart> start = shortcutStart(c.shortcut);
    ASSERT_EQ(start.has_value(), c.expected.has_value());
    if (!start) continue;
    EXPECT_EQ(start->dataHome, c.expected->dataHome);
    EXPECT_EQ(start->workDir, c.expected->workDir);
    EXPECT_EQ(start->workspace, c.expected->workspace);
    EXPECT_EQ(start->instance, c.expected->instance);
  }
}

// ---- writing and reading shortcuts ----

class ShortcutFiles : public testsupport::SandboxTest {
 protected:
  ShortcutFiles() { sandbox.setText("WINEDLLOVERRIDES", "winemenubuilder.exe=d"); }
  ComApartment com;
};

TEST_F(ShortcutFiles, EveryValueReadsBackAsTheShellAndTheProgramReadIt) {
  const fs::path workDir = root() / "工作 dir 😀";
  fs::create_directories(workDir);
  platform::Shortcut shortcut;
  shortcut.target = u8string(thisProgram());
  // The arguments the quoting rule has to care about: empty, blanks, quotes, backslashes before
  // a quote and at the end, a share, characters beyond the basic plane, variables' look.
  shortcut.arguments = {"",           "a b",    "tail\\", "end\\ \\",    "q\"uote", "back\\\\\"mix",
                        "\\\\s\\d\\", "工作 😀", "%PATH%", "--data-home", "\t"};
  shortcut.workingDirectory = u8string(workDir);
  shortcut.description = "启动工作空间 团队 中的浏览器实例 😀";
  shortcut.iconFile = u8string(thisProgram());
  shortcut.iconIndex = 3;
  const fs::path path = root() / "启动 a.lnk";
  const Result<void> written = platform::writeShortcut(u8string(path), shortcut);
  ASSERT_TRUE(written.ok()) << written.error().text;

  const RawShortcut raw = rawShortcut(path);
  ASSERT_TRUE(raw.loaded);
  EXPECT_TRUE(samePath(raw.target, thisProgram())) << u8string(fs::path(raw.target));
  EXPECT_EQ(splitArguments(raw.arguments), shortcut.arguments) << u8string(fs::path(raw.arguments));
  EXPECT_EQ(u8string(fs::path(raw.workingDirectory)), shortcut.workingDirectory);
  EXPECT_EQ(u8string(fs::path(raw.description)), shortcut.description);
  EXPECT_TRUE(samePath(raw.iconFile, thisProgram()));
  EXPECT_EQ(raw.iconIndex, 3);

  const Result<platform::Shortcut> read = platform::readShortcut(u8string(path));
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_TRUE(samePath(u8path(read->target).wstring(), thisProgram()));
  EXPECT_EQ(read->arguments, shortcut.arguments);
  EXPECT_EQ(read->workingDirectory, shortcut.workingDirectory);
  EXPECT_EQ(read->description, shortcut.description);
  EXPECT_EQ(read->iconIndex, 3);
}

TEST_F(ShortcutFiles, ASecondWriteReplacesTheFirstWholeAndLeavesNothingBeside) {
  const fs::path path = root() / "links" / "a.lnk";
  fs::create_directories(path.parent_path());
  platform::Shortcut shortcut;
  shortcut.target = u8string(thisProgram());
  shortcut.arguments = {"first"};
  ASSERT_TRUE(platform::writeShortcut(u8string(path), shortcut).ok());
  shortcut.arguments = {"second", "two"};
  shortcut.workingDirectory = u8string(root());
  ASSERT_TRUE(platform::writeShortcut(u8string(path), shortcut).ok());
  const RawShortcut raw = rawShortcut(path);
  EXPECT_EQ(splitArguments(raw.arguments), shortcut.arguments);
  EXPECT_TRUE(samePath(raw.workingDirectory, root()));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    files.push_back(u8string(entry.path().filename()));
  EXPECT_EQ(files, std::vector<std::string>{"a.lnk"});
}

TEST_F(ShortcutFiles, WhatCannotBeWrittenOrReadFailsAsAShortcutStep) {
  testsupport::writeText(root() / "text.lnk", "no shell link");
  platform::Shortcut shortcut;
  shortcut.target = u8string(thisProgram());
  struct Case {
    const char* name;
    std::function<Error()> failure;
    fs::path path;
  } cases[] = {
      {"WriteIntoAMissingFolder",
       [&] { return platform::writeShortcut(u8string(root() / "missing" / "a.lnk"), shortcut).error(); },
       root() / "missing" / "a.lnk"},
      {"ReadAMissingFile", [&] { return platform::readShortcut(u8string(root() / "none.lnk")).error(); },
       root() / "none.lnk"},
      {"ReadAFileThatIsNoShellLink", [&] { return platform::readShortcut(u8string(root() / "text.lnk")).error(); },
       root() / "text.lnk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = c.failure();
    EXPECT_EQ(error.op, "shortcut");
    EXPECT_EQ(error.path, u8string(c.path));
    EXPECT_TRUE(error.text.starts_with("shortcut " + u8string(c.path) + ": ")) << error.text;
  }
  EXPECT_FALSE(fs::exists(root() / "missing"));
  EXPECT_EQ(testsupport::readText(root() / "text.lnk"), "no shell link");
}

// ---- the operations ----

// Names a launcher has to carry unchanged that Windows allows in a folder's name.
struct Names {
  const char* label;
  std::string workspace;
  std::string instance;
};

const std::vector<Names>& nameTable() {
  static const std::vector<Names> table = {
      {"Plain", "team", "a"},
      {"CjkAndBlanks", "工作 空间", "实例 一"},
      {"BeyondTheBasicPlane", "😀 ws", "inst 😀"},
      {"Percent", "100%", "%u %f %% %PATH%"},
      {"ShellSpecials", "a;b&c", "it's ^ & (x) $HOME `id`"},
      {"OptionLookAlikes", "--data-home", "--help"},
      {"Long", std::string(45, 'w'), "实例实例实例实例实例实例实例实例实例实例实例实例"},
  };
  return table;
}

// The sandbox's workspace "team" (current), the Start menu's Programs folder in the sandbox.
class WindowsLauncherOperations : public testsupport::Operations {
 protected:
  WindowsLauncherOperations() {
    sandbox.setText("WINEDLLOVERRIDES", "winemenubuilder.exe=d");
    addWorkspace("team");
    setCurrent("team");
  }

  fs::path programs() const { return root() / "start-menu" / "Programs"; }

  // (Its folder's name from UTF-8: a narrow path is not UTF-8 on Windows.)
  void addWorkspace(const std::string& name) {
    testsupport::writeText(data() / u8path(name) / "workspace.json",
                           R"({"browserPath":")" + testsupport::jsonText(testsupport::fakeBrowserProgram()) +
                               R"(","browserType":"chrome","workspace":")" + testsupport::jsonText(name) + "\"}");
  }
  void addInstances(std::initializer_list<std::string> names) {
    for (const std::string& name : names) ASSERT_EQ(home.AddInstance(name).Code, 200) << name;
  }

  // Creates the launcher, expecting the answer that names its file.
  fs::path create(const std::string& instance, const std::string& file) {
    const fs::path path = programs() / u8path(file);
    EXPECT_THAT(home.CreateInstanceShortcut(instance),
                IsAnswer(200, "success", "\"" + testsupport::jsonText(path) + "\""));
    return path;
  }

  // A launcher of the same names written by a program working elsewhere.
  fs::path writeForeign(const std::string& workspace, const std::string& instance, const std::string& file) {
    fs::create_directories(root() / "elsewhere");
    Launcher launcher{{u8string(thisProgram()), false, u8string(root() / "elsewhere")},
                      u8string(root() / "elsewhere" / "data"),
                      workspace,
                      instance};
    fs::create_directories(programs());
    const fs::path path = programs() / u8path(file);
    EXPECT_TRUE(platform::writeShortcut(u8string(path), shortcutOf(launcher)).ok());
    return path;
  }

  // Checks that the shortcut starts the instance of the workspace with the sandbox's data.
  void expectStarts(const fs::path& path, const std::string& workspace, const std::string& instance) {
    SCOPED_TRACE(u8string(path));
    const RawShortcut raw = rawShortcut(path);
    ASSERT_TRUE(raw.loaded);
    EXPECT_TRUE(samePath(raw.target, thisProgram())) << u8string(fs::path(raw.target));
    const std::vector<std::string> arguments = splitArguments(raw.arguments);
    // The data directory is named in the arguments too: the shortcut finds its data whatever
    // directory it is started in; what it must ask is asked in a dialog.
    ASSERT_EQ(arguments.size(), 8u) << testing::PrintToString(arguments);
    EXPECT_EQ(arguments[0], "--data-dir");
    EXPECT_TRUE(samePath(u8path(arguments[1]).wstring(), work())) << arguments[1];
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 2, arguments.end()),
              (std::vector<std::string>{"--ask", "--workspace", workspace, "start", "--", instance}));
    EXPECT_TRUE(samePath(raw.workingDirectory, work())) << u8string(fs::path(raw.workingDirectory));
    EXPECT_EQ(u8string(fs::path(raw.description)), "启动工作空间 " + workspace + " 中的浏览器实例 " + instance);
    EXPECT_TRUE(samePath(raw.iconFile, thisProgram()));
    EXPECT_EQ(raw.iconIndex, 0);
    // What the program makes of it: the start of that instance of that workspace.
    const Result<CliOptions> options = parseCliOptions(arguments);
    ASSERT_TRUE(options.ok()) << options.error().text;
    EXPECT_EQ(options->command, "start");
    EXPECT_EQ(options->operands, std::vector<std::string>{instance});
    EXPECT_EQ(options->workspace, workspace);
    EXPECT_FALSE(options->dataHome);
  }

  // The file names in the Programs folder.
  std::vector<std::string> shortcuts() const {
    std::vector<std::string> out;
    if (!fs::exists(programs())) return out;
    for (const auto& entry : fs::directory_iterator(programs())) out.push_back(u8string(entry.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::StartMenuPrograms startMenu{programs()};
  ComApartment com;
};

TEST_F(WindowsLauncherOperations, CreatingWritesAShortcutNamedForPeopleThatStartsTheInstance) {
  std::vector<std::string> files;
  for (const Names& names : nameTable()) {
    SCOPED_TRACE(names.label);
    if (names.workspace != "team") addWorkspace(names.workspace);
    setCurrent(names.workspace);
    addInstances({names.instance});
    const std::string file = shortcutFileName(names.workspace, names.instance);
    const fs::path path = create(names.instance, file);
    expectStarts(path, names.workspace, names.instance);
    EXPECT_EQ(infoLines().back(), "创建快捷方式: " + names.instance + " -> " + u8string(path));
    files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(shortcuts(), files);
  EXPECT_TRUE(errorLines().empty()) << errorLines().front();
}

TEST_F(WindowsLauncherOperations, ANameTakenByAnotherShortcutOrFileIsLeftAndTheNextIsChosen) {
  addInstances({"a", "b"});
  const fs::path foreign = writeForeign("team", "a", "a (team).lnk");
  testsupport::writeText(programs() / "b (team).lnk", "the user's own file");
  const fs::path a = create("a", "a (team) 2.lnk");
  const fs::path b = create("b", "b (team) 2.lnk");
  expectStarts(a, "team", "a");
  expectStarts(b, "team", "b");
  EXPECT_TRUE(samePath(rawShortcut(foreign).workingDirectory, root() / "elsewhere"));
  EXPECT_EQ(testsupport::readText(programs() / "b (team).lnk"), "the user's own file");

  // Created again: the one it has is rewritten, under its first name once that is free.
  EXPECT_EQ(create("a", "a (team) 2.lnk"), a);
  fs::remove(foreign);
  create("a", "a (team).lnk");
  expectStarts(programs() / "a (team).lnk", "team", "a");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"a (team).lnk", "b (team) 2.lnk", "b (team).lnk"}));
}

TEST_F(WindowsLauncherOperations, RenamingAnInstanceOrItsWorkspaceMovesItsShortcut) {
  addInstances({"a", "b", "no launcher"});
  create("a", "a (team).lnk");
  create("b", "b (team).lnk");
  addWorkspace("other");
  setCurrent("other");
  addInstances({"a"});
  const fs::path othersA = create("a", "a (other).lnk");
  setCurrent("team");
  // Another data directory's launcher holds the name b's will want.
  const fs::path foreign = writeForeign("工作 $w", "b", "b (工作 $w).lnk");

  EXPECT_THAT(home.RenameInstance("a", "新 名 %1"), IsAnswer(200, "success", "null"));
  expectStarts(programs() / u8path("新 名 %1 (team).lnk"), "team", "新 名 %1");
  EXPECT_FALSE(fs::exists(programs() / "a (team).lnk"));
  // An instance without one gets none.
  EXPECT_THAT(home.RenameInstance("no launcher", "still none"), IsAnswer(200, "success", "null"));

  EXPECT_THAT(home.RenameWorkspace("team", "工作 $w"), IsAnswer(200, "success", "null"));
  expectStarts(programs() / u8path("新 名 %1 (工作 $w).lnk"), "工作 $w", "新 名 %1");
  expectStarts(programs() / u8path("b (工作 $w) 2.lnk"), "工作 $w", "b");
  EXPECT_TRUE(samePath(rawShortcut(foreign).workingDirectory, root() / "elsewhere"));
  expectStarts(othersA, "other", "a");
  EXPECT_EQ(shortcuts(), (std::vector<std::string>{"a (other).lnk", "b (工作 $w) 2.lnk", "b (工作 $w).lnk",
                                                   "新 名 %1 (工作 $w).lnk"}));
  EXPECT_TRUE(errorLines().empty()) << errorLines().front();
}

TEST_F(WindowsLauncherOperations, RemovingAnInstanceOrItsWorkspaceForGoodTakesItsShortcutsAlong) {
  struct Case {
    const char* name;
    std::function<Dto(HomeEvent&)> remove;
    std::vector<std::string> left;
  } cases[] = {
      {"PurgeInstance",
       [](HomeEvent& h) { return h.PurgeInstance("a"); },
       {"a (other).lnk", "a (team) 2.lnk", "b c (team).lnk"}},
      {"PurgeWorkspace", [](HomeEvent& h) { return h.PurgeWorkspace("team"); }, {"a (other).lnk", "a (team) 2.lnk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(programs());
    fs::remove_all(data());
    addWorkspace("team");
    addWorkspace("other");
    setCurrent("other");
    addInstances({"a"});
    create("a", "a (other).lnk");
    setCurrent("team");
    addInstances({"a", "b c", "d"});
    create("a", "a (team).lnk");
    create("b c", "b c (team).lnk");
    // Another data directory's launcher of the same names.
    const fs::path foreign = writeForeign("team", "a", "a (team) 2.lnk");

    EXPECT_THAT(c.remove(home), IsAnswer(200, "success", "null"));
    EXPECT_EQ(shortcuts(), c.left);
    EXPECT_TRUE(samePath(rawShortcut(foreign).workingDirectory, root() / "elsewhere"));
    EXPECT_TRUE(errorLines().empty()) << errorLines().front();
  }
}

TEST_F(WindowsLauncherOperations, AShortcutOfTheDataHomePassesTheOptionAndNamesNoWorkingDirectory) {
  // The operations' part that differs for the data home: what goes into the shortcut and what
  // is read back from it (finding the data home itself is shared with the desktop entries).
  Launcher launcher{{u8string(thisProgram()), true, "C:\\ignored"}, "C:\\ignored\\data", "team", "a"};
  fs::create_directories(programs());
  const fs::path path = programs() / "a (team).lnk";
  ASSERT_TRUE(platform::writeShortcut(u8string(path), shortcutOf(launcher)).ok());
  const RawShortcut raw = rawShortcut(path);
  EXPECT_EQ(splitArguments(raw.arguments),
            (std::vector<std::string>{"--data-home", "--ask", "--workspace", "team", "start", "--", "a"}));
  EXPECT_EQ(raw.workingDirectory, L"");
  const Result<platform::Shortcut> read = platform::readShortcut(u8string(path));
  ASSERT_TRUE(read.ok()) << read.error().text;
  const std::optional<ShortcutStart> start = shortcutStart(*read);
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(start->dataHome);
  EXPECT_EQ(start->instance, "a");
  // Not of the sandbox's data, which is not the data home: renaming there leaves it.
  EXPECT_THAT(home.RenameWorkspace("team", "renamed"), IsAnswer(200, "success", "null"));
  EXPECT_EQ(splitArguments(rawShortcut(path).arguments), splitArguments(raw.arguments));
}

}  // namespace
}  // namespace lumoset

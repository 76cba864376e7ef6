#include "cli/commands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "browser/launch_settings.h"
#include "cli/terminal_text.h"
#include "links/link_rules.h"
#include "service/answers.h"
#include "sharing/shared_instance.h"

namespace lumoset {
namespace {

// Where neither --workspace nor conf.json names a workspace: the operations would act on the
// data directory itself.
constexpr char kNoWorkspace[] = "请先选择工作空间，或用 --workspace 指定";

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

// A text of the user's own as a table shows it: on one line, nothing in it that a terminal
// acts on (a name may hold a line end or an escape sequence).
std::string cell(std::string_view text) { return terminalText(text, LineEnds::Escaped); }

// Arguments as one line for people: each a cell, one holding a blank or a quote in double
// quotes, blanks between them.
std::string argumentLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    const bool quoted = argument.find_first_of(" \"") != std::string::npos;
    line += quoted ? "\"" + cell(argument) + "\"" : cell(argument);
  }
  return line;
}

// Rows of cells in columns two blanks apart, each column as wide as its widest cell; no blank
// at the end of a line.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], displayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line.append(2, ' ');
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - displayWidth(row[i]), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string dataJson(const Dto& answer) {
  std::string out;
  appendValue(out, answer.Data);
  return out + "\n";
}

const std::vector<std::string>& names(const Dto& answer) {
  static const std::vector<std::string> none;
  const auto* list = std::get_if<std::vector<std::string>>(&answer.Data);
  return list ? *list : none;
}

// One command: runs its operation and prints its answer for people.
struct Run {
  const CliOptions& options;
  HomeEvent& home;
  CommandOutput& output;
  const AskUser& ask;

  int failed(const Dto& answer) {
    output.err += answer.Msg + "\n";
    return kCommandFailed;
  }

  // Prints the answer's data with --json, else what people read.
  int answered(const Dto& answer, const std::function<std::string()>& forPeople) {
    if (!answer.IsSuccess()) return failed(answer);
    output.out += options.json ? dataJson(answer) : forPeople();
    return kCommandSucceeded;
  }

  int workspaces() {
    const Dto answer = home.ListWorkspace();
    const Dto curr = home.GetCurrWorkspace();
    const auto* current = std::get_if<std::string>(&curr.Data);
    return answered(answer, [&] {
      std::string out;
      for (const std::string& name : names(answer)) {
        out += (current && name == *current ? "* " : "  ") + cell(name) + "\n";
      }
      return out;
    });
  }

  int instances() {
    const Dto answer = home.ListInstance();
    return answered(answer, [&] {
      std::string out;
      for (const std::string& name : names(answer)) out += cell(name) + "\n";
      return out;
    });
  }

  int status() {
    const Dto answer = home.ListInstanceStatus();
    return answered(answer, [&] {
      const auto* data = std::get_if<JsonData>(&answer.Data);
      if (!data || !data->value || !data->value->is_array() || data->value->empty()) return std::string();
      std::vector<std::vector<std::string>> rows = {{"实例名称", "状态", "进程"}};
      for (const auto& entry : *data->value) {
        const bool running = entry.value("running", false);
        // An occupied profile shows the process that holds it, never its browser's.
        const auto heldBy = entry.find("heldBy");
        const bool occupied = !running && heldBy != entry.end() && heldBy->is_number_integer();
        const int pid = running ? entry.value("pid", 0) : occupied ? heldBy->get<int>() : 0;
        rows.push_back({cell(entry.value("name", "")),
                        running    ? "运行中"
                        : occupied ? kOccupied
                                   : "未运行",
                        pid > 0 ? std::to_string(pid) : ""});
      }
      return table(rows);
    });
  }

  // A change of one instance, confirmed for people by a word and its name.
  int change(const Dto& answer, std::string_view done) {
    return answered(answer, [&] { return std::string(done) + " " + cell(options.operands.front()) + "\n"; });
  }

  // What a start of the named instance prints for people once it is done: the word and its
  // name, and with automation on the address to drive the browser at. nullopt, with the
  // failure on standard error, when that address does not come.
  std::optional<std::string> started(const std::string& name, std::string_view done, std::optional<Dto>* address) {
    const Dto found = home.GetInstanceDebugAddress(name);
    if (!found.IsSuccess() && found.Msg == kNoAutomation) return std::string(done) + " " + cell(name) + "\n";
    if (address) *address = found;
    if (!found.IsSuccess()) return std::nullopt;
    const auto* data = std::get_if<JsonData>(&found.Data);
    const std::string url = data && data->value ? data->value->value("webSocketDebuggerUrl", "") : "";
    return std::string(done) + " " + cell(name) + "\n调试地址: " + url + "\n";
  }

  // A link opened in the instance --instance names, or else in the instance of the first rule
  // for it (in the rule's workspace).
  int open() {
    const std::string url = linkOfArgument(options.operands.front());
    std::string instance;
    if (options.instance) {
      instance = *options.instance;
    } else {
      if (!isOpenableUrl(url)) return failed(failure(kUnsupportedLink));
      const Outcome<std::optional<LinkRule>> rule = matchingRule(home, url);
      if (!rule) return failed(answerOf(rule.error()));
      if (!*rule) {
        output.pickLink = url;
        return kCommandFailed;
      }
      home.workspace = (*rule)->workspace;
      instance = (*rule)->instance;
    }
    const Dto answer = options.force ? home.ForceOpenUrl(instance, url) : home.OpenUrl(instance, url);
    if (answer.Msg == kNewerProfile) {
      const auto* versions = std::get_if<JsonData>(&answer.Data);
      bool newer = false;
      output.err +=
          startFailure(answer.Msg, versions && versions->value ? *versions->value : nlohmann::ordered_json(), newer) +
          "\n";
      if (newer) output.err += std::string(kForceHint) + "\n";
      return kCommandFailed;
    }
    return answered(answer, [&] { return "已在 " + cell(instance) + " 中打开\n"; });
  }

  // The instances the command acts on: those named; with --all every one, but for a start
  // those whose browser does not run and for a stop those whose browser runs; with --running
  // those whose browser runs. nullopt (with the failure printed) when they cannot be listed.
  std::optional<std::vector<std::string>> selection(std::string_view what) {
    using Selection = CliOptions::Selection;
    if (options.selection == Selection::Named) return options.operands;
    const Dto answer = home.ListInstanceStatus();
    if (!answer.IsSuccess()) {
      failed(answer);
      return std::nullopt;
    }
    std::vector<std::string> chosen;
    const auto* data = std::get_if<JsonData>(&answer.Data);
    if (!data || !data->value || !data->value->is_array()) return chosen;
    for (const auto& entry : *data->value) {
      const bool running = entry.value("running", false);
      const bool wanted = options.selection == Selection::Running ? running
                          : what == "start"                       ? !running
                          : what == "stop"                        ? running
                                                                  : true;
      if (wanted) chosen.push_back(entry.value("name", ""));
    }
    return chosen;
  }

  // The failure of a start for people: a profile that a newer browser wrote as the question
  // the page asks, which the command line answers itself with a refusal unless --force.
  std::string startFailure(const std::string& msg, const nlohmann::ordered_json& versions, bool& newer) {
    const auto profile = versions.find("profileVersion");
    const auto browser = versions.find("browserVersion");
    if (msg != kNewerProfile || profile == versions.end() || !profile->is_string() || browser == versions.end() ||
        !browser->is_string()) {
      return msg;
    }
    newer = true;
    return newerProfileText(profile->get<std::string>(), browser->get<std::string>());
  }

  // The answer of a forced start or restart of the one instance, as the bulk answer's entry.
  nlohmann::ordered_json forced(std::string_view what, const std::string& name) {
    const Dto answer = what == "start" ? home.ForceStartInstances({name}) : home.ForceRestartInstances({name});
    const auto* data = std::get_if<JsonData>(&answer.Data);
    if (answer.IsSuccess() && data && data->value && data->value->is_array() && !data->value->empty()) {
      return data->value->front();
    }
    return {{"name", name}, {"code", 500}, {"msg", answer.Msg}};
  }

  // start, stop or restart of the selected instances through the bulk operation. One named
  // instance answers as the single operation does (its message alone on failure, with --json
  // the start's address or null); several, or --all and --running, print a line for each one
  // done and each failure as "<name>: <message>", with --json the list of answers. Status 1
  // when any failed.
  int many(std::string_view what, std::string_view done) {
    const bool stopping = what == "stop";
    std::optional<std::vector<std::string>> chosen = selection(what);
    if (!chosen) return kCommandFailed;
    const bool single = options.selection == CliOptions::Selection::Named && chosen->size() == 1;
    int status = kCommandSucceeded;
    const bool force = options.force;
    const Dto answer = stopping          ? home.StopInstances(*chosen)
                       : what == "start" ? (force ? home.ForceStartInstances(*chosen) : home.StartInstances(*chosen))
                       : force           ? home.ForceRestartInstances(*chosen)
                                         : home.RestartInstances(*chosen);
    if (!answer.IsSuccess()) return failed(answer);
    const auto* data = std::get_if<JsonData>(&answer.Data);
    std::string people;
    bool newer = false;
    for (nlohmann::ordered_json entry : data && data->value ? *data->value : nlohmann::ordered_json::array()) {
      const std::string name = entry.value("name", "");
      if (entry.value("code", 0) != 200) {
        bool refusedAsNewer = false;
        const std::string why = startFailure(entry.value("msg", ""), entry, refusedAsNewer);
        if (refusedAsNewer && options.ask && ask) {
          if (ask(why)) {
            entry = forced(what, name);
          } else {
            output.declined = true;
          }
        } else {
          newer = newer || refusedAsNewer;
        }
      }
      if (entry.value("code", 0) != 200) {
        bool refusedAsNewer = false;
        output.err +=
            (single ? "" : cell(name) + ": ") + startFailure(entry.value("msg", ""), entry, refusedAsNewer) + "\n";
        status = kCommandFailed;
        continue;
      }
      if (stopping) {
        people += std::string(done) + " " + cell(name) + "\n";
        if (single && options.json) output.out += "null\n";
        continue;
      }
      std::optional<Dto> address;
      if (const std::optional<std::string> line = started(name, done, &address)) {
        people += *line;
        if (single && options.json) output.out += address ? dataJson(*address) : std::string("null\n");
      } else {
        output.err += (single ? "" : cell(name) + ": ") + address->Msg + "\n";
        status = kCommandFailed;
      }
    }
    if (newer) output.err += std::string(kForceHint) + "\n";
    if (!options.json) {
      output.out += people;
    } else if (!single) {
      output.out += dataJson(answer);
    }
    return status;
  }
  // Each instance of a shared workspace: its version here and on the server, whether it waits
  // to be sent, and who holds it elsewhere; with --json {"instances":ListInstanceSync's list,
  // "holders":ListInstanceHolders'}.
  int syncStatus() {
    const Dto sync = home.ListInstanceSync();
    if (!sync.IsSuccess()) return failed(sync);
    const Dto holders = home.ListInstanceHolders();
    if (!holders.IsSuccess()) return failed(holders);
    const auto listOf = [](const Dto& answer) {
      const auto* data = std::get_if<JsonData>(&answer.Data);
      return data && data->value && data->value->is_array() ? *data->value : nlohmann::ordered_json::array();
    };
    const nlohmann::ordered_json rows = listOf(sync);
    const nlohmann::ordered_json held = listOf(holders);
    if (options.json) {
      nlohmann::ordered_json both;
      both["instances"] = rows;
      both["holders"] = held;
      output.out += dataJson(success(jsonData(both)));
      return kCommandSucceeded;
    }
    std::vector<std::vector<std::string>> table_ = {{"实例名称", "本机版本", "服务器版本", "状态", "使用者"}};
    const auto version = [](const nlohmann::ordered_json& value) {
      return value.is_number() ? std::to_string(value.get<std::int64_t>()) : std::string("-");
    };
    for (const auto& row : rows) {
      const std::string name = row.value("name", "");
      std::string holder;
      for (const auto& one : held) {
        if (one.value("name", "") == name) {
          holder = one.value("host", "") + "（" + one.value("user", "") + "，自 " + one.value("since", "") + "）";
        }
      }
      const std::string state = row.value("damaged", false)      ? kServerRecordDamaged
                                : row.value("unsynced", false)   ? "未同步"
                                : row.value("remoteOnly", false) ? "仅在服务器"
                                                                 : "";
      table_.push_back({cell(name), version(row["localVersion"]), version(row["serverVersion"]), state, cell(holder)});
    }
    output.out += rows.empty() ? std::string() : table(table_);
    return kCommandSucceeded;
  }

  // What a copy's answer says it left out ("（已略过 N 个链接）"), or nothing.
  static std::string leftOutNote(const Dto& answer) {
    const auto* note = std::get_if<std::string>(&answer.Data);
    return note ? *note : std::string();
  }

  int exportTo(const std::string& name, const std::string& file) {
    const Dto answer = home.ExportInstance(name, file);
    return answered(answer, [&] { return "已导出 " + cell(name) + " 到 " + cell(file) + leftOutNote(answer) + "\n"; });
  }

  // The archive's options for the browser's process are kept with --keep-args only, and told of
  // on standard error either way. An archive that cannot be read is the import's to answer.
  int importFrom(const std::string& file, const std::string& name) {
    std::vector<std::string> arguments;
    const Dto inspected = home.InspectArchive(file);
    if (const auto* data = std::get_if<JsonData>(&inspected.Data); inspected.IsSuccess() && data && data->value) {
      for (const auto& one : data->value->value("arguments", nlohmann::ordered_json::array())) {
        if (one.is_string()) arguments.push_back(one.get<std::string>());
      }
    }
    const Dto answer =
        options.keepArgs ? home.ImportInstanceWithArgs(file, name, arguments) : home.ImportInstance(file, name);
    const int status = answered(answer, [&] { return "已导入 " + cell(name) + "\n"; });
    if (status == kCommandSucceeded && !arguments.empty()) {
      output.err += options.keepArgs ? kArchiveArgsKept + argumentLine(arguments) + "\n"
                                     : kArchiveArgsDropped + argumentLine(arguments) + kArchiveArgsKeepHint + "\n";
    }
    return status;
  }

  int duplicate(const std::string& name, const std::string& copy) {
    const Dto answer = home.DuplicateInstance(name, copy);
    return answered(answer, [&] { return "已复制 " + cell(name) + " 为 " + cell(copy) + leftOutNote(answer) + "\n"; });
  }
};

}  // namespace

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Rune rune = utf8::decode(text, pos);
    pos += rune.size;
    if (isCombining(rune.value)) continue;
    width += isWide(rune.value) ? 2 : 1;
  }
  return width;
}

int runCommand(const CliOptions& options, HomeEvent& home, CommandOutput& output, const AskUser& ask) {
  Run run{options, home, output, ask};
  const std::string& command = options.command;
  if (command == "workspaces") return run.workspaces();

  home.workspace = options.workspace;
  // A link that a rule places needs no workspace of the command's.
  if (command == "open" && !options.instance) return run.open();
  if (const std::optional<std::string> current = home.currentWorkspace(); current && current->empty()) {
    return run.failed(failure(kNoWorkspace));
  }
  if (command == "instances") return run.instances();
  if (command == "status") return run.status();
  const std::string name = options.operands.empty() ? std::string() : options.operands.front();
  if (command == "start") return run.many("start", "已启动");
  if (command == "stop") return run.many("stop", "已停止");
  if (command == "restart") return run.many("restart", "已重启");
  if (command == "add") return run.change(home.AddInstance(name), "已添加");
  if (command == "open") return run.open();
  const auto operand = [&options](std::size_t i) { return i < options.operands.size() ? options.operands[i] : ""; };
  if (command == "export") return run.exportTo(operand(0), operand(1));
  if (command == "import") return run.importFrom(operand(0), operand(1));
  if (command == "duplicate") return run.duplicate(operand(0), operand(1));
  if (command == "sync") return run.syncStatus();
  if (command == kSuperviseCommand) {
    const std::string pid = operand(1);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
      output.err += "sync-supervise: PID must be a process id\n";
      return kUsageStatus;
    }
    return superviseSharedInstance(home, operand(0), std::stoi(pid));
  }
  output.err += "unknown command '" + command + "'\n";
  return kUsageStatus;
}

}  // namespace lumoset

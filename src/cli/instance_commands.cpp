// The instances as the command line lists and changes them: listing, status, adding,
// starting, stopping and restarting one or many, and opening a link in one.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/launch_settings.h"
#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "links/link_rules.h"
#include "service/answers.h"

namespace lumoset {
namespace {

const std::vector<std::string>& namesOf(const Dto& answer) {
  static const std::vector<std::string> none;
  const auto* list = std::get_if<std::vector<std::string>>(&answer.Data);
  return list ? *list : none;
}

// A change of one instance, confirmed for people by a word and its name.
int change(CommandContext& run, const Dto& answer, std::string_view done) {
  return run.answered(answer, [&] { return std::string(done) + " " + cell(run.options.operands.front()) + "\n"; });
}

// What a start of the named instance prints for people once it is done: the word and its
// name, and with automation on the address to drive the browser at. nullopt, with the
// failure on standard error, when that address does not come.
std::optional<std::string> started(CommandContext& run, const std::string& name, std::string_view done,
                                   std::optional<Dto>* address) {
  const Dto found = run.home.GetInstanceDebugAddress(name);
  if (!found.IsSuccess() && found.Msg == kNoAutomation) return std::string(done) + " " + cell(name) + "\n";
  if (address) *address = found;
  if (!found.IsSuccess()) return std::nullopt;
  const auto* data = std::get_if<JsonData>(&found.Data);
  const std::string url = data && data->value ? data->value->value("webSocketDebuggerUrl", "") : "";
  return std::string(done) + " " + cell(name) + "\n调试地址: " + url + "\n";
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
nlohmann::ordered_json forced(CommandContext& run, std::string_view what, const std::string& name) {
  const Dto answer = what == "start" ? run.home.ForceStartInstances({name}) : run.home.ForceRestartInstances({name});
  const auto* data = std::get_if<JsonData>(&answer.Data);
  if (answer.IsSuccess() && data && data->value && data->value->is_array() && !data->value->empty()) {
    return data->value->front();
  }
  return {{"name", name}, {"code", 500}, {"msg", answer.Msg}};
}

// The instances the command acts on: those named; with --all every one, but for a start
// those whose browser does not run and for a stop those whose browser runs; with --running
// those whose browser runs. nullopt (with the failure printed) when they cannot be listed.
std::optional<std::vector<std::string>> selection(CommandContext& run, std::string_view what) {
  using Selection = CliOptions::Selection;
  if (run.options.selection == Selection::Named) return run.options.operands;
  const Dto answer = run.home.ListInstanceStatus();
  if (!answer.IsSuccess()) {
    run.failed(answer);
    return std::nullopt;
  }
  std::vector<std::string> chosen;
  const auto* data = std::get_if<JsonData>(&answer.Data);
  if (!data || !data->value || !data->value->is_array()) return chosen;
  for (const auto& entry : *data->value) {
    const bool running = entry.value("running", false);
    const bool wanted = run.options.selection == Selection::Running ? running
                        : what == "start"                           ? !running
                        : what == "stop"                            ? running
                                                                    : true;
    if (wanted) chosen.push_back(entry.value("name", ""));
  }
  return chosen;
}

// start, stop or restart of the selected instances through the bulk operation. One named
// instance answers as the single operation does (its message alone on failure, with --json
// the start's address or null); several, or --all and --running, print a line for each one
// done and each failure as "<name>: <message>", with --json the list of answers. Status 1
// when any failed.
int many(CommandContext& run, std::string_view what, std::string_view done) {
  const bool stopping = what == "stop";
  std::optional<std::vector<std::string>> chosen = selection(run, what);
  if (!chosen) return kCommandFailed;
  const bool single = run.options.selection == CliOptions::Selection::Named && chosen->size() == 1;
  int status = kCommandSucceeded;
  const bool force = run.options.force;
  const Dto answer = stopping ? run.home.StopInstances(*chosen)
                     : what == "start"
                         ? (force ? run.home.ForceStartInstances(*chosen) : run.home.StartInstances(*chosen))
                     : force ? run.home.ForceRestartInstances(*chosen)
                             : run.home.RestartInstances(*chosen);
  if (!answer.IsSuccess()) return run.failed(answer);
  const auto* data = std::get_if<JsonData>(&answer.Data);
  std::string people;
  bool newer = false;
  for (nlohmann::ordered_json entry : data && data->value ? *data->value : nlohmann::ordered_json::array()) {
    const std::string name = entry.value("name", "");
    if (entry.value("code", 0) != 200) {
      bool refusedAsNewer = false;
      const std::string why = startFailure(entry.value("msg", ""), entry, refusedAsNewer);
      if (refusedAsNewer && run.options.ask && run.ask) {
        if (run.ask(why)) {
          entry = forced(run, what, name);
        } else {
          run.output.declined = true;
        }
      } else {
        newer = newer || refusedAsNewer;
      }
    }
    if (entry.value("code", 0) != 200) {
      bool refusedAsNewer = false;
      run.output.err +=
          (single ? "" : cell(name) + ": ") + startFailure(entry.value("msg", ""), entry, refusedAsNewer) + "\n";
      status = kCommandFailed;
      continue;
    }
    if (stopping) {
      people += std::string(done) + " " + cell(name) + "\n";
      if (single && run.options.json) run.output.out += "null\n";
      continue;
    }
    std::optional<Dto> address;
    if (const std::optional<std::string> line = started(run, name, done, &address)) {
      people += *line;
      if (single && run.options.json) run.output.out += address ? dataJson(*address) : std::string("null\n");
    } else {
      run.output.err += (single ? "" : cell(name) + ": ") + address->Msg + "\n";
      status = kCommandFailed;
    }
  }
  if (newer) run.output.err += std::string(kForceHint) + "\n";
  if (!run.options.json) {
    run.output.out += people;
  } else if (!single) {
    run.output.out += dataJson(answer);
  }
  return status;
}

}  // namespace

int runInstances(CommandContext& run) {
  const Dto answer = run.home.ListInstance();
  return run.answered(answer, [&] {
    std::string out;
    for (const std::string& name : namesOf(answer)) out += cell(name) + "\n";
    return out;
  });
}

int runStatus(CommandContext& run) {
  const Dto answer = run.home.ListInstanceStatus();
  return run.answered(answer, [&] {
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
                      running    ? kRunningState
                      : occupied ? kOccupied
                                 : "未运行",
                      pid > 0 ? std::to_string(pid) : ""});
    }
    return table(rows);
  });
}

// A link opened in the instance --instance names, or else in the instance of the first rule
// for it (in the rule's workspace).
int runOpen(CommandContext& run) {
  const std::string url = linkOfArgument(run.options.operands.front());
  std::string instance;
  if (run.options.instance) {
    instance = *run.options.instance;
  } else {
    if (!isOpenableUrl(url)) return run.failed(failure(kUnsupportedLink));
    const Outcome<std::optional<LinkRule>> rule = matchingRule(run.home, url);
    if (!rule) return run.failed(answerOf(rule.error()));
    if (!*rule) {
      run.output.pickLink = url;
      return kCommandFailed;
    }
    run.home.workspace = (*rule)->workspace;
    instance = (*rule)->instance;
  }
  const Dto answer = run.options.force ? run.home.ForceOpenUrl(instance, url) : run.home.OpenUrl(instance, url);
  if (answer.Msg == kNewerProfile) {
    const auto* versions = std::get_if<JsonData>(&answer.Data);
    bool newer = false;
    run.output.err +=
        startFailure(answer.Msg, versions && versions->value ? *versions->value : nlohmann::ordered_json(), newer) +
        "\n";
    if (newer) run.output.err += std::string(kForceHint) + "\n";
    return kCommandFailed;
  }
  return run.answered(answer, [&] { return "已在 " + cell(instance) + " 中打开\n"; });
}

int runStart(CommandContext& run) { return many(run, "start", "已启动"); }

int runStop(CommandContext& run) { return many(run, "stop", "已停止"); }

int runRestart(CommandContext& run) { return many(run, "restart", "已重启"); }

int runAdd(CommandContext& run) { return change(run, run.home.AddInstance(run.operand(0)), "已添加"); }

}  // namespace lumoset

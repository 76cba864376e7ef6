// The instances as the command line lists and changes them: listing, status, adding,
// starting, stopping and restarting one or many, and opening a link in one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/automation.h"
#include "browser/launch_settings.h"
#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "instances/bulk_operations.h"
#include "instances/debug_address.h"
#include "instances/instance_status.h"
#include "instances/instances.h"
#include "instances/open_url.h"
#include "instances/profile_version_check.h"
#include "links/link_rules.h"
#include "service/answers.h"

namespace lumoset {
namespace {

// The failure of a start for people: a profile that a newer browser wrote as the question
// the page asks (newer set), which the command line answers itself with a refusal unless
// --force; any other failure in its own words.
std::string startFailure(const Failure& failure, bool& newer) {
  const std::optional<ProfileVersions> versions = newerVersionsOf(failure);
  if (!versions) return failure.message;
  newer = true;
  return newerProfileText(*versions->profile, *versions->browser);
}

// What a start of the named instance prints for people once it is done: the word and its
// name, and with automation on the address to drive the browser at (with --json that address,
// null without automation). nullopt, with the failure in `failed`, when that address does not
// come.
std::optional<std::string> started(CommandContext& run, const std::string& name, std::string_view done,
                                   std::string& json, std::optional<Failure>& failed) {
  Outcome<DebugAddress> found = instanceDebugAddress(run.home, name);
  if (!found && found.error().kind == Fault::NoAutomation) {
    json = "null\n";
    return std::string(done) + " " + cell(name) + "\n";
  }
  if (!found) {
    failed = found.error();
    return std::nullopt;
  }
  const std::string url = found->webSocketDebuggerUrl;
  json = dataJson(answerOf(std::move(found)));
  return std::string(done) + " " + cell(name) + "\n调试地址: " + url + "\n";
}

// The instances the command acts on: those named; with --all every one, but for a start
// those whose browser does not run and for a stop those whose browser runs; with --running
// those whose browser runs. nullopt (with the failure printed) when they cannot be listed.
std::optional<std::vector<std::string>> selection(CommandContext& run, std::string_view what) {
  using Selection = CliOptions::Selection;
  if (run.options.selection == Selection::Named) return run.options.operands;
  const Outcome<InstanceStatusList> statuses = listInstanceStatus(run.home);
  if (!statuses) {
    run.failed(statuses.error());
    return std::nullopt;
  }
  std::vector<std::string> chosen;
  for (const InstanceStatus& status : statuses->rows) {
    const bool wanted = run.options.selection == Selection::Running ? status.running
                        : what == "start"                           ? !status.running
                        : what == "stop"                            ? status.running
                                                                    : true;
    if (wanted) chosen.push_back(status.name);
  }
  return chosen;
}

// The bulk operation of the command on the chosen instances.
Outcome<std::vector<BulkItem>> bulk(CommandContext& run, std::string_view what, bool force,
                                    const std::vector<std::string>& names) {
  if (what == "stop") return stopInstances(run.home, names);
  if (what == "start") return force ? forceStartInstances(run.home, names) : startInstances(run.home, names);
  return force ? forceRestartInstances(run.home, names) : restartInstances(run.home, names);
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
  Outcome<std::vector<BulkItem>> answer = bulk(run, what, run.options.force, *chosen);
  if (!answer) return run.failed(answer.error());
  std::string people;
  bool newer = false;
  for (BulkItem& item : *answer) {
    if (item.failure) {
      bool refusedAsNewer = false;
      const std::string why = startFailure(*item.failure, refusedAsNewer);
      if (refusedAsNewer && run.options.ask && run.ask) {
        if (run.ask(why)) {
          // The one instance started anyway, as the bulk answer's entry.
          Outcome<std::vector<BulkItem>> forced = bulk(run, what, true, {item.name});
          if (!forced) {
            item.failure = forced.error();
          } else if (!forced->empty()) {
            item = std::move(forced->front());
          }
        } else {
          run.output.declined = true;
        }
      } else {
        newer = newer || refusedAsNewer;
      }
    }
    if (item.failure) {
      bool refusedAsNewer = false;
      run.output.err += (single ? "" : cell(item.name) + ": ") + startFailure(*item.failure, refusedAsNewer) + "\n";
      status = kCommandFailed;
      continue;
    }
    if (stopping) {
      people += std::string(done) + " " + cell(item.name) + "\n";
      if (single && run.options.json) run.output.out += "null\n";
      continue;
    }
    std::string json;
    std::optional<Failure> failed;
    if (const std::optional<std::string> line = started(run, item.name, done, json, failed)) {
      people += *line;
      if (single && run.options.json) run.output.out += json;
    } else {
      run.output.err += (single ? "" : cell(item.name) + ": ") + failed->message + "\n";
      status = kCommandFailed;
    }
  }
  if (newer) run.output.err += std::string(kForceHint) + "\n";
  if (!run.options.json) {
    run.output.out += people;
  } else if (!single) {
    run.output.out += dataJson(answerOf(std::move(answer)));
  }
  return status;
}

}  // namespace

int runInstances(CommandContext& run) {
  return run.answered(listInstances(run.home), [](const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += cell(name) + "\n";
    return out;
  });
}

int runStatus(CommandContext& run) {
  return run.answered(listInstanceStatus(run.home), [](const InstanceStatusList& statuses) {
    if (statuses.rows.empty()) return std::string();
    std::vector<std::vector<std::string>> rows = {{"实例名称", "状态", "进程"}};
    for (const InstanceStatus& status : statuses.rows) {
      // An occupied profile shows the process that holds it, never its browser's.
      const bool occupied = !status.running && status.heldBy.has_value();
      const int pid = status.running ? status.pid : occupied ? *status.heldBy : 0;
      rows.push_back({cell(status.name),
                      status.running ? kRunningState
                      : occupied     ? kOccupied
                                     : kStoppedState,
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
    if (!isOpenableUrl(url)) return run.failed(kUnsupportedLink);
    const Outcome<std::optional<LinkRule>> rule = matchingRule(run.home, url);
    if (!rule) return run.failed(rule.error());
    if (!*rule) {
      run.output.pickLink = url;
      return kCommandFailed;
    }
    run.home.workspace = (*rule)->workspace;
    instance = (*rule)->instance;
  }
  Outcome<void> opened = run.options.force ? forceOpenUrl(run.home, instance, url) : openUrl(run.home, instance, url);
  if (!opened && opened.error().kind == Fault::NewerProfile) {
    bool newer = false;
    run.output.err += startFailure(opened.error(), newer) + "\n";
    if (newer) run.output.err += std::string(kForceHint) + "\n";
    return kCommandFailed;
  }
  return run.answered(std::move(opened), [&] { return "已在 " + cell(instance) + " 中打开\n"; });
}

int runStart(CommandContext& run) { return many(run, "start", "已启动"); }

int runStop(CommandContext& run) { return many(run, "stop", "已停止"); }

int runRestart(CommandContext& run) { return many(run, "restart", "已重启"); }

int runAdd(CommandContext& run) {
  const std::string name = run.operand(0);
  return run.answered(addInstance(run.home, name), [&] { return "已添加 " + cell(name) + "\n"; });
}

}  // namespace lumoset

// A shared workspace as the command line shows it (sync status), and the supervisor a start of
// a shared instance leaves beside its browser (sync-supervise).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "service/answers.h"
#include "sharing/remote_status.h"
#include "sharing/shared_instance.h"
#include "sharing/shared_views.h"

namespace lumoset {

// Each instance of a shared workspace: its version here and on the server, whether it waits
// to be sent, and who holds it elsewhere; with --json {"instances":ListInstanceSync's list,
// "holders":ListInstanceHolders'}, each [] when empty.
int runSyncStatus(CommandContext& run) {
  Outcome<InstanceSyncRows> sync = listInstanceSync(run.home);
  if (!sync) return run.failed(sync.error());
  Outcome<InstanceHolders> holders = listInstanceHolders(run.home);
  if (!holders) return run.failed(holders.error());
  const std::vector<InstanceSyncRow>& rows = sync->rows;
  const std::vector<InstanceHolder>& held = holders->rows;
  if (run.options.json) {
    nlohmann::ordered_json both;
    both["instances"] = rows;
    both["holders"] = held;
    run.output.out += dataJson(success(jsonData(both)));
    return kCommandSucceeded;
  }
  std::vector<std::vector<std::string>> lines = {{"实例名称", "本机版本", "服务器版本", "状态", "使用者"}};
  const auto version = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  for (const InstanceSyncRow& row : rows) {
    std::string holder;
    for (const InstanceHolder& one : held) {
      if (one.name == row.name) holder = one.host + "（" + one.user + "，自 " + one.since + "）";
    }
    const std::string state = row.damaged      ? kServerRecordDamaged
                              : row.unsynced   ? kUnsyncedState
                              : row.remoteOnly ? kRemoteOnlyState
                                               : "";
    lines.push_back({cell(row.name), version(row.localVersion), version(row.serverVersion), state, cell(holder)});
  }
  run.output.out += rows.empty() ? std::string() : table(lines);
  return kCommandSucceeded;
}

int runSyncSupervise(CommandContext& run) {
  const std::string pid = run.operand(1);
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) {
    run.output.err += "sync-supervise: PID must be a process id\n";
    return kUsageStatus;
  }
  return superviseSharedInstance(run.home, run.operand(0), std::stoi(pid));
}

}  // namespace lumoset

// A shared workspace as the command line shows it (sync status), and the supervisor a start of
// a shared instance leaves beside its browser (sync-supervise).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "service/answers.h"
#include "sharing/shared_instance.h"

namespace lumoset {

// Each instance of a shared workspace: its version here and on the server, whether it waits
// to be sent, and who holds it elsewhere; with --json {"instances":ListInstanceSync's list,
// "holders":ListInstanceHolders'}.
int runSyncStatus(CommandContext& run) {
  const Dto sync = run.home.ListInstanceSync();
  if (!sync.IsSuccess()) return run.failed(sync);
  const Dto holders = run.home.ListInstanceHolders();
  if (!holders.IsSuccess()) return run.failed(holders);
  const auto listOf = [](const Dto& answer) {
    const auto* data = std::get_if<JsonData>(&answer.Data);
    return data && data->value && data->value->is_array() ? *data->value : nlohmann::ordered_json::array();
  };
  const nlohmann::ordered_json rows = listOf(sync);
  const nlohmann::ordered_json held = listOf(holders);
  if (run.options.json) {
    nlohmann::ordered_json both;
    both["instances"] = rows;
    both["holders"] = held;
    run.output.out += dataJson(success(jsonData(both)));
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
                              : row.value("unsynced", false)   ? kUnsyncedState
                              : row.value("remoteOnly", false) ? kRemoteOnlyState
                                                               : "";
    table_.push_back({cell(name), version(row["localVersion"]), version(row["serverVersion"]), state, cell(holder)});
  }
  run.output.out += rows.empty() ? std::string() : table(table_);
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

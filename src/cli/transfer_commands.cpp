// Profiles that move, as the command line writes and reads them: export, import, copy.
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "service/answers.h"

namespace lumoset {
namespace {

// What a copy's answer says it left out ("（已略过 N 个链接）"), or nothing.
std::string leftOutNote(const Dto& answer) {
  const auto* note = std::get_if<std::string>(&answer.Data);
  return note ? *note : std::string();
}

int exportTo(CommandContext& run, const std::string& name, const std::string& file) {
  const Dto answer = run.home.ExportInstance(name, file);
  return run.answered(answer,
                      [&] { return "已导出 " + cell(name) + " 到 " + cell(file) + leftOutNote(answer) + "\n"; });
}

// The archive's run.options for the browser's process are kept with --keep-args only, and told of
// on standard error either way. An archive that cannot be read is the import's to answer.
int importFrom(CommandContext& run, const std::string& file, const std::string& name) {
  std::vector<std::string> arguments;
  const Dto inspected = run.home.InspectArchive(file);
  if (const auto* data = std::get_if<JsonData>(&inspected.Data); inspected.IsSuccess() && data && data->value) {
    for (const auto& one : data->value->value("arguments", nlohmann::ordered_json::array())) {
      if (one.is_string()) arguments.push_back(one.get<std::string>());
    }
  }
  const Dto answer = run.options.keepArgs ? run.home.ImportInstanceWithArgs(file, name, arguments)
                                          : run.home.ImportInstance(file, name);
  const int status = run.answered(answer, [&] { return "已导入 " + cell(name) + "\n"; });
  if (status == kCommandSucceeded && !arguments.empty()) {
    run.output.err += run.options.keepArgs
                          ? kArchiveArgsKept + argumentLine(arguments) + "\n"
                          : kArchiveArgsDropped + argumentLine(arguments) + kArchiveArgsKeepHint + "\n";
  }
  return status;
}

int duplicate(CommandContext& run, const std::string& name, const std::string& copy) {
  const Dto answer = run.home.DuplicateInstance(name, copy);
  return run.answered(answer,
                      [&] { return "已复制 " + cell(name) + " 为 " + cell(copy) + leftOutNote(answer) + "\n"; });
}

}  // namespace

int runExport(CommandContext& run) { return exportTo(run, run.operand(0), run.operand(1)); }

int runImport(CommandContext& run) { return importFrom(run, run.operand(0), run.operand(1)); }

int runDuplicate(CommandContext& run) { return duplicate(run, run.operand(0), run.operand(1)); }

}  // namespace lumoset

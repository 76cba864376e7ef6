// Profiles that move, as the command line writes and reads them: export, import, copy.
#include <string>
#include <vector>

#include "cli/command_handlers.h"
#include "cli/terminal_table.h"
#include "service/answers.h"
#include "transfer/profile_transfer.h"
#include "transfer/transfer_progress.h"

namespace lumoset {
namespace {

// What a copy left out ("（已略过 N 个链接）"), or nothing.
std::string leftOutNote(const LinksLeftOut& leftOut) {
  return leftOut.links == 0 ? std::string() : linksLeftOutText(leftOut.links);
}

}  // namespace

int runExport(CommandContext& run) {
  const std::string name = run.operand(0);
  const std::string file = run.operand(1);
  return run.answered(exportInstance(run.home, name, file), [&](const LinksLeftOut& leftOut) {
    return "已导出 " + cell(name) + " 到 " + cell(file) + leftOutNote(leftOut) + "\n";
  });
}

// The archive's options for the browser's process are kept with --keep-args only, and told of
// on standard error either way. An archive that cannot be read is the import's to answer.
int runImport(CommandContext& run) {
  const std::string file = run.operand(0);
  const std::string name = run.operand(1);
  const Outcome<ArchiveOptionsShown> inspected = inspectArchive(run.home, file);
  const std::vector<std::string> arguments = inspected ? inspected->arguments : std::vector<std::string>();
  const int status = run.answered(run.options.keepArgs ? importInstanceWithArgs(run.home, file, name, arguments)
                                                       : importInstance(run.home, file, name),
                                  [&] { return "已导入 " + cell(name) + "\n"; });
  if (status == kCommandSucceeded && !arguments.empty()) {
    run.output.err += run.options.keepArgs
                          ? kArchiveArgsKept + argumentLine(arguments) + "\n"
                          : kArchiveArgsDropped + argumentLine(arguments) + kArchiveArgsKeepHint + "\n";
  }
  return status;
}

int runDuplicate(CommandContext& run) {
  const std::string name = run.operand(0);
  const std::string copy = run.operand(1);
  return run.answered(duplicateInstance(run.home, name, copy), [&](const LinksLeftOut& leftOut) {
    return "已复制 " + cell(name) + " 为 " + cell(copy) + leftOutNote(leftOut) + "\n";
  });
}

}  // namespace lumoset

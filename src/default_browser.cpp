/*
 * Finds the program of the default browser in two look-ups, the value of the first being the key
 * of the second, and takes the program from the front of the command found. The first step that
 * fails ends the run with its own message, so the console shows how far it came.
 */
#include "default_browser.h"

#include <string>

#include "command_line.h"
#include "util.h"

namespace lumoset {
namespace {

constexpr std::string_view kOpenFailed = "无法打开注册表项: ";
constexpr std::string_view kIdUnreadable = "无法获取注册表值: ";
constexpr std::string_view kCommandUnreadable = "无法读取注册表值: ";

// Moves the error out of answer, so a caller must return at once and not read answer.error again.
Dto lookupFailure(std::string_view prefix, platform::LookupAnswer& answer) {
  return failure(std::string(prefix) + answer.subject, std::move(answer.error));
}

}  // namespace

Dto findDefaultBrowserPath(platform::BrowserLookup& lookup, std::ostream& console) {
  using Failure = platform::LookupAnswer::Failure;

  // Declared first, destroyed last: the id's place outlives the command's.
  platform::LookupAnswer id = lookup.defaultId();
  if (id.failure == Failure::Open) return lookupFailure(kOpenFailed, id);
  if (id.failure == Failure::Read) return lookupFailure(kIdUnreadable, id);
  console << "获取注册表值成功, Progid -> {} " + id.value + "\n" << std::flush;

  platform::LookupAnswer command = lookup.command(id.value);
  if (command.failure == Failure::Open) return lookupFailure(kOpenFailed, command);
  if (command.failure == Failure::Read) return lookupFailure(kCommandUnreadable, command);
  console << "读取注册表成功: 默认浏览器命令: " + command.value + "\n" << std::flush;

  const std::vector<std::string> tokens = splitCommandLine(command.value);
  console << "命令解析结果: {} " + bracketList(tokens) + "\n" << std::flush;
  if (tokens.empty()) return failure(std::string(kEmptyDefaultCommand));

  // The check above guarantees a front token. "C:\A b\x.exe" -- "%1" hands C:\A b\x.exe to
  // programPath, without its quotes.
  return success(lookup.programPath(tokens.front()));
}

}  // namespace lumoset

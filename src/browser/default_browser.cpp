#include "browser/default_browser.h"

#include <vector>

#include "base/bracket_list.h"
#include "browser/split_command.h"

namespace lumoset {

Result<std::string, ErrorOf<SearchFailure>> findDefaultBrowserPath(platform::BrowserLookup& lookup,
                                                                   std::ostream& console) {
  using platform::LookupStep;

  platform::LookupResult id = lookup.defaultId();
  if (!id) {
    const auto kind = id.error().kind == LookupStep::Open ? SearchFailure::Unopened : SearchFailure::IdUnreadable;
    return fail(kind, std::move(id).error().error);
  }
  console << "获取注册表值成功, Progid -> {} " + *id + "\n" << std::flush;

  platform::LookupResult command = lookup.command(*id);
  if (!command) {
    const auto kind =
        command.error().kind == LookupStep::Open ? SearchFailure::Unopened : SearchFailure::CommandUnreadable;
    return fail(kind, std::move(command).error().error);
  }
  console << "读取注册表成功: 默认浏览器命令: " + *command + "\n" << std::flush;

  const std::vector<std::string> tokens = splitCommandLine(*command);
  console << "命令解析结果: {} " + bracketList(tokens) + "\n" << std::flush;
  if (tokens.empty()) {
    Error error;
    error.text = "the default browser's command holds no program";
    return fail(SearchFailure::EmptyCommand, std::move(error));
  }

  return lookup.programPath(tokens.front());
}

}  // namespace lumoset

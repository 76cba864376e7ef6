#include "links/picked_link.h"

#include <optional>
#include <vector>

#include "base/bracket_list.h"
#include "browser/launch_settings.h"
#include "browser/link_host.h"
#include "instances/child_environment.h"
#include "links/link_rules.h"
#include "platform/launch.h"
#include "service/answers.h"
#include "store/conf.h"

namespace lumoset {

Outcome<PickedLink> pickedLink(std::string_view url) {
  if (url.empty()) return refuse(Fault::NoLink);
  const std::optional<HostKey> host = urlHost(url);
  return PickedLink{std::string(url), host ? host->text : std::string()};
}

Outcome<void> rememberLinkSite(const Session& session, std::string_view url, const std::string& workspace,
                               const std::string& instance) {
  const std::optional<HostKey> host = urlHost(url);
  if (!host) return {};
  return addLinkRule(session, {host->text, workspace, instance});
}

Outcome<void> openWithoutProfile(const Session& session, std::string_view url) {
  if (url.empty()) return refuse(Fault::NoLink);
  if (!isOpenableUrl(url)) return refuse(Fault::UnsupportedLink);
  const std::optional<std::string> workspace = session.currentWorkspace();
  if (!workspace || workspace->empty()) return refuse(Fault::NoWorkspaceChosen);
  const Result<WorkspaceConf> conf = readWorkspaceConf(*workspace);
  if (!conf) return fail(cannotDo(session.ctx, Fault::RecordUnreadable, conf.error()));
  if (conf->BrowserPath.empty()) return refuse(Fault::NoBrowserPath);
  const std::vector<std::string> arguments{std::string(url)};
  LogInfo(session.ctx, "浏览器路径: " + conf->BrowserPath + ", 打开链接参数: " + bracketList(arguments));
  const Result<int> started = platform::launchDetached(conf->BrowserPath, arguments, browserEnvironment());
  if (!started) return fail(cannotDo(session.ctx, Fault::StartFailed, started.error()));
  return {};
}

}  // namespace lumoset

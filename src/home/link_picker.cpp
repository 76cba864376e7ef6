#include "home/link_picker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "instances/instance_records.h"
#include "instances/instance_status.h"
#include "instances/open_url.h"
#include "links/picked_link.h"
#include "service/answers.h"
#include "service/failure.h"
#include "service/session.h"
#include "store/data_dir.h"
#include "store/names.h"

namespace lumoset {
namespace {

// One instance as the picker lists it.
struct Choice {
  std::string workspace;
  std::string name;
  std::string remark;
  bool running = false;
  std::optional<std::string> lastStarted;
};

// A session of one workspace, with this process's record of the browsers it started, and every
// feature's part in an instance's life (a start from the picker takes a shared instance's lease
// as any other does).
HomeEvent sessionOf(const LinkPicker& picker, const std::string& workspace) {
  HomeEvent session;
  session.ctx = picker.ctx;
  session.launches = picker.launches;
  session.workspace = workspace;
  return session;
}

// The instances of one workspace, in its listing's order; none when it cannot be read.
std::optional<std::vector<Choice>> choicesOf(const LinkPicker& picker, const std::string& workspace) {
  HomeEvent session = sessionOf(picker, workspace);
  const Outcome<InstanceDetails> details = listInstanceDetails(session);
  if (!details) return std::nullopt;
  std::map<std::string, bool> running;
  if (const Outcome<InstanceStatusList> statuses = listInstanceStatus(session)) {
    for (const InstanceStatus& status : statuses->rows) running[status.name] = status.running;
  }
  std::vector<Choice> choices;
  for (const InstanceDetail& detail : details->rows) {
    choices.push_back(Choice{workspace, detail.name, detail.remark, running[detail.name], detail.lastStarted});
  }
  return choices;
}

}  // namespace

void LinkPicker::finish(bool opened) {
  if (ended->exchange(true)) return;
  if (finished) finished(opened);
  CloseWindow(ctx);
}

Dto LinkPicker::GetLink() { return answerOf(pickedLink(url)); }

Dto LinkPicker::ListPickInstances() {
  const Listing workspaces = GetWorkspaceDirs();
  if (!workspaces) return listingFailure(ctx, workspaces.error());
  std::vector<Choice> all;
  for (const std::string& workspace : *workspaces) {
    std::optional<std::vector<Choice>> choices = choicesOf(*this, workspace);
    if (!choices) {
      LogError(ctx, "读取工作空间失败: " + workspace);
      continue;
    }
    std::move(choices->begin(), choices->end(), std::back_inserter(all));
  }
  if (all.empty()) return success();
  // RFC 3339 UTC texts of one form order as their times do.
  std::stable_sort(all.begin(), all.end(), [](const Choice& a, const Choice& b) {
    if (a.running != b.running) return a.running;
    if (a.lastStarted.has_value() != b.lastStarted.has_value()) return a.lastStarted.has_value();
    return a.lastStarted && *a.lastStarted > *b.lastStarted;
  });
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const Choice& choice : all) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["workspace"] = choice.workspace;
    row["name"] = choice.name;
    row["remark"] = choice.remark;
    row["running"] = choice.running;
    row["lastStarted"] = choice.lastStarted ? nlohmann::ordered_json(*choice.lastStarted) : nullptr;
    rows.push_back(std::move(row));
  }
  return success(jsonData(std::move(rows)));
}

Dto LinkPicker::OpenPicked(std::string workspace, std::string name, bool remember) {
  return openPicked(workspace, name, remember, false);
}

Dto LinkPicker::ForceOpenPicked(std::string workspace, std::string name, bool remember) {
  return openPicked(workspace, name, remember, true);
}

Dto LinkPicker::openPicked(const std::string& workspace, const std::string& name, bool remember, bool force) {
  if (url.empty()) return failure(kNoLink);
  if (!isValidName(workspace)) return failure(kInvalidName);
  HomeEvent session = sessionOf(*this, workspace);
  Outcome<void> opened = force ? forceOpenUrl(session, name, url) : openUrl(session, name, url);
  if (!opened) return answerOf(std::move(opened).error());
  if (remember) {
    // The link is open: a rule that could not be kept is told of, and the picker ends anyway.
    if (const Outcome<void> kept = rememberLinkSite(session, url, workspace, name); !kept) {
      LogError(ctx, std::string(kLinkRuleNotAdded) + ": " + kept.error().message);
    }
  }
  finish(true);
  return success();
}

Dto LinkPicker::OpenWithoutProfile() {
  // The current workspace's browser, whatever workspace the picker's instances are in.
  Session session;
  session.ctx = ctx;
  const Outcome<void> opened = openWithoutProfile(session, url);
  if (opened) finish(true);
  return answerOf(opened);
}

void LinkPicker::abandon() {
  if (ended->exchange(true)) return;
  if (finished) finished(false);
}

Dto LinkPicker::ClosePicker() {
  if (url.empty()) return failure(kNoLink);
  finish(false);
  return success();
}

}  // namespace lumoset

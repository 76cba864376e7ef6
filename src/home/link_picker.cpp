#include "home/link_picker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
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

// The operations of one workspace, with this process's record of the browsers it started.
HomeEvent serviceOf(const LinkPicker& picker, const std::string& workspace) {
  HomeEvent home;
  home.ctx = picker.ctx;
  home.launches = picker.launches;
  home.workspace = workspace;
  return home;
}

const nlohmann::ordered_json* listOf(const Dto& answer) {
  const auto* data = std::get_if<JsonData>(&answer.Data);
  return data && data->value && data->value->is_array() ? &*data->value : nullptr;
}

// The instances of one workspace, in its listing's order; none when it cannot be read.
std::optional<std::vector<Choice>> choicesOf(const LinkPicker& picker, const std::string& workspace) {
  HomeEvent home = serviceOf(picker, workspace);
  const Dto details = home.ListInstanceDetails();
  if (!details.IsSuccess()) return std::nullopt;
  const Dto status = home.ListInstanceStatus();
  std::map<std::string, bool> running;
  if (const auto* list = listOf(status)) {
    for (const auto& entry : *list) running[entry.value("name", "")] = entry.value("running", false);
  }
  std::vector<Choice> choices;
  if (const auto* list = listOf(details)) {
    for (const auto& entry : *list) {
      Choice choice{workspace, entry.value("name", ""), entry.value("remark", ""), false, std::nullopt};
      choice.running = running[choice.name];
      if (const auto at = entry.find("lastStarted"); at != entry.end() && at->is_string()) {
        choice.lastStarted = at->get<std::string>();
      }
      choices.push_back(std::move(choice));
    }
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
  HomeEvent home = serviceOf(*this, workspace);
  Dto opened = force ? home.ForceOpenUrl(name, url) : home.OpenUrl(name, url);
  if (!opened.IsSuccess()) return opened;
  if (remember) {
    // The link is open: a rule that could not be kept is told of, and the picker ends anyway.
    if (const Outcome<void> kept = rememberLinkSite(home, url, workspace, name); !kept) {
      LogError(ctx, std::string(kLinkRuleNotAdded) + ": " + kept.error().message);
    }
  }
  finish(true);
  return opened;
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

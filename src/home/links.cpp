// The page's operations of the links (links/): the rules that choose which instance opens a
// link, and Lumoset as the desktop's default web browser.
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "links/default_web_browser.h"
#include "links/link_rules.h"
#include "service/failure.h"

namespace lumoset {

Dto HomeEvent::ListLinkRules() { return answerOf(listLinkRules(*this)); }

Dto HomeEvent::SaveLinkRules(std::vector<LinkRule> rules) { return answerOf(saveLinkRules(*this, std::move(rules))); }

Dto HomeEvent::GetDefaultBrowser() { return answerOf(defaultBrowserState(*this)); }

Dto HomeEvent::SetDefaultBrowser() { return answerOf(makeDefaultBrowser(*this)); }

}  // namespace lumoset

#pragma once
// The rules that choose which instance opens a link: links.json beside conf.json (in the
// working directory, or the data home), an ordered list of
// {"host":"example.com","workspace":"team","instance":"a"}. conf.json keeps its bytes. The file
// is written whole to a temporary name and renamed into place, under the change lock of its
// directory; a missing file means no rules. A file that cannot be read or does not decode is
// a failure, never taken as empty, and never replaced.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace lumoset {

inline constexpr char kLinkRulesFile[] = "links.json";

// Links to host (and the names below it) open in the instance of the workspace. The host is
// kept as the user wrote it (browser/link_host.h reads it).
struct LinkRule {
  std::string host;
  std::string workspace;
  std::string instance;

  bool operator==(const LinkRule&) const = default;
};

void to_json(nlohmann::json& out, const LinkRule& rule);
void to_json(nlohmann::ordered_json& out, const LinkRule& rule);
// A missing or null member is the empty text; one of another kind throws nlohmann's type_error.
void from_json(const nlohmann::json& in, LinkRule& rule);

// The rules of the directory that holds conf.json, in their order.
Result<std::vector<LinkRule>> readLinkRules(const std::string& dir);

enum class LinkRulesFailure {
  Unreadable,  // the file (or its directory's lock) cannot be read: nothing was changed
  NotSaved,    // the changed rules could not be written
};

// Reads the rules, lets change edit them and writes them back when it answers true, all under
// the change lock. A file that cannot be read is not replaced, and change is then not called.
Result<void, ErrorOf<LinkRulesFailure>> changeLinkRules(const std::string& dir,
                                                        const std::function<bool(std::vector<LinkRule>&)>& change);

// The first rule, in the list's order, whose host the URL's host falls under (browser/link_host.h)
// and that usable accepts (none: every rule); none for a URL that is not an absolute http or
// https URL with a host, or a rule host that is not one.
std::optional<LinkRule> firstMatch(const std::vector<LinkRule>& rules, std::string_view url,
                                   const std::function<bool(const LinkRule&)>& usable = nullptr);

}  // namespace lumoset

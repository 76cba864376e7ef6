#pragma once
// A browser's start for a profile, planned in one place from what the store holds: the program
// and its whole argument vector, what goes from the profile first (the automation port file of
// an earlier run), what is written into it before the browser reads it (Firefox's proxy in
// user.js), and where the browser's standard error is kept. A start carries the plan out as it
// is; the page's view of what an instance starts with is the plan's program and arguments, so
// the two cannot differ. Every browser starts with the same environment (the instances'
// child_environment.h): a plan adds nothing to it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "browser/launch_command.h"
#include "browser/launch_settings.h"

namespace lumoset {

// What a start knows once it has read the store.
struct LaunchInput {
  std::string program;  // the workspace's browser
  std::string browserType;
  std::string profileDir;
  // What the instance starts with (its own settings over the workspace's, checked); none for a
  // link handed to the browser of the profile that runs, which is given the profile and the
  // link alone (its own settings are in force already).
  std::optional<LaunchSettings> settings;
  // A link to open in place of the start pages.
  std::optional<std::string> url;
};

// A file of preferences inside the profile that the browser reads at its start, holding
// Lumoset's proxy block.
struct ProfilePrefs {
  std::string file;   // its name inside the profile
  std::string proxy;  // the proxy it sets, "" to set the browser's own default back

  // The file as it has to be, given it as it is (nullopt: there is none); nullopt where it stays
  // as it is: a profile that never had a proxy keeps its file, or its lack of one, untouched.
  std::optional<std::string> over(const std::optional<std::string>& current) const;
};

struct LaunchPlan {
  std::string program;
  std::vector<std::string> arguments;  // after the program
  // Files removed from the profile before the start (names inside it).
  std::vector<std::string> staleFiles;
  // Written into the profile before the start.
  std::optional<ProfilePrefs> prefs;
  // Where the browser's standard error is kept, so that one that ends at once can be told why;
  // none for a hand-over, which ends once it has handed the link on.
  std::optional<std::string> errorLog;
};

// The plan of the start, refused as profileArguments refuses.
Result<LaunchPlan, ProfileRefusal> planLaunch(const LaunchInput& input);

// Why the program, a browser of the type, gets no profile at all; nullopt where it gets one. A
// start asks before it does anything that a refusal would have to undo.
std::optional<ProfileRefusal> profileRefusal(std::string_view program, std::string_view browserType);

// Where the browser started with the profile writes its standard error.
std::string browserErrorLogPath(const std::string& profileDir);

}  // namespace lumoset

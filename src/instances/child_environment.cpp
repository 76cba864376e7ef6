/*
 * Builds environment lists for started programs: the supervisor's is the browser's stripped list,
 * with the password entry added back only when asked for and set.
 */
#include "instances/child_environment.h"

#include "platform/environment.h"

namespace lumoset {

std::vector<std::string> browserEnvironment() { return platform::environmentWithout({kRemoteSecretPrefix}); }

std::vector<std::string> supervisorEnvironment(bool passwordFromEnvironment) {
  std::vector<std::string> entries = browserEnvironment();
  if (!passwordFromEnvironment) return entries;
  if (auto password = platform::environmentVariable(kRemotePasswordVariable)) {
    entries.push_back(std::string(kRemotePasswordVariable) + "=" + *password);
  }
  return entries;
}

}  // namespace lumoset

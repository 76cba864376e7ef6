// The page's instance operations, each the instances' own (src/instances/) made into its answer.
#include <nlohmann/json.hpp>

#include "home/home_event.h"
#include "instances/bulk_operations.h"
#include "instances/debug_address.h"
#include "instances/instance_command.h"
#include "instances/instance_lifecycle.h"
#include "instances/instance_records.h"
#include "instances/instance_status.h"
#include "instances/instances.h"
#include "instances/launch_settings_ops.h"
#include "instances/open_url.h"
#include "instances/profile_version_check.h"

namespace lumoset {

// The operations here share one shape: the free function does the work on this object as its
// Session, which brings the shell context and the hooks set by the constructor, and answerOf makes
// its result the page's Dto. StartInstance("a"), for example, is startInstance(*this, "a") and
// then answerOf. A rule about instances belongs in the free function, not here.
Dto HomeEvent::ListInstance() { return answerOf(listInstances(*this)); }
Dto HomeEvent::AddInstance(std::string name) { return answerOf(addInstance(*this, name)); }
Dto HomeEvent::StartInstance(std::string name) { return answerOf(startInstance(*this, name)); }
// The forced variants call functions of their own instead of passing a flag, so a plain start
// cannot become a forced one through a wrong argument.
Dto HomeEvent::ForceStartInstance(std::string name) { return answerOf(forceStartInstance(*this, name)); }

Dto HomeEvent::ListInstanceStatus() { return answerOf(listInstanceStatus(*this)); }
Dto HomeEvent::InstanceStatusChanges(std::uint64_t since) { return answerOf(instanceStatusChanges(*this, since)); }
Dto HomeEvent::StopInstance(std::string name) { return answerOf(stopInstance(*this, name)); }
Dto HomeEvent::RestartInstance(std::string name) { return answerOf(restartInstance(*this, name)); }
Dto HomeEvent::ForceRestartInstance(std::string name) { return answerOf(forceRestartInstance(*this, name)); }
Dto HomeEvent::DeleteInstance(std::string name) { return answerOf(deleteInstance(*this, name)); }
Dto HomeEvent::PurgeInstance(std::string name) { return answerOf(purgeInstance(*this, name)); }
Dto HomeEvent::RenameInstance(std::string name, std::string newName) {
  // Both names are strings, so the compiler would not notice a swap: the present name comes first,
  // the new one second.
  return answerOf(renameInstance(*this, name, newName));
}

// The answer covers the whole list, so its code 200 does not mean that every instance started.
// Callers must look at the code of each entry.
Dto HomeEvent::StartInstances(std::vector<std::string> names) { return answerOf(startInstances(*this, names)); }
Dto HomeEvent::StopInstances(std::vector<std::string> names) { return answerOf(stopInstances(*this, names)); }
Dto HomeEvent::RestartInstances(std::vector<std::string> names) { return answerOf(restartInstances(*this, names)); }
Dto HomeEvent::ForceStartInstances(std::vector<std::string> names) {
  return answerOf(forceStartInstances(*this, names));
}
Dto HomeEvent::ForceRestartInstances(std::vector<std::string> names) {
  return answerOf(forceRestartInstances(*this, names));
}
Dto HomeEvent::DeleteInstances(std::vector<std::string> names) { return answerOf(deleteInstances(*this, names)); }
// Takes no names, so it cannot single out one instance. It is meant to arrive while a bulk call is
// still under way, so calls on this object can overlap.
Dto HomeEvent::CancelInstances() { return answerOf(cancelInstances(*this)); }

// The url goes on as the page gave it; openUrl is what refuses an unsupported one.
Dto HomeEvent::OpenUrl(std::string name, std::string url) { return answerOf(openUrl(*this, name, url)); }
Dto HomeEvent::ForceOpenUrl(std::string name, std::string url) { return answerOf(forceOpenUrl(*this, name, url)); }

Dto HomeEvent::LoadInstanceSettings(std::string name) { return answerOf(loadInstanceSettings(*this, name)); }
Dto HomeEvent::SaveInstanceSettings(std::string name, LaunchSettings settings) {
  return answerOf(saveInstanceSettings(*this, name, settings));
}
Dto HomeEvent::LoadWorkspaceSettings() { return answerOf(loadWorkspaceSettings(*this)); }
Dto HomeEvent::SaveWorkspaceSettings(WorkspaceSettings settings) {
  // The settings are this call's own copy and are moved on, so they must not be read after this.
  return answerOf(saveWorkspaceSettings(*this, std::move(settings)));
}
Dto HomeEvent::ListInstanceRemarks() { return answerOf(listInstanceRemarks(*this)); }
Dto HomeEvent::GetInstanceCommand(std::string name) { return answerOf(instanceCommand(*this, name)); }

Dto HomeEvent::ListInstanceDetails() { return answerOf(listInstanceDetails(*this)); }
Dto HomeEvent::GetInstanceSort() { return answerOf(instanceSort(*this)); }
Dto HomeEvent::SetInstanceSort(std::string sort) { return answerOf(setInstanceSort(*this, sort)); }

Dto HomeEvent::CheckProfileVersion(std::string name) { return answerOf(checkProfileVersion(*this, name)); }
// This call may wait for the browser to listen, so it can return much later than the plain queries
// around it.
Dto HomeEvent::GetInstanceDebugAddress(std::string name) { return answerOf(instanceDebugAddress(*this, name)); }

}  // namespace lumoset

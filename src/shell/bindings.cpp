#include "bindings.h"

namespace lumoset::shell {

void bindServices(Bridge& bridge, App& app, HomeEvent& home, LinkPicker& picker) {
  bridge.service("App", app).bind("Greet", &App::Greet, {"name"});
  auto homeEvent = bridge.service("HomeEvent", home);
  homeEvent.bind("AddInstance", &HomeEvent::AddInstance, {"name"})
      .bind("AddWorkspace", &HomeEvent::AddWorkspace, {"name"})
      .bind("ChangeBrowserType", &HomeEvent::ChangeBrowserType, {"type"})
      .bind("GetCurrWorkspace", &HomeEvent::GetCurrWorkspace)
      .bind("GetDefaultBrowserPath", &HomeEvent::GetDefaultBrowserPath)
      .bind("ListInstance", &HomeEvent::ListInstance)
      .bind("ListInstanceDetails", &HomeEvent::ListInstanceDetails)
      .bind("ListInstanceRemarks", &HomeEvent::ListInstanceRemarks)
      .bind("ListInstanceHolders", &HomeEvent::ListInstanceHolders)
      .bind("ListInstanceSync", &HomeEvent::ListInstanceSync)
      .bind("SaveWorkspaceRemote", &HomeEvent::SaveWorkspaceRemote, {"remote"})
      .bind("LoadWorkspaceRemote", &HomeEvent::LoadWorkspaceRemote)
      .bind("TestWorkspaceRemote", &HomeEvent::TestWorkspaceRemote)
      .bind("ListLinkRules", &HomeEvent::ListLinkRules)
      .bind("SaveLinkRules", &HomeEvent::SaveLinkRules, {"rules"})
      .bind("GetInstanceSort", &HomeEvent::GetInstanceSort)
      .bind("SetInstanceSort", &HomeEvent::SetInstanceSort, {"sort"})
      .bind("ListWorkspace", &HomeEvent::ListWorkspace)
      .bind("LoadBrowserConf", &HomeEvent::LoadBrowserConf)
      .bind("LoadCurrWorkspaceConf", &HomeEvent::LoadCurrWorkspaceConf)
      .bind("LoadInstanceSettings", &HomeEvent::LoadInstanceSettings, {"name"})
      .bind("LoadWorkspaceSettings", &HomeEvent::LoadWorkspaceSettings)
      .bind("SaveInstanceSettings", &HomeEvent::SaveInstanceSettings, {"name", "settings"})
      .bind("SaveWorkspaceSettings", &HomeEvent::SaveWorkspaceSettings, {"settings"})
      .bind("SelectPath", &HomeEvent::SelectPath, {"path"})
      .bind("SetCurrentWorkspace", &HomeEvent::SetCurrentWorkspace, {"name"})
      .bind("StartInstance", &HomeEvent::StartInstance, {"name"});
  // The instances' lifecycle, their launchers, and renaming and deleting workspaces.
  homeEvent.bind("InstanceStatusChanges", &HomeEvent::InstanceStatusChanges, {"since"})
      .bind("ListInstanceStatus", &HomeEvent::ListInstanceStatus)
      .bind("StopInstance", &HomeEvent::StopInstance, {"name"})
      .bind("RestartInstance", &HomeEvent::RestartInstance, {"name"})
      .bind("DeleteInstance", &HomeEvent::DeleteInstance, {"name"})
      .bind("PurgeInstance", &HomeEvent::PurgeInstance, {"name"})
      .bind("RenameInstance", &HomeEvent::RenameInstance, {"name", "newName"})
      .bind("CreateInstanceShortcut", &HomeEvent::CreateInstanceShortcut, {"name"})
      .bind("RenameWorkspace", &HomeEvent::RenameWorkspace, {"name", "newName"})
      .bind("DeleteWorkspace", &HomeEvent::DeleteWorkspace, {"name"})
      .bind("PurgeWorkspace", &HomeEvent::PurgeWorkspace, {"name"})
      .bind("GetInstanceDebugAddress", &HomeEvent::GetInstanceDebugAddress, {"name"})
      .bind("StartInstances", &HomeEvent::StartInstances, {"names"})
      .bind("StopInstances", &HomeEvent::StopInstances, {"names"})
      .bind("RestartInstances", &HomeEvent::RestartInstances, {"names"})
      .bind("DeleteInstances", &HomeEvent::DeleteInstances, {"names"})
      .bind("CancelInstances", &HomeEvent::CancelInstances)
      .bind("OpenUrl", &HomeEvent::OpenUrl, {"name", "url"})
      .bind("ExportInstance", &HomeEvent::ExportInstance, {"name", "path"})
      .bind("ImportInstance", &HomeEvent::ImportInstance, {"path", "name"})
      .bind("DuplicateInstance", &HomeEvent::DuplicateInstance, {"name", "newName"})
      .bind("ChooseExportFile", &HomeEvent::ChooseExportFile, {"name"})
      .bind("ChooseImportFile", &HomeEvent::ChooseImportFile)
      .bind("CheckProfileVersion", &HomeEvent::CheckProfileVersion, {"name"})
      .bind("ListImportableProfiles", &HomeEvent::ListImportableProfiles)
      .bind("ImportProfile", &HomeEvent::ImportProfile, {"path", "name"})
      .bind("GetDefaultBrowser", &HomeEvent::GetDefaultBrowser)
      .bind("SetDefaultBrowser", &HomeEvent::SetDefaultBrowser);
  bridge.service("LinkPicker", picker)
      .bind("GetLink", &LinkPicker::GetLink)
      .bind("ListPickInstances", &LinkPicker::ListPickInstances)
      .bind("OpenPicked", &LinkPicker::OpenPicked, {"workspace", "name", "remember"})
      .bind("OpenWithoutProfile", &LinkPicker::OpenWithoutProfile)
      .bind("ClosePicker", &LinkPicker::ClosePicker);
}

}  // namespace lumoset::shell

#include "bindings.h"

namespace lumoset::shell {

void bindServices(Bridge& bridge, App& app, HomeEvent& home) {
  bridge.service("App", app).bind("Greet", &App::Greet, {"name"});
  bridge.service("HomeEvent", home)
      .bind("AddInstance", &HomeEvent::AddInstance, {"name"})
      .bind("AddWorkspace", &HomeEvent::AddWorkspace, {"name"})
      .bind("ChangeBrowserType", &HomeEvent::ChangeBrowserType, {"type"})
      .bind("GetCurrWorkspace", &HomeEvent::GetCurrWorkspace)
      .bind("GetDefaultBrowserPath", &HomeEvent::GetDefaultBrowserPath)
      .bind("ListInstance", &HomeEvent::ListInstance)
      .bind("ListWorkspace", &HomeEvent::ListWorkspace)
      .bind("LoadBrowserConf", &HomeEvent::LoadBrowserConf)
      .bind("LoadCurrWorkspaceConf", &HomeEvent::LoadCurrWorkspaceConf)
      .bind("SelectPath", &HomeEvent::SelectPath, {"path"})
      .bind("SetCurrentWorkspace", &HomeEvent::SetCurrentWorkspace, {"name"})
      .bind("StartInstance", &HomeEvent::StartInstance, {"name"});
}

}  // namespace lumoset::shell

#include "bindings.h"

namespace lumoset::shell {

void bindServices(Bridge& bridge, App& app, HomeEvent& home) {
  bridge.service("App", app).bind("Greet", &App::Greet);
  bridge.service("HomeEvent", home)
      .bind("AddInstance", &HomeEvent::AddInstance)
      .bind("AddWorkspace", &HomeEvent::AddWorkspace)
      .bind("ChangeBrowserType", &HomeEvent::ChangeBrowserType)
      .bind("GetCurrWorkspace", &HomeEvent::GetCurrWorkspace)
      .bind("GetDefaultBrowserPath", &HomeEvent::GetDefaultBrowserPath)
      .bind("ListInstance", &HomeEvent::ListInstance)
      .bind("ListWorkspace", &HomeEvent::ListWorkspace)
      .bind("LoadBrowserConf", &HomeEvent::LoadBrowserConf)
      .bind("LoadCurrWorkspaceConf", &HomeEvent::LoadCurrWorkspaceConf)
      .bind("SelectPath", &HomeEvent::SelectPath)
      .bind("SetCurrentWorkspace", &HomeEvent::SetCurrentWorkspace)
      .bind("StartInstance", &HomeEvent::StartInstance);
}

}  // namespace lumoset::shell

// The page's operations of the workspaces (workspaces/): listing and making them, the current
// one and its record, and the browser they run.
#include <string>
#include <utility>

#include "home/home_event.h"
#include "service/failure.h"
#include "workspaces/browser_choice.h"
#include "workspaces/workspaces.h"

namespace lumoset {
namespace {

// The answer of a change the page takes "" from once it is done.
Dto changeAnswer(const Outcome<void>& done) { return done ? success(std::string()) : answerOf(done.error()); }

}  // namespace

Dto HomeEvent::ListWorkspace() { return answerOf(listWorkspaces(*this)); }

Dto HomeEvent::AddWorkspace(std::string name) { return answerOf(addWorkspace(*this, name)); }

Dto HomeEvent::GetCurrWorkspace() { return success(currentWorkspaceName()); }

Dto HomeEvent::SetCurrentWorkspace(std::string name) {
  return changeAnswer(setCurrentWorkspace(*this, std::move(name)));
}

Dto HomeEvent::LoadCurrWorkspaceConf() { return answerOf(loadWorkspaceConf(*this)); }

Dto HomeEvent::LoadBrowserConf() { return answerOf(loadBrowserPath(*this)); }

Dto HomeEvent::GetDefaultBrowserPath() { return answerOf(defaultBrowserPath(*this)); }

Dto HomeEvent::SelectPath(std::string path) { return answerOf(selectBrowserPath(*this, path)); }

Dto HomeEvent::ChangeBrowserType(std::string type) { return changeAnswer(changeBrowserType(*this, std::move(type))); }

}  // namespace lumoset

#include "workspaces/browser_choice.h"

#include <iostream>
#include <memory>
#include <utility>

#include "browser/default_browser.h"
#include "platform/paths.h"
#include "service/answers.h"
#include "service/targets.h"
#include "store/conf.h"

namespace lumoset {

Outcome<std::string> lookUpDefaultBrowser(platform::BrowserLookup& lookup, std::ostream& console) {
  Result<std::string, ErrorOf<SearchFailure>> found = findDefaultBrowserPath(lookup, console);
  if (found) return std::move(found).value();
  const ErrorOf<SearchFailure>& stopped = found.error();
  switch (stopped.kind) {
    case SearchFailure::Unopened:
      return refuseSaying(Fault::KeyUnopened, std::string(kOpenFailed) + stopped.error.path, errorValue(stopped.error));
    case SearchFailure::IdUnreadable:
      return refuseSaying(Fault::IdUnreadable, std::string(kIdUnreadable) + stopped.error.path,
                          errorValue(stopped.error));
    case SearchFailure::CommandUnreadable:
      return refuseSaying(Fault::CommandUnreadable, std::string(kCommandUnreadable) + stopped.error.path,
                          errorValue(stopped.error));
    case SearchFailure::EmptyCommand: break;
  }
  return refuse(Fault::EmptyDefaultCommand);
}

Outcome<std::string> defaultBrowserPath(const Session& session) {
  const std::unique_ptr<platform::BrowserLookup> lookup = platform::makeBrowserLookup();
  Outcome<std::string> found = lookUpDefaultBrowser(*lookup, std::cout);
  if (!found && found.error().kind == Fault::EmptyDefaultCommand) LogError(session.ctx, found.error().message);
  return found;
}

Outcome<std::string> loadBrowserPath(Session& session) {
  const AppConf conf = appConfCopy();
  if (!conf.Path.empty()) return conf.Path;

  Outcome<std::string> found = defaultBrowserPath(session);
  if (!found) found = selectBrowserPath(session, "");
  if (!found) return found;

  if (const Result<void> written = SetPath(*found); !written) logFailure(session.ctx, kSaveFailed, written.error());
  return found;
}

Outcome<std::string> selectBrowserPath(Session& session, const std::string& path) {
  OpenDialogRequest request;
  if (path.empty()) {
    request.defaultDirectory = ".";
  } else {
    request.defaultDirectory = platform::directoryPart(path);
    request.defaultFilename = platform::lastElement(path);
  }
  request.filters = {FileFilter::programs("可执行程序")};

  const DialogResult chosen = OpenFileDialog(session.ctx, request);
  if (!chosen.ok) {
    Error notChosen;
    notChosen.text = chosen.error;
    return refuse(Fault::NoFileChosen, errorValue(notChosen));
  }

  if (const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Unchecked); !target) {
    return fail(target.error());
  }
  const auto change = SetBrowserPath(chosen.path);
  if (!change) return fail(changeFailed(session.ctx, change.error()));
  return chosen.path;
}

Outcome<void> changeBrowserType(Session& session, std::string type) {
  if (const Outcome<WorkspaceTarget> target = currentTarget(session, Presence::Unchecked); !target) {
    return fail(target.error());
  }
  const auto change = SetBrowserType(std::move(type));
  if (!change) return fail(changeFailed(session.ctx, change.error()));
  return {};
}

}  // namespace lumoset

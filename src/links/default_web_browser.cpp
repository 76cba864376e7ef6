#include "links/default_web_browser.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/desktop_entry.h"
#include "links/link_handler_entry.h"
#include "platform/data_home.h"
#include "platform/default_web_browser.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "service/answers.h"
#include "service/program_call.h"
#include "store/data_dir.h"

namespace lumoset {
namespace {

const std::string kHandlerId(platform::kLinkHandlerId);

// Where links reach the program from: the data home, or the data directory named with
// --data-dir (the system starts the program with no working directory of ours).
Result<ProgramCall> handlerCall() {
  Result<std::string> dataDir = GetDataDir();
  if (!dataDir) return fail(std::move(dataDir).error());
  return programCallFor(*dataDir);
}

// Where the system keeps its browsers in registrations of their own (Windows), this program
// registers itself each time, so that links reach the program where it is now, in this data
// directory.
Result<void> registerHandler(Context ctx) {
  Result<ProgramCall> call = handlerCall();
  if (!call) return fail(std::move(call).error());
  std::vector<std::string> command{call->program};
  dataOptions(*call, command);
  LogInfo(ctx, "注册链接处理程序: " + call->program);
  return platform::registerLinkHandler(kHandlerId, command);
}

// Where no entry of the handler's id is installed (a program run from where it was built, or
// unpacked by hand), the user's applications folder gets one that opens links through this
// program, in this data directory. One of the user's own folder is written again each time:
// it may name another data directory, or come from a version that named its data only in
// Path= (which xdg-open without a desktop passes over).
Result<void> ensureHandlerEntry(Context ctx) {
  if (!platform::kLinkHandlerIsFile) return registerHandler(ctx);
  Result<std::string> dir = platform::applicationsDirectory();
  if (!dir) return fail(std::move(dir).error());
  const std::string path = platform::joinPath({*dir, kHandlerId});
  const bool ownEntry = static_cast<bool>(platform::statPath(path));
  if (!ownEntry && platform::findsDesktopEntry(kHandlerId)) return {};
  Result<ProgramCall> found = handlerCall();
  if (!found) return fail(std::move(found).error());
  const ProgramCall& call = *found;
  if (!fitsDesktopEntry(call.program) || !fitsDesktopEntry(call.workDir)) {
    return fail(Error{EILSEQ, "", call.program, "not UTF-8: " + call.workDir});
  }
  if (Result<void> made = platform::ensureDirectory(*dir); !made) return made;
  LogInfo(ctx, "写入链接处理程序: " + path);
  return platform::replaceFile(path, linkHandlerText(call));
}

}  // namespace

Outcome<DefaultBrowserState> defaultBrowserState(const Session& session) {
  const Result<bool> isDefault = platform::isDefaultWebBrowser(kHandlerId);
  if (!isDefault)
    return fail(cannotDo(session.ctx, Fault::DefaultBrowserUnknown, isDefault.error(), Reason::InMessage));
  return DefaultBrowserState{*isDefault};
}

Outcome<void> makeDefaultBrowser(Session& session) {
  LogInfo(session.ctx, "设为默认浏览器");
  if (const Result<void> entry = ensureHandlerEntry(session.ctx); !entry) {
    return fail(cannotDo(session.ctx, Fault::DefaultBrowserNotSet, entry.error(), Reason::InMessage));
  }
  if (const Result<void> made = platform::makeDefaultWebBrowser(kHandlerId); !made) {
    return fail(cannotDo(session.ctx, Fault::DefaultBrowserNotSet, made.error(), Reason::InMessage));
  }
  return {};
}

}  // namespace lumoset

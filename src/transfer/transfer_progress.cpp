#include "transfer/transfer_progress.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "service/answers.h"
#include "service/session.h"

namespace lumoset {
namespace {

// Progress goes to the page at most this often (and once at the end).
constexpr std::chrono::milliseconds kProgressInterval{100};

// Why an entry was refused, as the user reads it.
std::string refusal(const std::string& kind) {
  if (kind == "absolute") return "绝对路径";
  if (kind == "dotdot") return "路径中含有 ..";
  if (kind == "link") return "符号链接";
  if (kind == "hardlink") return "硬链接";
  if (kind == "special") return "设备或管道文件";
  if (kind == "through") return "路径经过链接或文件";
  return "文件系统不能保存的名称";
}

}  // namespace

platform::ArchiveProgressFn progressSender(Session& home, std::string action, TransferStep step, std::string name) {
  struct State {
    std::chrono::steady_clock::time_point last{};
    std::uint64_t cancelled = 0;
  };
  auto state = std::make_shared<State>();
  state->cancelled = home.bulk->cancelled.load();
  return [&home, action = std::move(action), state, step, name = std::move(name)](const platform::ArchiveProgress& p) {
    if (home.bulk->cancelled.load() != state->cancelled) return false;
    const auto now = std::chrono::steady_clock::now();
    const bool finished = p.filesTotal > 0 && p.filesDone == p.filesTotal;
    if (!finished && now - state->last < kProgressInterval) return true;
    state->last = now;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["action"] = action;
    data["bytesDone"] = step.index * p.bytesTotal + p.bytesDone;
    data["bytesTotal"] = step.count * p.bytesTotal;
    data["filesDone"] = step.index * p.filesTotal + p.filesDone;
    data["filesTotal"] = step.count * p.filesTotal;
    if (!name.empty()) data["name"] = name;
    Emit(home.ctx, kTransferProgressEvent, data.dump());
    return true;
  };
}

Dto transferDone(const platform::TreeLeftOut& leftOut) {
  if (leftOut.links == 0) return success();
  return success(linksLeftOutText(leftOut.links));
}

Dto transferFailure(Context ctx, const char* msg, const ErrorOf<platform::ArchiveFailure>& failed) {
  switch (failed.kind) {
    case platform::ArchiveFailure::Cancelled: return failure(kCancelled);
    case platform::ArchiveFailure::Unsafe:
      return failure(std::string(kArchiveEntryRefused) + ": " + failed.error.path + "（" + refusal(failed.error.op) +
                     "）");
    case platform::ArchiveFailure::TooLarge: return failure(std::string(kArchiveTooLarge) + ": " + failed.error.path);
    case platform::ArchiveFailure::TooMany: return failure(kArchiveTooMany);
    case platform::ArchiveFailure::NotOurs: return failure(kNotAnArchive);
    case platform::ArchiveFailure::Io: break;
  }
  return cannotAnswer(ctx, msg, failed.error, Reason::InMessage);
}

}  // namespace lumoset

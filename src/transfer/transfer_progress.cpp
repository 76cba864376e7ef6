#include "transfer/transfer_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/file_info.h"
#include "service/answers.h"
#include "service/session.h"

namespace lumoset {
namespace {

// Progress goes to the page at most this often (and once at the end).
constexpr std::chrono::milliseconds kProgressInterval{100};

// An archive unpacks to at most this much, and to at most kMaxExpansion times its own size.
constexpr std::uint64_t kMaxUnpackedBytes = 20ull << 30;
constexpr std::uint64_t kMaxExpansion = 100;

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

// The failure of an archive refused for what it holds or cancelled; nullopt where the system
// or the library failed.
std::optional<Failure> refusedArchive(const ErrorOf<platform::ArchiveFailure>& failed) {
  const std::string& entry = failed.error.path;
  switch (failed.kind) {
    case platform::ArchiveFailure::Cancelled: return Failure{Fault::Cancelled, kCancelled, {}};
    case platform::ArchiveFailure::Unsafe:
      return Failure{Fault::ArchiveEntryRefused,
                     std::string(kArchiveEntryRefused) + ": " + entry + "（" + refusal(failed.error.op) + "）",
                     {}};
    case platform::ArchiveFailure::TooLarge:
      return Failure{Fault::ArchiveTooLarge, std::string(kArchiveTooLarge) + ": " + entry, {}};
    case platform::ArchiveFailure::TooMany: return Failure{Fault::ArchiveTooMany, kArchiveTooMany, {}};
    case platform::ArchiveFailure::NotOurs: return Failure{Fault::NotAnArchive, kNotAnArchive, {}};
    case platform::ArchiveFailure::Io: break;
  }
  return std::nullopt;
}

}  // namespace

platform::ArchiveProgressFn progressSender(const Session& home, std::string action, TransferStep step,
                                           std::string name) {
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

std::uint64_t unpackLimit(const std::string& path) {
  const Result<std::uint64_t> size = platform::fileSize(path);
  return size ? std::min(kMaxUnpackedBytes, *size * kMaxExpansion) : kMaxUnpackedBytes;
}

LinksLeftOut::operator Value() const {
  if (links == 0) return {};
  return linksLeftOutText(links);
}

Failure transferFailed(Context ctx, Fault kind, const ErrorOf<platform::ArchiveFailure>& failed) {
  if (std::optional<Failure> refused = refusedArchive(failed)) return std::move(*refused);
  return cannotDo(ctx, kind, failed.error, Reason::InMessage);
}

}  // namespace lumoset

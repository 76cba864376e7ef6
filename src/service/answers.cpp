#include "service/answers.h"

#include <utility>

#include "base/size_text.h"
#include "store/data_dir.h"

namespace lumoset {

std::string heldElsewhereText(std::string_view host, std::string_view user, std::string_view since) {
  return "实例" + heldOnText(host, user, since);
}

std::string heldOnText(std::string_view host, std::string_view user, std::string_view since) {
  return "正在 " + std::string(host) + " 上使用（" + std::string(user) + "，自 " + std::string(since) + "）";
}

std::string linksLeftOutText(std::uint64_t links) { return "（已略过 " + std::to_string(links) + " 个链接）"; }

std::string noDataText(std::string_view dir) { return "此目录中没有 Lumoset 的数据：" + std::string(dir); }

std::string exitedAtOnceText(int status, std::string_view errorLines) {
  std::string text = "浏览器启动后立即退出（状态 " + std::to_string(status) + "）";
  if (!errorLines.empty()) text += "\n" + std::string(errorLines);
  return text;
}

std::string occupiedText(int pid) {
  return "实例" + (pid > 0 ? occupiedByText(std::to_string(pid)) : std::string(kOccupied));
}

std::string occupiedByText(std::string_view pid) {
  return std::string(kOccupied) + "（进程 " + std::string(pid) + "）";
}

std::string newerProfileText(std::string_view profileVersion, std::string_view browserVersion) {
  return std::string(kNewerProfile) + " (" + std::string(profileVersion) + ")" + newerProfileRisk(browserVersion);
}

std::string newerProfileRisk(std::string_view browserVersion) {
  return "，用当前浏览器 (" + std::string(browserVersion) + ") 打开可能丢失数据，仍要启动？";
}

std::vector<NamedText> pageTexts() {
  return {
      {"newerProfileText",
       {"profileVersion", "browserVersion"},
       newerProfileText("{profileVersion}", "{browserVersion}")},
      {"newerProfileRisk", {"browserVersion"}, newerProfileRisk("{browserVersion}")},
      {"occupiedByText", {"pid"}, occupiedByText("{pid}")},
      {"heldOnText", {"host", "user", "since"}, heldOnText("{host}", "{user}", "{since}")},
  };
}

std::string diskSpaceText(std::uint64_t needed, std::uint64_t available) {
  return "磁盘空间不足：需要 " + sizeText(needed) + "，可用 " + sizeText(available);
}

Value errorValue(const Error& error) {
  if (error.op == "exec") {
    if (error.err != 0) return LookupError{error.path, SystemError{error.err}};
    return LookupError{error.path, MessageError{error.text}};
  }
  if (error.err != 0 && !error.op.empty()) return PathError{error.op, error.path, error.err};
  if (error.err != 0) return SystemError{error.err};
  return MessageError{error.text};
}

void logFailure(Context ctx, std::string_view msg, const Error& error) {
  LogError(ctx, std::string(msg) + ": " + error.text);
}

Failure cannotDo(Context ctx, Fault kind, const Error& error, Reason reason) {
  std::string message(faultText(kind));
  logFailure(ctx, message, error);
  if (reason == Reason::InMessage) message += ": " + error.text;
  return Failure{kind, std::move(message), errorValue(error)};
}

Failure listingFailed(Context ctx, const ErrorOf<ListingFailure>& failed) {
  return cannotDo(ctx, failed.kind == ListingFailure::DataDirUnusable ? Fault::DataDirUnusable : Fault::ListingFailed,
                  failed.error);
}

Failure changeFailed(Context ctx, const ErrorOf<ChangeFailure>& change) {
  switch (change.kind) {
    case ChangeFailure::InvalidName: return Failure{Fault::InvalidName, kInvalidName, {}};
    case ChangeFailure::ReadFailed: return cannotDo(ctx, Fault::RecordUnreadable, change.error);
    case ChangeFailure::WriteFailed: break;
  }
  return cannotDo(ctx, Fault::SaveFailed, change.error);
}

Failure settingsFailed(Context ctx, const ErrorOf<SettingsFailure>& failed) {
  return cannotDo(ctx, failed.kind == SettingsFailure::Unreadable ? Fault::SettingsUnreadable : Fault::SettingsNotSaved,
                  failed.error, Reason::InMessage);
}

Dto cannotAnswer(Context ctx, std::string_view msg, const Error& error, Reason reason) {
  logFailure(ctx, msg, error);
  std::string message(msg);
  if (reason == Reason::InMessage) message += ": " + error.text;
  return failure(std::move(message), errorValue(error));
}

Dto listingFailure(Context ctx, const ErrorOf<ListingFailure>& failed) { return answerOf(listingFailed(ctx, failed)); }

Dto changeFailure(Context ctx, const ErrorOf<ChangeFailure>& change) { return answerOf(changeFailed(ctx, change)); }

Dto settingsFailure(Context ctx, const ErrorOf<SettingsFailure>& failed) {
  return answerOf(settingsFailed(ctx, failed));
}

}  // namespace lumoset

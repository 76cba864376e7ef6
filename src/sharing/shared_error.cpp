/*
 * Turns a failed server step into the answer the user reads. Kinds with a meaning of their own get
 * a fixed fault, whatever the step was for; the rest keep the caller's context and add a detail to
 * its text. The step's own error text goes only to the log, so serverFailure writes it there
 * before choosing the answer.
 */
#include "sharing/shared_error.h"

#include <string_view>

#include "service/answers.h"

namespace lumoset {

std::optional<remote::LeaseOwner> holderOf(const SharedError& error) { return remote::decodeLeaseOwner(error.holder); }

Failure serverFailure(Context ctx, Fault context, const SharedError& error) {
  const std::string msg(faultText(context));
  logFailure(ctx, msg, error.error);
  // The connection failures share one fault and differ only in the words in brackets.
  const auto unreachable = [](std::string_view how) {
    return refuseSaying(Fault::RemoteUnreachable, std::string(kRemoteUnreachable) + "（" + std::string(how) + "）")
        .error;
  };
  // Without a default label, a compiler that checks enum switches can point out a kind added
  // later.
  switch (error.kind) {
    case SharedFailure::BadAddress: return refuse(Fault::RemoteUrlInvalid).error;
    case SharedFailure::BadName: return refuse(Fault::InvalidName).error;
    case SharedFailure::HostUnknown: return unreachable("找不到服务器");
    case SharedFailure::Refused: return unreachable("连接被拒绝");
    case SharedFailure::Tls: return unreachable("证书或加密连接失败");
    case SharedFailure::TimedOut: return unreachable("超时");
    case SharedFailure::CutShort: return unreachable("连接中断");
    case SharedFailure::CredentialsRefused: return refuse(Fault::RemoteCredentialsRefused).error;
    case SharedFailure::Missing: return refuse(Fault::RemoteFolderMissing).error;
    case SharedFailure::Cancelled: return refuse(Fault::Cancelled).error;
    case SharedFailure::NoLeases: return refuse(Fault::RemoteNoLocking).error;
    case SharedFailure::BadAnswer: return refuseSaying(context, msg + "（服务器的回答无法读取）").error;
    case SharedFailure::TooLarge: return refuseSaying(Fault::RemoteTooLarge, msg + "（" + kRemoteTooLarge + "）").error;
    case SharedFailure::LocalFile:
      return refuseSaying(Fault::LocalFileFailed, msg + "（" + kLocalFileFailed + "）").error;
    // These have no words of their own here and end in the status line below: a ServerError with
    // status 503 reads as the context's text followed by "（HTTP 503）". A caller that wants the
    // holder of a Locked lease named uses holderOf and heldElsewhere instead.
    case SharedFailure::Locked:
    case SharedFailure::LeaseLost:
    case SharedFailure::PreconditionFailed:
    case SharedFailure::ServerError: break;
  }
  return refuseSaying(context, msg + "（HTTP " + std::to_string(error.status) + "）").error;
}

Failure heldElsewhere(const std::optional<remote::LeaseOwner>& holder) {
  if (holder)
    return refuseSaying(Fault::HeldElsewhere, heldElsewhereText(holder->host, holder->user, holder->since)).error;
  return refuseSaying(Fault::HeldElsewhere, std::string("实例已被其他程序锁定")).error;
}

}  // namespace lumoset

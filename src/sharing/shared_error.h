#pragma once
// How a step on a shared workspace's server failed, whatever kind of server it is: the kinds a
// caller answers differently (the server could not be reached, and how; it refused the
// credentials; what was asked for is missing; another holds the lease, named where the server
// tells who; a condition the step was made on no longer holds; the answer was too large or made
// no sense; a local file failed), and the answer the user reads of each.
#include <optional>
#include <string>

#include "base/result.h"
#include "service/failure.h"
#include "service/shell_context.h"
#include "sharing/lease_owner.h"

namespace lumoset {

enum class SharedFailure {
  BadAddress,          // an address no kind of server takes, or a request that cannot be sent
  BadName,             // a name that is not one element of the folder
  HostUnknown,         // the server's name does not resolve
  Refused,             // nothing accepts connections there
  Tls,                 // the TLS handshake failed or the certificate is not trusted
  TimedOut,            // no connection in time, or the answer too slow
  CutShort,            // the connection ended before the answer was whole
  Cancelled,           // stopped by the caller's progress
  CredentialsRefused,  // the server refused the user or the password
  Missing,             // the folder, the instance or the file is not there
  Locked,              // another holds the lease (holder: its owner text, where the server tells it)
  LeaseLost,           // the lease given is not held any more (run out or let go)
  PreconditionFailed,  // the condition the step was made on no longer holds: the name is taken,
                       // the copy on the server is not the one the step expected
  NoLeases,            // the server takes no leases
  ServerError,         // the server failed
  BadAnswer,           // an answer that cannot be read, or one the step never gets
  TooLarge,            // an answer larger than the step allows
  LocalFile,           // a local file could not be read or written
};

struct SharedError {
  SharedFailure kind = SharedFailure::BadAnswer;
  Error error;              // for the log: the request and why, never a password
  int status = 0;           // the server's status code, 0 when there was no answer
  std::string holder = {};  // for Locked: the holder's owner text as the server keeps it, "" unnamed
};

// The lease's holder an error names: Lumoset's owner record, nullopt for a lock of another
// program or a holder the server did not name.
std::optional<remote::LeaseOwner> holderOf(const SharedError& error);

// The answer of a failed step: its kind as the user reads it, the step's text logged under the
// words of context (the failure of what the step was for), which a failure without words of its
// own (an answer that cannot be read, a status of the server's) names.
Failure serverFailure(Context ctx, Fault context, const SharedError& error);

// A lease another holds: "实例正在 <host> 上使用（<user>，自 <time>）", or for a lock of another
// program, "实例已被其他程序锁定".
Failure heldElsewhere(const std::optional<remote::LeaseOwner>& holder);

}  // namespace lumoset

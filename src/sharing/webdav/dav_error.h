#pragma once
// How a WebDAV request failed, in the kinds a caller answers differently: the server could not
// be reached (and how), it refused the credentials, the folder is missing, someone else holds
// the lock, a condition (an ETag, a lock token) no longer holds, the server failed, or its
// answer made no sense.
#include <string>

#include "base/result.h"

namespace lumoset::remote {

enum class DavFailure {
  BadUrl,              // not https, nor http to this machine; credentials in it; malformed
  HostUnknown,         // the server's name does not resolve
  Refused,             // nothing accepts connections there
  Tls,                 // the TLS handshake failed or the certificate is not trusted
  TimedOut,            // no connection in time, or the answer too slow
  CutShort,            // the connection ended before the answer was whole
  Cancelled,           // stopped by the caller's progress callback
  CredentialsRefused,  // 401 or 403
  Missing,             // 404, or 409 for a folder that is not there
  Locked,              // someone else holds the lock (423, or 409/412 where a lock is the cause)
  LockLost,            // the lock given is not held any more (expired or released)
  PreconditionFailed,  // 412: the ETag (If-Match, If) no longer matches
  ServerError,         // 5xx
  BadAnswer,           // an answer that cannot be read, or a status this request never gets
  TooLarge,            // an answer larger than the request allows (cut off as it came)
  LocalFile,           // a local file could not be read or written
};

struct DavError {
  DavFailure kind = DavFailure::BadAnswer;
  Error error;             // text: "<METHOD> <url>: <reason>"
  int status = 0;          // the HTTP status, 0 when there was no answer
  std::string lockHolder;  // for Locked: the holder's owner text, when the server tells it
};

// The kind's name for logs and tests: "bad URL", "credentials refused", ...
std::string_view failureName(DavFailure kind);

}  // namespace lumoset::remote

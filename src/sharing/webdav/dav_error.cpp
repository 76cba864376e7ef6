/*
 * Turns a failure kind into a fixed English phrase through one switch; the phrases are string
 * literals, so the returned view stays valid for the whole run.
 */
#include "sharing/webdav/dav_error.h"

namespace lumoset::remote {

std::string_view failureName(DavFailure kind) {
  switch (kind) {
    case DavFailure::BadUrl: return "bad URL";
    case DavFailure::HostUnknown: return "host unknown";
    case DavFailure::Refused: return "connection refused";
    case DavFailure::Tls: return "TLS failed";
    case DavFailure::TimedOut: return "timed out";
    case DavFailure::CutShort: return "cut short";
    case DavFailure::Cancelled: return "cancelled";
    case DavFailure::CredentialsRefused: return "credentials refused";
    case DavFailure::Missing: return "missing";
    case DavFailure::Locked: return "locked";
    case DavFailure::LockLost: return "lock lost";
    case DavFailure::PreconditionFailed: return "precondition failed";
    case DavFailure::ServerError: return "server error";
    case DavFailure::BadAnswer: return "bad answer";
    case DavFailure::TooLarge: return "too large";
    case DavFailure::LocalFile: return "local file";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
  // default, so compilers that check enum switches can warn when a new kind lacks its phrase.
  return "unknown";
}

}  // namespace lumoset::remote

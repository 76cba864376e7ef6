#pragma once
// The URLs of a WebDAV server: checked when the user gives one (https, or http to this machine
// only; no credentials in it), a folder's members named below it, and the hrefs of the server's
// answers resolved against the URL they answer, refusing any that point to another server. A
// path is kept in one canonical form: escapes decoded and encoded again, "." and ".." resolved
// (also when written as %2E), doubled '/' taken as one.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sharing/webdav/dav_error.h"

namespace lumoset::remote {

struct DavUrl {
  std::string scheme;  // "https" or "http", lower case
  std::string host;    // lower case; an IPv6 address in its brackets
  std::string port;    // digits; empty for the scheme's own
  std::string path;    // percent-encoded in the canonical form below, starting with '/'
};

// Checks and normalises a server URL: scheme and host in lower case, the path's segments
// percent-encoded in the canonical form (characters beyond the unreserved ones encoded, %XX
// in upper case; text that is not yet encoded, such as CJK names, is encoded). Refuses
// (BadUrl) another scheme, http to a host other than localhost, 127.0.0.0/8 or [::1], user
// or password in the URL, a query or fragment, a malformed port, host or escape.
Result<DavUrl, DavError> parseDavUrl(std::string_view text);

std::string urlText(const DavUrl& url);

// The member of a folder: name (UTF-8, one path element) encoded below it; a folder's URL ends
// with '/'.
DavUrl memberUrl(const DavUrl& folder, std::string_view name, bool isFolder);
// The folder the URL is in; the URL itself at the top.
DavUrl parentUrl(const DavUrl& url);
// The last path element, decoded ("" at the top).
std::string lastName(const DavUrl& url);

// Resolves an href of an answer to the request's URL: an absolute URL, an absolute path or a
// relative reference. Fails for one that names another scheme, host or port, or that is not
// a well-formed reference.
Result<DavUrl> resolveHref(const DavUrl& request, std::string_view href);

// Percent-encoding of one path element (everything but A-Z a-z 0-9 - . _ ~ as %XX) and its
// decoding (nullopt for a malformed escape).
std::string encodeSegment(std::string_view text);
std::optional<std::string> decodePercent(std::string_view text);

// True when both name the same resource: the same path, a folder's trailing '/' aside.
bool sameResource(const DavUrl& a, const DavUrl& b);
// True when url is the folder itself or anything below it, on the same server (both in the
// canonical form, so that no "..", escape or doubled '/' leads out unseen).
bool isWithin(const DavUrl& url, const DavUrl& folder);

}  // namespace lumoset::remote

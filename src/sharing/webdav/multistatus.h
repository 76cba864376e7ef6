#pragma once
// The XML answers of a WebDAV server read into plain records: a PROPFIND's multistatus (each
// resource's ETag, length, modification time, whether it is a folder, its locks), a LOCK's
// lockdiscovery, and the statuses of a multistatus that reports a failed write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "sharing/webdav/dav_url.h"

namespace lumoset::remote {

struct DavLock {
  std::string token;           // "opaquelocktoken:..." as the server gave it
  std::string owner;           // the owner's own text trimmed, else that of its elements
  bool exclusive = false;      // exclusive, else shared
  std::string depth;           // "0" or "infinity"
  std::optional<int> timeout;  // seconds left; nullopt for Infinite or none given
  std::optional<DavUrl> root;  // the lock's root, when the server tells it
};

struct DavResource {
  DavUrl url;  // resolved against the request's URL
  bool isFolder = false;
  std::optional<std::string> etag;  // as the server wrote it, quotes and W/ included
  std::optional<std::int64_t> length;
  std::string lastModified;  // the server's HTTP date, unchanged
  std::vector<DavLock> locks;
};

// The most of a multistatus answer read: Apache's PROPFIND of a folder of 1,000 instances, each
// leased, is 989 KiB (measured: CJK names, a lock on each); this leaves room for eight times as
// many. Of the document only the elements read below are kept (at most kMultistatusMaxElements
// of them), so that a document of that size is read in a few MB whatever it holds.
inline constexpr std::size_t kMultistatusMaxBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMultistatusMaxElements = 200000;

// The resources of a 207 Multi-Status answer to a PROPFIND of `request`. Fails (a text for
// the log) when the body is not such a document, or an href cannot be resolved to this server.
// A resource's properties come from its propstat with status 200; a response whose own status
// is not 2xx is left out, and so is one whose href (resolved, its dot segments and escapes
// too) is not the request's resource or below it.
Result<std::vector<DavResource>> parseMultistatus(const DavUrl& request, std::string_view body);

// The locks of a LOCK answer's <D:prop><D:lockdiscovery>.
Result<std::vector<DavLock>> parseLockDiscovery(const DavUrl& request, std::string_view body);

// The statuses of every response of a multistatus answer (a write that failed on some
// resource), e.g. {424, 423}.
Result<std::vector<int>> multistatusStatuses(std::string_view body);

// The number in "HTTP/1.1 423 Locked"; 0 when there is none.
int statusOfLine(std::string_view line);

// "Second-N" as N, "Infinite" (and anything else) as nullopt.
std::optional<int> parseTimeout(std::string_view text);

}  // namespace lumoset::remote

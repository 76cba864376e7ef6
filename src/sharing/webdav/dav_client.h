#pragma once
// The WebDAV requests shared workspaces are made of, each one HTTP exchange (two where a
// refusal for a lock asks who holds it): PROPFIND, MKCOL, GET into a file, PUT from a file,
// MOVE with its conditions, DELETE, LOCK (taken and refreshed) and UNLOCK. Redirects are never
// followed; every failure is a DavError of the kind the caller answers.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "sharing/webdav/dav_error.h"
#include "sharing/webdav/dav_url.h"
#include "sharing/webdav/multistatus.h"

namespace lumoset::remote {

// Who asks and how long it waits. The password goes only into the Authorization header. Every
// request ends within a time of its own, however slowly the server answers: a request of no
// file within totalTimeout, a file's transfer within totalTimeout and the time its bytes take
// at minTransferRate (a slow link that moves still gets through).
struct DavAccount {
  std::string user;
  std::string password;
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::seconds lowSpeedTime{30};          // a transfer stalled this long fails as timed out
  std::chrono::milliseconds totalTimeout{60000};  // the whole of a request of no file
  std::int64_t minTransferRate = 16 * 1024;       // bytes a second a file's time allows for
};

// The time a transfer of that many bytes is given: totalTimeout and the bytes at
// minTransferRate.
std::chrono::milliseconds transferTimeout(const DavAccount& account, std::int64_t bytes);

// A lock held: its token and the URL it was taken on (the If header names it).
struct DavLockRef {
  DavUrl root;
  std::string token;
};

enum class DavDepth { Zero, One };

Result<std::vector<DavResource>, DavError> propfind(const DavAccount& account, const DavUrl& url, DavDepth depth);

Result<void, DavError> makeFolder(const DavAccount& account, const DavUrl& url,
                                  const std::optional<DavLockRef>& lock = std::nullopt);

// What a GET or PUT tells of the file on the server.
struct DavFileFacts {
  std::optional<std::string> etag;
  std::int64_t length = 0;
};

// GETs the resource into target (replaced; nothing left there when it fails). An answer shorter
// or longer than its Content-Length fails as CutShort; one of more than maxBytes (when not zero)
// fails as TooLarge, refused at its Content-Length or cut off as it comes. The request's time is
// that of a transfer of maxBytes (of none when zero), and of its Content-Length where it has one.
Result<DavFileFacts, DavError> getFile(const DavAccount& account, const DavUrl& url,
                                       const std::filesystem::path& target, std::int64_t maxBytes = 0,
                                       const platform::HttpProgressCallback& progress = {});
// A small resource's bytes (at most limit).
Result<std::string, DavError> getText(const DavAccount& account, const DavUrl& url,
                                      std::size_t limit = std::size_t{1} << 20);

// PUTs the file's bytes, or a text's, under the lock when one is given.
Result<DavFileFacts, DavError> putFile(const DavAccount& account, const DavUrl& url,
                                       const std::filesystem::path& source, const std::optional<DavLockRef>& lock,
                                       const platform::HttpProgressCallback& progress = {});
Result<DavFileFacts, DavError> putText(const DavAccount& account, const DavUrl& url, const std::string& text,
                                       const std::optional<DavLockRef>& lock);

struct MoveConditions {
  bool overwrite = false;
  std::optional<DavLockRef> lock;              // If: <root> (<token>)
  std::optional<std::string> destinationEtag;  // If: <destination> ([etag]): what it must still be
  std::optional<std::string> sourceEtag;       // If-Match (a strong ETag only matches)
};
Result<void, DavError> moveResource(const DavAccount& account, const DavUrl& from, const DavUrl& to,
                                    const MoveConditions& conditions);

Result<void, DavError> removeResource(const DavAccount& account, const DavUrl& url,
                                      const std::optional<DavLockRef>& lock = std::nullopt);

// Takes an exclusive write lock (Depth infinity for a folder) for `seconds`, with the owner's
// text in <D:owner>. A lock someone else holds fails as Locked, naming its owner where the
// server tells it.
Result<DavLock, DavError> takeLock(const DavAccount& account, const DavUrl& url, const std::string& owner, int seconds);
// Refreshes the lock for `seconds` more; a lock no longer held fails as LockLost, or Locked
// when someone else has taken it since.
Result<DavLock, DavError> refreshLock(const DavAccount& account, const DavLockRef& lock, int seconds);
Result<void, DavError> releaseLock(const DavAccount& account, const DavLockRef& lock);

}  // namespace lumoset::remote

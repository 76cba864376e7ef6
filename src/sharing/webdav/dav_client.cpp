#include "sharing/webdav/dav_client.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace lumoset::remote {
namespace {

using platform::HttpFailure;
using platform::HttpRequest;
using platform::HttpResponse;

constexpr std::string_view kXmlType = "application/xml; charset=\"utf-8\"";

HttpRequest requestFor(const DavAccount& account, std::string method, const DavUrl& url) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = urlText(url);
  request.user = account.user;
  request.password = account.password;
  request.connectTimeout = account.connectTimeout;
  request.lowSpeedTime = account.lowSpeedTime;
  request.totalTimeout = account.totalTimeout;
  return request;
}

DavFailure kindOfTransport(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::HostUnknown: return DavFailure::HostUnknown;
    case HttpFailure::Refused: return DavFailure::Refused;
    case HttpFailure::Tls: return DavFailure::Tls;
    case HttpFailure::TimedOut: return DavFailure::TimedOut;
    case HttpFailure::CutShort: return DavFailure::CutShort;
    case HttpFailure::Cancelled: return DavFailure::Cancelled;
    case HttpFailure::LocalFile: return DavFailure::LocalFile;
    case HttpFailure::BadRequest: return DavFailure::BadUrl;
    case HttpFailure::TooLarge: return DavFailure::TooLarge;
    case HttpFailure::Other: return DavFailure::BadAnswer;
  }
  return DavFailure::BadAnswer;
}

Result<HttpResponse, DavError> send(const HttpRequest& request) {
  auto response = platform::exchange(request);
  if (!response) {
    const auto& failure = response.error();
    return fail(DavError{kindOfTransport(failure.kind), failure.error, 0, ""});
  }
  return std::move(*response);
}

DavFailure kindOfStatus(int status) {
  switch (status) {
    case 401:
    case 403: return DavFailure::CredentialsRefused;
    case 404:
    case 409: return DavFailure::Missing;
    case 412: return DavFailure::PreconditionFailed;
    case 423: return DavFailure::Locked;
    default: return status >= 500 && status < 600 ? DavFailure::ServerError : DavFailure::BadAnswer;
  }
}

DavError statusError(const HttpRequest& request, int status, DavFailure kind, std::string why = "") {
  std::string text = request.method + " " + request.url + ": the server answered " + std::to_string(status) + " (" +
                     std::string(failureName(kind)) + ")";
  if (!why.empty()) text += ": " + why;
  return DavError{kind, Error{0, "http", request.url, std::move(text)}, status, ""};
}

// The error of an answer that is not a success. A 207 to anything but PROPFIND reports a failed
// write on some resource: its first status that is not 424 (failed because of another one) is
// the cause.
DavError answerError(const HttpRequest& request, const HttpResponse& response) {
  if (response.status == 207) {
    const auto statuses = multistatusStatuses(response.body);
    if (!statuses) return statusError(request, 207, DavFailure::BadAnswer, statuses.error().text);
    for (const int status : *statuses) {
      if (status != 424 && status != 0) return statusError(request, status, kindOfStatus(status), "inside a 207");
    }
    return statusError(request, 207, DavFailure::BadAnswer, "a multistatus without a cause");
  }
  return statusError(request, response.status, kindOfStatus(response.status));
}

// The locks on the resource, or on its folder where it has none (a lock on an instance's folder
// covers its files); empty when they cannot be read.
std::vector<DavLock> locksOver(const DavAccount& account, const DavUrl& url) {
  for (const DavUrl& at : {url, parentUrl(url)}) {
    const auto found = propfind(account, at, DavDepth::Zero);
    if (found && !found->empty() && !found->front().locks.empty()) return found->front().locks;
    if (sameResource(at, parentUrl(at))) break;
  }
  return {};
}

// Names the holder of a lock that is not ours (token) in a Locked error; answers whether there
// is such a lock at all.
bool nameForeignHolder(const DavAccount& account, const DavUrl& url, const std::string& ourToken, DavError& error) {
  for (const DavLock& lock : locksOver(account, url)) {
    if (lock.token != ourToken) {
      error.kind = DavFailure::Locked;
      error.lockHolder = lock.owner;
      if (!lock.owner.empty()) error.error.text += ": held by " + lock.owner;
      return true;
    }
  }
  return false;
}

// The error of a refused write. Where a lock is the cause (423; or 412 with a lock token given,
// whose lock is gone or another's), the error says so and names the holder.
DavError writeError(const DavAccount& account, const HttpRequest& request, const HttpResponse& response,
                    const DavUrl& url, const std::optional<DavLockRef>& lock) {
  DavError error = answerError(request, response);
  if (error.kind == DavFailure::Locked) {
    nameForeignHolder(account, url, lock ? lock->token : std::string(), error);
  } else if (error.kind == DavFailure::PreconditionFailed && lock) {
    bool ours = false;
    for (const DavLock& held : locksOver(account, lock->root)) ours = ours || held.token == lock->token;
    if (!ours && !nameForeignHolder(account, lock->root, lock->token, error)) {
      error.kind = DavFailure::LockLost;
      error.error.text += ": the lock is not held any more";
    }
  }
  return error;
}

std::string ifHeaderOf(const DavLockRef& lock) { return "<" + urlText(lock.root) + "> (<" + lock.token + ">)"; }

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 has no other control characters than these.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

DavFileFacts factsOf(const HttpResponse& response, std::int64_t length) {
  return DavFileFacts{platform::findHeader(response.headers, "ETag"), length};
}

// Sends a PUT under the lock when one is given: the server's answer where it took the body.
Result<HttpResponse, DavError> sendPut(const DavAccount& account, HttpRequest& request, const DavUrl& url,
                                       const std::optional<DavLockRef>& lock) {
  if (lock) request.headers.push_back({"If", ifHeaderOf(*lock)});
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 201 && response->status != 204 && response->status != 200) {
    return fail(writeError(account, request, *response, url, lock));
  }
  return std::move(response).value();
}

Result<DavLock, DavError> grantedLock(const HttpRequest& request, const HttpResponse& response, const DavUrl& url,
                                      const std::string& token) {
  const auto locks = parseLockDiscovery(url, response.body);
  if (!locks) return fail(statusError(request, response.status, DavFailure::BadAnswer, locks.error().text));
  for (const DavLock& lock : *locks) {
    if (lock.token == token) return lock;
  }
  return fail(
      statusError(request, response.status, DavFailure::BadAnswer, "the answer does not hold the lock " + token));
}

}  // namespace

std::chrono::milliseconds transferTimeout(const DavAccount& account, std::int64_t bytes) {
  const std::int64_t rate = std::max<std::int64_t>(1, account.minTransferRate);
  // Whole seconds of the bytes at the rate, kept within what a millisecond count holds.
  const std::int64_t seconds = std::min<std::int64_t>(std::max<std::int64_t>(0, bytes) / rate + 1, 1LL << 40);
  return account.totalTimeout + std::chrono::milliseconds(seconds * 1000);
}

Result<std::vector<DavResource>, DavError> propfind(const DavAccount& account, const DavUrl& url, DavDepth depth) {
  HttpRequest request = requestFor(account, "PROPFIND", url);
  request.headers = {{"Depth", depth == DavDepth::Zero ? "0" : "1"}, {"Content-Type", std::string(kXmlType)}};
  request.body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getetag/><D:getcontentlength/>"
      "<D:getlastmodified/><D:lockdiscovery/></D:prop></D:propfind>";
  request.bodyLimit = kMultistatusMaxBytes;
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 207) return fail(answerError(request, *response));
  auto resources = parseMultistatus(url, response->body);
  if (!resources) return fail(statusError(request, 207, DavFailure::BadAnswer, resources.error().text));
  return std::move(*resources);
}

Result<void, DavError> makeFolder(const DavAccount& account, const DavUrl& url, const std::optional<DavLockRef>& lock) {
  HttpRequest request = requestFor(account, "MKCOL", url);
  if (lock) request.headers.push_back({"If", ifHeaderOf(*lock)});
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 201) return fail(writeError(account, request, *response, url, lock));
  return {};
}

Result<DavFileFacts, DavError> getFile(const DavAccount& account, const DavUrl& url,
                                       const std::filesystem::path& target, std::int64_t maxBytes,
                                       const platform::HttpProgressCallback& progress) {
  HttpRequest request = requestFor(account, "GET", url);
  request.responseFile = target;
  request.responseFileLimit = maxBytes;
  request.totalTimeout = transferTimeout(account, maxBytes);
  // Where the answer tells its length, the transfer has the time of that length (the library
  // calls this at least once a second, bytes or none).
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::milliseconds> late;
  request.progress = [&](const platform::HttpProgress& p) {
    if (p.receiveTotal > 0) {
      const std::chrono::milliseconds allowed = transferTimeout(account, p.receiveTotal);
      if (std::chrono::steady_clock::now() - started > allowed) {
        late = allowed;
        return false;
      }
    }
    return !progress || progress(p);
  };
  auto response = send(request);
  if (!response && late) {
    DavError error = std::move(response).error();
    error.kind = DavFailure::TimedOut;
    error.error.text = request.method + " " + request.url + ": the transfer took longer than " +
                       std::to_string(late->count()) + " ms, the time of its length";
    return fail(std::move(error));
  }
  if (!response) return fail(std::move(response).error());
  if (response->status != 200) return fail(answerError(request, *response));
  std::error_code ec;
  const auto got = static_cast<std::int64_t>(std::filesystem::file_size(target, ec));
  if (ec) return fail(DavError{DavFailure::LocalFile, Error{ec.value(), "stat", target.string(), ec.message()}, 0, ""});
  if (const auto length = platform::findHeader(response->headers, "Content-Length")) {
    if (*length != std::to_string(got)) {
      std::filesystem::remove(target, ec);
      return fail(statusError(request, 200, DavFailure::CutShort,
                              "got " + std::to_string(got) + " bytes of a Content-Length of " + *length));
    }
  }
  return factsOf(*response, got);
}

Result<std::string, DavError> getText(const DavAccount& account, const DavUrl& url, std::size_t limit) {
  HttpRequest request = requestFor(account, "GET", url);
  request.bodyLimit = limit;
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 200) return fail(answerError(request, *response));
  return std::move(response->body);
}

Result<DavFileFacts, DavError> putFile(const DavAccount& account, const DavUrl& url,
                                       const std::filesystem::path& source, const std::optional<DavLockRef>& lock,
                                       const platform::HttpProgressCallback& progress) {
  HttpRequest request = requestFor(account, "PUT", url);
  request.bodyFile = source;
  std::error_code sized;
  request.totalTimeout = transferTimeout(account, static_cast<std::int64_t>(std::filesystem::file_size(source, sized)));
  request.progress = progress;
  request.headers.push_back({"Content-Type", "application/octet-stream"});
  auto response = sendPut(account, request, url, lock);
  if (!response) return fail(std::move(response).error());
  std::error_code ec;
  return factsOf(*response, static_cast<std::int64_t>(std::filesystem::file_size(source, ec)));
}

Result<DavFileFacts, DavError> putText(const DavAccount& account, const DavUrl& url, const std::string& text,
                                       const std::optional<DavLockRef>& lock) {
  HttpRequest request = requestFor(account, "PUT", url);
  request.body = text;
  request.headers.push_back({"Content-Type", "application/json"});
  auto response = sendPut(account, request, url, lock);
  if (!response) return fail(std::move(response).error());
  return factsOf(*response, static_cast<std::int64_t>(text.size()));
}

Result<void, DavError> moveResource(const DavAccount& account, const DavUrl& from, const DavUrl& to,
                                    const MoveConditions& conditions) {
  HttpRequest request = requestFor(account, "MOVE", from);
  request.headers = {{"Destination", urlText(to)}, {"Overwrite", conditions.overwrite ? "T" : "F"}};
  // Tagged lists: the lock token for the locked folder, the ETag for the destination. A
  // server checks the lock on the folder with the first, and the file to be replaced with the
  // second (a weak ETag matches there, where If-Match compares strongly).
  std::string lists;
  if (conditions.lock) lists = ifHeaderOf(*conditions.lock);
  if (conditions.destinationEtag) {
    if (!lists.empty()) lists += " ";
    lists += "<" + urlText(to) + "> ([" + *conditions.destinationEtag + "])";
  }
  if (!lists.empty()) request.headers.push_back({"If", lists});
  if (conditions.sourceEtag) request.headers.push_back({"If-Match", *conditions.sourceEtag});
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 201 && response->status != 204) {
    return fail(writeError(account, request, *response, to, conditions.lock));
  }
  return {};
}

Result<void, DavError> removeResource(const DavAccount& account, const DavUrl& url,
                                      const std::optional<DavLockRef>& lock) {
  HttpRequest request = requestFor(account, "DELETE", url);
  if (lock) request.headers.push_back({"If", ifHeaderOf(*lock)});
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 204 && response->status != 200) {
    return fail(writeError(account, request, *response, url, lock));
  }
  return {};
}

Result<DavLock, DavError> takeLock(const DavAccount& account, const DavUrl& url, const std::string& owner,
                                   int seconds) {
  HttpRequest request = requestFor(account, "LOCK", url);
  request.headers = {{"Timeout", "Second-" + std::to_string(seconds)},
                     {"Depth", url.path.ends_with('/') ? "infinity" : "0"},
                     {"Content-Type", std::string(kXmlType)}};
  request.body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
      "<D:owner>" +
      xmlEscaped(owner) + "</D:owner></D:lockinfo>";
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 200 && response->status != 201) {
    DavError error = answerError(request, *response);
    // Servers answer a lock held by another with 423, some with 409 or 412.
    if (error.kind == DavFailure::Locked || error.kind == DavFailure::Missing ||
        error.kind == DavFailure::PreconditionFailed) {
      nameForeignHolder(account, url, "", error);
    }
    return fail(std::move(error));
  }
  auto header = platform::findHeader(response->headers, "Lock-Token");
  if (!header || header->size() < 3 || header->front() != '<' || header->back() != '>') {
    return fail(statusError(request, response->status, DavFailure::BadAnswer, "no Lock-Token header"));
  }
  return grantedLock(request, *response, url, header->substr(1, header->size() - 2));
}

Result<DavLock, DavError> refreshLock(const DavAccount& account, const DavLockRef& lock, int seconds) {
  HttpRequest request = requestFor(account, "LOCK", lock.root);
  request.headers = {{"Timeout", "Second-" + std::to_string(seconds)}, {"If", "(<" + lock.token + ">)"}};
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 200) {
    DavError error = answerError(request, *response);
    if (error.kind == DavFailure::PreconditionFailed || error.kind == DavFailure::Locked) {
      if (!nameForeignHolder(account, lock.root, lock.token, error)) {
        error.kind = DavFailure::LockLost;
        error.error.text += ": the lock is not held any more";
      }
    }
    return fail(std::move(error));
  }
  return grantedLock(request, *response, lock.root, lock.token);
}

Result<void, DavError> releaseLock(const DavAccount& account, const DavLockRef& lock) {
  HttpRequest request = requestFor(account, "UNLOCK", lock.root);
  request.headers = {{"Lock-Token", "<" + lock.token + ">"}};
  auto response = send(request);
  if (!response) return fail(std::move(response).error());
  if (response->status != 204 && response->status != 200) {
    DavError error = answerError(request, *response);
    // Apache answers an unknown token with 400, others with 409 or 412.
    if (response->status == 400 || response->status == 409 || response->status == 412) {
      error.kind = DavFailure::LockLost;
      error.error.text += ": the lock is not held";
    }
    return fail(std::move(error));
  }
  return {};
}

}  // namespace lumoset::remote

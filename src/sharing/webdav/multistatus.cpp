/*
 * Turns a WebDAV server's XML into locks, resources and status numbers. The three document readers
 * parse the body under the same limits, check the root element, then look up the children they
 * need by DAV: name. Missing elements are read as empty text, and hrefs are resolved against the
 * request's URL. The answers to PROPFIND and LOCK share one lock reader, so a lock has the same
 * fields from either. A malformed answer fails as a whole, while a response that reports no
 * success or lies outside the request is passed over.
 */
#include "sharing/webdav/multistatus.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/xml.h"

namespace lumoset::remote {
namespace {

using platform::findChild;
using platform::findChildren;
using platform::XmlElement;

constexpr std::string_view kDav = "DAV:";

// The elements of DAV: these readers look at; an owner is the lock owner's own, kept whole.
platform::XmlLimits davLimits() {
  platform::XmlLimits limits;
  limits.maxBytes = kMultistatusMaxBytes;
  limits.maxElements = kMultistatusMaxElements;
  // A reader that looks for a further element needs its name in this list too, since elements not
  // listed are not kept.
  for (const std::string_view name : {"response", "href", "status", "propstat", "prop", "resourcetype", "collection",
                                      "getetag", "getcontentlength", "getlastmodified", "lockdiscovery", "activelock",
                                      "lockscope", "exclusive", "depth", "timeout", "locktoken", "lockroot"}) {
    limits.keep.push_back({kDav, name});
  }
  limits.keepWhole.push_back({kDav, "owner"});
  return limits;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The element's own text, or where it has none, that of the elements inside it (an owner given
// as an <href>), joined by spaces.
std::string ownerText(const XmlElement& element) {
  std::string own = trimmed(element.text);
  if (!own.empty()) return own;
  std::string joined;
  for (const XmlElement& child : element.children) {
    const std::string inner = ownerText(child);
    // An empty child adds nothing, not even a space: children "Ann", "" and "Bo" give "Ann Bo".
    if (inner.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += inner;
  }
  return joined;
}

// Null, an empty element and one of blanks alone all give "", so callers can chain findChild into
// this and test only for empty.
std::string textOf(const XmlElement* element) { return element == nullptr ? std::string() : trimmed(element->text); }

Result<DavLock> readActiveLock(const DavUrl& request, const XmlElement& active) {
  DavLock lock;
  if (const XmlElement* scope = findChild(active, kDav, "lockscope")) {
    // Without a <lockscope> the lock stays at its default, shared.
    lock.exclusive = findChild(*scope, kDav, "exclusive") != nullptr;
  }
  lock.depth = textOf(findChild(active, kDav, "depth"));
  if (const XmlElement* owner = findChild(active, kDav, "owner")) {
    lock.owner = ownerText(*owner);
  }
  lock.timeout = parseTimeout(textOf(findChild(active, kDav, "timeout")));
  if (const XmlElement* token = findChild(active, kDav, "locktoken")) {
    lock.token = textOf(findChild(*token, kDav, "href"));
  }
  if (const XmlElement* root = findChild(active, kDav, "lockroot")) {
    const auto href = textOf(findChild(*root, kDav, "href"));
    // A root without an href is left unset, but an href that cannot be resolved fails this lock
    // and, through readLocks, the whole list.
    if (!href.empty()) {
      auto url = resolveHref(request, href);
      if (!url) return fail(url.error());
      lock.root = std::move(*url);
    }
  }
  return lock;
}

Result<std::vector<DavLock>> readLocks(const DavUrl& request, const XmlElement& discovery) {
  std::vector<DavLock> locks;
  for (const XmlElement* active : findChildren(discovery, kDav, "activelock")) {
    auto lock = readActiveLock(request, *active);
    if (!lock) return fail(lock.error());
    locks.push_back(std::move(*lock));
  }
  return locks;
}

Failed<Error> notMultistatus(std::string why) {
  return fail(Error{0, "multistatus", "", "multistatus: " + std::move(why)});
}

bool isSuccess(int status) { return status >= 200 && status < 300; }

}  // namespace

int statusOfLine(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  int status = 0;
  // In "HTTP/1.1 423 Locked" the space is at 8, so the three characters from 9 are "423". If the
  // space ends the line, digits is empty and the parse below fails, giving 0.
  const auto digits = line.substr(space + 1, 3);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
  // The number must use up all the characters taken, so "4x3" gives 0 and not 4.
  return ec == std::errc() && end == digits.data() + digits.size() ? status : 0;
}

std::optional<int> parseTimeout(std::string_view text) {
  constexpr std::string_view prefix = "Second-";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // "Second-" with nothing after it, "Second-12x", a negative number and one too large for long
  // long all count as no timeout.
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0) return std::nullopt;
  // Capped before it is narrowed to int: "Second-4294967295" becomes 1073741824, which a 32-bit
  // int can hold.
  return static_cast<int>(std::min<long long>(seconds, 1LL << 30));
}

Result<std::vector<DavResource>> parseMultistatus(const DavUrl& request, std::string_view body) {
  auto document = platform::parseXml(body, davLimits());
  if (!document) return notMultistatus(document.error().text);
  if (document->ns != kDav || document->name != "multistatus") {
    return notMultistatus("the document is a <" + document->name + ">, not a DAV: <multistatus>");
  }
  std::vector<DavResource> resources;
  for (const XmlElement* response : findChildren(*document, kDav, "response")) {
    const auto href = textOf(findChild(*response, kDav, "href"));
    if (href.empty()) return notMultistatus("a response without an href");
    auto url = resolveHref(request, href);
    if (!url) return notMultistatus(url.error().text);
    if (!isWithin(*url, request)) continue;
    // The response's own status is optional; without one its propstats decide. A status line that
    // cannot be read counts as 0, so that response is left out.
    if (const XmlElement* status = findChild(*response, kDav, "status")) {
      if (!isSuccess(statusOfLine(textOf(status)))) continue;
    }
    DavResource resource;
    resource.url = std::move(*url);
    for (const XmlElement* propstat : findChildren(*response, kDav, "propstat")) {
      // A propstat with 404 lists properties the resource lacks, as empty elements; reading it
      // would turn a missing ETag into an empty one. A propstat without a status gives 0 and is
      // skipped as well.
      if (!isSuccess(statusOfLine(textOf(findChild(*propstat, kDav, "status"))))) continue;
      const XmlElement* prop = findChild(*propstat, kDav, "prop");
      if (prop == nullptr) continue;
      if (const XmlElement* type = findChild(*prop, kDav, "resourcetype")) {
        resource.isFolder = findChild(*type, kDav, "collection") != nullptr;
      }
      if (const XmlElement* etag = findChild(*prop, kDav, "getetag")) resource.etag = trimmed(etag->text);
      if (const XmlElement* length = findChild(*prop, kDav, "getcontentlength")) {
        const std::string digits = trimmed(length->text);
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // An empty length, "12 bytes", "-1" or a number beyond 64 bits fails the whole answer;
        // only an absent element leaves the length unset.
        if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) {
          return notMultistatus("the length \"" + digits + "\" of " + href + " is not a number of bytes");
        }
        resource.length = value;
      }
      if (const XmlElement* modified = findChild(*prop, kDav, "getlastmodified")) {
        resource.lastModified = trimmed(modified->text);
      }
      if (const XmlElement* discovery = findChild(*prop, kDav, "lockdiscovery")) {
        auto locks = readLocks(request, *discovery);
        if (!locks) return notMultistatus(locks.error().text);
        resource.locks = std::move(*locks);
      }
    }
    // A response whose propstats were all skipped is still listed, with its URL and default
    // values.
    resources.push_back(std::move(resource));
  }
  return resources;
}

Result<std::vector<DavLock>> parseLockDiscovery(const DavUrl& request, std::string_view body) {
  auto document = platform::parseXml(body, davLimits());
  if (!document) return fail(Error{0, "lockdiscovery", "", "lock answer: " + document.error().text});
  // The pointer leads into document, which has to stay alive until readLocks has copied the texts
  // out.
  const XmlElement* discovery =
      document->ns == kDav && document->name == "prop" ? findChild(*document, kDav, "lockdiscovery") : nullptr;
  if (discovery == nullptr) {
    return fail(Error{0, "lockdiscovery", "", "lock answer: no DAV: <prop><lockdiscovery>"});
  }
  return readLocks(request, *discovery);
}

Result<std::vector<int>> multistatusStatuses(std::string_view body) {
  auto document = platform::parseXml(body, davLimits());
  if (!document) return notMultistatus(document.error().text);
  if (document->ns != kDav || document->name != "multistatus") return notMultistatus("not a DAV: <multistatus>");
  std::vector<int> statuses;
  for (const XmlElement* response : findChildren(*document, kDav, "response")) {
    // A response without a status of its own adds 0, so there is one number for each response;
    // statuses inside a propstat are not looked at.
    statuses.push_back(statusOfLine(textOf(findChild(*response, kDav, "status"))));
  }
  return statuses;
}

}  // namespace lumoset::remote

/*
 * Turns URL text into a DavUrl whose parts can be compared as plain strings, and derives other
 * URLs from it. Text is split into scheme, authority and path, checked, and its path passed
 * through encodeTyped and then canonicalPath; an href from an answer takes the same path steps and
 * must stay on the request's server. The comparisons at the end do no decoding of their own, so
 * they hold only for paths already in canonical form. Nothing here keeps state or touches the
 * network, and malformed input comes back as an error result or nullopt.
 */
#include "sharing/webdav/dav_url.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumoset::remote {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

// Changes A-Z alone, whatever the locale, so bytes of UTF-8 text pass through untouched.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Keeps empty segments, since canonicalPath needs the last one to see a trailing '/': "a//b/"
// gives "a", "", "b", "". Empty text gives one empty segment. The views point into the argument,
// which must outlive them.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    segments.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// An absolute path ("/..." or empty) in canonical form: each segment decoded and encoded again,
// "." and ".." segments resolved (RFC 3986's removal of dot segments, after decoding, so that
// "%2e%2e" is ".." too) and empty ones taken out but a trailing one. nullopt for a malformed
// escape.
std::optional<std::string> canonicalPath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string> kept;
  const auto segments = splitPath(path.substr(1));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto decoded = decodePercent(segments[i]);
    if (!decoded) return std::nullopt;
    const bool last = i + 1 == segments.size();
    if (*decoded == ".") {
      // An empty last segment becomes the trailing '/' when the segments are joined, so "/a/."
      // ends as "/a/".
      if (last) kept.emplace_back();
    } else if (*decoded == "..") {
      // A ".." with nothing left to remove is dropped, so "/../a" becomes "/a". As the last
      // segment it leaves a folder: "/a/b/.." becomes "/a/".
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (decoded->empty()) {
      if (last) kept.emplace_back();
    } else {
      // Splitting came before decoding, so an escaped slash stays inside its segment: "a%2fb"
      // decodes to "a/b" and is written back as "a%2Fb", not as two segments.
      kept.push_back(encodeSegment(*decoded));
    }
  }
  std::string out;
  for (const std::string& segment : kept) out += "/" + segment;
  return out.empty() ? "/" : out;
}

// Accepts exactly four decimal parts, the first being 127. A short form such as "127.1" fails on
// the count, and a name such as "127.0.0.1.example" fails on its last part.
bool isLoopbackIpv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  int first = -1;
  while (true) {
    const auto dot = host.find('.', start);
    const auto part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // At most three digits keeps value at 999 or below, so the sum cannot overflow before the
    // range check.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (parts == 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first == 127;
}

// Expects the host already in lower case: outside brackets, a capital letter is refused.
bool validHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (hexValue(c) < 0 && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

Failed<DavError> badUrl(std::string why) {
  return fail(DavError{DavFailure::BadUrl, Error{0, "url", "", "URL refused: " + std::move(why)}, 0, ""});
}

struct Parts {
  std::string scheme;
  std::string authority;
  std::string path;
  bool hasQueryOrFragment = false;
};

// scheme "://" authority path, when the text has that form.
std::optional<Parts> splitAbsolute(std::string_view text) {
  const auto colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (char c : text.substr(0, colon)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.'))
      return std::nullopt;
  }
  Parts parts;
  parts.scheme = lowered(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);
  const auto authorityEnd = rest.find_first_of("/?#");
  parts.authority = std::string(rest.substr(0, authorityEnd));
  // The npos case is handled apart because substr throws when its start lies past the end.
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  const auto pathEnd = rest.find_first_of("?#");
  parts.hasQueryOrFragment = pathEnd != std::string_view::npos;
  parts.path = std::string(rest.substr(0, pathEnd));
  return parts;
}

// Percent-encodes what is not yet encoded in a path a user typed: bytes outside printable
// ASCII and the characters that may not stand in a path. Escapes already there stay.
std::string encodeTyped(std::string_view path) {
  std::string out;
  for (char c : path) {
    // Where char is signed, bytes from 0x80 up are negative; the unsigned value keeps the range
    // test right and the kHex index within 0 to 15. A space gives "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string encodeSegment(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::optional<std::string> decodePercent(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

Result<DavUrl, DavError> parseDavUrl(std::string_view text) {
  const auto parts = splitAbsolute(text);
  if (!parts) return badUrl("not an absolute URL");
  if (parts->scheme != "https" && parts->scheme != "http") {
    return badUrl("the scheme " + parts->scheme + " is not https");
  }
  if (parts->authority.find('@') != std::string::npos) {
    return badUrl("a user or password in the URL is not accepted (give them apart)");
  }
  if (parts->hasQueryOrFragment) return badUrl("a query or fragment is not accepted");
  DavUrl url;
  url.scheme = parts->scheme;
  std::string_view authority = parts->authority;
  // The port follows the last ':' that is not inside an IPv6 address's brackets.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // In "[::1]" the last ':' lies before the bracket, so there is no port; in "[::1]:8443" it lies
  // after, and the port is "8443".
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    url.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
    // Five digits at most means value stays within 99999, which an int holds, before the range is
    // tested.
    if (url.port.empty() || url.port.size() > 5) return badUrl("the port is malformed");
    int value = 0;
    for (char c : url.port) {
      if (c < '0' || c > '9') return badUrl("the port is malformed");
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return badUrl("the port is out of range");
  }
  url.host = lowered(authority);
  if (!validHost(url.host)) return badUrl("the host \"" + url.host + "\" is malformed");
  if (url.scheme == "http" && url.host != "localhost" && url.host != "[::1]" && !isLoopbackIpv4(url.host)) {
    return badUrl("http is accepted only to this machine (localhost, 127.0.0.0/8, [::1]); use https");
  }
  // Encoding comes first and leaves escapes as they are, so "/a%20b c" becomes "/a%20b%20c" and is
  // not escaped twice. A '%' without two hex digits after it makes canonicalPath return nullopt.
  const auto path = canonicalPath(encodeTyped(parts->path));
  if (!path) return badUrl("the path holds a malformed %-escape");
  url.path = *path;
  return url;
}

std::string urlText(const DavUrl& url) {
  return url.scheme + "://" + url.host + (url.port.empty() ? "" : ":" + url.port) + url.path;
}

DavUrl memberUrl(const DavUrl& folder, std::string_view name, bool isFolder) {
  DavUrl member = folder;
  if (!member.path.ends_with('/')) member.path += '/';
  // A '/' in the name becomes %2F here, so it does not start another segment.
  member.path += encodeSegment(name);
  if (isFolder) member.path += '/';
  return member;
}

DavUrl parentUrl(const DavUrl& url) {
  DavUrl parent = url;
  std::string path = url.path;
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const auto slash = path.rfind('/');
  // The cut keeps the slash, so the result is a folder's URL: "/a/b/" loses its trailing '/', then
  // gives "/a/". For "/" the result is "/" again.
  parent.path = path.substr(0, slash + 1);
  if (parent.path.empty()) parent.path = "/";
  return parent;
}

std::string lastName(const DavUrl& url) {
  std::string_view path = url.path;
  if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto decoded = decodePercent(path.substr(path.rfind('/') + 1));
  return decoded ? *decoded : std::string();
}

Result<DavUrl> resolveHref(const DavUrl& request, std::string_view href) {
  const auto refused = [&](std::string why) {
    return fail(Error{0, "href", std::string(href), "href \"" + std::string(href) + "\": " + std::move(why)});
  };
  DavUrl resolved = request;
  std::string path;
  // An absolute href goes through the same checks as a URL the user gives, so one with
  // credentials, a query or a fragment is refused too.
  if (splitAbsolute(href)) {
    const auto other = parseDavUrl(std::string(href));
    if (!other) return refused("not a URL of this server");
    if (other->scheme != request.scheme || other->host != request.host || other->port != request.port) {
      return refused("names another server than " + urlText(request));
    }
    return *other;
  }
  // Must come before the absolute path case: canonicalPath would drop the empty segment and turn
  // "//other/x" into "/other/x" on the request's own server.
  if (href.starts_with("//")) return refused("names another server");
  const auto end = href.find_first_of("?#");
  const std::string reference = encodeTyped(href.substr(0, end));
  if (reference.starts_with('/')) {
    path = reference;
  } else {
    // The reference replaces what follows the last '/' of the request's path: "c" against "/a/b"
    // gives "/a/c", against "/a/b/" it gives "/a/b/c".
    path = request.path.substr(0, request.path.rfind('/') + 1) + reference;
  }
  const auto canonical = canonicalPath(path);
  if (!canonical) return refused("a malformed %-escape");
  resolved.path = *canonical;
  return resolved;
}

bool sameResource(const DavUrl& a, const DavUrl& b) {
  const auto bare = [](std::string_view path) {
    if (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return path;
  };
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port && bare(a.path) == bare(b.path);
}

bool isWithin(const DavUrl& url, const DavUrl& folder) {
  if (sameResource(url, folder)) return true;
  if (url.scheme != folder.scheme || url.host != folder.host || url.port != folder.port) return false;
  // The closing '/' makes the prefix end at a segment boundary; with "/a" alone, "/ab" would count
  // as being within it.
  const std::string below = folder.path.ends_with('/') ? folder.path : folder.path + "/";
  return url.path.starts_with(below);
}

}  // namespace lumoset::remote

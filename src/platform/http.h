#pragma once
// One HTTP exchange: a request sent and its whole answer read, through the system's HTTP
// library (libcurl on Linux). The body goes from a text or from a file; the answer's body comes
// back as a text (up to a limit) or into a file. Redirects are never followed, the server's
// TLS certificate is checked as the system checks it, and credentials travel only in the
// Authorization header, never in the URL or a log line; that header goes to no proxy (plain
// http through none, https through one only as a CONNECT tunnel).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Called as bytes go out and come in; answering false cancels the exchange.
struct HttpProgress {
  std::int64_t sent = 0;
  std::int64_t sendTotal = 0;  // 0 when not known
  std::int64_t received = 0;
  std::int64_t receiveTotal = 0;  // 0 when not known
};
using HttpProgressCallback = std::function<bool(const HttpProgress&)>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http or https, already percent-encoded
  std::vector<HttpHeader> headers;
  // The body: bodyFile's bytes when it is set, else body (none when both are empty and the
  // method is not one that always carries one).
  std::string body;
  std::optional<std::filesystem::path> bodyFile;
  // Where a successful (2xx) answer's body goes; any other answer's body comes back as text.
  std::optional<std::filesystem::path> responseFile;
  // The most bytes written to the response file (none when zero): an answer that announces more
  // is refused before its body, one that sends more is cut off as it comes; both fail TooLarge.
  std::int64_t responseFileLimit = 0;
  std::size_t bodyLimit = std::size_t{4} << 20;  // the most of a text body kept before failing
  // Basic authentication, when user is not empty.
  std::string user;
  std::string password;
  std::chrono::milliseconds connectTimeout{10000};
  // The whole exchange's limit (none when zero), and the least speed that keeps it going:
  // fewer than lowSpeedBytes a second for lowSpeedTime fails it as timed out.
  std::chrono::milliseconds totalTimeout{0};
  long lowSpeedBytes = 1;
  std::chrono::seconds lowSpeedTime{30};
  HttpProgressCallback progress;
};

struct HttpResponse {
  int status = 0;
  std::vector<HttpHeader> headers;  // as the server sent them, in order
  std::string body;                 // empty when it went to the response file
};

// The first header of that name (names compare ASCII case-insensitively).
std::optional<std::string> findHeader(const std::vector<HttpHeader>& headers, std::string_view name);

// Why an exchange produced no answer.
enum class HttpFailure {
  BadRequest,   // the request itself cannot be sent (a malformed URL, an unusable option)
  HostUnknown,  // the host name does not resolve
  Refused,      // nothing accepts connections there
  Tls,          // the TLS handshake failed or the certificate was not trusted
  TimedOut,     // no connection in time, or the answer too slow or too late
  CutShort,     // the connection ended before the answer was whole
  TooLarge,     // a text body beyond bodyLimit, a file's beyond responseFileLimit
  Cancelled,    // the progress callback said stop
  LocalFile,    // the body file could not be read or the response file written
  Other,        // any other failure of the transfer
};

// Sends the request and reads the answer. An answer of any status is a success; the failure
// kinds say why there was none, with a text "<METHOD> <url>: <reason>".
Result<HttpResponse, ErrorOf<HttpFailure>> exchange(const HttpRequest& request);

}  // namespace lumoset::platform

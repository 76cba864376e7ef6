// One HTTP exchange through libcurl's easy interface. The easy handle lives for one exchange;
// nothing is shared between exchanges, so that any thread may run one. curl_easy_init makes
// libcurl's global set-up itself, which is safe from any thread in the libcurl this builds with.
// libcurl is loaded at the first exchange (curl/curl_calls.h); where it cannot be, the exchange
// fails (Other) with the loader's text.
#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curl/curl_calls.h"
#include "platform/errors.h"
#include "platform/http.h"

namespace lumoset::platform {
namespace {

bool isHttps(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

struct EasyDeleter {
  const CurlCalls* curl;
  void operator()(CURL* easy) const { curl->curl_easy_cleanup(easy); }
};
struct ListDeleter {
  const CurlCalls* curl;
  void operator()(curl_slist* list) const { curl->curl_slist_free_all(list); }
};
struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileDeleter>;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// What the callbacks share with the exchange.
struct Transfer {
  const CurlCalls* curl = nullptr;
  const HttpRequest* request = nullptr;
  CURL* easy = nullptr;
  HttpResponse response;
  // The body's source: the text from this offset, or the file.
  std::size_t bodyOffset = 0;
  File bodyFile;
  // The answer's file, opened at its first byte of a successful answer.
  File responseFile;
  bool responseFileOpened = false;
  std::int64_t responseFileBytes = 0;
  bool responseFileFailed = false;
  int responseFileErr = 0;
  bool tooLarge = false;
  bool bodyFileFailed = false;
  int bodyFileErr = 0;
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t room = size * count;
  if (transfer.bodyFile) {
    const std::size_t got = std::fread(buffer, 1, room, transfer.bodyFile.get());
    if (got == 0 && std::ferror(transfer.bodyFile.get())) {
      transfer.bodyFileFailed = true;
      transfer.bodyFileErr = errno;
      return CURL_READFUNC_ABORT;
    }
    return got;
  }
  const std::string& body = transfer.request->body;
  const std::size_t n = std::min(room, body.size() - transfer.bodyOffset);
  body.copy(buffer, n, transfer.bodyOffset);
  transfer.bodyOffset += n;
  return n;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  long status = 0;
  transfer.curl->curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.request->responseFile && status >= 200 && status < 300) {
    if (!transfer.responseFile) {
      transfer.responseFile.reset(std::fopen(transfer.request->responseFile->c_str(), "wb"));
      if (!transfer.responseFile) {
        transfer.responseFileFailed = true;
        transfer.responseFileErr = errno;
        return 0;
      }
      transfer.responseFileOpened = true;
    }
    const std::int64_t limit = transfer.request->responseFileLimit;
    if (limit > 0 && transfer.responseFileBytes + static_cast<std::int64_t>(n) > limit) {
      transfer.tooLarge = true;
      return 0;
    }
    transfer.responseFileBytes += static_cast<std::int64_t>(n);
    if (std::fwrite(data, 1, n, transfer.responseFile.get()) != n) {
      transfer.responseFileFailed = true;
      transfer.responseFileErr = errno;
      return 0;
    }
    return n;
  }
  if (transfer.response.body.size() + n > transfer.request->bodyLimit) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.response.body.append(data, n);
  return n;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after an interim 100 Continue): only the last one's headers count.
    transfer.response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.response.headers.push_back(
        HttpHeader{std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
  }
  return size * count;
}

int reportProgress(void* user, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal, curl_off_t sent) {
  const auto& transfer = *static_cast<Transfer*>(user);
  const HttpProgress progress{sent, sendTotal, received, receiveTotal};
  return transfer.request->progress(progress) ? 0 : 1;
}

HttpFailure kindOf(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT: return HttpFailure::BadRequest;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::HostUnknown;
    case CURLE_COULDNT_CONNECT: return HttpFailure::Refused;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return HttpFailure::Tls;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return HttpFailure::CutShort;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailure::Cancelled;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::TooLarge;
    default: return HttpFailure::Other;
  }
}

}  // namespace

std::optional<std::string> findHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (equalsIgnoringCase(header.name, name)) return header.value;
  }
  return std::nullopt;
}

Result<HttpResponse, ErrorOf<HttpFailure>> exchange(const HttpRequest& request) {
  const std::string what = request.method + " " + request.url;
  const auto failed = [&](HttpFailure kind, int err, std::string reason) {
    return fail(kind, Error{err, "http", request.url, what + ": " + std::move(reason)});
  };
  const Result<const CurlCalls*> calls = curlCalls();
  if (!calls) return failed(HttpFailure::Other, calls.error().err, calls.error().text);
  const CurlCalls& curl = **calls;
  const std::unique_ptr<CURL, EasyDeleter> easy(curl.curl_easy_init(), EasyDeleter{&curl});
  if (!easy) return failed(HttpFailure::Other, 0, "the HTTP library could not be set up");
  CURL* const e = easy.get();

  Transfer transfer;
  transfer.curl = &curl;
  transfer.request = &request;
  transfer.easy = e;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{&curl});
  const auto addHeader = [&](const std::string& line) {
    curl_slist* grown = curl.curl_slist_append(headers.get(), line.c_str());
    if (grown != nullptr) {
      headers.release();
      headers.reset(grown);
    }
  };
  for (const HttpHeader& header : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    addHeader(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // Bodies go at once, without waiting for the server's 100 Continue.
  addHeader("Expect:");

  std::int64_t bodySize = static_cast<std::int64_t>(request.body.size());
  if (request.bodyFile) {
    transfer.bodyFile.reset(std::fopen(request.bodyFile->c_str(), "rb"));
    if (!transfer.bodyFile) {
      const int err = errno;
      return fail(HttpFailure::LocalFile, stepError("open", request.bodyFile->string(), err));
    }
    std::error_code ec;
    bodySize = static_cast<std::int64_t>(std::filesystem::file_size(*request.bodyFile, ec));
    if (ec) return fail(HttpFailure::LocalFile, stepError("stat", request.bodyFile->string(), ec.value()));
  }
  const bool hasBody = request.bodyFile || !request.body.empty() || request.method == "PUT";

  curl.curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  curl.curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl.curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl.curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // The Authorization header reaches the server alone. Plain http (to this machine only) goes
  // through no proxy, whatever the environment names, since a proxy would read the header; https
  // goes through the system's proxy only as a tunnel (CONNECT), so the proxy sees the host and
  // port and never the request.
  if (isHttps(request.url)) {
    curl.curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else {
    curl.curl_easy_setopt(e, CURLOPT_PROXY, "");
  }
  curl.curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (hasBody) {
    curl.curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl.curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodySize));
    curl.curl_easy_setopt(e, CURLOPT_READFUNCTION, readBody);
    curl.curl_easy_setopt(e, CURLOPT_READDATA, &transfer);
  }
  if (request.method == "HEAD") {
    curl.curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request.method != (hasBody ? "PUT" : "GET")) {
    curl.curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl.curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
  curl.curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl.curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, readHeader);
  curl.curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  if (!request.user.empty()) {
    curl.curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl.curl_easy_setopt(e, CURLOPT_USERNAME, request.user.c_str());
    curl.curl_easy_setopt(e, CURLOPT_PASSWORD, request.password.c_str());
  }
  if (request.responseFileLimit > 0) {
    // A Content-Length beyond the limit fails the exchange before any byte of the body.
    curl.curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.responseFileLimit));
  }
  curl.curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  curl.curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
  curl.curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
  curl.curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime.count()));
  if (request.progress) {
    curl.curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl.curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  }

  const CURLcode code = curl.curl_easy_perform(e);
  // A failed exchange leaves no part of an answer behind in the response file.
  const auto dropResponseFile = [&] {
    transfer.responseFile.reset();
    std::error_code ignored;
    if (transfer.responseFileOpened) std::filesystem::remove(*request.responseFile, ignored);
  };
  if (transfer.responseFile && std::fclose(transfer.responseFile.release()) != 0 && code == CURLE_OK) {
    const int err = errno;
    dropResponseFile();
    return fail(HttpFailure::LocalFile, stepError("write", request.responseFile->string(), err));
  }
  if (code != CURLE_OK) {
    dropResponseFile();
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      const bool toFile = request.responseFile && request.responseFileLimit > 0 && transfer.responseFileOpened;
      const std::int64_t limit = toFile || code == CURLE_FILESIZE_EXCEEDED
                                     ? request.responseFileLimit
                                     : static_cast<std::int64_t>(request.bodyLimit);
      return failed(HttpFailure::TooLarge, 0, "the answer is larger than " + std::to_string(limit) + " bytes");
    }
    if (transfer.responseFileFailed) {
      return fail(HttpFailure::LocalFile, stepError("write", request.responseFile->string(), transfer.responseFileErr));
    }
    if (transfer.bodyFileFailed) {
      return fail(HttpFailure::LocalFile, stepError("read", request.bodyFile->string(), transfer.bodyFileErr));
    }
    const std::string reason =
        errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl.curl_easy_strerror(code));
    return failed(kindOf(code), 0, reason);
  }
  long status = 0;
  curl.curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  if (request.responseFile && status >= 200 && status < 300 && !transfer.responseFileOpened) {
    // An empty body still makes its file: the answer was a file of no bytes.
    const File empty(std::fopen(request.responseFile->c_str(), "wb"));
    if (!empty) return fail(HttpFailure::LocalFile, stepError("open", request.responseFile->string(), errno));
  }
  return std::move(transfer.response);
}

}  // namespace lumoset::platform

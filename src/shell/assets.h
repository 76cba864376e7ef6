#pragma once
// The page's files, embedded into the executable at build time, and how they are served.
//
// "/", any path ending in "/" and any path ending in "/index.html" answer index.html with the
// shell's two scripts inserted as the first two elements of its head; the shell's scripts
// are served under /__lumoset/; any other path answers the embedded file with the standard
// content type of its extension (found from its first bytes when the extension gives none);
// a path that names no file answers 404.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumoset::shell {

// One embedded file: its path below the embedded root ("index.html", "assets/app.js") and
// its bytes.
struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

using EmbeddedTree = std::span<const EmbeddedFile>;

// Generated at build time from frontend/dist, src/shell/runtime and resources/icons.
EmbeddedTree pageFiles();
EmbeddedTree runtimeFiles();
EmbeddedTree iconFiles();

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
};

inline constexpr std::string_view kShellPrefix = "/__lumoset/";

class PageServer {
 public:
  // page: the tree whose root holds index.html; runtime: the shell's scripts (ipc.js, the
  // bridge that posts messages to the native side, and runtime.js, which defines the
  // operations' functions from the bindings table, a JSON object).
  PageServer(EmbeddedTree page, EmbeddedTree runtime, std::string bindingsJson);

  // Answers a GET of the path (the URL's path, percent-encoded as it came).
  Response get(std::string_view path) const;

 private:
  const EmbeddedFile* find(EmbeddedTree tree, std::string_view path) const;
  Response index() const;
  Response runtimeScript(std::string_view name) const;

  EmbeddedTree page_;
  EmbeddedTree runtime_;
  std::string bindingsJson_;
};

// The standard content type of a file: by its extension, else by its first bytes.
std::string contentTypeFor(std::string_view path, std::string_view data);

// The content type that the first bytes of a file show ("application/octet-stream" when
// nothing matches and the bytes are binary, "text/plain; charset=utf-8" when they are text).
std::string sniffContentType(std::string_view data);

// The document with the tags inserted right after the opening tag of its head (a head is
// made when the document has none).
std::string insertIntoHead(std::string_view html, std::string_view tags);

// The request path decoded and cleaned: percent escapes resolved, query and fragment
// dropped, "." and ".." elements resolved without ever going above the root, repeated
// slashes collapsed. Always begins with "/"; keeps a trailing "/".
std::string cleanRequestPath(std::string_view path);

}  // namespace lumoset::shell

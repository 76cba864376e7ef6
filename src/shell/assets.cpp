#include "shell/assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace lumoset::shell {
namespace {

constexpr std::string_view kScriptTags =
    "<script src=\"/__lumoset/ipc.js\"></script>"
    "<script src=\"/__lumoset/runtime.js\"></script>";

// Answered for "/" when the embedded tree has no index.html.
constexpr std::string_view kDefaultIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Lumoset</title></head>"
    "<body></body></html>";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ExtensionType, 26> kExtensionTypes{{
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".otf", "font/otf"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
    {".zip", "application/zip"},
}};

// The extension of the last path element, dot included, lower case; empty when none.
std::string extensionOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), lower);
  return ext;
}

struct Signature {
  std::string_view bytes;
  std::string_view type;
};

// Exact signatures at the very start of the data.
constexpr std::array<Signature, 20> kSignatures{{
    {std::string_view("%PDF-"), "application/pdf"},
    {std::string_view("%!PS-Adobe-"), "application/postscript"},
    {std::string_view("\xFE\xFF"), "text/plain; charset=utf-16be"},
    {std::string_view("\xFF\xFE"), "text/plain; charset=utf-16le"},
    {std::string_view("\xEF\xBB\xBF"), "text/plain; charset=utf-8"},
    {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
    {std::string_view("\x00\x00\x02\x00", 4), "image/x-icon"},
    {std::string_view("BM"), "image/bmp"},
    {std::string_view("GIF87a"), "image/gif"},
    {std::string_view("GIF89a"), "image/gif"},
    {std::string_view("\x89PNG\x0D\x0A\x1A\x0A"), "image/png"},
    {std::string_view("\xFF\xD8\xFF"), "image/jpeg"},
    {std::string_view("wOFF"), "font/woff"},
    {std::string_view("wOF2"), "font/woff2"},
    {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
    {std::string_view("OTTO"), "font/otf"},
    {std::string_view("\x1F\x8B\x08"), "application/x-gzip"},
    {std::string_view("PK\x03\x04"), "application/zip"},
    {std::string_view("\x00\x61\x73\x6D", 4), "application/wasm"},
    {std::string_view("\x1A\x45\xDF\xA3"), "video/webm"},
}};

// Tags that mark an HTML document when the data starts with them (after blanks), followed
// by a blank or ">".
constexpr std::array<std::string_view, 17> kHtmlTags{
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Finds the end ('>' position) of the tag that starts at pos, skipping quoted attribute values.
std::size_t tagEnd(std::string_view html, std::size_t pos) {
  char quote = 0;
  for (std::size_t i = pos; i < html.size(); ++i) {
    char c = html[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The position of the opening tag <name ...> outside comments, or npos.
std::size_t findTag(std::string_view html, std::string_view name) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (startsWith(html.substr(i), "<!--")) {
      std::size_t close = html.find("-->", i + 4);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 3;
      continue;
    }
    std::string_view rest = html.substr(i + 1);
    if (startsWithNoCase(rest, name)) {
      std::size_t after = name.size();
      if (after == rest.size() || isBlank(rest[after]) || rest[after] == '>' || rest[after] == '/') {
        return i;
      }
    }
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string sniffContentType(std::string_view data) {
  std::string_view head = data.substr(0, 512);
  std::size_t start = 0;
  while (start < head.size() && isBlank(head[start])) ++start;
  std::string_view text = head.substr(start);
  for (std::string_view tag : kHtmlTags) {
    if (startsWithNoCase(text, tag) && text.size() > tag.size() &&
        (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
      return "text/html; charset=utf-8";
    }
  }
  if (startsWith(text, "<?xml")) return "text/xml; charset=utf-8";
  for (const Signature& s : kSignatures) {
    if (startsWith(head, s.bytes)) return std::string(s.type);
  }
  if (head.size() >= 14 && startsWith(head, "RIFF") && head.substr(8, 6) == "WEBPVP") {
    return "image/webp";
  }
  for (char c : head) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

std::string contentTypeFor(std::string_view path, std::string_view data) {
  std::string ext = extensionOf(path);
  for (const ExtensionType& e : kExtensionTypes) {
    if (e.extension == ext) return std::string(e.type);
  }
  return sniffContentType(data);
}

std::string insertIntoHead(std::string_view html, std::string_view tags) {
  std::string out;
  out.reserve(html.size() + tags.size() + 13);
  if (std::size_t head = findTag(html, "head"); head != std::string_view::npos) {
    std::size_t end = tagEnd(html, head);
    if (end != std::string_view::npos) {
      out.append(html.substr(0, end + 1)).append(tags).append(html.substr(end + 1));
      return out;
    }
  }
  std::size_t at = 0;
  if (std::size_t root = findTag(html, "html"); root != std::string_view::npos) {
    std::size_t end = tagEnd(html, root);
    at = end == std::string_view::npos ? html.size() : end + 1;
  } else if (std::size_t doctype = findTag(html, "!doctype"); doctype != std::string_view::npos) {
    std::size_t end = tagEnd(html, doctype);
    at = end == std::string_view::npos ? html.size() : end + 1;
  }
  out.append(html.substr(0, at)).append("<head>").append(tags).append("</head>");
  out.append(html.substr(at));
  return out;
}

std::string cleanRequestPath(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded;
  decoded.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hexValue(path[i + 1]);
      int lo = hexValue(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    decoded.push_back(path[i]);
  }

  // Split on "/", resolve "." and ".." (never above the root); a path that ends in a
  // separator, "." or ".." names a directory and keeps its trailing "/".
  std::vector<std::string_view> parts;
  bool directory = false;
  std::string_view rest = decoded;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    directory = part.empty() || part == "." || part == "..";
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!directory) {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  std::string out = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  if (directory && !parts.empty()) out.push_back('/');
  return out;
}

PageServer::PageServer(EmbeddedTree page, EmbeddedTree runtime, std::string bindingsJson)
    : page_(page), runtime_(runtime), bindingsJson_(std::move(bindingsJson)) {}

const EmbeddedFile* PageServer::find(EmbeddedTree tree, std::string_view path) const {
  for (const EmbeddedFile& file : tree) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

Response PageServer::index() const {
  const EmbeddedFile* file = find(page_, "index.html");
  std::string_view html = file ? file->data : kDefaultIndex;
  return Response{200, "text/html; charset=utf-8", insertIntoHead(html, kScriptTags)};
}

Response PageServer::runtimeScript(std::string_view name) const {
  const EmbeddedFile* file = find(runtime_, name);
  if (!file) return Response{404, "text/plain; charset=utf-8", "404 page not found\n"};
  Response response{200, contentTypeFor(file->path, file->data), {}};
  if (name == "runtime.js") {
    // The runtime builds the page's functions from the table of bound operations.
    response.body = "window.__lumosetBindings = " + bindingsJson_ + ";\n";
  }
  response.body.append(file->data);
  return response;
}

Response PageServer::get(std::string_view rawPath) const {
  std::string path = cleanRequestPath(rawPath);
  if (endsWith(path, "/") || endsWith(path, "/index.html")) return index();
  if (startsWith(path, kShellPrefix)) return runtimeScript(path.substr(kShellPrefix.size()));
  if (const EmbeddedFile* file = find(page_, std::string_view(path).substr(1))) {
    return Response{200, contentTypeFor(file->path, file->data), std::string(file->data)};
  }
  return Response{404, "text/plain; charset=utf-8", "404 page not found\n"};
}

}  // namespace lumoset::shell

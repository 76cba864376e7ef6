// The cleaning of a path's elements, the same on every system (platform/path_cleaning.h).
#include "platform/path_cleaning.h"

#include "platform/paths.h"

namespace lumoset::platform::lexical {

// Builds the result in one pass over the text, appending ordinary elements to out and cutting the
// last one off at ".."; the file system is never asked, so links are not resolved.
std::string cleanElements(std::string_view path, char separator) {
  if (path.empty()) return ".";
  const bool rooted = isSeparator(path.front());
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  std::size_t r = 0;
  std::size_t dotdot = 0;  // out[:dotdot] is what ".." can no longer remove
  if (rooted) {
    out.push_back(separator);
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(path[r])) {
      ++r;  // empty element
    } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
      ++r;  // "." element
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
      r += 2;  // ".." element
      if (out.size() > dotdot) {
        // The separator before the element goes with it: "/a/b" becomes "/a". Stopping at dotdot
        // keeps the root, so "/a" becomes "/".
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != separator) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(separator);
        out += "..";
        // Shields this ".." from the next one, so "../.." stays whole and "a/../../b" gives
        // "../b".
        dotdot = out.size();
      }
    } else {
      // A rooted out of size 1 already ends in the root's separator.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(separator);
      while (r < n && !isSeparator(path[r])) out.push_back(path[r++]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

}  // namespace lumoset::platform::lexical

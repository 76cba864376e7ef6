#pragma once
// A small XML reader for servers' answers: the document as a tree of elements, each named by
// its namespace and local name, with its text. Bounded in size and depth; a document type
// declaration (and with it every entity of its own, internal or external) is refused.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumoset::platform {

struct XmlElement {
  std::string ns;    // the namespace's URI; empty for none
  std::string name;  // the local name
  std::string text;  // the character data directly inside it, concatenated
  std::vector<XmlElement> children;
};

struct XmlLimits {
  std::size_t maxBytes = std::size_t{4} << 20;
  int maxDepth = 64;
};

// The document's root element. Fails with a text "xml: <reason> at line <n>" for a malformed
// document, one beyond the limits, or one with a document type declaration.
Result<XmlElement> parseXml(std::string_view text, const XmlLimits& limits = {});

// The first child of that namespace and name, or null.
const XmlElement* findChild(const XmlElement& parent, std::string_view ns, std::string_view name);
// Every child of that namespace and name, in order.
std::vector<const XmlElement*> findChildren(const XmlElement& parent, std::string_view ns, std::string_view name);

}  // namespace lumoset::platform

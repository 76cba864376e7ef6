#pragma once
// A small XML reader for servers' answers: the document as a tree of elements, each named by
// its namespace and local name, with its text. Bounded in size, depth and elements kept; a
// reader that names the elements it reads keeps only those (the rest skipped as they stream
// past, with all inside them), so that the tree stays small whatever else the document holds.
// A document type declaration (and with it every entity of its own, internal or external) is
// refused.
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

struct XmlName {
  std::string_view ns;
  std::string_view name;
};

struct XmlLimits {
  std::size_t maxBytes = std::size_t{4} << 20;
  int maxDepth = 64;
  std::size_t maxElements = std::size_t{1} << 20;  // elements kept, the root included
  // The elements kept below the root (empty: every one), and those kept with every element
  // inside them. Any other element is left out with its text and all inside it.
  std::vector<XmlName> keep{};
  std::vector<XmlName> keepWhole{};
};

// The document's root element. Fails with a text "xml: <reason> at line <n>" for a malformed
// document, one beyond the limits, or one with a document type declaration.
Result<XmlElement> parseXml(std::string_view text, const XmlLimits& limits = {});

// The first child of that namespace and name, or null.
const XmlElement* findChild(const XmlElement& parent, std::string_view ns, std::string_view name);
// Every child of that namespace and name, in order.
std::vector<const XmlElement*> findChildren(const XmlElement& parent, std::string_view ns, std::string_view name);

}  // namespace lumoset::platform

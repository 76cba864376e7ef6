// Finding children in an XmlElement tree: portable, built for every system.
#include <string_view>
#include <vector>

#include "platform/xml.h"

namespace lumoset::platform {

// The pointer leads into parent.children, so it holds only while the parent lives and that vector
// is unchanged.
const XmlElement* findChild(const XmlElement& parent, std::string_view ns, std::string_view name) {
  for (const XmlElement& child : parent.children) {
    if (child.ns == ns && child.name == name) return &child;
  }
  return nullptr;
}

// Looks at direct children only; without a match the vector is empty. The pointers depend on the
// parent as in findChild.
std::vector<const XmlElement*> findChildren(const XmlElement& parent, std::string_view ns, std::string_view name) {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : parent.children) {
    if (child.ns == ns && child.name == name) found.push_back(&child);
  }
  return found;
}

}  // namespace lumoset::platform

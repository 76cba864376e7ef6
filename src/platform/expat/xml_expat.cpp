// The XML reader on expat with namespace processing: each element's name arrives as
// "<namespace URI>\x01<local name>" (or the local name alone), and the tree is built on a stack
// of the open elements. A document type declaration stops the parse, so that no entity of the
// document's own (internal or external) is ever expanded; expat loads no external entity here
// in any case, as no handler for them is set. expat is loaded at the first document
// (expat/expat_calls.h); where it cannot be, the parse fails with the loader's text.
#include <expat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expat/expat_calls.h"
#include "platform/xml.h"

namespace lumoset::platform {
namespace {

constexpr char kSeparator = '\x01';

struct ParserDeleter {
  const ExpatCalls* expat;
  void operator()(XML_ParserStruct* parser) const { expat->XML_ParserFree(parser); }
};

struct Building {
  const ExpatCalls* expat = nullptr;
  XML_Parser parser = nullptr;
  const XmlLimits* limits = nullptr;
  XmlElement root;
  bool haveRoot = false;
  std::vector<XmlElement*> open;  // the open elements kept, innermost last
  int depth = 0;                  // of the innermost open element, kept or not
  int skipping = 0;               // open elements inside one left out (it counted)
  int whole = 0;                  // open elements inside one kept whole (it counted)
  std::size_t kept = 0;
  std::string refused;  // why the parse was stopped by us
};

bool named(const std::vector<XmlName>& names, std::string_view ns, std::string_view name) {
  for (const XmlName& one : names) {
    if (one.ns == ns && one.name == name) return true;
  }
  return false;
}

void stop(Building& building, std::string why) {
  building.refused = std::move(why);
  building.expat->XML_StopParser(building.parser, XML_FALSE);
}

void startElement(void* user, const XML_Char* qualified, const XML_Char** /*attributes*/) {
  auto& building = *static_cast<Building*>(user);
  const XmlLimits& limits = *building.limits;
  if (building.depth >= limits.maxDepth) {
    stop(building, "elements nested deeper than " + std::to_string(limits.maxDepth));
    return;
  }
  ++building.depth;
  if (building.skipping > 0) {
    ++building.skipping;
    return;
  }
  std::string_view ns;
  std::string_view name(qualified);
  if (const auto at = name.find(kSeparator); at != std::string_view::npos) {
    ns = name.substr(0, at);
    name = name.substr(at + 1);
  }
  if (building.whole > 0) {
    ++building.whole;
  } else if (!building.open.empty()) {
    if (named(limits.keepWhole, ns, name)) {
      building.whole = 1;
    } else if (!limits.keep.empty() && !named(limits.keep, ns, name)) {
      building.skipping = 1;
      return;
    }
  }
  if (++building.kept > limits.maxElements) {
    stop(building, "more than " + std::to_string(limits.maxElements) + " elements");
    return;
  }
  XmlElement element;
  element.ns = std::string(ns);
  element.name = std::string(name);
  XmlElement* placed = nullptr;
  if (building.open.empty()) {
    building.root = std::move(element);
    building.haveRoot = true;
    placed = &building.root;
  } else {
    std::vector<XmlElement>& siblings = building.open.back()->children;
    siblings.push_back(std::move(element));
    placed = &siblings.back();
  }
  building.open.push_back(placed);
}

void endElement(void* user, const XML_Char* /*qualified*/) {
  auto& building = *static_cast<Building*>(user);
  // Expat still ends an empty element whose start stopped the parse: nothing was opened.
  if (!building.refused.empty()) return;
  --building.depth;
  if (building.skipping > 0) {
    --building.skipping;
    return;
  }
  if (building.whole > 0) --building.whole;
  building.open.pop_back();
}

void characters(void* user, const XML_Char* text, int length) {
  auto& building = *static_cast<Building*>(user);
  if (building.skipping == 0 && !building.open.empty())
    building.open.back()->text.append(text, static_cast<std::size_t>(length));
}

void doctype(void* user, const XML_Char* /*name*/, const XML_Char* /*system*/, const XML_Char* /*public*/,
             int /*internal subset*/) {
  stop(*static_cast<Building*>(user), "a document type declaration is not accepted");
}

}  // namespace

Result<XmlElement> parseXml(std::string_view text, const XmlLimits& limits) {
  const auto refused = [](std::string why) { return fail(Error{0, "xml", "", "xml: " + std::move(why)}); };
  if (text.size() > limits.maxBytes) {
    return refused("the document is larger than " + std::to_string(limits.maxBytes) + " bytes");
  }
  const Result<const ExpatCalls*> calls = expatCalls();
  if (!calls) return refused(calls.error().text);
  const ExpatCalls& expat = **calls;
  const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(expat.XML_ParserCreateNS("UTF-8", kSeparator),
                                                                ParserDeleter{&expat});
  if (!parser) return refused("the parser could not be set up");
  Building building;
  building.expat = &expat;
  building.parser = parser.get();
  building.limits = &limits;
  expat.XML_SetUserData(parser.get(), &building);
  expat.XML_SetElementHandler(parser.get(), startElement, endElement);
  expat.XML_SetCharacterDataHandler(parser.get(), characters);
  expat.XML_SetStartDoctypeDeclHandler(parser.get(), doctype);
  expat.XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  // The open elements' addresses stay good while the tree grows: an element gets a new sibling
  // only once it is closed, so no vector that holds an open element grows.
  const XML_Status status = expat.XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (status != XML_STATUS_OK) {
    const auto line = std::to_string(expat.XML_GetCurrentLineNumber(parser.get()));
    if (!building.refused.empty()) return refused(building.refused + " at line " + line);
    return refused(std::string(expat.XML_ErrorString(expat.XML_GetErrorCode(parser.get()))) + " at line " + line);
  }
  if (!building.haveRoot) return refused("no element");
  return std::move(building.root);
}

}  // namespace lumoset::platform

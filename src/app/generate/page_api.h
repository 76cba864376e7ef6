#pragma once
// The page's API modules, written from the binding table so that the page, its tests' fakes and
// the shell agree on one list of operations.
//
//   <Service>.js    one exported function per bound operation of the service, with its
//                   parameters' names and JSDoc types, calling window.lumoset.main.<Service>
//                   with exactly the arguments it was given
//   operations.js   OPERATIONS: {"<Service>": {"<Operation>": ["<parameter>", ...]}}, for fakes
//   messages.js     one exported constant per message the page tells apart, its text exactly as
//                   the answers carry it; and one exported function per text the page makes of
//                   values as the backend does, making it exactly as the backend's function
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/answers.h"
#include "shell/bridge.h"

namespace lumoset::shell {

struct GeneratedFile {
  std::string name;
  std::string content;
};

// A service, operation or parameter name that is no JavaScript identifier.
struct PageApiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<GeneratedFile> pageApiFiles(const Bridge& bridge);

// messages.js for the given messages and texts. A text's parameter that is no identifier, or that
// its text does not hold as {<name>}, is a PageApiError.
GeneratedFile messagesModule(std::span<const NamedMessage> messages, std::span<const NamedText> texts = {});

// browserNames.js: the names a browser type comes from (src/browser/browser_type.h), so that the
// page tells a path and a type that disagree from the same table: windowsSuffixes and
// linuxPrograms, each a list of [name, type] in the order they are tried, and families, the
// option family of each type.
GeneratedFile browserNamesModule();

}  // namespace lumoset::shell

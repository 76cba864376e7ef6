#pragma once
// The calls of expat that the XML reader makes (expat/xml_expat.cpp), bound at the first
// document read (platform/library_calls.h). Internal to the platform library.
#include <expat.h>

#include "base/result.h"
#include "platform/library_calls.h"

#define LUMOSET_EXPAT_CALLS(X)      \
  X(XML_ParserCreateNS)             \
  X(XML_ParserFree)                 \
  X(XML_SetUserData)                \
  X(XML_SetElementHandler)          \
  X(XML_SetCharacterDataHandler)    \
  X(XML_SetStartDoctypeDeclHandler) \
  X(XML_SetParamEntityParsing)      \
  X(XML_Parse)                      \
  X(XML_StopParser)                 \
  X(XML_GetCurrentLineNumber)       \
  X(XML_GetErrorCode)               \
  X(XML_ErrorString)

namespace lumoset::platform {

struct ExpatCalls {
  LUMOSET_EXPAT_CALLS(LUMOSET_CALL_POINTER)
};

// expat's calls, bound once; the Error names the library or the call that is missing.
Result<const ExpatCalls*> expatCalls();

}  // namespace lumoset::platform

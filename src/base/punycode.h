#pragma once
// Punycode (RFC 3492): a label of Unicode characters written with the letters, digits and
// hyphens a host name may hold, as the "xn--" labels of internationalised domain names carry
// it. Written here rather than taken from a library: it is small, and the core stays free of
// system libraries on every system it builds for.
#include <optional>
#include <string>
#include <string_view>

namespace lumoset::punycode {

// The Punycode form of the code points, without the "xn--" prefix: the basic (ASCII) code
// points as they are, then a '-' where there were any, then the others as generalised
// variable-length integers in lower-case letters and digits. None when the label is too long
// for the counts to fit (RFC 3492's overflow).
std::optional<std::string> encode(std::u32string_view codePoints);

}  // namespace lumoset::punycode

#pragma once
// The host of a link and the hosts of the rules that choose where links open: each brought to
// one form so that they compare as bytes. A name is lower-case ASCII with its Unicode labels
// in their Punycode ("xn--") form and no trailing dot; an IP address is its numbers, so that
// every spelling of one address is the same key.
#include <optional>
#include <string>
#include <string_view>

namespace lumoset {

struct HostKey {
  enum class Kind { Name, IPv4, IPv6 };
  Kind kind = Kind::Name;
  std::string text;  // the name, or the address written one way ("127.0.0.1", "0:0:0:0:0:0:0:1")

  bool operator==(const HostKey&) const = default;
};

// The host of an absolute http or https URL (the scheme in any case): the user name, password
// and port left out, percent escapes and the ideographic full stops taken as what they stand
// for, IPv4 addresses in any of the forms browsers read (127.1, 0x7f.0.0.1) and IPv6 addresses
// in brackets. None for any other URL, or one whose host is empty or not a host.
std::optional<HostKey> urlHost(std::string_view url);

// A rule's host as the user writes it: a name of letters, digits and '-' in labels separated
// by '.' (Unicode letters allowed, any case, a trailing dot ignored), the same with "*." before
// it (which means the same: the name and every name below it), or an IP address (IPv6 with or
// without brackets). None when it is none of these.
std::optional<HostKey> ruleHost(std::string_view host);

// Whether a link to urlHost falls under a rule for ruleHost: a name matches itself and every
// name below it (a.b.example.com under example.com, never badexample.com); an address matches
// only itself.
bool hostMatches(const HostKey& rule, const HostKey& url);

}  // namespace lumoset

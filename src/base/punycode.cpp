/*
 * Turns a sequence of code points into Punycode text. encode copies the ASCII characters first,
 * then codes the rest in ascending order, each as a variable-length number whose digit thresholds
 * follow a bias that adapt recomputes after every one. Letter case is kept and no prefix is added;
 * an overflow gives nullopt.
 */
#include "base/punycode.h"

#include <cstdint>
#include <limits>

namespace lumoset::punycode {
namespace {

// RFC 3492, section 5: the parameters of Punycode.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

char digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// RFC 3492, section 6.1.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

// RFC 3492, section 6.3.
std::optional<std::string> encode(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  // Input that is all ASCII gets the delimiter too: "abc" becomes "abc-".
  if (basic > 0) out.push_back('-');
  if (codePoints.size() >= kMax) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(codePoints.size());

  std::uint32_t n = kInitialN;
  std::uint32_t delta = 0;
  std::uint32_t bias = kInitialBias;
  for (std::uint32_t handled = basic; handled < length;) {
    // The smallest code point not handled yet.
    std::uint32_t m = kMax;
    for (char32_t c : codePoints) {
      if (c >= n && c < m) m = c;
    }
    // Tested by division before multiplying, since the product itself could wrap in 32 bits.
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : codePoints) {
      // Smaller code points are already placed, so each one passed moves the insertion position
      // on; reaching 0 means delta wrapped.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      // U+00FC alone starts with q = 124: thresholds 1, 1 and 26 give digits 19, 3 and 0, written
      // "tda".
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t) break;
        out.push_back(digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

}  // namespace lumoset::punycode

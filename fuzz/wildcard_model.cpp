/*
 * Decides whether a wildcard mask matches a name by turning both texts into vectors of units and
 * searching over pairs of positions in them. Both texts are decoded strictly first; if either is
 * malformed, both are taken as bytes, so a code point is never compared with a byte. The matcher
 * then runs on the whole mask and, if that fails and the mask ends in ".*", once more on the mask
 * without its last two units.
 */
#include "fuzz/wildcard_model.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kw::fuzz {

namespace {

using Units = std::vector<char32_t>;

// Decodes well-formed UTF-8 by the table of well-formed byte sequences in
// the Unicode standard: no overlong forms, no surrogates, nothing above
// U+10FFFF. Written out by hand so that the matcher's own decoder is
// checked, not repeated.
std::optional<Units> DecodeStrictUtf8(std::string_view text) {
  Units units;
  std::size_t i = 0;
  auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  auto in = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  while (i < text.size()) {
    const unsigned char b0 = byte(i);
    std::size_t length;
    // The lead byte can narrow the second byte's range: after 0xE0, a second byte below 0xA0 would
    // be an overlong form, and after 0xED, one above 0x9F a surrogate.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (b0 <= 0x7F) {
      length = 1;
    } else if (in(b0, 0xC2, 0xDF)) {
      length = 2;
    } else if (in(b0, 0xE0, 0xEF)) {
      length = 3;
      if (b0 == 0xE0) second_low = 0xA0;
      if (b0 == 0xED) second_high = 0x9F;
    } else if (in(b0, 0xF0, 0xF4)) {
      length = 4;
      if (b0 == 0xF0) second_low = 0x90;
      if (b0 == 0xF4) second_high = 0x8F;
    } else {
      return std::nullopt;
    }
    // Has to come before the loop below, since byte() does no bounds check; a sequence cut off by
    // the end of the text is malformed.
    if (i + length > text.size()) return std::nullopt;
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, which leaves 3, and the loop
    // makes (3 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char b = byte(i + k);
      const bool ok = k == 1 ? in(b, second_low, second_high) : in(b, 0x80, 0xBF);
      if (!ok) return std::nullopt;
      code = (code << 6) | (b & 0x3F);
    }
    units.push_back(code);
    i += length;
  }
  return units;
}

Units Folded(Units units) {
  for (char32_t& unit : units) {
    // Simple folding gives one code point for one, so "?" still counts the same units afterwards.
    unit = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(unit), U_FOLD_CASE_DEFAULT));
  }
  return units;
}

Units AsciiFoldedBytes(std::string_view text) {
  Units units;
  for (unsigned char c : text) units.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return units;
}

// Plain recursion over (mask position, name position), remembered so that
// many stars cost no more than the table's size.
class Matcher {
 public:
  // Keeps references, so both vectors must outlive the matcher. A mask_size below mask.size()
  // matches just that prefix, without a copy.
  Matcher(const Units& mask, std::size_t mask_size, const Units& name)
      : mask_(mask), mask_size_(mask_size), name_(name),
        memo_((mask_size + 1) * (name.size() + 1), kUnknown) {}

  bool Matches(std::size_t m, std::size_t n) {
    // The reference stays good through the recursion because memo_ is never resized.
    signed char& known = memo_[m * (name_.size() + 1) + n];
    if (known == kUnknown) known = Compute(m, n) ? 1 : 0;
    return known == 1;
  }

 private:
  static constexpr signed char kUnknown = -1;

  bool Compute(std::size_t m, std::size_t n) {
    if (m == mask_size_) return n == name_.size();
    // The star either ends here or takes one more unit and stays. Tested before the end of the
    // name, since a star may match nothing there.
    if (mask_[m] == U'*') return Matches(m + 1, n) || (n < name_.size() && Matches(m, n + 1));
    if (n == name_.size()) return false;
    if (mask_[m] == U'?' || mask_[m] == name_[n]) return Matches(m + 1, n + 1);
    return false;
  }

  const Units& mask_;
  std::size_t mask_size_;
  const Units& name_;
  std::vector<signed char> memo_;
};

}  // namespace

bool ModelWildcardMatch(std::string_view mask_text, std::string_view name_text) {
  if (mask_text.empty()) return false;
  Units mask;
  Units name;
  std::optional<Units> mask_code_points = DecodeStrictUtf8(mask_text);
  std::optional<Units> name_code_points = DecodeStrictUtf8(name_text);
  if (mask_code_points && name_code_points) {
    mask = Folded(std::move(*mask_code_points));
    name = Folded(std::move(*name_code_points));
  } else {
    mask = AsciiFoldedBytes(mask_text);
    name = AsciiFoldedBytes(name_text);
  }
  if (Matcher(mask, mask.size(), name).Matches(0, 0)) return true;
  const std::size_t size = mask.size();
  // "a.*" thus matches "a" through its one-unit prefix, and ".*" leaves an empty prefix that
  // matches only an empty name.
  const bool ends_in_dot_star = size >= 2 && mask[size - 2] == U'.' && mask[size - 1] == U'*';
  return ends_in_dot_star && Matcher(mask, size - 2, name).Matches(0, 0);
}

}  // namespace kw::fuzz

#include "platform/posix/wildcard_match.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix/icu_library.h"

namespace kw::platform {
namespace {

constexpr char32_t kAnyRun = U'*';
constexpr char32_t kAnyOne = U'?';

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char32_t FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? char32_t(c - 'A' + 'a') : char32_t(c);
}

// Decodes `text` into case-folded code points; false if it is not UTF-8.
bool DecodeFolded(std::string_view text, std::vector<char32_t>* out) {
  out->clear();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  const IcuFunctions* icu = nullptr;
  bool tried = false;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    // ASCII folds without ICU; ICU, loaded when first needed, folds the
    // rest, which stay as they are when it cannot be loaded.
    if (c < 0x80) {
      out->push_back(FoldAscii(static_cast<unsigned char>(c)));
      continue;
    }
    if (!tried) {
      icu = Icu();
      tried = true;
    }
    out->push_back(
        static_cast<char32_t>(icu != nullptr ? icu->fold_case(c, U_FOLD_CASE_DEFAULT) : c));
  }
  return true;
}

void BytesFolded(std::string_view text, std::vector<char32_t>* out) {
  out->clear();
  for (unsigned char c : text) out->push_back(FoldAscii(c));
}

// Classic wildcard matching with one backtrack point: linear for masks with
// a single star, and never worse than length(mask) * length(name).
bool MatchUnits(const char32_t* mask, std::size_t mask_size, const char32_t* name,
                std::size_t name_size) {
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t star = SIZE_MAX;  // mask position after the last star
  std::size_t star_name = 0;    // name position that star currently covers up to
  while (n < name_size) {
    if (m < mask_size && mask[m] == kAnyRun) {
      star = ++m;
      star_name = n;
    } else if (m < mask_size && (mask[m] == kAnyOne || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (star != SIZE_MAX) {
      m = star;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (m < mask_size && mask[m] == kAnyRun) ++m;
  return m == mask_size;
}

bool MatchDecoded(const std::vector<char32_t>& mask, const std::vector<char32_t>& name) {
  if (MatchUnits(mask.data(), mask.size(), name.data(), name.size())) return true;
  // "name.*" also matches "name": the extension part may be absent.
  const std::size_t size = mask.size();
  if (size >= 2 && mask[size - 2] == U'.' && mask[size - 1] == kAnyRun) {
    return MatchUnits(mask.data(), size - 2, name.data(), name.size());
  }
  return false;
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name) {
  if (mask.empty()) return false;
  if (mask == "*" || mask == "*.*") return true;

  thread_local std::vector<char32_t> mask_units;
  thread_local std::vector<char32_t> name_units;
  if (IsAscii(mask) && IsAscii(name)) {
    BytesFolded(mask, &mask_units);
    BytesFolded(name, &name_units);
  } else if (!DecodeFolded(mask, &mask_units) || !DecodeFolded(name, &name_units)) {
    BytesFolded(mask, &mask_units);
    BytesFolded(name, &name_units);
  }
  return MatchDecoded(mask_units, name_units);
}

bool NameMatchesPattern(std::string_view pattern, std::string_view name) {
  return WildcardMatch(pattern, name);
}

bool WildcardMatchAny(const std::vector<std::string_view>& patterns, std::string_view name) {
  for (const std::string_view pattern : patterns) {
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

}  // namespace kw::platform

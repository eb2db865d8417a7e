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

// Units holds the case-folded code points of one text: on the stack for
// texts as long as names are, on the heap beyond. (No buffer kept per
// thread: a thread of the search holds nothing that has to be torn down
// when it ends.)
class Units {
 public:
  explicit Units(std::size_t most) {
    if (most > kOnStack) {
      heap_.resize(most);
      data_ = heap_.data();
    }
  }
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  void Clear() { size_ = 0; }
  void Add(char32_t unit) { data_[size_++] = unit; }
  const char32_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  static constexpr std::size_t kOnStack = 256;
  char32_t on_stack_[kOnStack];
  std::vector<char32_t> heap_;
  char32_t* data_ = on_stack_;
  std::size_t size_ = 0;
};

// Decodes `text` into case-folded code points; false if it is not UTF-8.
// `out` has room for one unit a byte.
bool DecodeFolded(std::string_view text, Units* out) {
  out->Clear();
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
      out->Add(FoldAscii(static_cast<unsigned char>(c)));
      continue;
    }
    if (!tried) {
      icu = Icu();
      tried = true;
    }
    out->Add(static_cast<char32_t>(icu != nullptr ? icu->fold_case(c, U_FOLD_CASE_DEFAULT) : c));
  }
  return true;
}

void BytesFolded(std::string_view text, Units* out) {
  out->Clear();
  for (unsigned char c : text) out->Add(FoldAscii(c));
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

bool MatchDecoded(const Units& mask_units, const Units& name) {
  const char32_t* mask = mask_units.Data();
  const std::size_t size = mask_units.Size();
  if (MatchUnits(mask, size, name.Data(), name.Size())) return true;
  // "name.*" also matches "name": the extension part may be absent.
  if (size >= 2 && mask[size - 2] == U'.' && mask[size - 1] == kAnyRun) {
    return MatchUnits(mask, size - 2, name.Data(), name.Size());
  }
  return false;
}

// MatchFolded matches `name` to `mask` compared as case-folded code points
// (as bytes where either is not UTF-8). Apart from WildcardMatch, so that
// the masks that match everything cost no room on the stack.
[[gnu::noinline]] bool MatchFolded(std::string_view mask, std::string_view name) {
  Units mask_units(mask.size());
  Units name_units(name.size());
  if (IsAscii(mask) && IsAscii(name)) {
    BytesFolded(mask, &mask_units);
    BytesFolded(name, &name_units);
  } else if (!DecodeFolded(mask, &mask_units) || !DecodeFolded(name, &name_units)) {
    BytesFolded(mask, &mask_units);
    BytesFolded(name, &name_units);
  }
  return MatchDecoded(mask_units, name_units);
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name) {
  if (mask.empty()) return false;
  if (mask == "*" || mask == "*.*") return true;
  return MatchFolded(mask, name);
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

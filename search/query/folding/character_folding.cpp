#include "search/query/folding/character_folding.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/utf8.h"
#include "search/query/folding/fold_tables.h"
#include "search/query/folding/word_edges.h"

namespace kw::folding {

namespace {

// Classes: every character some rule relates to another, with its class.
class Classes {
 public:
  explicit Classes(const Folding& folding) {
    if (folding.case_) {
      for (std::size_t i = 0; i < kCaseFoldPairsSize; ++i) {
        Join(kCaseFoldPairs[i].first, kCaseFoldPairs[i].second);
      }
    }
    if (folding.width) {
      for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) Join(c, c - 0xFF01 + 0x21);
      Join(0x3000, 0x20);
    }
    if (folding.chinese) {
      for (std::size_t i = 0; i < kChineseFormPairsSize; ++i) {
        Join(kChineseFormPairs[i].first, kChineseFormPairs[i].second);
      }
    }
    // Each class as one sorted run of members_; every member points at it.
    std::unordered_map<char32_t, std::vector<char32_t>> by_root;
    for (const auto& [c, parent] : parent_) by_root[Root(c)].push_back(c);
    for (auto& [root, members] : by_root) {
      std::sort(members.begin(), members.end());
      const std::size_t at = members_.size();
      members_.insert(members_.end(), members.begin(), members.end());
      for (char32_t c : members) runs_[c] = {at, members.size()};
    }
  }

  // Of is the class of `c`, or nothing where no rule relates it.
  std::span<const char32_t> Of(char32_t c) const {
    const auto found = runs_.find(c);
    if (found == runs_.end()) return {};
    return {members_.data() + found->second.first, found->second.second};
  }

 private:
  char32_t Root(char32_t c) {
    auto found = parent_.find(c);
    if (found == parent_.end()) {
      parent_.emplace(c, c);
      return c;
    }
    while (found->second != c) {
      const char32_t up = found->second;
      auto above = parent_.find(up);
      found->second = above->second;  // halve the path
      c = up;
      found = parent_.find(c);
    }
    return c;
  }

  void Join(char32_t a, char32_t b) {
    const char32_t ra = Root(a);
    const char32_t rb = Root(b);
    if (ra != rb) parent_[std::max(ra, rb)] = std::min(ra, rb);
  }

  std::unordered_map<char32_t, char32_t> parent_;
  std::vector<char32_t> members_;
  std::unordered_map<char32_t, std::pair<std::size_t, std::size_t>> runs_;
};

const Classes& ClassesOf(const Folding& folding) {
  static std::array<std::once_flag, 8> once;
  static std::array<std::unique_ptr<const Classes>, 8> classes;
  const std::size_t index = (folding.case_ ? 1 : 0) | (folding.width ? 2 : 0) |
                            (folding.chinese ? 4 : 0);
  std::call_once(once[index], [&] { classes[index] = std::make_unique<const Classes>(folding); });
  return *classes[index];
}

}  // namespace

std::vector<char32_t> ClassOf(char32_t c, const Folding& folding) {
  if (!folding.Any()) return {c};
  const std::span<const char32_t> members = ClassesOf(folding).Of(c);
  if (members.empty()) return {c};
  return {members.begin(), members.end()};
}

char32_t Fold(char32_t c, const Folding& folding) {
  if (!folding.Any()) return c;
  const auto members = ClassesOf(folding).Of(c);
  return members.empty() ? c : members.front();
}

}  // namespace kw::folding

namespace kw::folding {

bool IsWordCharacter(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
  }
  struct Range {
    char32_t first;
    char32_t last;
  };
  // The letters and digits of the alphabetic scripts, by block.
  static constexpr Range kWordRanges[] = {
      {0x00AA, 0x00AA}, {0x00B2, 0x00B3}, {0x00B5, 0x00B5}, {0x00B9, 0x00BA},
      {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02AF},  // Latin, IPA
      {0x0300, 0x036F},                                      // combining marks
      {0x0370, 0x037D}, {0x037F, 0x0386}, {0x0388, 0x03FF},  // Greek
      {0x0400, 0x0482}, {0x0483, 0x052F},                    // Cyrillic
      {0x0531, 0x0556}, {0x0560, 0x0588},                    // Armenian
      {0x0591, 0x05C7}, {0x05D0, 0x05F2},                    // Hebrew
      {0x0610, 0x061A}, {0x0620, 0x0669}, {0x066E, 0x06D3}, {0x06D5, 0x06FC},  // Arabic
      {0x0900, 0x0963}, {0x0966, 0x0DFF},                    // Indic scripts
      {0x10A0, 0x10FF},                                      // Georgian
      {0x1E00, 0x1FFF},                                      // Latin, Greek extended
      {0x2C00, 0x2DFF}, {0xA640, 0xA69F}, {0xA720, 0xA7FF},
      {0xFB00, 0xFB4F},                                      // ligatures
      {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF3F, 0xFF3F}, {0xFF41, 0xFF5A},  // full width
  };
  for (const Range& range : kWordRanges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

}  // namespace kw::folding

namespace kw::folding {

namespace {

// WordOfUtf8 classifies the UTF-8 of one character.
int WordOfUtf8(std::string_view bytes) {
  char32_t c;
  if (bytes.empty() || DecodeUtf8(bytes, &c) != bytes.size()) return 0;
  return IsWordCharacter(c) ? 1 : 0;
}

}  // namespace

int Utf8WordBefore(std::string_view text, std::size_t at, bool starts) {
  if (at == 0) return starts ? 0 : -1;
  std::size_t from = at - 1;
  while (from > 0 && at - from < 4 && IsUtf8Continuation(static_cast<unsigned char>(text[from]))) {
    --from;
  }
  if (IsUtf8Continuation(static_cast<unsigned char>(text[from]))) {
    // No first byte within reach: cut off, or bytes that are no character.
    return from == 0 && at - from < 4 && !starts ? -1 : 0;
  }
  return WordOfUtf8(text.substr(from, at - from));
}

int Utf8WordAt(std::string_view text, std::size_t at, bool ends) {
  if (at >= text.size()) return ends ? 0 : -1;
  const std::size_t length = Utf8LeadOf(static_cast<unsigned char>(text[at])).length;
  if (length > text.size() - at) {
    // Cut off by the part's end, unless a byte that cannot continue the
    // character is already here: then it is none, whatever follows.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (!IsUtf8Continuation(static_cast<unsigned char>(text[i]))) return 0;
    }
    return ends ? 0 : -1;
  }
  return WordOfUtf8(text.substr(at, length == 0 ? 1 : length));
}

}  // namespace kw::folding

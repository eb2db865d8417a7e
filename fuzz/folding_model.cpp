/*
 * Decides by brute force whether folded text holds a folded keyword. ModelFoldedHolds passes lines
 * one at a time to ModelFoldedLineHolds, so no hit can span a line end. That function decodes both
 * sides to code points and compares them from successive start positions.
 */
#include "fuzz/folding_model.h"

#include <string>
#include <vector>

#include "common/utf8.h"
#include "fuzz/line_rules_model.h"

namespace kw::fuzz {

namespace {

// A byte that begins no character: outside every code point.
constexpr char32_t kByteBase = 0x200000;

std::vector<char32_t> Characters(std::string_view text) {
  std::vector<char32_t> characters;
  while (!text.empty()) {
    char32_t c;
    const std::size_t length = DecodeUtf8(text, &c);
    if (length == 0) {
      // Byte 0xFF becomes 0x2000FF, which equals only another stray 0xFF; dropping one byte keeps
      // the loop advancing.
      characters.push_back(kByteBase + static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    } else {
      characters.push_back(c);
      text.remove_prefix(length);
    }
  }
  return characters;
}

// The range test comes first, so stray bytes never reach the folding code and count as word
// boundaries.
bool IsWord(char32_t c) { return c < kByteBase && folding::IsWordCharacter(c); }

}  // namespace

bool ModelFoldedLineHolds(std::string_view line, std::string_view keyword,
                          const folding::Folding& folding, bool whole_words) {
  const std::vector<char32_t> text = Characters(line);
  const std::vector<char32_t> word = Characters(keyword);
  // Returning on an empty keyword keeps front() and back() below valid.
  if (word.empty() || word.size() > text.size()) return false;
  const bool word_start = whole_words && IsWord(word.front());
  const bool word_end = whole_words && IsWord(word.back());
  const auto fold = [&](char32_t c) { return c < kByteBase ? folding::Fold(c, folding) : c; };
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) same = fold(text[at + i]) == fold(word[i]);
    if (!same) continue;
    // A bad neighbour rejects only this start: "ab" in "xab ab" fails at 1 and holds at 4.
    if (word_start && at > 0 && IsWord(text[at - 1])) continue;
    const std::size_t end = at + word.size();
    if (word_end && end < text.size() && IsWord(text[end])) continue;
    return true;
  }
  return false;
}

bool ModelFoldedHolds(std::string_view text, std::string_view keyword,
                      const folding::Folding& folding, bool whole_words) {
  for (const std::string& line : ModelLines(text)) {
    if (ModelFoldedLineHolds(line, keyword, folding, whole_words)) return true;
  }
  return false;
}

}  // namespace kw::fuzz

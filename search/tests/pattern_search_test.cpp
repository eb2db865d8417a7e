// The set filter of the folding search (pattern_search.h) at every width
// the processor has: the same texts through the plain search, SSE2 and
// AVX2, against a model that tries every string of every position at every
// place. The hits stand at every offset of a 64-byte window (one vector
// step) and straddle the block's end; 0x1A stands before, inside and after
// them; the text around is made of the pattern's own bytes and their near
// misses, so that the filter passes many candidates that are no hit.
#include "search/query/folding/pattern_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kw {
namespace {

// MatchesAt: the model's hit at `at` in text[0, limit), positions from
// `position` on, trying every string of each.
bool MatchesAt(const CharacterSets& pattern, const std::string& text, std::size_t limit,
               std::size_t at, std::size_t position = 0) {
  if (position == pattern.size()) return true;
  for (const std::string& s : pattern[position]) {
    if (at + s.size() <= limit && text.compare(at, s.size(), s) == 0 &&
        MatchesAt(pattern, text, limit, at + s.size(), position + 1)) {
      return true;
    }
  }
  return false;
}

// Expected: the first hit wholly inside text[0, size) and before the first
// 0x1A, else that 0x1A (where the search stops there), else nothing.
BlockStop Expected(const CharacterSets& pattern, const std::string& text, std::size_t size,
                   bool stops) {
  const std::size_t end = stops ? text.substr(0, size).find('\x1A') : std::string::npos;
  const std::size_t limit = end == std::string::npos ? size : end;
  for (std::size_t at = 0; at < limit; ++at) {
    if (MatchesAt(pattern, text, limit, at)) return {BlockStop::kKeyword, at};
  }
  if (end != std::string::npos) return {BlockStop::kEndOfText, end};
  return {};
}

std::string Describe(const BlockStop& stop) {
  static const char* const kinds[] = {"nothing", "keyword", "0x1A"};
  return std::string(kinds[stop.kind]) + " at " + std::to_string(stop.position);
}

struct Row {
  const char* name;
  CharacterSets pattern;
  std::string hit;         // one way the text may hold the pattern
  std::string near_miss;   // bytes that pass some probes and are no hit
  bool vector;             // the vector filter takes its probes
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // a letter's two cases: the one-compare filter at both probes
      {"cases", {{"q", "Q"}, {"u", "U"}, {"a", "A"}, {"_"}, {"x", "X"}}, "qUa_X", "QUAxX_", true},
      // {a, A, q, Q} differ in two bits: one compare still tells all four
      {"two bits", {{"a", "A", "q", "Q"}, {"z", "Z"}}, "Qz", "aAqQzZ", true},
      // {a, A, q} is no such set: Q must fail (a filter that took the
      // bits as a set would let "Qz" through)
      {"three of four", {{"a", "A", "q"}, {"z", "Z"}}, "qZ", "QzQZ", true},
      // the forms of 发 begin with three different bytes
      {"Chinese forms", {{"\xE5\x8F\x91", "\xE7\x99\xBC", "\xE9\xAB\xAE"}, {"\xE7\xA5\xA8"}},
       "\xE9\xAB\xAE\xE7\xA5\xA8", "\xE5\x8F\xE7\x99\xE7\xA5\xA8\xE9\xAB", true},
      // k, K and the Kelvin sign: after it no offset is fixed, one probe
      {"Kelvin", {{"k", "K", "\xE2\x84\xAA"}, {"m", "M"}}, "\xE2\x84\xAAM", "kKm\xE2\x84", true},
      // five values at the one probe: the plain search alone
      {"five values", {{"a", "b", "c", "d", "e"}}, "d", "xyz", false},
  };
  return rows;
}

// Background: `length` bytes drawn from the row's near miss and a few
// others (and the hit's bytes, `with_hit`), seeded, so that the probes'
// bytes are all about.
std::string Background(const Row& row, std::size_t length, std::uint32_t seed,
                       bool with_hit = false) {
  const std::string alphabet = (with_hit ? row.hit : "") + row.near_miss + "  .\n";
  std::string text;
  std::uint32_t state = seed * 2654435761u + 7u;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    text += alphabet[(state >> 8) % alphabet.size()];
  }
  return text;
}

void ExpectEveryCodeAsTheModel(const Row& row, const std::string& text, std::size_t size,
                               const std::string& where) {
  for (const bool stops : {true, false}) {
    const BlockStop want = Expected(row.pattern, text, size, stops);
    for (const VectorCode code : AvailableVectorCodes()) {
      const PatternSearcher searcher(row.pattern, code, stops);
      const BlockStop got = searcher.Find(text.data(), size);
      ASSERT_TRUE(got.kind == want.kind && (want.kind == BlockStop::kNothing ||
                                            got.position == want.position))
          << row.name << ", " << VectorCodeName(code) << (stops ? "" : ", 0x1A is text") << ", "
          << where << ", size " << size << ": got " << Describe(got) << ", want "
          << Describe(want);
    }
  }
}

TEST(PatternSearchTest, EachWidthRunsItsOwnFilterWhereTheProbesFit) {
  for (const Row& row : Rows()) {
    for (const VectorCode code : AvailableVectorCodes()) {
      const PatternSearcher searcher(row.pattern, code);
      EXPECT_EQ(searcher.Code(), row.vector ? code : VectorCode::kPortable)
          << row.name << ", " << VectorCodeName(code);
    }
  }
}

// A hit at every offset of two vector steps, in a background of near
// misses that the vector loop covers before and after it.
TEST(PatternSearchTest, AHitAtEveryOffsetOfTheVectorStepIsFoundAtEveryWidth) {
  for (const Row& row : Rows()) {
    for (std::size_t offset = 0; offset < 128; ++offset) {
      std::string text = Background(row, 320, static_cast<std::uint32_t>(offset));
      text.replace(offset, row.hit.size(), row.hit);
      ExpectEveryCodeAsTheModel(row, text, text.size(), "hit at " + std::to_string(offset));
      // A 0x1A just before the hit, and one inside it.
      std::string before = text;
      before[offset == 0 ? 0 : offset - 1] = '\x1A';
      ExpectEveryCodeAsTheModel(row, before, before.size(),
                                "0x1A before a hit at " + std::to_string(offset));
      std::string inside = text;
      inside[offset + row.hit.size() - 1] = '\x1A';
      ExpectEveryCodeAsTheModel(row, inside, inside.size(),
                                "0x1A inside a hit at " + std::to_string(offset));
    }
  }
}

// The block ends at every place around a hit near its end: one that ends at
// the block's last byte counts, one cut by the end does not, and the vector
// loop gives the last steps to the plain search at every size.
TEST(PatternSearchTest, AHitAtTheBlocksEndCountsOnlyWhenWhollyInside) {
  for (const Row& row : Rows()) {
    for (std::size_t size = 60; size <= 200; ++size) {
      std::string text = Background(row, 200 + 16, static_cast<std::uint32_t>(size));
      // The hit ends at size - 2 .. size + 2 as `size` moves past it.
      const std::size_t at = 120 > row.hit.size() ? 120 - row.hit.size() : 0;
      text.replace(at, row.hit.size(), row.hit);
      ExpectEveryCodeAsTheModel(row, text, size, "hit at " + std::to_string(at));
    }
  }
}

// The pattern's bytes in any order: many candidates pass the filter, a
// few are hits, in texts of every length up to a few steps.
TEST(PatternSearchTest, ThePatternsBytesInAnyOrderAreFoundAsTheModelFindsThem) {
  for (const Row& row : Rows()) {
    for (std::size_t size = 0; size <= 300; size += 7) {
      const std::string text = Background(row, size, static_cast<std::uint32_t>(size) + 99, true);
      ExpectEveryCodeAsTheModel(row, text, size, "shuffled bytes");
    }
  }
}

}  // namespace
}  // namespace kw

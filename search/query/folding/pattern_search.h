// pattern_search.h: the block search for a keyword whose characters each
// stand for a set of characters.
//
// A CharacterSets pattern is a keyword of positions, each the byte strings
// one character of the keyword may be written as in the text (its other
// cases, its full-width form, its other Chinese forms, in one encoding).
// Within a position no string is the start of another (every encoding the
// search reads has that property), so at most one of them matches at a
// place and a hit is checked left to right without going back.
//
// PatternSearcher is block_search.h's search for such a pattern: it filters
// a block with vector compares on two probe bytes at fixed offsets from a
// hit's start, each compared with any of the values its position's strings
// hold there (and with 0x1A at once), then checks the whole pattern where
// both probes fit. The probes are the rarest bytes among those whose offset
// does not depend on which string an earlier position matched. As the exact
// search does, it takes the vector code it is given (AVX2 or SSE2 on x86-64,
// plain C++ elsewhere, and wherever a probe has more than four values).
//
// Contract: no position is empty, no string is empty, and none holds 0x1A
// unless stops_at_end_of_text is false. Like BlockSearcher, a hit counts
// only when it lies wholly inside the block. Immutable once made; any
// number of threads may use one at once.
//
//   kw::PatternSearcher searcher({{"a", "A"}, {"b", "B"}});
//   searcher.Find("xAb", 3);     // {kKeyword, 1}
//   searcher.MatchAt("xAb", 3, 1);  // 2: the hit's length
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "search/query/block_search.h"

namespace kw {

using CharacterSets = std::vector<std::vector<std::string>>;

class PatternSearcher {
 public:
  explicit PatternSearcher(CharacterSets pattern, VectorCode code = BestVectorCode(),
                           bool stops_at_end_of_text = true);

  // Find is the first hit or 0x1A byte in data[0, size).
  BlockStop Find(const char* data, std::size_t size) const;
  // MatchAt is the length of the hit that starts at data[at], or 0.
  std::size_t MatchAt(const char* data, std::size_t size, std::size_t at) const;

  const CharacterSets& Pattern() const { return pattern_; }
  // Code is the vector code the filter runs: the one asked for, or
  // kPortable where that one cannot take this pattern's probes.
  VectorCode Code() const { return code_; }
  // MostBytes and LeastBytes: the longest and the shortest hit.
  std::size_t MostBytes() const { return most_bytes_; }
  std::size_t LeastBytes() const { return least_bytes_; }

  // Probe: the values one byte at `offset` from a hit's start may take;
  // `values` repeats its last value up to four.
  struct Probe {
    std::size_t offset = 0;
    std::array<unsigned char, 4> values{};
    std::size_t count = 0;  // distinct values; more than four are only in `any`
    std::array<bool, 256> any{};
    // cube: the values are every byte that agrees with values[0] outside
    // `bits` (a letter's two cases differ in 0x20 alone), so one compare of
    // the byte with `bits` set tells them all.
    bool cube = false;
    unsigned char bits = 0;
  };
  const Probe& FirstProbe() const { return first_; }
  const Probe& SecondProbe() const { return second_; }

  // ScanFunction is the vector part of Find: it filters data[0, size) 64
  // start positions at a time and checks each candidate with MatchAt. It
  // returns the first stop, or kNothing with *resume at the first start
  // position it left to the plain search.
  using ScanFunction = BlockStop (*)(const PatternSearcher& searcher, const char* data,
                                     std::size_t size, std::size_t* resume);

 private:
  BlockStop FindFrom(const char* data, std::size_t size, std::size_t from) const;

  CharacterSets pattern_;
  std::size_t most_bytes_ = 0;
  std::size_t least_bytes_ = 0;
  Probe first_;
  Probe second_;
  bool stops_;
  VectorCode code_ = VectorCode::kPortable;
  ScanFunction scan_ = nullptr;  // null: the plain search alone
};

namespace pattern_search_internal {

// The filters for x86-64 (pattern_search_x86.cpp), for probes of at most
// four values; null where the build has none.
PatternSearcher::ScanFunction Sse2Scan(bool first_cube, bool second_cube, bool stops);
PatternSearcher::ScanFunction Avx2Scan(bool first_cube, bool second_cube, bool stops);

}  // namespace pattern_search_internal

}  // namespace kw

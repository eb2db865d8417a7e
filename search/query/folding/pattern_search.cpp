#include "search/query/folding/pattern_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "search/query/line_rules.h"

namespace kw {

namespace {

using Probe = PatternSearcher::Probe;

// ProbesOf lists the probes a pattern offers: every byte whose offset from
// a hit's start is fixed (all strings of the positions before it have one
// length) and that every string of its position has.
std::vector<Probe> ProbesOf(const CharacterSets& pattern) {
  std::vector<Probe> probes;
  std::size_t base = 0;
  for (const auto& strings : pattern) {
    std::size_t shortest = strings.front().size();
    std::size_t longest = shortest;
    for (const auto& s : strings) {
      shortest = std::min(shortest, s.size());
      longest = std::max(longest, s.size());
    }
    for (std::size_t b = 0; b < shortest; ++b) {
      Probe probe;
      probe.offset = base + b;
      for (const auto& s : strings) {
        const auto value = static_cast<unsigned char>(s[b]);
        if (!probe.any[value]) {
          probe.any[value] = true;
          if (probe.count < 4) probe.values[probe.count] = value;
          ++probe.count;
        }
      }
      for (std::size_t i = std::min<std::size_t>(probe.count, 4); i < 4; ++i) {
        probe.values[i] = probe.values[0];
      }
      probes.push_back(probe);
    }
    if (shortest != longest) break;  // later offsets depend on the string
    base += shortest;
  }
  return probes;
}

// Rarity of a probe: the sum of its values' commonness, lower is rarer;
// one that the vector filter cannot take comes last.
int CommonnessOf(const Probe& probe) {
  int sum = 0;
  for (int v = 0; v < 256; ++v) {
    if (probe.any[v]) sum += block_search_internal::ByteCommonness(static_cast<unsigned char>(v));
  }
  return probe.count > 4 ? sum + (1 << 16) : sum;
}

// MakeCube marks a probe whose values are all the bytes that agree with
// its lowest value outside the bits where its values differ (then every
// value with those bits set is the same byte).
void MakeCube(Probe* probe) {
  int lowest = -1;
  unsigned bits = 0;
  for (int v = 0; v < 256; ++v) {
    if (!probe->any[v]) continue;
    if (lowest < 0) lowest = v;
    bits |= static_cast<unsigned>(v ^ lowest);
  }
  if (probe->count == std::size_t{1} << std::popcount(bits)) {
    probe->cube = true;
    probe->bits = static_cast<unsigned char>(bits);
  }
}

}  // namespace

PatternSearcher::PatternSearcher(CharacterSets pattern, VectorCode code,
                                 bool stops_at_end_of_text)
    : pattern_(std::move(pattern)), stops_(stops_at_end_of_text) {
  for (const auto& strings : pattern_) {
    std::size_t shortest = strings.front().size();
    std::size_t longest = shortest;
    for (const auto& s : strings) {
      shortest = std::min(shortest, s.size());
      longest = std::max(longest, s.size());
    }
    most_bytes_ += longest;
    least_bytes_ += shortest;
  }
  std::vector<Probe> probes = ProbesOf(pattern_);
  std::size_t best = 0;
  for (std::size_t i = 1; i < probes.size(); ++i) {
    if (CommonnessOf(probes[i]) < CommonnessOf(probes[best])) best = i;
  }
  std::size_t other = best;
  int other_score = 1 << 30;
  for (std::size_t i = 0; i < probes.size(); ++i) {
    if (i == best) continue;
    int score = CommonnessOf(probes[i]);
    if (probes[i].any == probes[best].any) score += 256;  // the same filter twice
    if (score < other_score) {
      other = i;
      other_score = score;
    }
  }
  first_ = probes[std::min(best, other)];
  second_ = probes[std::max(best, other)];
  MakeCube(&first_);
  MakeCube(&second_);
  if (first_.count <= 4 && second_.count <= 4) {
    if (code == VectorCode::kAvx2) {
      scan_ = pattern_search_internal::Avx2Scan(first_.cube, second_.cube, stops_);
    } else if (code == VectorCode::kSse2) {
      scan_ = pattern_search_internal::Sse2Scan(first_.cube, second_.cube, stops_);
    }
  }
  if (scan_ != nullptr) code_ = code;
}

std::size_t PatternSearcher::MatchAt(const char* data, std::size_t size, std::size_t at) const {
  std::size_t p = at;
  for (const auto& strings : pattern_) {
    bool matched = false;
    for (const auto& s : strings) {
      if (s.size() <= size - p && std::memcmp(data + p, s.data(), s.size()) == 0) {
        p += s.size();
        matched = true;
        break;
      }
    }
    if (!matched) return 0;
  }
  return p - at;
}

BlockStop PatternSearcher::FindFrom(const char* data, std::size_t size, std::size_t from) const {
  const void* end_of_text =
      stops_ ? std::memchr(data + from, kTextEnd, size - from) : nullptr;
  const std::size_t limit =
      end_of_text == nullptr
          ? size
          : static_cast<std::size_t>(static_cast<const char*>(end_of_text) - data);
  if (limit >= from + least_bytes_) {
    const std::size_t last = limit - least_bytes_;  // the last place a hit may start
    for (std::size_t p = from; p <= last; ++p) {
      if (!first_.any[static_cast<unsigned char>(data[p + first_.offset])] ||
          !second_.any[static_cast<unsigned char>(data[p + second_.offset])]) {
        continue;
      }
      if (MatchAt(data, limit, p) != 0) return {BlockStop::kKeyword, p};
    }
  }
  if (end_of_text != nullptr) return {BlockStop::kEndOfText, limit};
  return {};
}

BlockStop PatternSearcher::Find(const char* data, std::size_t size) const {
  std::size_t from = 0;
  if (scan_ != nullptr) {
    const BlockStop stop = scan_(*this, data, size, &from);
    if (stop.kind != BlockStop::kNothing) return stop;
  }
  return FindFrom(data, size, from);
}

}  // namespace kw

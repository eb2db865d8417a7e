#include "search/query/folding/pattern_search.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "search/query/line_rules.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KW_X86_VECTOR_CODE 1
#include <immintrin.h>
#endif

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

#if defined(KW_X86_VECTOR_CODE)
inline __m128i InSet(__m128i bytes, const __m128i values[4]) {
  return _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, values[0]), _mm_cmpeq_epi8(bytes, values[1])),
      _mm_or_si128(_mm_cmpeq_epi8(bytes, values[2]), _mm_cmpeq_epi8(bytes, values[3])));
}
#endif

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
  vector_ = code != VectorCode::kPortable && first_.count <= 4 && second_.count <= 4;
#if !defined(KW_X86_VECTOR_CODE)
  vector_ = false;
#endif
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
  std::size_t p = 0;
#if defined(KW_X86_VECTOR_CODE)
  // 64 start positions a step, while both probes of all of them are here.
  if (vector_ && size >= second_.offset + 1 + 63 + least_bytes_) {
    const std::size_t last = size - std::max(second_.offset + 1, least_bytes_) - 63;
    __m128i a_values[4];
    __m128i b_values[4];
    for (int i = 0; i < 4; ++i) {
      a_values[i] = _mm_set1_epi8(static_cast<char>(first_.values[i]));
      b_values[i] = _mm_set1_epi8(static_cast<char>(second_.values[i]));
    }
    const __m128i eot = _mm_set1_epi8(kTextEnd);
    for (; p <= last; p += 64) {
      const char* step = data + p;
      std::uint64_t candidates = 0;
      std::uint64_t end_of_text = 0;
      for (int i = 0; i < 4; ++i) {
        const __m128i a =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + first_.offset + 16 * i));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + second_.offset + 16 * i));
        const __m128i hit = _mm_and_si128(InSet(a, a_values), InSet(b, b_values));
        candidates |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)))
                      << (16 * i);
        if (stops_) {
          const __m128i e = _mm_cmpeq_epi8(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 16 * i)), eot);
          end_of_text |=
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(e)))
              << (16 * i);
        }
      }
      if ((candidates | end_of_text) == 0) continue;
      // A hit must start before the first 0x1A and hold none, so it is
      // checked only against the bytes up to there.
      std::size_t limit = size;
      if (end_of_text != 0) {
        const int stop = __builtin_ctzll(end_of_text);
        candidates &= (end_of_text & (0 - end_of_text)) - 1;
        limit = p + static_cast<std::size_t>(stop);
      }
      while (candidates != 0) {
        const std::size_t at = p + static_cast<std::size_t>(__builtin_ctzll(candidates));
        if (MatchAt(data, limit, at) != 0) return {BlockStop::kKeyword, at};
        candidates &= candidates - 1;
      }
      if (end_of_text != 0) return {BlockStop::kEndOfText, limit};
    }
  }
#endif
  return FindFrom(data, size, p);
}

}  // namespace kw

// The x86-64 vector filters of the pattern search. SSE2 is part of every
// x86-64 processor; the AVX2 code is compiled for AVX2 alone and chosen only
// where the processor reports it (block_search.h's AvailableVectorCodes).
// Each is made for its probes' kinds: a cube probe (a letter's two cases)
// takes one compare, another up to four.
//
// The Windows build runs the AVX2 code too: mingw-w64's compiler, whose
// stack is aligned to 16 bytes only, spills 32-byte values with unaligned
// moves (seen in its assembly of this file).
#include "search/query/folding/pattern_search.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KW_X86_VECTOR_CODE 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>

#include "search/query/line_rules.h"

namespace kw::pattern_search_internal {

#if defined(KW_X86_VECTOR_CODE)

namespace {

using Probe = PatternSearcher::Probe;

// Resolve turns one step's candidate bits and 0x1A bits into its first
// stop: a hit that starts before the first 0x1A and holds none, or that
// 0x1A; false where the step has neither.
inline bool Resolve(const PatternSearcher& searcher, const char* data, std::size_t size,
                    std::size_t p, std::uint64_t candidates, std::uint64_t end_of_text,
                    BlockStop* stop) {
  std::size_t limit = size;
  if (end_of_text != 0) {
    candidates &= (end_of_text & (0 - end_of_text)) - 1;
    limit = p + static_cast<std::size_t>(__builtin_ctzll(end_of_text));
  }
  while (candidates != 0) {
    const std::size_t at = p + static_cast<std::size_t>(__builtin_ctzll(candidates));
    if (searcher.MatchAt(data, limit, at) != 0) {
      *stop = {BlockStop::kKeyword, at};
      return true;
    }
    candidates &= candidates - 1;
  }
  if (end_of_text != 0) {
    *stop = {BlockStop::kEndOfText, limit};
    return true;
  }
  return false;
}

// Reach: a step at p reads up to p + 63 + Reach - 1, and every hit it
// finds ends there or before.
inline std::size_t Reach(const PatternSearcher& searcher) {
  return std::max(searcher.SecondProbe().offset + 1, searcher.LeastBytes());
}

// Set16 holds one probe's values for 16-byte compares.
struct Set16 {
  explicit Set16(const Probe& probe)
      : bits(_mm_set1_epi8(static_cast<char>(probe.bits))),
        v0(_mm_set1_epi8(static_cast<char>(probe.cube ? probe.values[0] | probe.bits
                                                      : probe.values[0]))),
        v1(_mm_set1_epi8(static_cast<char>(probe.values[1]))),
        v2(_mm_set1_epi8(static_cast<char>(probe.values[2]))),
        v3(_mm_set1_epi8(static_cast<char>(probe.values[3]))) {}
  template <bool kCube>
  __m128i In(__m128i x) const {
    if constexpr (kCube) {
      return _mm_cmpeq_epi8(_mm_or_si128(x, bits), v0);
    } else {
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v0), _mm_cmpeq_epi8(x, v1)),
                          _mm_or_si128(_mm_cmpeq_epi8(x, v2), _mm_cmpeq_epi8(x, v3)));
    }
  }
  __m128i bits, v0, v1, v2, v3;
};

inline std::uint64_t Mask16(__m128i v) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}

template <bool kStops, bool kFirstCube, bool kSecondCube>
BlockStop ScanSse2(const PatternSearcher& searcher, const char* data, std::size_t size,
                   std::size_t* resume) {
  const std::size_t reach = Reach(searcher);
  std::size_t p = 0;
  if (size >= reach + 63) {
    const std::size_t last = size - reach - 63;
    const std::size_t a_offset = searcher.FirstProbe().offset;
    const std::size_t b_offset = searcher.SecondProbe().offset;
    const Set16 a_set(searcher.FirstProbe());
    const Set16 b_set(searcher.SecondProbe());
    const __m128i eot = _mm_set1_epi8(kTextEnd);
    for (; p <= last; p += 64) {
      const char* step = data + p;
      std::uint64_t candidates = 0;
      std::uint64_t end_of_text = 0;
      for (int i = 0; i < 4; ++i) {
        const __m128i a =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + a_offset + 16 * i));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + b_offset + 16 * i));
        candidates |=
            Mask16(_mm_and_si128(a_set.In<kFirstCube>(a), b_set.In<kSecondCube>(b))) << (16 * i);
        if constexpr (kStops) {
          end_of_text |= Mask16(_mm_cmpeq_epi8(
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 16 * i)), eot))
                         << (16 * i);
        }
      }
      if ((candidates | end_of_text) == 0) continue;
      BlockStop stop;
      if (Resolve(searcher, data, size, p, candidates, end_of_text, &stop)) return stop;
    }
  }
  *resume = p;
  return {};
}

// In32 is Set16::In for 32-byte vectors.
template <bool kCube>
__attribute__((target("avx2"))) inline __m256i In32(__m256i x, __m256i bits, __m256i v0,
                                                    __m256i v1, __m256i v2, __m256i v3) {
  if constexpr (kCube) {
    return _mm256_cmpeq_epi8(_mm256_or_si256(x, bits), v0);
  } else {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, v0), _mm256_cmpeq_epi8(x, v1)),
        _mm256_or_si256(_mm256_cmpeq_epi8(x, v2), _mm256_cmpeq_epi8(x, v3)));
  }
}

__attribute__((target("avx2"))) inline __m256i Load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline __m256i Splat32(unsigned char value) {
  return _mm256_set1_epi8(static_cast<char>(value));
}

__attribute__((target("avx2"))) inline std::uint64_t Mask64(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

template <bool kStops, bool kFirstCube, bool kSecondCube>
__attribute__((target("avx2"))) BlockStop ScanAvx2(const PatternSearcher& searcher,
                                                   const char* data, std::size_t size,
                                                   std::size_t* resume) {
  const std::size_t reach = Reach(searcher);
  std::size_t p = 0;
  if (size >= reach + 63) {
    const std::size_t last = size - reach - 63;
    const Probe& first = searcher.FirstProbe();
    const Probe& second = searcher.SecondProbe();
    const std::size_t a_offset = first.offset;
    const std::size_t b_offset = second.offset;
    const __m256i a_bits = Splat32(first.bits);
    const __m256i a0 = Splat32(first.cube ? first.values[0] | first.bits : first.values[0]);
    const __m256i a1 = Splat32(first.values[1]);
    const __m256i a2 = Splat32(first.values[2]);
    const __m256i a3 = Splat32(first.values[3]);
    const __m256i b_bits = Splat32(second.bits);
    const __m256i b0 = Splat32(second.cube ? second.values[0] | second.bits : second.values[0]);
    const __m256i b1 = Splat32(second.values[1]);
    const __m256i b2 = Splat32(second.values[2]);
    const __m256i b3 = Splat32(second.values[3]);
    const __m256i eot = Splat32(static_cast<unsigned char>(kTextEnd));
    for (; p <= last; p += 64) {
      const char* step = data + p;
      const __m256i hit0 =
          _mm256_and_si256(In32<kFirstCube>(Load32(step + a_offset), a_bits, a0, a1, a2, a3),
                           In32<kSecondCube>(Load32(step + b_offset), b_bits, b0, b1, b2, b3));
      const __m256i hit1 = _mm256_and_si256(
          In32<kFirstCube>(Load32(step + a_offset + 32), a_bits, a0, a1, a2, a3),
          In32<kSecondCube>(Load32(step + b_offset + 32), b_bits, b0, b1, b2, b3));
      __m256i any = _mm256_or_si256(hit0, hit1);
      __m256i end0 = _mm256_setzero_si256();
      __m256i end1 = _mm256_setzero_si256();
      if constexpr (kStops) {
        end0 = _mm256_cmpeq_epi8(Load32(step), eot);
        end1 = _mm256_cmpeq_epi8(Load32(step + 32), eot);
        any = _mm256_or_si256(any, _mm256_or_si256(end0, end1));
      }
      if (_mm256_testz_si256(any, any)) continue;
      BlockStop stop;
      if (Resolve(searcher, data, size, p, Mask64(hit0, hit1), Mask64(end0, end1), &stop)) {
        return stop;
      }
    }
  }
  *resume = p;
  return {};
}

template <bool kStops, bool kFirstCube, bool kSecondCube>
struct Sse2Kind {
  static constexpr PatternSearcher::ScanFunction kScan = &ScanSse2<kStops, kFirstCube, kSecondCube>;
};
template <bool kStops, bool kFirstCube, bool kSecondCube>
struct Avx2Kind {
  static constexpr PatternSearcher::ScanFunction kScan = &ScanAvx2<kStops, kFirstCube, kSecondCube>;
};

// Pick is the instance of a filter for the probes' kinds.
template <template <bool, bool, bool> class Kind>
PatternSearcher::ScanFunction Pick(bool first_cube, bool second_cube, bool stops) {
  static constexpr PatternSearcher::ScanFunction kScans[8] = {
      Kind<false, false, false>::kScan, Kind<false, false, true>::kScan,
      Kind<false, true, false>::kScan,  Kind<false, true, true>::kScan,
      Kind<true, false, false>::kScan,  Kind<true, false, true>::kScan,
      Kind<true, true, false>::kScan,   Kind<true, true, true>::kScan};
  return kScans[(stops ? 4 : 0) + (first_cube ? 2 : 0) + (second_cube ? 1 : 0)];
}

}  // namespace

PatternSearcher::ScanFunction Sse2Scan(bool first_cube, bool second_cube, bool stops) {
  return Pick<Sse2Kind>(first_cube, second_cube, stops);
}
PatternSearcher::ScanFunction Avx2Scan(bool first_cube, bool second_cube, bool stops) {
  return Pick<Avx2Kind>(first_cube, second_cube, stops);
}

#else

PatternSearcher::ScanFunction Sse2Scan(bool, bool, bool) { return nullptr; }
PatternSearcher::ScanFunction Avx2Scan(bool, bool, bool) { return nullptr; }

#endif

}  // namespace kw::pattern_search_internal

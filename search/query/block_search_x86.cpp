// The x86-64 vector code of the block search. SSE2 is part of every x86-64
// processor; the AVX2 code is compiled for AVX2 alone and called only where
// the processor reports it. Other processors get no vector code here.
#include "search/query/block_search.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KW_X86_VECTOR_CODE 1
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "search/query/line_rules.h"

namespace kw::block_search_internal {

#if defined(KW_X86_VECTOR_CODE)

namespace {

// Resolve turns the candidate bits and the 0x1A bits of one step into the
// first stop: a verified hit that starts before the first 0x1A, or that 0x1A.
inline bool Resolve(const KeywordProbe& probe, const char* step, std::size_t step_offset,
                    std::uint64_t candidates, std::uint64_t end_of_text, BlockStop* stop) {
  if (end_of_text != 0) candidates &= (end_of_text & (0 - end_of_text)) - 1;
  while (candidates != 0) {
    const int bit = __builtin_ctzll(candidates);
    if (std::memcmp(step + bit, probe.keyword.data(), probe.keyword.size()) == 0) {
      *stop = {BlockStop::kKeyword, step_offset + static_cast<std::size_t>(bit)};
      return true;
    }
    candidates &= candidates - 1;
  }
  if (end_of_text != 0) {
    *stop = {BlockStop::kEndOfText,
             step_offset + static_cast<std::size_t>(__builtin_ctzll(end_of_text))};
    return true;
  }
  return false;
}

// Each step covers 64 start positions p..p+63; every keyword starting there
// must end inside the block, so a step runs while p + 63 + length <= size.

template <bool kStops>
BlockStop FindSse2(const KeywordProbe& probe, const char* data, std::size_t size) {
  const std::size_t length = probe.keyword.size();
  std::size_t p = 0;
  if (size >= length + 63) {
    const std::size_t last = size - length - 63;
    const __m128i first = _mm_set1_epi8(static_cast<char>(probe.first_byte));
    const __m128i second = _mm_set1_epi8(static_cast<char>(probe.second_byte));
    const __m128i eot = _mm_set1_epi8(kTextEnd);
    for (; p <= last; p += 64) {
      const char* step = data + p;
      const char* a = step + probe.first_offset;
      const char* b = step + probe.second_offset;
      __m128i hit[4];
      __m128i end[4];
      for (int i = 0; i < 4; ++i) {
        const auto* va = reinterpret_cast<const __m128i*>(a + 16 * i);
        const auto* vb = reinterpret_cast<const __m128i*>(b + 16 * i);
        const auto* ve = reinterpret_cast<const __m128i*>(step + 16 * i);
        hit[i] = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(va), first),
                               _mm_cmpeq_epi8(_mm_loadu_si128(vb), second));
        end[i] = kStops ? _mm_cmpeq_epi8(_mm_loadu_si128(ve), eot) : _mm_setzero_si128();
      }
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(hit[0], hit[1]), _mm_or_si128(hit[2], hit[3])),
                       _mm_or_si128(_mm_or_si128(end[0], end[1]), _mm_or_si128(end[2], end[3])));
      if (_mm_movemask_epi8(any) == 0) continue;
      std::uint64_t candidates = 0;
      std::uint64_t end_of_text = 0;
      for (int i = 0; i < 4; ++i) {
        candidates |=
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit[i])))
            << (16 * i);
        end_of_text |=
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(end[i])))
            << (16 * i);
      }
      BlockStop stop;
      if (Resolve(probe, step, p, candidates, end_of_text, &stop)) return stop;
    }
  }
  return FindFrom(probe, data, size, p, kStops);
}

template <bool kStops>
__attribute__((target("avx2"))) BlockStop FindAvx2(const KeywordProbe& probe, const char* data,
                                                   std::size_t size) {
  const std::size_t length = probe.keyword.size();
  std::size_t p = 0;
  if (size >= length + 63) {
    const std::size_t last = size - length - 63;
    const __m256i first = _mm256_set1_epi8(static_cast<char>(probe.first_byte));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(probe.second_byte));
    const __m256i eot = _mm256_set1_epi8(kTextEnd);
    for (; p <= last; p += 64) {
      const char* step = data + p;
      const char* a = step + probe.first_offset;
      const char* b = step + probe.second_offset;
      const __m256i hit0 = _mm256_and_si256(
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), first),
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), second));
      const __m256i hit1 = _mm256_and_si256(
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)), first),
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32)), second));
      const __m256i end0 =
          kStops ? _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(step)), eot)
                 : _mm256_setzero_si256();
      const __m256i end1 =
          kStops ? _mm256_cmpeq_epi8(
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + 32)), eot)
                 : _mm256_setzero_si256();
      const __m256i any = _mm256_or_si256(_mm256_or_si256(hit0, hit1), _mm256_or_si256(end0, end1));
      if (_mm256_testz_si256(any, any)) continue;
      const std::uint64_t candidates =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(hit0)) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hit1))) << 32;
      const std::uint64_t end_of_text =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(end0)) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(end1))) << 32;
      BlockStop stop;
      if (Resolve(probe, step, p, candidates, end_of_text, &stop)) return stop;
    }
  }
  return FindFrom(probe, data, size, p, kStops);
}

// CountAvx2 counts 32 bytes a step: a CR, or an LF whose byte before is no
// CR (the bytes one place back, loaded beside), each a -1 byte in the step's
// mask, taken from byte counters that are added up before they overflow.
__attribute__((target("avx2"))) std::uint64_t CountAvx2(const char* data, std::size_t size) {
  std::uint64_t ends = data[0] == '\n' || data[0] == '\r';
  std::size_t p = 1;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  while (p + 32 <= size) {
    __m256i counts = zero;
    for (int step = 0; step < 255 && p + 32 <= size; ++step, p += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p - 1));
      const __m256i lone_lf =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(bytes, lf));
      counts = _mm256_sub_epi8(counts, _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), lone_lf));
    }
    const __m256i sums = _mm256_sad_epu8(counts, zero);
    ends += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return ends + CountLineEndsFrom(data, size, p);
}

// FindBreakAvx2 looks at 32 bytes a step for the first LF, CR or 0x1A.
__attribute__((target("avx2"))) std::size_t FindBreakAvx2(const char* data, std::size_t from,
                                                           std::size_t size) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i eot = _mm256_set1_epi8(kTextEnd);
  std::size_t p = from;
  for (; p + 32 <= size; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    const __m256i breaks = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr)),
        _mm256_cmpeq_epi8(bytes, eot));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(breaks));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return FindLineBreak(data, p, size);
}

// AfterLastEndAvx2 looks back 32 bytes a step for the last LF or CR.
__attribute__((target("avx2"))) std::size_t AfterLastEndAvx2(const char* data,
                                                              std::size_t from, std::size_t to) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  std::size_t p = to;
  for (; p >= from + 32; p -= 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p - 32));
    const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(ends));
    if (mask != 0) return p - static_cast<std::size_t>(__builtin_clz(mask));
  }
  while (p > from && data[p - 1] != '\n' && data[p - 1] != '\r') --p;
  return p;
}

}  // namespace

CountFunction Avx2CountFunction() { return ProcessorHasAvx2() ? &CountAvx2 : nullptr; }
LineBreakFunction Avx2FindLineBreakFunction() {
  return ProcessorHasAvx2() ? &FindBreakAvx2 : nullptr;
}
LineBreakFunction Avx2AfterLastLineEndFunction() {
  return ProcessorHasAvx2() ? &AfterLastEndAvx2 : nullptr;
}

BlockSearcher::FindFunction Sse2Function(bool stops_at_end_of_text) {
  return stops_at_end_of_text ? &FindSse2<true> : &FindSse2<false>;
}
BlockSearcher::FindFunction Avx2Function(bool stops_at_end_of_text) {
  return stops_at_end_of_text ? &FindAvx2<true> : &FindAvx2<false>;
}
bool ProcessorHasAvx2() { return __builtin_cpu_supports("avx2") != 0; }

#else

BlockSearcher::FindFunction Sse2Function(bool) { return nullptr; }
BlockSearcher::FindFunction Avx2Function(bool) { return nullptr; }
bool ProcessorHasAvx2() { return false; }
CountFunction Avx2CountFunction() { return nullptr; }
LineBreakFunction Avx2FindLineBreakFunction() { return nullptr; }
LineBreakFunction Avx2AfterLastLineEndFunction() { return nullptr; }

#endif

}  // namespace kw::block_search_internal

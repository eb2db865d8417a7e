#include "search/query/block_search.h"

#include <algorithm>
#include <cstring>

#include "search/query/line_rules.h"

namespace kw {

namespace {

constexpr auto kEndOfText = static_cast<unsigned char>(kTextEnd);

// Commonness is a rough rank of how often a byte occurs in source code and
// prose: the search filters on the keyword's least common bytes, so that
// few places pass the filter.
int Commonness(unsigned char c) {
  if (c == ' ') return 255;
  if (std::strchr("etaoinsr", c) != nullptr && c != 0) return 220;
  if (std::strchr("lcdumhpfgbyw", c) != nullptr && c != 0) return 190;
  if (c >= 'a' && c <= 'z') return 150;  // k v x j q z
  if (c == '\t' || c == '_' || c == '(' || c == ')' || c == ';' || c == ',' || c == '.' ||
      c == '=') {
    return 170;
  }
  if (c >= '0' && c <= '9') return 140;
  if (std::strchr("ESTRNAIOCLDP", c) != nullptr && c != 0) return 130;
  if (c >= 'A' && c <= 'Z') return 100;
  if (std::strchr("*/-\">{}'<:[]&+!#", c) != nullptr && c != 0) return 110;
  if (c >= 0x80) return 40;  // UTF-8 sequences: rare in code, frequent in CJK text
  if (c >= 0x21) return 80;  // the remaining punctuation
  return 10;                 // control bytes
}

KeywordProbe MakeProbe(std::string_view keyword) {
  KeywordProbe probe;
  probe.keyword = keyword;
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < keyword.size(); ++i) {
    if (Commonness(static_cast<unsigned char>(keyword[i])) <
        Commonness(static_cast<unsigned char>(keyword[rarest]))) {
      rarest = i;
    }
  }
  // The second probe: the rarest of the other positions, preferring a byte
  // value different from the first (two equal bytes filter less).
  std::size_t second = rarest;
  int second_score = 1 << 20;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (i == rarest) continue;
    int score = Commonness(static_cast<unsigned char>(keyword[i]));
    if (keyword[i] == keyword[rarest]) score += 256;
    if (score < second_score) {
      second = i;
      second_score = score;
    }
  }
  probe.first_offset = std::min(rarest, second);
  probe.second_offset = std::max(rarest, second);
  probe.first_byte = static_cast<unsigned char>(keyword[probe.first_offset]);
  probe.second_byte = static_cast<unsigned char>(keyword[probe.second_offset]);
  return probe;
}

BlockStop FindPortable(const KeywordProbe& probe, const char* data, std::size_t size) {
  return block_search_internal::FindFrom(probe, data, size, 0);
}

BlockStop FindPortableKeywordOnly(const KeywordProbe& probe, const char* data, std::size_t size) {
  return block_search_internal::FindFrom(probe, data, size, 0, false);
}

BlockSearcher::FindFunction PortableFunction(bool stops_at_end_of_text) {
  return stops_at_end_of_text ? &FindPortable : &FindPortableKeywordOnly;
}

BlockSearcher::FindFunction FunctionFor(VectorCode code, bool stops_at_end_of_text) {
  switch (code) {
    case VectorCode::kAvx2:
      return block_search_internal::Avx2Function(stops_at_end_of_text);
    case VectorCode::kSse2:
      return block_search_internal::Sse2Function(stops_at_end_of_text);
    case VectorCode::kPortable:
      break;
  }
  return PortableFunction(stops_at_end_of_text);
}

}  // namespace

namespace block_search_internal {

int ByteCommonness(unsigned char c) { return Commonness(c); }

BlockStop FindFrom(const KeywordProbe& probe, const char* data, std::size_t size,
                   std::size_t from, bool stops_at_end_of_text) {
  // The keyword holds no 0x1A, so a hit must end before the first one.
  const void* end_of_text =
      stops_at_end_of_text ? std::memchr(data + from, kEndOfText, size - from) : nullptr;
  const std::size_t limit =
      end_of_text == nullptr
          ? size
          : static_cast<std::size_t>(static_cast<const char*>(end_of_text) - data);
  const std::size_t length = probe.keyword.size();
  if (limit >= from + length) {
    // Look for the rarest byte, then compare the whole keyword around it.
    const std::size_t offset = probe.first_offset;
    const char* at = data + from + offset;
    const char* last = data + limit - length + offset;  // last place the probe byte may stand
    while (at <= last) {
      const void* found =
          std::memchr(at, probe.first_byte, static_cast<std::size_t>(last - at) + 1);
      if (found == nullptr) break;
      const char* start = static_cast<const char*>(found) - offset;
      if (std::memcmp(start, probe.keyword.data(), length) == 0) {
        return {BlockStop::kKeyword, static_cast<std::size_t>(start - data)};
      }
      at = static_cast<const char*>(found) + 1;
    }
  }
  if (end_of_text != nullptr) return {BlockStop::kEndOfText, limit};
  return {};
}

}  // namespace block_search_internal

std::uint64_t block_search_internal::CountLineEndsFrom(const char* data, std::size_t size,
                                                      std::size_t from) {
  // In lanes of bytes the compiler keeps in vector registers, each byte's
  // count at most 255 before the lanes are added up.
  constexpr std::size_t kLanes = 32;
  constexpr std::size_t kChunk = 255 * kLanes;
  std::uint64_t ends = 0;
  while (from < size) {
    const std::size_t chunk = std::min(size - from, kChunk);
    const char* const at = data + from;
    const char* const before = at - 1;  // before[j] is the byte before at[j]
    unsigned char lanes[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= chunk; i += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) {
        const char c = at[i + k];
        lanes[k] = static_cast<unsigned char>(
            lanes[k] + ((c == '\r') | ((c == '\n') & (before[i + k] != '\r'))));
      }
    }
    for (const unsigned char lane : lanes) ends += lane;
    for (; i < chunk; ++i) ends += at[i] == '\r' || (at[i] == '\n' && before[i] != '\r');
    from += chunk;
  }
  return ends;
}

std::uint64_t CountLineEnds(const char* data, std::size_t size, VectorCode code) {
  if (size == 0) return 0;
  if (code == VectorCode::kAvx2) {
    static const auto count = block_search_internal::Avx2CountFunction();
    if (count != nullptr) return count(data, size);
  }
  const std::uint64_t first = data[0] == '\n' || data[0] == '\r';
  return first + block_search_internal::CountLineEndsFrom(data, size, 1);
}

std::size_t FindLineBreakIn(const char* data, std::size_t from, std::size_t size,
                            VectorCode code) {
  if (code == VectorCode::kAvx2) {
    static const auto find = block_search_internal::Avx2FindLineBreakFunction();
    if (find != nullptr) return find(data, from, size);
  }
  return FindLineBreak(data, from, size);
}

std::size_t AfterLastLineEnd(const char* data, std::size_t from, std::size_t to,
                             VectorCode code) {
  if (code == VectorCode::kAvx2) {
    static const auto find = block_search_internal::Avx2AfterLastLineEndFunction();
    if (find != nullptr) return find(data, from, to);
  }
  while (to > from && data[to - 1] != '\n' && data[to - 1] != '\r') --to;
  return to;
}

std::vector<VectorCode> AvailableVectorCodes() {
  std::vector<VectorCode> codes{VectorCode::kPortable};
  if (block_search_internal::Sse2Function() != nullptr) codes.push_back(VectorCode::kSse2);
  if (block_search_internal::Avx2Function() != nullptr &&
      block_search_internal::ProcessorHasAvx2()) {
    codes.push_back(VectorCode::kAvx2);
  }
  return codes;
}

const char* VectorCodeName(VectorCode code) {
  switch (code) {
    case VectorCode::kAvx2:
      return "AVX2";
    case VectorCode::kSse2:
      return "SSE2";
    case VectorCode::kPortable:
      break;
  }
  return "portable";
}

VectorCode BestVectorCode() {
  static const VectorCode best = AvailableVectorCodes().back();
  return best;
}

BlockSearcher::BlockSearcher(std::string_view keyword, VectorCode code,
                             bool stops_at_end_of_text)
    : keyword_(keyword),
      probe_(MakeProbe(keyword_)),
      code_(code),
      find_(FunctionFor(code, stops_at_end_of_text)) {
  if (find_ == nullptr) {
    code_ = VectorCode::kPortable;
    find_ = PortableFunction(stops_at_end_of_text);
  }
}

}  // namespace kw

// block_search.h: finds, in one block of bytes, the first place where the
// keyword starts or a 0x1A byte stands, whichever comes first.
//
// This is the scanner's inner loop. It filters the block with vector
// compares on two of the keyword's bytes (the two that are rarest in
// ordinary text, at their own offsets) and on 0x1A at once, and compares the
// whole keyword only where both bytes fit. The vector code is chosen when
// the program runs: AVX2 where the processor has it, SSE2 on every other
// x86-64 processor, and plain C++ (memchr and memcmp) on other processors.
//
// Contract: the keyword is not empty and holds no 0x1A byte (the scanner
// never searches for one that does). A searcher made with
// stops_at_end_of_text false looks for the keyword alone, which may then
// hold 0x1A (UTF-16 text, where a 0x1A byte is often half a character). A keyword occurrence counts only when
// it lies wholly inside the block. Since the keyword holds no 0x1A, a hit
// and a 0x1A byte never stand at the same place.
//
//   BlockSearcher searcher("needle");
//   BlockStop stop = searcher.Find(block, size);
//   if (stop.kind == BlockStop::kKeyword) { ... at stop.position ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct BlockStop {
  enum Kind { kNothing, kKeyword, kEndOfText };
  Kind kind = kNothing;
  std::size_t position = 0;  // meaningful unless kind is kNothing
};

// VectorCode names one implementation of the search; tests run each one the
// processor offers.
enum class VectorCode { kPortable, kSse2, kAvx2 };

// AvailableVectorCodes lists the implementations this processor can run,
// best last.
std::vector<VectorCode> AvailableVectorCodes();
// BestVectorCode is the last of them, worked out once.
VectorCode BestVectorCode();
const char* VectorCodeName(VectorCode code);

// KeywordProbe is the keyword prepared for the search: its bytes and the
// two probe bytes, first_offset <= second_offset (equal for a keyword of
// one byte).
struct KeywordProbe {
  std::string_view keyword;
  std::size_t first_offset = 0;
  std::size_t second_offset = 0;
  unsigned char first_byte = 0;
  unsigned char second_byte = 0;
};

class BlockSearcher {
 public:
  explicit BlockSearcher(std::string_view keyword, VectorCode code = BestVectorCode(),
                         bool stops_at_end_of_text = true);

  BlockStop Find(const char* data, std::size_t size) const {
    KeywordProbe probe = probe_;
    probe.keyword = keyword_;  // a view of our own copy, wherever this object now lives
    return find_(probe, data, size);
  }

  VectorCode Code() const { return code_; }

  using FindFunction = BlockStop (*)(const KeywordProbe&, const char*, std::size_t);

 private:
  std::string keyword_;
  KeywordProbe probe_;
  VectorCode code_;
  FindFunction find_;
};

// CountLineEnds is the number of line ends (line_rules.h) that end in
// data[0, size), a text without 0x1A: each CR, and each LF but one right
// after a CR there (a CR LF is one line end; an LF at data[0] counts). The
// readers of lines pass over the lines without a hit with it, in the vector
// code of the search.
std::uint64_t CountLineEnds(const char* data, std::size_t size,
                            VectorCode code = BestVectorCode());

// FindLineBreakIn is FindLineBreak (line_rules.h) in the vector code of
// the search: the first LF, CR or 0x1A in data[from, size), or `size`.
std::size_t FindLineBreakIn(const char* data, std::size_t from, std::size_t size,
                            VectorCode code = BestVectorCode());
// AfterLastLineEnd is the place right after the last LF or CR of
// data[from, to), or `from` where there is none: the start of the line that
// stands at `to`, in a text without 0x1A.
std::size_t AfterLastLineEnd(const char* data, std::size_t from, std::size_t to,
                             VectorCode code = BestVectorCode());

namespace block_search_internal {

// ByteCommonness is a rough rank of how often `c` occurs in source code and
// prose, higher for more often: searches filter on the rarest bytes.
int ByteCommonness(unsigned char c);

// FindFrom is the plain C++ search of data[from, size); the vector code uses
// it for the bytes at the end of a block that a whole vector step no longer
// covers.
BlockStop FindFrom(const KeywordProbe& probe, const char* data, std::size_t size, std::size_t from,
                   bool stops_at_end_of_text = true);

// The implementations for x86-64; null where the build has none.
BlockSearcher::FindFunction Sse2Function(bool stops_at_end_of_text = true);
BlockSearcher::FindFunction Avx2Function(bool stops_at_end_of_text = true);
bool ProcessorHasAvx2();

// CountLineEndsFrom is the plain C++ count of the line ends of
// data[from, size), data[from - 1] standing before (from >= 1); the vector
// code counts the bytes at the end of a block with it.
std::uint64_t CountLineEndsFrom(const char* data, std::size_t size, std::size_t from);
using CountFunction = std::uint64_t (*)(const char*, std::size_t);
// The AVX2 count; null where the build has none.
CountFunction Avx2CountFunction();
// The AVX2 look for line breaks, forward and back; null where the build
// has none.
using LineBreakFunction = std::size_t (*)(const char*, std::size_t, std::size_t);
LineBreakFunction Avx2FindLineBreakFunction();
LineBreakFunction Avx2AfterLastLineEndFunction();

}  // namespace block_search_internal

}  // namespace kw

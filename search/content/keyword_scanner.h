// keyword_scanner.h: decides, block by block, whether a stream of bytes
// holds the keyword on one of its lines.
//
// The text's rules are line_rules.h's and a hit is the matcher's
// (matcher.h): the keyword compared byte for byte, never across a line
// end. Every hit therefore lies within one line, which lets the scanner look
// for the keyword in a whole block at once (the matcher's block search) and
// check only that no 0x1A comes before the hit; it never needs to find the
// line ends. Memory stays at one block plus the longest hit, however long
// the lines are, and no byte after a hit is looked at for 0x1A.
//
// The caller reads into FillArea() and hands the byte count to Consume():
//
//   KeywordScanner scanner(kw::CompileQuery({keyword}));
//   scanner.Reset();
//   while (scanner.CanMatch()) {
//     n = read(fd, scanner.FillArea(), scanner.FillCapacity());
//     if (n == 0) break;                        // end of file: no hit
//     switch (scanner.Consume(n)) { ... }
//   }
//
// Threads: a scanner is used by one thread at a time; the matcher it
// holds is shared.
#pragma once

#include <cstddef>
#include <memory>

#include "search/content/content_scanner.h"
#include "search/query/matcher.h"

namespace kw {

class KeywordScanner final : public ContentScanner {
 public:
  // Every file in flight has a scanner, and the kernel copies each block
  // into it (platform::kBlockBytes).
  static constexpr std::size_t kDefaultBlockSize = platform::kBlockBytes;

  // kFound: the keyword stands on a line of the text; kNoHit: no hit can
  // follow (a 0x1A byte ended the text first, or the keyword is one that no
  // text holds); kNeedMore: no verdict yet, read the next block.
  using Verdict = ContentScanner::Verdict;

  explicit KeywordScanner(std::shared_ptr<const Matcher> matcher,
                          std::size_t block_size = kDefaultBlockSize);

  // CanMatch is false for a keyword that no text can hold; such a scanner
  // need not be fed at all (Consume answers kNoHit).
  bool CanMatch() const override { return can_match_; }

  // Reset forgets the previous stream.
  void Reset() override {
    carry_ = 0;
    carried_ = false;
  }

  char* FillArea() override { return buffer_.get() + carry_; }
  std::size_t FillCapacity() const override { return block_size_; }

  // Consume scans the `count` bytes just written at FillArea().
  Verdict Consume(std::size_t count) override { return ScanWindow(buffer_.get(), carry_ + count); }
  // ConsumeAt scans them where they stand, behind the kept bytes, and
  // keeps its own copy of the few a hit may straddle the next block with.
  Verdict ConsumeAt(const char* block, std::size_t count) override {
    return ScanWindow(block - carry_, carry_ + count);
  }
  // It reads at most the bytes a hit may straddle blocks with in front.
  bool SearchesInPlace(std::size_t* bytes_before) const override {
    *bytes_before = tail_;
    return true;
  }
  // Finish decides a hit at the very end of the file that waited for what
  // follows it (whole words).
  Verdict Finish() override;

 private:
  // ScanWindow scans the kept bytes and the block after them.
  Verdict ScanWindow(const char* window, std::size_t window_size);

  std::shared_ptr<const Matcher> matcher_;
  std::size_t block_size_;
  bool can_match_;
  std::size_t tail_;  // bytes a hit may have in the previous block
  // The carried-over tail, then one block; left uninitialised, so that a
  // scanner that is fed only short files touches only what they need.
  std::unique_ptr<char[]> buffer_;
  std::size_t carry_ = 0;     // bytes of the previous block kept in front
  bool carried_ = false;      // bytes before the kept ones were let go
};

}  // namespace kw

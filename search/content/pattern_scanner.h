// pattern_scanner.h: the verdict of a matcher that decides on whole lines
// (a pattern, Matcher::WholeLines), over a file's bytes or its decoded text.
//
// The block search stays the hot loop: the matcher's FindInBlock finds the
// first place of the literal every hit must hold (or the first 0x1A) in a
// whole block, and only the line around it is found and handed to the
// matcher; where nothing narrows the lines down, every line is tried. The
// lines are line_rules.h's: LF, CR and CR LF end one (a CR LF split by two
// blocks is one line end), the first 0x1A ends the text, the last line needs
// no line end and a line end at the very end opens no further line. So a
// pattern that matches the empty string finds every file that has a line,
// and none that has no line (an empty file, one that begins with 0x1A).
//
// Memory: one block, plus the unfinished line that a block ends in (a line
// is held whole until its end, since the pattern decides on the whole line).
//
// PatternScanner reads the file's own bytes (the query's encoding utf-8);
// DecodedPatternScanner reads GB18030, Big5 or UTF-16 text decoded into
// UTF-8 (decoded_text.h), the characters it cannot decode matching nothing.
//
// Threads: a scanner is used by one thread at a time; the matcher it holds
// is shared.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "search/content/content_scanner.h"
#include "search/content/encodings/decoded_text.h"
#include "search/query/matcher.h"

namespace kw {

// PatternLines is the line engine under both: it takes UTF-8 text in
// pieces of any size.
class PatternLines {
 public:
  using Verdict = ContentScanner::Verdict;

  explicit PatternLines(const Matcher& matcher);

  void Reset();
  // Area is room for `count` more bytes of text, valid until Took.
  char* Area(std::size_t count);
  // Took scans the `count` bytes just written at Area().
  Verdict Took(std::size_t count);
  // End is the verdict at the end of the text (kFound or kNoHit).
  Verdict End();

 private:
  void Carry(const char* window, std::size_t line, std::size_t size);

  const Matcher& matcher_;
  bool every_line_;
  std::size_t candidate_bytes_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t carry_ = 0;      // the unfinished line, at the buffer's start
  std::size_t resume_ = 0;     // where in the carry the next scan begins
  bool candidate_ = false;     // the carried line is to be tried at its end
  bool skip_lf_ = false;       // the text so far ends in CR: an LF next is its line end
};

class PatternScanner final : public ContentScanner {
 public:
  explicit PatternScanner(std::shared_ptr<const Matcher> matcher,
                          std::size_t block_size = platform::kBlockBytes);

  bool CanMatch() const override { return can_match_; }
  void Reset() override { lines_.Reset(); }
  char* FillArea() override { return lines_.Area(block_size_); }
  std::size_t FillCapacity() const override { return block_size_; }
  Verdict Consume(std::size_t count) override;
  Verdict Finish() override;

 private:
  std::shared_ptr<const Matcher> matcher_;
  std::size_t block_size_;
  bool can_match_;
  PatternLines lines_;
};

class DecodedPatternScanner final : public ContentScanner {
 public:
  DecodedPatternScanner(std::shared_ptr<const Matcher> matcher,
                        std::size_t block_size = platform::kBlockBytes);

  bool CanMatch() const override { return can_match_; }
  void Reset() override;
  char* FillArea() override { return raw_.get(); }
  std::size_t FillCapacity() const override { return block_size_; }
  Verdict Consume(std::size_t count) override;
  Verdict Finish() override;

 private:
  Verdict Hand(const std::string& text);

  std::shared_ptr<const Matcher> matcher_;
  std::size_t block_size_;
  bool can_match_;
  std::unique_ptr<char[]> raw_;
  encodings::TextDecoder decoder_;
  std::string decoded_;
  PatternLines lines_;
};

}  // namespace kw

// text_lines.h: splitting a text into lines, the one rule shared by the
// results log and the settings file.
//
// A CR or an LF ends a line. When the character right after it is the other
// of the two (CR LF or LF CR), the pair is one line end; two equal ones in a
// row (CR CR, LF LF) are two line ends with an empty line between them. A line
// end at the very end of the text adds no empty line, and an empty text has
// no lines at all.
//
//   SplitLines("a\r\nb")   -> {"a", "b"}
//   SplitLines("a\n\rb\n") -> {"a", "b"}
//   SplitLines("a\r\rb")   -> {"a", "", "b"}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

std::vector<std::string> SplitLines(std::string_view text);

// IsLineBreak is true for the two bytes that end a line: CR and LF.
constexpr bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// LineScanTally counts, while it lives, the bytes that ForEachLine walks
// on its thread (into the innermost tally when several live). It shows the
// cost of reading a text line by line without a clock: a reader that walks
// its text a fixed number of times walks a fixed multiple of its size,
// however many lines it has. Not for use across threads.
//
//   kw::LineScanTally tally;
//   ReadEveryLine(text);
//   tally.Bytes();   // about text.size() for one walk
class LineScanTally {
 public:
  LineScanTally() : outer_(active_) { active_ = this; }
  ~LineScanTally() { active_ = outer_; }
  LineScanTally(const LineScanTally&) = delete;
  LineScanTally& operator=(const LineScanTally&) = delete;

  std::uint64_t Bytes() const { return bytes_; }

  // Add counts `bytes` walked into the innermost tally, if there is one.
  static void Add(std::uint64_t bytes) {
    if (active_ != nullptr) active_->bytes_ += bytes;
  }

 private:
  static inline thread_local LineScanTally* active_ = nullptr;
  LineScanTally* outer_;
  std::uint64_t bytes_ = 0;
};

// ForEachLine hands each line of `text` to `take` (a callable that takes a
// std::string_view and returns true to go on), by the rules above, without
// copying the text: a huge text costs no memory of its own.
template <typename Take>
void ForEachLine(std::string_view text, Take&& take) {
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!IsLineBreak(c)) {
      ++i;
      continue;
    }
    if (!take(text.substr(start, i - start))) {
      LineScanTally::Add(i);
      return;
    }
    ++i;
    // CR LF and LF CR are one line end; CR CR and LF LF are two.
    if (i < text.size() && IsLineBreak(text[i]) && text[i] != c) ++i;
    start = i;
  }
  LineScanTally::Add(text.size());
  if (start < text.size()) take(text.substr(start));
}

// WithCrLfLineEnds is `text` with each of its lines followed by CR LF,
// whatever line ends it had: SplitLines' lines, each with a CR LF of its
// own, in one string of exactly the size it needs.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace kw

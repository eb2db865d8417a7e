#include "search/content/pattern_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "search/query/line_rules.h"

namespace kw {

PatternLines::PatternLines(const Matcher& matcher)
    : matcher_(matcher),
      every_line_(matcher.EveryLineIsCandidate()),
      candidate_bytes_(std::max<std::size_t>(matcher.CandidateBytes(), 1)) {}

void PatternLines::Reset() {
  carry_ = 0;
  resume_ = 0;
  candidate_ = false;
  skip_lf_ = false;
}

char* PatternLines::Area(std::size_t count) {
  if (carry_ + count > capacity_) {
    const std::size_t capacity = std::max(carry_ + count, 2 * capacity_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (carry_ > 0) std::memcpy(grown.get(), buffer_.get(), carry_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
  return buffer_.get() + carry_;
}

void PatternLines::Carry(const char* window, std::size_t line, std::size_t size) {
  carry_ = size - line;
  if (line > 0 && carry_ > 0) std::memmove(buffer_.get(), window + line, carry_);
  // The carry holds no line end. A line to be tried at its end resumes the
  // search for that end; otherwise the literal may still begin in the
  // carry's last bytes.
  if (every_line_ || candidate_) {
    resume_ = carry_;
  } else {
    resume_ = carry_ >= candidate_bytes_ - 1 ? carry_ - (candidate_bytes_ - 1) : 0;
  }
}

PatternLines::Verdict PatternLines::Took(std::size_t count) {
  if (!matcher_.CanMatch()) return Verdict::kNoHit;
  const char* window = buffer_.get();
  const std::size_t size = carry_ + count;
  std::size_t line = 0;       // where the current line starts
  std::size_t pos = resume_;  // where the bytes not yet looked at start
  if (count > 0 && skip_lf_) {
    skip_lf_ = false;
    if (carry_ == 0 && window[0] == '\n') line = pos = 1;
  }
  while (true) {
    if (pos >= size) {
      Carry(window, line, size);
      return Verdict::kNeedMore;
    }
    if (!every_line_ && !candidate_) {
      // The next place of the literal (or the first 0x1A), in whole blocks.
      const BlockStop stop = matcher_.FindInBlock(window + pos, size - pos);
      if (stop.kind == BlockStop::kEndOfText) return Verdict::kNoHit;
      if (stop.kind == BlockStop::kNothing) {
        // Carry the line the window ends in: it may still hold the literal.
        std::size_t from = size;
        while (from > pos && !IsLineBreak(window[from - 1])) --from;
        if (from > pos) {
          line = from;
          if (window[from - 1] == '\r' && from == size) skip_lf_ = true;
        }
        Carry(window, line, size);
        return Verdict::kNeedMore;
      }
      const std::size_t at = pos + stop.position;
      std::size_t start = at;
      while (start > line && !IsLineBreak(window[start - 1])) --start;
      line = start;
      pos = at;
      candidate_ = true;
    }
    const std::size_t end = FindLineBreak(window, pos, size);
    if (end == size) {
      Carry(window, line, size);
      return Verdict::kNeedMore;
    }
    // A 0x1A that starts a line ends the text before it: no line there.
    if (window[end] == kTextEnd && end == line) return Verdict::kNoHit;
    if (matcher_.FindInLine(std::string_view(window + line, end - line)) != std::string_view::npos) {
      return Verdict::kFound;
    }
    candidate_ = false;
    if (window[end] == kTextEnd) return Verdict::kNoHit;
    std::size_t next = end + 1;
    if (window[end] == '\r') {
      if (next < size) {
        if (window[next] == '\n') ++next;
      } else {
        skip_lf_ = true;
      }
    }
    line = pos = next;
  }
}

PatternLines::Verdict PatternLines::End() {
  // The last line, without a line end: a candidate line is tried; any
  // other was searched for the literal to its end already.
  if (carry_ == 0 || !matcher_.CanMatch() || !(every_line_ || candidate_)) return Verdict::kNoHit;
  return matcher_.FindInLine(std::string_view(buffer_.get(), carry_)) != std::string_view::npos
             ? Verdict::kFound
             : Verdict::kNoHit;
}

PatternScanner::PatternScanner(std::shared_ptr<const Matcher> matcher, std::size_t block_size)
    : matcher_(std::move(matcher)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      can_match_(matcher_->CanMatch()),
      lines_(*matcher_) {}

PatternScanner::Verdict PatternScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  return lines_.Took(count);
}

PatternScanner::Verdict PatternScanner::Finish() {
  if (!can_match_) return Verdict::kNoHit;
  return lines_.End();
}

DecodedPatternScanner::DecodedPatternScanner(std::shared_ptr<const Matcher> matcher,
                                             std::size_t block_size)
    : matcher_(std::move(matcher)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      can_match_(matcher_->CanMatch()),
      raw_(new char[block_size_]),
      decoder_(matcher_->GetQuery().encoding, false, matcher_->MatchesReplacementCharacter()),
      lines_(*matcher_) {}

void DecodedPatternScanner::Reset() {
  decoder_.Reset();
  lines_.Reset();
}

DecodedPatternScanner::Verdict DecodedPatternScanner::Hand(const std::string& text) {
  if (text.empty()) return Verdict::kNeedMore;
  std::memcpy(lines_.Area(text.size()), text.data(), text.size());
  return lines_.Took(text.size());
}

DecodedPatternScanner::Verdict DecodedPatternScanner::Consume(std::size_t count) {
  if (!can_match_) return Verdict::kNoHit;
  decoded_.clear();
  decoder_.Feed(raw_.get(), count, false, &decoded_);
  return Hand(decoded_);
}

DecodedPatternScanner::Verdict DecodedPatternScanner::Finish() {
  if (!can_match_) return Verdict::kNoHit;
  decoded_.clear();
  decoder_.Feed(raw_.get(), 0, true, &decoded_);
  const Verdict verdict = Hand(decoded_);
  return verdict == Verdict::kNeedMore ? lines_.End() : verdict;
}

}  // namespace kw

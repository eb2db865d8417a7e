#include "search/lines/matching_lines.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/utf8.h"
#include "search/content/words_search.h"
#include "search/lines/matching_lines_content.h"
#include "search/query/block_search.h"
#include "search/query/line_rules.h"

namespace kw {

namespace {

constexpr std::string_view kEllipsis = "…";

// An excerpt keeps this many bytes on each side of the hit: enough for
// kExcerptCharacters characters of four bytes each.
constexpr std::size_t kExcerptBytes = 1024;
static_assert(kExcerptBytes >= 4 * kExcerptCharacters);

// ShowsNothing is true for the characters that draw nothing or change how
// the text around them is drawn.
bool ShowsNothing(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFDD0 && c <= 0xFDEF) || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0xFFFE ||
         c == 0xFFFF;
}

void AppendVisible(char32_t c, std::string* out) {
  if (const char32_t picture = ControlPicture(c); picture != 0) {
    AppendUtf8(picture, out);
  } else if (ShowsNothing(c)) {
    char name[16];
    std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
    out->append(name);
  } else {
    AppendUtf8(c, out);
  }
}

// ByteLineReader: the lines of the file's own bytes.
class ByteLineReader final : public MatchingLineReader {
 public:
  ByteLineReader(std::shared_ptr<const Matcher> matcher, const MatchingLineLimits& limits,
                 std::size_t block_size, bool block_search)
      : matcher_(std::move(matcher)),
        limits_(limits),
        block_size_(std::max<std::size_t>(block_size, 1)),
        can_match_(matcher_->CanMatch()),
        hit_bytes_(matcher_->MostHitBytes()),
        // Several words have no block search; a pattern that every line may
        // match narrows nothing down; the lines around a shown one must be
        // held, not passed over.
        skips_(block_search && can_match_ && WordsOf(*matcher_) == nullptr &&
               !matcher_->EveryLineIsCandidate() && (limits.context == 0 || !limits.excerpt)) {}

  MatchingLinesResult Read(platform::FileSystem& file_system, const std::string& path,
                           const std::atomic<bool>* stop, MatchingLineOutput& out) override;
  MatchingLineLimits Limits() const override { return limits_; }
  std::unique_ptr<MatchingLineFeed> Feed(MatchingLineOutput& out) override;

 private:
  class Fed;
  // One reading of one file.
  struct Reading {
    explicit Reading(const Matcher& matcher) : finder(matcher) {}
    platform::FileSystem* file_system = nullptr;
    const std::string* path = nullptr;
    MatchingLineOutput* out = nullptr;
    std::uint64_t consumed = 0;      // bytes of the file before the current block
    bool pending_cr = false;         // the last block ended in a CR
    bool ended = false;              // a 0x1A ended the text

    // The current line.
    std::uint64_t number = 1;
    std::uint64_t start = 0;         // its offset in the file
    std::uint64_t length = 0;        // its bytes so far
    bool hit = false;
    std::uint64_t hit_at = 0;        // offset of the first hit in the line
    bool shown = false;              // handed on (within the limit)
    LineHitFinder finder;            // its first hit
    std::string held;                // its bytes from held_from on
    std::uint64_t held_from = 0;
    bool cut_after = false;          // bytes past `held` were let go (excerpt)
    bool overflowed = false;         // bytes before the hit were let go (whole line)
    bool streaming = false;          // the whole line is going out piece by piece

    // The second handle of a whole line read again from its start.
    platform::FileHandle replay = platform::kInvalidHandle;
    std::uint64_t replay_at = 0;
    std::unique_ptr<char[]> replay_buffer;

    std::uint64_t lines_shown = 0;
    std::uint64_t lines_left = 0;
    int system_error = 0;
    ContextLines context{0};
    bool needs_file = false;  // a fed reading met a line it must read again
  };

  // `clear`: the search found no hit and no 0x1A in the file up to the
  // block's end (MatchingLineFeed::Pass).
  void TakeBlock(Reading& r, const char* data, std::size_t size, bool clear = false);
  std::size_t SkipLines(Reading& r, const char* data, std::size_t i, std::size_t size,
                        bool clear);
  void TakeSegment(Reading& r, std::string_view segment);
  void FindHit(Reading& r, std::string_view segment);
  void Hold(Reading& r, std::string_view segment);
  void BeginWholeLine(Reading& r, std::string_view segment);
  void EndLine(Reading& r);
  int Replay(Reading& r, std::uint64_t from, std::uint64_t count);

  std::shared_ptr<const Matcher> matcher_;
  MatchingLineLimits limits_;
  std::size_t block_size_;
  bool can_match_;
  std::size_t hit_bytes_;  // the most bytes a hit covers
  bool skips_;             // whole lines without a hit are passed over (SkipLines)
  std::unique_ptr<char[]> block_;
  std::vector<HitSpan> hits_;   // the current line's, in what is held
  std::vector<HitSpan> shown_;  // and in its excerpt
};

MatchingLinesResult ByteLineReader::Read(platform::FileSystem& file_system,
                                         const std::string& path, const std::atomic<bool>* stop,
                                         MatchingLineOutput& out) {
  MatchingLinesResult result;
  if (!can_match_) return result;
  platform::FileHandle file;
  std::uint64_t size;
  if (file_system.OpenReadIn(platform::kInvalidHandle, path, 0, platform::EntryKind::kUnknown,
                             &file, &size) != 0) {
    return result;
  }
  if (!block_) block_.reset(new char[block_size_]);
  Reading r(*matcher_);
  if (limits_.excerpt) r.context = ContextLines(limits_.context);
  r.file_system = &file_system;
  r.path = &path;
  r.out = &out;
  result.outcome = MatchingLinesResult::kRead;
  // The handles are closed on every way out, the output's exceptions too.
  struct Closer {
    platform::FileSystem& fs;
    platform::FileHandle file;
    Reading& r;
    int* error;
    ~Closer() {
      if (r.replay != platform::kInvalidHandle) fs.Close(r.replay);
      const int close_error = fs.Close(file);
      if (*error == 0) *error = close_error;
    }
  };
  {
    Closer closer{file_system, file, r, &result.system_error};
    while (!r.ended) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        result.outcome = MatchingLinesResult::kStopped;
        break;
      }
      std::size_t count = 0;
      if (const int error = file_system.Read(file, block_.get(), block_size_, &count); error != 0) {
        r.system_error = error;
        break;
      }
      if (count == 0) break;
      TakeBlock(r, block_.get(), count);
      if (r.system_error != 0) break;
      r.consumed += count;
    }
    // The last line needs no line end.
    if (result.outcome == MatchingLinesResult::kRead && r.system_error == 0 && r.length > 0) {
      EndLine(r);
    }
    result.system_error = r.system_error;
  }
  result.lines_left = result.outcome == MatchingLinesResult::kRead ? r.lines_left : 0;
  return result;
}

void ByteLineReader::TakeBlock(Reading& r, const char* data, std::size_t size, bool clear) {
  std::size_t i = 0;
  if (r.pending_cr) {
    r.pending_cr = false;
    // The LF of a CR LF that the block border split.
    if (data[0] == '\n') {
      i = 1;
      r.start = r.consumed + 1;
    }
  }
  while (i < size) {
    if (skips_ && r.length == 0) {
      i = SkipLines(r, data, i, size, clear);
      if (i == size) return;
    }
    const std::size_t end = FindLineBreakIn(data, i, size);
    TakeSegment(r, std::string_view(data + i, end - i));
    if (r.system_error != 0 || end == size) return;
    const char stop = data[end];
    EndLine(r);
    if (stop == kTextEnd) {
      r.ended = true;
      return;
    }
    i = end + 1;
    if (stop == '\r') {
      if (i == size) {
        r.pending_cr = true;
      } else if (data[i] == '\n') {
        ++i;
      }
    }
    r.start = r.consumed + i;
  }
}

// SkipLines passes over the whole lines from `i`, a line's start of which
// nothing was taken yet, that hold no hit: the block search (the verdict's)
// finds the first hit or 0x1A ahead, and the lines before the one it stands
// in are only counted, as ripgrep's searcher looks at the lines around a
// hit only. Where the taking goes on. In a `clear` block the search has
// looked already: every whole line is passed over, and the last one, which
// a hit may end in the next block, is taken.
std::size_t ByteLineReader::SkipLines(Reading& r, const char* data, std::size_t i,
                                      std::size_t size, bool clear) {
  const BlockStop stop = clear ? BlockStop{} : matcher_->FindInBlock(data + i, size - i);
  std::size_t last = AfterLastLineEnd(
      data, i, stop.kind == BlockStop::kNothing ? size : i + stop.position);
  if (last == i) return i;
  // No 0x1A stands before the stop: LF, CR and CR LF end these lines.
  r.number += CountLineEnds(data + i, last - i);
  if (data[last - 1] == '\r') {
    if (last == size) {
      r.pending_cr = true;
    } else if (data[last] == '\n') {
      ++last;
    }
  }
  r.start = r.consumed + last;
  return last;
}

void ByteLineReader::TakeSegment(Reading& r, std::string_view segment) {
  if (segment.empty()) return;
  const bool had_hit = r.hit;
  if (!r.hit) FindHit(r, segment);
  // Once the limit is reached the lines are only counted (but those that
  // follow the last line shown).
  if (!had_hit && !r.hit && limits_.most_lines != 0 && r.lines_shown >= limits_.most_lines &&
      !r.context.Following()) {
    r.length += segment.size();
    return;
  }
  // Beyond the limit a line is only counted.
  if (r.hit && !r.shown) {
    r.length += segment.size();
    return;
  }
  if (limits_.excerpt) {
    Hold(r, segment);
  } else if (r.streaming) {
    r.out->LineText(segment);
  } else if (r.hit && !had_hit) {
    BeginWholeLine(r, segment);
  } else {
    Hold(r, segment);
  }
  r.length += segment.size();
}

void ByteLineReader::FindHit(Reading& r, std::string_view segment) {
  const std::uint64_t at = r.finder.Feed(segment);
  if (at == LineHitFinder::npos) return;
  r.hit = true;
  r.hit_at = at;
  r.shown = limits_.most_lines == 0 || r.lines_shown < limits_.most_lines;
}

void ByteLineReader::Hold(Reading& r, std::string_view segment) {
  if (!limits_.excerpt) {
    // A whole line before its hit: kept while it is short enough; a longer
    // one is read again from its start if a hit comes.
    if (r.overflowed) return;
    r.held.append(segment);
    if (r.held.size() > kMostHeldLineBytes) {
      r.overflowed = true;
      r.held.clear();
      r.held.shrink_to_fit();
    }
    return;
  }
  if (r.cut_after) return;
  r.held.append(segment);
  if (!r.hit) {
    // Before the hit, the last kExcerptBytes are enough (and the start of
    // a hit that these bytes end).
    const std::size_t keep = kExcerptBytes + hit_bytes_;
    if (r.held.size() > 2 * keep) {
      const std::size_t drop = r.held.size() - keep;
      r.held.erase(0, drop);
      r.held_from += drop;
    }
    return;
  }
  if (r.hit_at > r.held_from + kExcerptBytes) {
    const std::size_t drop = static_cast<std::size_t>(r.hit_at - kExcerptBytes - r.held_from);
    r.held.erase(0, drop);
    r.held_from += drop;
  }
  const std::uint64_t keep_to = r.hit_at + hit_bytes_ + kExcerptBytes;
  if (r.held_from + r.held.size() > keep_to) {
    r.held.resize(static_cast<std::size_t>(keep_to - r.held_from));
    r.cut_after = true;
  }
}

void ByteLineReader::BeginWholeLine(Reading& r, std::string_view segment) {
  r.out->BeginLine({PlaceKind::kLine, r.number});
  r.streaming = true;
  if (r.overflowed) {
    r.system_error = Replay(r, r.start, r.length);
    if (r.system_error != 0) return;
  } else {
    r.out->LineText(r.held);
    r.held.clear();
  }
  // Empty where the line's end decided its hit.
  if (!segment.empty()) r.out->LineText(segment);
}

void ByteLineReader::EndLine(Reading& r) {
  if (!r.hit) {
    // A hit known only at the line's end is decided by it: a whole word
    // that ends the line, or a pattern's (the line was held whole).
    const std::uint64_t at = r.finder.EndLine();
    if (at != LineHitFinder::npos) {
      r.hit = true;
      r.hit_at = at;
      r.shown = limits_.most_lines == 0 || r.lines_shown < limits_.most_lines;
      if (r.shown && !limits_.excerpt) BeginWholeLine(r, {});
    }
  }
  if (!r.hit && r.context.Wanted() &&
      (limits_.most_lines == 0 || r.lines_shown < limits_.most_lines || r.context.Following())) {
    r.context.Other({PlaceKind::kLine, r.number}, Excerpt(r.held, 0, r.held_from > 0, r.cut_after), *r.out);
  }
  if (r.hit) {
    if (!r.shown) {
      ++r.lines_left;
    } else if (limits_.excerpt) {
      ++r.lines_shown;
      r.context.BeforeShown(*r.out);
      // The hits of what is held: a matcher that decides on whole lines
      // holds the line whole; the others' hits are decided by their own
      // bytes and those beside them, which the held bytes keep around what
      // the excerpt shows.
      hits_.clear();
      shown_.clear();
      matcher_->HitsInLine(r.held, 0, {r.held_from == 0, !r.cut_after}, &hits_);
      r.out->BeginLine({PlaceKind::kLine, r.number});
      r.out->LineText(Excerpt(r.held, static_cast<std::size_t>(r.hit_at - r.held_from),
                              r.held_from > 0, r.cut_after, hits_, &shown_));
      r.out->LineHits(shown_);
      r.out->EndLine();
    } else {
      ++r.lines_shown;
      r.out->EndLine();
    }
  }
  ++r.number;
  r.length = 0;
  r.hit = false;
  r.shown = false;
  r.finder.NewLine();
  r.held.clear();
  r.held_from = 0;
  r.cut_after = false;
  r.overflowed = false;
  r.streaming = false;
}

// Replay hands on `count` bytes of the file from offset `from`, read through
// the second handle, which only ever moves forward.
int ByteLineReader::Replay(Reading& r, std::uint64_t from, std::uint64_t count) {
  if (r.file_system == nullptr) {
    // Fed, without a file to read it from.
    r.needs_file = true;
    return -1;
  }
  platform::FileSystem& fs = *r.file_system;
  if (r.replay == platform::kInvalidHandle) {
    std::uint64_t size;
    if (const int error = fs.OpenReadIn(platform::kInvalidHandle, *r.path, 0,
                                        platform::EntryKind::kUnknown, &r.replay, &size);
        error != 0) {
      r.replay = platform::kInvalidHandle;
      return error;
    }
    r.replay_at = 0;
    r.replay_buffer.reset(new char[block_size_]);
  }
  const std::uint64_t to = from + count;
  while (r.replay_at < to) {
    const std::uint64_t want = r.replay_at < from ? from - r.replay_at : to - r.replay_at;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(want, block_size_));
    std::size_t got = 0;
    if (const int error = fs.Read(r.replay, r.replay_buffer.get(), size, &got); error != 0) {
      return error;
    }
    if (got == 0) return 0;  // the file became shorter meanwhile
    if (r.replay_at >= from) r.out->LineText(std::string_view(r.replay_buffer.get(), got));
    r.replay_at += got;
  }
  return 0;
}

// Fed is a reading fed the file's bytes: they go to the reading in blocks
// of the reader's block size from the file's start, as Read reads them,
// so that the lines are cut into the same pieces.
class ByteLineReader::Fed final : public MatchingLineFeed {
 public:
  Fed(ByteLineReader& reader, MatchingLineOutput& out) : reader_(reader), r_(*reader.matcher_) {
    r_.out = &out;
    // The lines around those shown go with them, as Read hands them on.
    if (reader.limits_.excerpt) r_.context = ContextLines(reader.limits_.context);
  }

  bool Take(const char* data, std::size_t size) override { return Put(data, size, false); }
  bool Pass(const char* data, std::size_t size) override { return Put(data, size, true); }

  MatchingLinesResult End(int system_error, bool stopped) override {
    if (!held_.empty() && !r_.ended && r_.system_error == 0) TakeHeld();
    MatchingLinesResult result;
    result.outcome = stopped ? MatchingLinesResult::kStopped : MatchingLinesResult::kRead;
    if (!stopped && system_error == 0 && r_.system_error == 0 && r_.length > 0) {
      reader_.EndLine(r_);
    }
    result.system_error = r_.needs_file ? 0 : r_.system_error != 0 ? r_.system_error : system_error;
    result.lines_left = stopped ? 0 : r_.lines_left;
    return result;
  }

 private:
  bool Put(const char* data, std::size_t size, bool clear) {
    const std::size_t block = reader_.block_size_;
    while (size > 0 && !r_.ended && r_.system_error == 0) {
      if (held_.empty() && size >= block) {
        TakeBlock(data, block, clear);
        data += block;
        size -= block;
        continue;
      }
      // A block in pieces is clear where each of them is.
      held_clear_ = (held_.empty() || held_clear_) && clear;
      const std::size_t count = std::min(size, block - held_.size());
      held_.append(data, count);
      data += count;
      size -= count;
      if (held_.size() == block) TakeHeld();
    }
    return r_.system_error == 0;
  }

  void TakeBlock(const char* data, std::size_t size, bool clear) {
    reader_.TakeBlock(r_, data, size, clear);
    r_.consumed += size;
  }
  void TakeHeld() {
    TakeBlock(held_.data(), held_.size(), held_clear_);
    held_.clear();
  }

  ByteLineReader& reader_;
  Reading r_;
  std::string held_;         // the start of a block that came in pieces
  bool held_clear_ = false;  // and whether it is all clear (Pass)
};

std::unique_ptr<MatchingLineFeed> ByteLineReader::Feed(MatchingLineOutput& out) {
  if (!can_match_) return nullptr;
  return std::make_unique<Fed>(*this, out);
}

}  // namespace

std::string VisibleText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t c;
    const std::size_t length = DecodeUtf8(bytes.substr(i), &c);
    if (length == 0) {
      AppendUtf8(0xFFFD, &text);
      ++i;
    } else {
      AppendVisible(c, &text);
      i += length;
    }
  }
  return text;
}

std::string Excerpt(std::string_view held, std::size_t hit, bool cut_before, bool cut_after) {
  return Excerpt(held, hit, cut_before, cut_after, {}, nullptr);
}

std::string Excerpt(std::string_view held, std::size_t hit, bool cut_before, bool cut_after,
                    std::span<const HitSpan> hits, std::vector<HitSpan>* shown) {
  std::size_t begin = 0;
  // A character that the cut before split is no character.
  if (cut_before) {
    while (begin < hit && begin < 3 &&
           IsUtf8Continuation(static_cast<unsigned char>(held[begin]))) {
      ++begin;
    }
  }
  // Where each character starts; one that the cut after split ends the text.
  std::vector<std::size_t> starts;
  std::size_t end = held.size();
  for (std::size_t i = begin; i < end;) {
    char32_t c;
    std::size_t length = DecodeUtf8(held.substr(i), &c);
    if (length == 0) {
      const std::size_t announced = Utf8LeadOf(static_cast<unsigned char>(held[i])).length;
      if (cut_after && announced > 0 && i + announced > end) {
        end = i;
        break;
      }
      length = 1;
    }
    starts.push_back(i);
    i += length;
  }
  const std::size_t total = starts.size();
  // The bytes [from, to) of `held` shown, and whether "…" stands before and
  // after them.
  std::size_t from = 0;
  std::size_t to = held.size();
  bool lead = false;
  bool trail = false;
  if (cut_before || cut_after || total > kExcerptCharacters) {
    // The character the hit starts in.
    const auto after_hit = std::upper_bound(starts.begin(), starts.end(), hit);
    const std::size_t hit_char =
        after_hit == starts.begin() ? 0 : static_cast<std::size_t>(after_hit - starts.begin()) - 1;
    std::size_t first = hit_char - std::min(hit_char, kExcerptContext);
    std::size_t last = std::min(total, first + kExcerptCharacters);
    if (last - first < kExcerptCharacters) {
      first = last > kExcerptCharacters ? last - kExcerptCharacters : 0;
    }
    from = first < total ? starts[first] : end;
    to = last < total ? starts[last] : end;
    lead = first > 0 || cut_before;
    trail = last < total || cut_after;
  }
  std::string text;
  if (lead) text.append(kEllipsis);
  // The text goes out piece by piece between the hits' edges, each edge on
  // a character's start, so that it reads as VisibleText of the whole.
  std::size_t at = from;
  for (const HitSpan& h : hits) {
    if (shown == nullptr) break;
    std::size_t b = std::max(h.begin, at);
    std::size_t e = std::min(h.end, to);
    if (b >= e) continue;
    if (const auto next = std::upper_bound(starts.begin(), starts.end(), b);
        next != starts.begin()) {
      b = std::max(*(next - 1), at);
    }
    const auto after = std::lower_bound(starts.begin(), starts.end(), e);
    e = after == starts.end() ? to : std::min(*after, to);
    if (b >= e) continue;
    text.append(VisibleText(held.substr(at, b - at)));
    const std::size_t mark = text.size();
    text.append(VisibleText(held.substr(b, e - b)));
    shown->push_back({mark, text.size()});
    at = e;
  }
  text.append(VisibleText(held.substr(at, to - at)));
  if (trail) text.append(kEllipsis);
  return text;
}

DecodedLineMatcher::DecodedLineMatcher(const Matcher& matcher, const MatchingLineLimits& limits,
                                       MatchingLineOutput& out)
    : matcher_(matcher),
      limits_(limits),
      out_(out),
      context_(limits.excerpt ? limits.context : 0) {}

void ContextLines::Other(const LinePlace& place, std::string text, MatchingLineOutput& out) {
  if (after_ > 0) {
    --after_;
    out.BeginLine(place);
    out.LineText(text);
    out.LineHits({});
    out.EndLine();
    return;
  }
  if (before_.size() == context_) before_.erase(before_.begin());
  before_.push_back({place, std::move(text)});
}

void ContextLines::BeforeShown(MatchingLineOutput& out) {
  if (context_ == 0) return;
  for (const Kept& kept : before_) {
    out.BeginLine(kept.place);
    out.LineText(kept.text);
    out.LineHits({});
    out.EndLine();
  }
  before_.clear();
  after_ = context_;
}

void ContextLines::Clear() {
  before_.clear();
  after_ = 0;
}

void DecodedLineMatcher::Take(const LinePlace& place, std::string_view text) {
  const std::size_t hit = matcher_.FindInLine(text);
  if (hit == std::string_view::npos) {
    if (context_.Wanted() &&
        (limits_.most_lines == 0 || lines_shown_ < limits_.most_lines || context_.Following())) {
      context_.Other(place, Excerpt(text, 0, false, false), out_);
    }
    return;
  }
  if (limits_.most_lines != 0 && lines_shown_ >= limits_.most_lines) {
    ++lines_left_;
    return;
  }
  ++lines_shown_;
  if (limits_.excerpt) context_.BeforeShown(out_);
  out_.BeginLine(place);
  if (limits_.excerpt) {
    hits_.clear();
    shown_.clear();
    matcher_.HitsInLine(text, 0, {}, &hits_);
    out_.LineText(Excerpt(text, hit, false, false, hits_, &shown_));
    out_.LineHits(shown_);
  } else {
    out_.LineText(text);
  }
  out_.EndLine();
}

std::unique_ptr<MatchingLineReader> MakeByteLineReader(std::shared_ptr<const Matcher> matcher,
                                                       const MatchingLineLimits& limits,
                                                       std::size_t block_size, bool block_search) {
  return std::make_unique<ByteLineReader>(std::move(matcher), limits, block_size, block_search);
}

namespace {

// NoLineReader: a keyword the search never finds (the chosen encoding
// cannot store it) has no matching lines.
class NoLineReader final : public MatchingLineReader {
 public:
  explicit NoLineReader(const MatchingLineLimits& limits) : limits_(limits) {}
  MatchingLinesResult Read(platform::FileSystem& /*file_system*/, const std::string& /*path*/,
                           const std::atomic<bool>* /*stop*/,
                           MatchingLineOutput& /*out*/) override {
    return {};
  }
  MatchingLineLimits Limits() const override { return limits_; }

 private:
  MatchingLineLimits limits_;
};

}  // namespace

std::unique_ptr<MatchingLineReader> MakeMatchingLineReader(
    const std::shared_ptr<const Matcher>& matcher, bool documents,
    const MatchingLineLimits& limits) {
  if (!matcher->CanMatch()) return std::make_unique<NoLineReader>(limits);
  std::unique_ptr<MatchingLineReader> reader =
      matcher->GetQuery().encoding == TextEncoding::kUtf8
          ? std::make_unique<ByteLineReader>(matcher, limits, 64 * 1024, true)
          : MakeEncodingLineReader(matcher, limits);
  if (documents) reader = MakeDocumentLineReader(matcher, limits, std::move(reader));
  return reader;
}

}  // namespace kw

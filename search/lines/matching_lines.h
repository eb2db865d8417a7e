// matching_lines.h: the lines of a found file that hold the keyword.
//
// The search tells only that a file holds the keyword; a MatchingLineReader
// reads a found file again and hands on every line that holds it, by the
// search's own rules: its lines are line_rules.h's (LF, CR and CR LF end
// lines, the first 0x1A byte ends the text) and its hits the search's
// compiled matcher's (matcher.h), the same one the search used. It reads only when asked, so a
// search that does not show matching lines reads nothing more. A search that
// shows them hands the reader the bytes of the read that found the file
// instead (same_read_lines.h): through a file system that holds them, or,
// for a reader that can be fed (Feed), block by block as they are read.
//
// Two forms of the text (MatchingLineLimits::excerpt):
//   - the excerpt, for the window's log: the line as visible UTF-8 text
//     (VisibleText), cut around its first hit to kExcerptCharacters
//     characters with "…" on each cut side;
//   - the whole line, for the command line: its bytes as they are, in one
//     piece or in several for a very long line.
// Memory stays bounded however long the lines are: an excerpt keeps at most
// a few KiB of a line; a whole line is kept up to kMostHeldLineBytes until
// its hit and then goes out in pieces, and the rare line that holds its
// first hit further in is read a second time from its start (through a
// second handle that only moves forward, so a file is read at most twice).
//
// Each content mode has its own reader (MakeMatchingLineReader). A reader
// of decoded text (an encoding's decoder, a document's paragraphs with
// their places) hands its whole lines to a DecodedLineMatcher, which finds
// the keyword, cuts the excerpt and keeps the limits as the byte reader
// does.
//
// Errors: Read never throws but for the output and std::bad_alloc. A file
// that cannot be opened gives no line (kSkipped); a read or close that
// fails comes back as the OS error number, for the caller to raise.
//
// Threads: a reader is used by one thread at a time; the matcher it holds
// is shared.
//
//   auto reader = kw::MakeMatchingLineReader(kw::CompileQuery({"合同"}), false, {});
//   MyOutput out;                                   // a MatchingLineOutput
//   kw::MatchingLinesResult r = reader->Read(fs, "/docs/a.txt", nullptr, out);
//   // out got up to 20 lines; r.lines_left more hold the keyword
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_place.h"
#include "platform/file_system.h"
#include "search/query/matcher.h"

namespace kw {

// kExcerptCharacters is the most characters an excerpt shows of a line.
inline constexpr std::size_t kExcerptCharacters = 200;
// kExcerptContext is how many characters an excerpt shows before the hit,
// where the line has them (more when the line ends soon after the hit).
inline constexpr std::size_t kExcerptContext = 40;
// kMostHeldLineBytes is how much of a whole line is kept before its hit.
inline constexpr std::size_t kMostHeldLineBytes = 1024 * 1024;

struct MatchingLineLimits {
  // most_lines is how many lines of a file are handed on; the others are
  // only counted (MatchingLinesResult::lines_left). 0: no limit.
  std::uint64_t most_lines = 20;
  // excerpt: the visible, cut text; false: the line's bytes as they are.
  bool excerpt = true;
  // context: with excerpts, how many lines before and after each line that
  // is handed on go with it, each once, as lines without hits (LineHits
  // empty), cut to kExcerptCharacters from their start, or from the part of
  // a long line still held. Not counted in most_lines or lines_left.
  std::size_t context = 0;
};

// MatchingLineOutput takes the matching lines of one file, in order: each
// line is BeginLine, its text in one or more pieces, EndLine; an excerpt's
// line also gives LineHits just before its EndLine.
class MatchingLineOutput {
 public:
  virtual ~MatchingLineOutput() = default;
  // `place` is where the line stands (line_place.h): a text's line by its
  // number counted from 1 (kLine), or where a document keeps the text (a
  // cell, a slide, a page). The words that name it are the caller's
  // (common/place_labels.h).
  virtual void BeginLine(const LinePlace& place) = 0;
  virtual void LineText(std::string_view piece) = 0;
  // LineHits is, for an excerpt (MatchingLineLimits::excerpt), where the
  // line's hits stand in the text handed on since BeginLine: byte ranges,
  // in order, none overlapping, each cut to what the excerpt shows of it,
  // as the search's matcher found them (Matcher::HitsInLine) and never
  // found again in the text shown. Once a line, after its text; an output
  // that marks nothing leaves it.
  virtual void LineHits(std::span<const HitSpan> /*hits*/) {}
  virtual void EndLine() = 0;
};

struct MatchingLinesResult {
  enum Outcome { kRead, kSkipped, kStopped };
  Outcome outcome = kSkipped;
  // lines_left: lines that hold the keyword beyond the limit, to the end
  // of the text (not counted after a stop).
  std::uint64_t lines_left = 0;
  // system_error: the OS error number of a failed read or close, else 0.
  int system_error = 0;
};

// MatchingLineFeed is a reader's reading of one file that is handed the
// file's bytes as someone else reads them, from its start: it hands on the
// same lines, in the same calls, as Read of that file would.
class MatchingLineFeed {
 public:
  virtual ~MatchingLineFeed() = default;
  // Take takes the file's next `size` bytes. False once the feed cannot go
  // on without reading the file itself (a whole line that holds its first
  // hit past kMostHeldLineBytes): what it handed on is then no file's lines.
  virtual bool Take(const char* data, std::size_t size) = 0;
  // Pass takes the file's next `size` bytes as Take does, where the search
  // has found in the file so far neither a hit nor the end of its text
  // (0x1A): no line that ends in them holds a hit, and a reader may pass
  // over those lines without looking for one. The same lines as Take.
  virtual bool Pass(const char* data, std::size_t size) { return Take(data, size); }
  // End ends the reading: at the file's end, or cut short by a failed read
  // (its OS error number) or a stop, as Read ends at them.
  virtual MatchingLinesResult End(int system_error, bool stopped) = 0;
};

class MatchingLineReader {
 public:
  virtual ~MatchingLineReader() = default;
  // Read hands the matching lines of the file `path` to `out`. It looks at
  // `stop` (may be null) between blocks and gives up once it reads true.
  virtual MatchingLinesResult Read(platform::FileSystem& file_system, const std::string& path,
                                   const std::atomic<bool>* stop, MatchingLineOutput& out) = 0;
  // Limits are the limits the reader was made with.
  virtual MatchingLineLimits Limits() const = 0;
  // Feed begins a reading of a file whose bytes are handed to it, its
  // lines going to `out` (which outlives it); null for a reader that must
  // read its files itself (it decides from the whole file, or reads it in
  // another form). The reader is not used otherwise meanwhile.
  virtual std::unique_ptr<MatchingLineFeed> Feed(MatchingLineOutput& /*out*/) { return nullptr; }
};

// MakeMatchingLineReader gives the reader for the compiled query
// `matcher`, with documents read in their text where `documents` is chosen
// (ContentOptions::documents): the byte reader (MakeByteLineReader) for
// the search of the files' own bytes, which every content mode uses until
// it brings a reader of its own here.
std::unique_ptr<MatchingLineReader> MakeMatchingLineReader(
    const std::shared_ptr<const Matcher>& matcher, bool documents,
    const MatchingLineLimits& limits);

// MakeByteLineReader reads the file's bytes in blocks of `block_size`
// (tests make them small to put lines and hits across block borders). It
// looks at the lines around each hit only, found by the block search,
// unless `block_search` is false: then it looks at every line for one, the
// plain way that tests hold it against.
std::unique_ptr<MatchingLineReader> MakeByteLineReader(std::shared_ptr<const Matcher> matcher,
                                                       const MatchingLineLimits& limits,
                                                       std::size_t block_size = 64 * 1024,
                                                       bool block_search = true);

// ContextLines keeps the lines before the next line handed on and counts
// those still to go after the last one (MatchingLineLimits::context).
class ContextLines {
 public:
  explicit ContextLines(std::size_t context) : context_(context) {}
  bool Wanted() const { return context_ > 0; }
  // Other takes a line without a hit: handed on at once after a line handed
  // on, else kept while one may follow.
  void Other(const LinePlace& place, std::string text, MatchingLineOutput& out);
  // BeforeShown hands on the lines kept, before a line that is handed on,
  // and starts the count of those after it.
  void BeforeShown(MatchingLineOutput& out);
  // Following is true while lines after the last one handed on are wanted.
  bool Following() const { return after_ > 0; }
  void Clear();

 private:
  struct Kept {
    LinePlace place;
    std::string text;
  };
  std::size_t context_;
  std::vector<Kept> before_;  // oldest first, at most context_
  std::size_t after_ = 0;
};

// DecodedLineMatcher is the matching for readers that have each line's
// whole text as UTF-8 at hand: Take hands the line on when it holds the
// keyword (within the limit; beyond it, the line is counted).
//
//   kw::DecodedLineMatcher lines(*matcher, limits, out);
//   lines.Take({kw::PlaceKind::kNamed, 0, "Sheet1!B3"}, "合同编号 A-17");
//   result.lines_left = lines.LinesLeft();
class DecodedLineMatcher {
 public:
  // `matcher` outlives this object.
  DecodedLineMatcher(const Matcher& matcher, const MatchingLineLimits& limits,
                     MatchingLineOutput& out);
  void Take(const LinePlace& place, std::string_view text);
  std::uint64_t LinesLeft() const { return lines_left_; }

 private:
  const Matcher& matcher_;
  MatchingLineLimits limits_;
  MatchingLineOutput& out_;
  std::vector<HitSpan> hits_;
  std::vector<HitSpan> shown_;
  ContextLines context_;
  std::uint64_t lines_shown_ = 0;
  std::uint64_t lines_left_ = 0;
};

// VisibleText is `bytes` as UTF-8 text for display: well-formed UTF-8 as it
// is; each byte that is not part of it as U+FFFD; control characters (but
// tab) as their symbols (U+2400 to U+241F for 0x00 to 0x1F, U+2421 for
// 0x7F); the C1 controls and the characters that show nothing or turn
// text around (zero-width spaces and joiners, direction marks and
// overrides, line and paragraph separators, the byte-order mark) as
// "<U+XXXX>".
std::string VisibleText(std::string_view bytes);

// ControlPicture is the symbol VisibleText shows for the control character
// `c`: U+2400 to U+241F for 0x00 to 0x1F, U+2421 for 0x7F; 0 for tab, which
// shows as itself, and for every other character. Inline: the window asks
// it of every byte of every result.
constexpr char32_t ControlPicture(char32_t c) {
  if (c == '\t') return 0;
  if (c < 0x20) return 0x2400 + c;
  if (c == 0x7F) return 0x2421;
  return 0;
}

// Excerpt is the text to show for a line of which `held` is known, the
// keyword's first hit at byte `hit` of it: `cut_before` and `cut_after` say
// that the line goes on before or after `held`. The line whole when it is
// all there and at most kExcerptCharacters long; otherwise
// kExcerptCharacters characters from kExcerptContext before the hit (fewer
// when the line ends soon after it), with "…" on each side where the line
// goes on. Visible (VisibleText).
std::string Excerpt(std::string_view held, std::size_t hit, bool cut_before, bool cut_after);
// This Excerpt also maps `hits` (ranges of `held`, in order, none
// overlapping) onto the text it gives, into *shown: a hit the cut leaves
// partly out is shown as far as the excerpt holds it, one it leaves wholly
// out not at all, and one that begins or ends inside a character covers it.
std::string Excerpt(std::string_view held, std::size_t hit, bool cut_before, bool cut_after,
                    std::span<const HitSpan> hits, std::vector<HitSpan>* shown);

}  // namespace kw

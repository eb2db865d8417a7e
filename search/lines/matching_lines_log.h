// matching_lines_log.h: the results log with each found file's matching
// lines under its path.
//
// MatchingLinesLog stands in front of a results log: each path appended to
// it goes on to the log unchanged, followed by the file's matching lines
// (matching_lines.h), one log line each, in the style of a search results
// panel:
//
//   /home/me/notes/合同.txt
//       123: 合同编号 A-17 已签
//       140: …the excerpt of a long line around 合同…
//       …还有 7 行
//
// four spaces, the line's number (or a document's place), ": " and the
// excerpt; after the last one shown, "    …还有 N 行" when N more lines
// hold the keyword. A failed read or close of the file raises EInOutError,
// as a failure of the search does, and a stop leaves the lines read so far
// (and no count): Stopped() then tells that the log is not whole, also when
// the search had no file left to stop at. Each excerpt's hits go on with
// its line (LineSink::AppendMarked), where they stand in the log's line.
//
// The search hands it the lines that its read of a found file gave
// (FoundLinesSink, found_lines.h), and the log shows them as it would show
// the reader's; a file found without them it reads with the reader.
//
//   kw::PreparedSearch search(request);                  // search_request.h
//   kw::MatchingLinesLog shown(log, fs, search.LineReader({}), &stop);
//   search.Run(fs, shown, hooks);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/lines/found_lines.h"
#include "search/lines/matching_lines.h"

namespace kw {

// kMatchingLineIndent begins every matching line of the log.
inline constexpr std::string_view kMatchingLineIndent = "    ";

// MatchingLineLogText is the log line "    <number or place>: <text>".
std::string MatchingLineLogText(std::uint64_t number, std::string_view place,
                                std::string_view text);
// MoreLinesLogText is the log line "    …还有 <count> 行".
std::string MoreLinesLogText(std::uint64_t count);

// ParsedLogLine is what a log line of this form holds.
struct ParsedLogLine {
  enum Kind { kMatchingLine, kMoreLines };
  Kind kind = kMatchingLine;
  std::string label;  // the number or place
  std::string text;   // the excerpt
};

// ParseMatchingLogLine is true when `line` has the form of a matching line
// or of the more-lines line, and then fills *parsed. A path may have that
// form too; the caller knows which lines are paths.
bool ParseMatchingLogLine(std::string_view line, ParsedLogLine* parsed);

// PlaceLabeller names a line's place in the log: the caller's words
// (common/place_labels.h), never the search's.
using PlaceLabeller = std::string (*)(const LinePlace& place);

class MatchingLinesLog final : public FoundLinesSink, private MatchingLineOutput {
 public:
  // `log` and `file_system` must outlive this object; `stop` may be null;
  // `label` names each line's place.
  MatchingLinesLog(LineSink& log, platform::FileSystem& file_system,
                   std::unique_ptr<MatchingLineReader> reader, const std::atomic<bool>* stop,
                   PlaceLabeller label);

  MatchingLineLimits LineLimits() const override { return reader_->Limits(); }
  void AppendFound(std::string_view path, const FoundLines* lines) override;
  // Stopped is true once a stop cut a file's lines short.
  bool Stopped() const { return stopped_; }

 private:
  void BeginLine(const LinePlace& place) override;
  void LineText(std::string_view piece) override;
  void LineHits(std::span<const HitSpan> hits) override;
  void EndLine() override;

  LineSink& log_;
  platform::FileSystem& file_system_;
  std::unique_ptr<MatchingLineReader> reader_;
  const std::atomic<bool>* stop_;
  PlaceLabeller label_;
  std::string line_;
  std::size_t label_bytes_ = 0;  // the line's "    <number>: "
  std::vector<TextSpan> marks_;
  bool stopped_ = false;
};

}  // namespace kw

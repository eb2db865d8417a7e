// preview.h: the text of the selected result around its hits, for the
// preview pane under the log ("预览").
//
// MakePreview reads the file a log line names (result_line.h) again, the
// way the last search read it: through that search's own reader of
// matching lines (PreparedSearch::LineReader), so an encoding's text comes
// decoded, a document's as its paragraphs and cells with their places, and
// the hits are where the search's matcher finds them (matching_lines.h's
// LineHits). It shows the lines that hold a hit with kPreviewLimits' lines
// of context around each, each line as "<number or place>: <text>", the
// hits marked: for a path, the file's first kPreviewLines lines of these;
// for a matching line, up to kPreviewContext of them before it, the line
// itself and up to kPreviewContext after it. Reading stops as soon as that
// much is known, so a large file is read only up to there, and its lines
// come as excerpts: memory stays bounded.
//
// A file that cannot be opened any more is kVanished; one whose lines no
// longer show what the log shows (the selected line not there with that
// text, or no hit at all) is kChanged: either says so instead of showing
// lines that are not what the search found.
//
// PreviewPane keeps the preview shown and the hit the user is at, for
// "上一个" and "下一个" (F3 and Shift+F3), both ways round.
//
// Errors: a failed read is shown as what was read before it (and a failed
// open as kVanished); nothing throws but std::bad_alloc.
// Threads: the window's; one at a time.
//
//   kw::Preview preview = kw::MakePreview(fs, *search.LineReader(kw::kPreviewLimits), target, line);
//   kw::PreviewPane pane;
//   pane.Show(std::move(preview));
//   kw::TextSpan hit = pane.Next();          // the next hit, to select
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/window/error_report.h"
#include "app/window/result_line.h"
#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/search_request.h"

namespace kw {

// kPreviewLimits: how the preview reads a file's lines (every line that
// holds a hit, as an excerpt, with 3 lines of context on each side).
inline constexpr MatchingLineLimits kPreviewLimits{0, true, 3};
// kPreviewLines is how many lines a path's preview shows.
inline constexpr std::size_t kPreviewLines = 40;
// kPreviewContext is how many lines a matching line's preview shows on
// each side of it.
inline constexpr std::size_t kPreviewContext = 10;

struct Preview {
  enum State { kEmpty, kShown, kVanished, kChanged };
  State state = kEmpty;
  // header: the path, and for a matching line its number or place
  // ("/d/a.txt — 第 12 行", "/d/b.xlsx — Sheet1!B3").
  std::string header;
  // text: the lines, separated by LF; for kVanished and kChanged the
  // sentence that says so.
  std::string text;
  std::vector<TextSpan> hits;  // in `text`, in order
  std::size_t selected_hit = 0;  // the first hit of the selected line
};

// The sentences of a preview that shows no lines.
inline constexpr std::string_view kPreviewVanished = "此文件已不存在或无法打开";
inline constexpr std::string_view kPreviewChanged = "此文件在搜索后已改动，预览不再显示搜索时的内容";

// MakePreview is the preview of the log line `target` names (kEmpty for
// none); `selected` is the line as the log shows it, parsed, for a matching
// line (its number or place and its text). `reader` is the last search's,
// made with kPreviewLimits.
Preview MakePreview(platform::FileSystem& file_system, MatchingLineReader& reader,
                    const LogLineTarget& target, const ParsedLogLine* selected);

// PreviewTargetAt is what line `index` of `log` names for the preview, with
// its matching line parsed into *line: as LogLineTargetAt gives it, and
// where that finds no file that can be opened, the path the line stands
// for all the same (any line but the program's own that is no matching
// line), so that a file gone since the search is previewed as gone.
LogLineTarget PreviewTargetAt(const ResultsLog& log, const ShownLines& shown, int index,
                              platform::FileSystem& file_system, ParsedLogLine* line);

// MarkedText is a preview's text as lines each ended by CR LF, with its
// hits as marks of those lines, for a box that shows marked lines
// (ResultsLog::AppendMarkedLines).
struct MarkedText {
  std::string lines;
  std::vector<LineMark> marks;
};
MarkedText MarkedTextOf(const Preview& preview);

class PreviewPane {
 public:
  // ShowLine shows the preview of line `index` of `log` as the search
  // `searched` read it (an empty one without a search), unless the pane
  // shows that line of that search already; false then. What the reading
  // raises goes to `report`.
  bool ShowLine(int index, const PreparedSearch* searched, const ResultsLog& log,
                const ShownLines& shown, platform::FileSystem& file_system, ErrorReport& report);
  // Forget makes the next ShowLine show its line, whichever it is (a search
  // that ended may have changed what a line names).
  void Forget() { line_ = -1; }
  void Show(Preview preview);
  const Preview& Shown() const { return preview_; }
  // Current is the hit the user is at ({0, 0} without one).
  TextSpan Current() const;
  // Next and Previous move to the next and the previous hit, round from
  // the last to the first and back, and return it.
  TextSpan Next();
  TextSpan Previous();
  std::size_t HitIndex() const { return hit_; }

 private:
  Preview preview_;
  std::size_t hit_ = 0;
  int line_ = -1;  // the log's line shown, or -1
  const PreparedSearch* search_ = nullptr;
};

}  // namespace kw

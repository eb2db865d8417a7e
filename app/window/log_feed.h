// log_feed.h: a search's lines on their way into the results log.
//
// A line of the log holds no line break, but a file name may: on Linux "a\nb.txt"
// is one file. Such a path, like any line that holds a control character,
// goes into the log as ShownLine gives it, each control character but tab
// as its symbol (as matching lines show them, matching_lines.h: LF as "␊",
// CR as "␍"), so that it stays one line and the user sees where the break
// is. ShownLines keeps what each such line stands for, and the log's
// actions (result_line.h) and exports (result_export.h) read it back, so a
// double click opens the real file and a CSV export holds the real name.
//
// LogFeed holds the lines it is given and puts them into the log in one
// insert when Flush is called (the window calls it at most once a repaint,
// search_session.h): a box that lays out, redraws and scrolls on every
// change would otherwise spend far more on a hundred thousand results than
// the search does. A box takes a batch of many thousands of lines in tens
// of milliseconds, during which the window answers nothing: the window
// flushes at most BatchLines at a time while the search runs, so
// it keeps answering, and the rest at the end. Held lines are in no other
// copy, and a flush lets them go, so the feed holds no more than what has
// not yet gone into the log.
//
// A marked line (AppendMarked: a matching line's hits) goes into the log
// with its marks in the same insert (ResultsLog::AppendMarkedLines), each
// moved where the line's shown form puts it.
//
// Threads: one at a time; the window's.
//
//   kw::ShownLines shown;
//   kw::LogFeed feed(log, shown);
//   feed.Begin();
//   feed.Append("/tmp/a\nb.txt");       // held
//   feed.Flush();                       // the log shows "/tmp/a␊b.txt"
//   shown.RealLine(log, 0);             // "/tmp/a\nb.txt"
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"

namespace kw {

// ShownLine is `line` as the log shows it: each control character but tab
// as its symbol (ControlPicture), every other byte unchanged.
std::string ShownLine(std::string_view line);

// ShownLines remembers the lines of the log that show something other than
// what they stand for.
class ShownLines {
 public:
  void Clear() { lines_.clear(); }
  // Keep notes that line `index` of the log shows `shown` for `real`.
  void Keep(int index, std::string shown, std::string real);
  // RealLine is what line `index` of `log` stands for: the line noted for
  // it, while the log still shows it there; else, where the user's editing
  // moved it, the line noted for the same text; else the line itself.
  // Throws as log.Line does for a missing line.
  std::string RealLine(const ResultsLog& log, int index) const;
  // RealOf is what `shown`, line `index` of the log, stands for.
  std::string RealOf(int index, const std::string& shown) const;

 private:
  struct Noted {
    std::string shown;
    std::string real;
  };
  std::map<int, Noted> lines_;
};

// kHitBackground is the light background (0xRRGGBB) both windows' logs
// show a marked hit on, in bold.
inline constexpr unsigned kHitBackground = 0xFFE680;

// kMostLinesPerBatch is the most lines a running search puts into the log
// at once: a few ms of the Qt window's log on a fast machine (under 0.3 µs
// a line, its marks included), up to tens of ms of a Win32 rich-edit
// box's, and at ten batches a second more results than one job finds.
inline constexpr std::size_t kMostLinesPerBatch = 20000;

class LogFeed final : public LineSink {
 public:
  // `log` and `shown` must outlive the feed.
  LogFeed(ResultsLog& log, ShownLines& shown) : log_(log), shown_(shown) {}

  // Begin forgets the notes of earlier lines and starts the lines after
  // those the log holds now.
  void Begin();
  // BatchLines is the most lines one Flush of a running search puts into
  // the log: the log's own LinesPerBatch, else kMostLinesPerBatch.
  std::size_t BatchLines() const {
    const std::size_t lines = log_.LinesPerBatch();
    return lines != 0 ? lines : kMostLinesPerBatch;
  }
  // Append holds `line` (shown as ShownLine gives it) for the next flush.
  void Append(std::string_view line) override;
  void AppendMarked(std::string_view line, std::span<const TextSpan> marks) override;
  // Flush puts the held lines into the log, in one insert; nothing when
  // none are held. With `most_lines`, only the first that many go in now,
  // and the rest wait for the next flush.
  void Flush(std::size_t most_lines = std::string::npos);
  bool Holds() const { return !held_.empty(); }

 private:
  ResultsLog& log_;
  ShownLines& shown_;
  std::string held_;  // lines, each ended by CR LF
  std::size_t held_lines_ = 0;
  std::vector<LineMark> marks_;  // of the held lines, counted from the first held
  int next_index_ = 0;
};

}  // namespace kw

// found_lines.h: a found file's matching lines, as the read that found it
// gave them, carried to where the file is reported.
//
// With matching lines shown, the search's scanners read a found file on to
// its end and hand its lines (matching_lines.h) on with the file's verdict
// (same_read_lines.h), so that the file is read once. The lines of files
// found ahead of the report wait with their results until the file's turn
// in walk order; RecordedLines keeps them as the calls a MatchingLineOutput
// got, to be made again in the same order (Replay), and FoundLines carries
// them, with how their reading ended, in platform::ScanJob::notes.
//
// Memory: what waits is bounded for the whole search, across every file
// found ahead (FoundLinesSink::kMostPendingBytes), and for each file
// (kMostRecordedBytes). A file whose lines would pass either bound has
// none recorded: its sink reads them again, as a file is read without
// this.
//
// FoundLinesSink is the results sink that shows the lines under each path
// (the window's log, the command line's output): the search hands it each
// found file in walk order, with its recorded lines or without them.
//
// Threads: a scanner records on its own thread; the recorded lines are
// replayed on the calling thread, once the job is reported. The sink's
// bound is shared by every thread (an atomic count).
//
//   kw::RecordedLines lines(&budget);
//   lines.BeginLine({kw::PlaceKind::kLine, 3});  lines.LineText("合同");  lines.EndLine();
//   lines.Replay(log_output);          // the same three calls
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"
#include "platform/batch_scan.h"
#include "search/lines/matching_lines.h"

namespace kw {

// kMostRecordedBytes bounds what one file's recorded lines keep.
inline constexpr std::size_t kMostRecordedBytes = 1024 * 1024;

// PendingLineBytes counts the bytes that the recorded lines of every file
// found and not yet reported hold, against `most`.
class PendingLineBytes {
 public:
  explicit PendingLineBytes(std::size_t most) : most_(most) {}
  // Take counts `bytes` more, or false (and counts nothing) where that
  // would pass the bound.
  bool Take(std::size_t bytes);
  void Give(std::size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t Held() const { return held_.load(std::memory_order_relaxed); }
  // Nearly full: less than kRoomToBegin is left, too little to begin a
  // file's lines with (they would most likely be given up half way).
  bool NearlyFull() const { return Held() + kRoomToBegin > most_; }
  static constexpr std::size_t kRoomToBegin = 256 * 1024;

 private:
  std::size_t most_;
  std::atomic<std::size_t> held_{0};
};

// RecordingFull is thrown by a RecordedLines whose next call would pass its
// bounds: whoever records gives the recording up.
struct RecordingFull {};

// RecordedLines records the calls of a MatchingLineOutput. Adding a call to
// that interface is one more kind of record here (Kind).
class RecordedLines final : public MatchingLineOutput {
 public:
  // `pending` (may be null) counts what is held, and outlives this object.
  explicit RecordedLines(PendingLineBytes* pending) : pending_(pending) {}
  ~RecordedLines() override { Clear(); }
  RecordedLines(const RecordedLines&) = delete;
  RecordedLines& operator=(const RecordedLines&) = delete;

  void BeginLine(const LinePlace& place) override;
  void LineText(std::string_view piece) override;
  void LineHits(std::span<const HitSpan> hits) override;
  void EndLine() override;

  // Replay makes the recorded calls on `out`, in their order.
  void Replay(MatchingLineOutput& out) const;
  // Clear forgets them, and gives their bytes back to the bound.
  void Clear();
  std::size_t Bytes() const { return records_.size(); }
  // Taken is what the lines count against the bound: their bytes, taken in
  // pieces where there is room (every thread's recorded lines count against
  // one bound; a piece at a time they seldom meet): kFirstTaken first, then
  // as much as the file has taken so far, up to kTakenAtOnce at a time.
  std::size_t Taken() const { return taken_; }
  static constexpr std::size_t kFirstTaken = 1024;
  static constexpr std::size_t kTakenAtOnce = 16 * 1024;

 private:
  enum class Kind : char { kBeginLine = 'B', kLineText = 'T', kLineHits = 'H', kEndLine = 'E' };
  void Reserve(std::size_t bytes);
  void PutNumber(std::uint64_t value);
  void PutText(std::string_view text);

  PendingLineBytes* pending_;
  std::size_t taken_ = 0;  // of `pending_`
  std::string records_;    // each call: its Kind, then its arguments
  // The hits of the line being replayed, handed on as one span.
  mutable std::vector<HitSpan> replayed_hits_;
  // The place of the line being replayed, its strings' room kept.
  mutable LinePlace replayed_place_;
};

// FoundLines is what the search hands on with a found file whose lines its
// read gave: the lines, and how that reading ended (MatchingLinesResult:
// lines_left, a stop, the OS error of a failed read).
class FoundLines final : public platform::ScanNotes {
 public:
  explicit FoundLines(PendingLineBytes* pending) : lines(pending) {}
  RecordedLines lines;
  MatchingLinesResult result;
};

// FoundLinesOf is the recorded lines a scan handed on, or null.
FoundLines* FoundLinesOf(const platform::ScanJob& job);

class FoundLinesSink : public LineSink {
 public:
  // kMostPendingBytes bounds the recorded lines of the files found ahead
  // of the report, together.
  static constexpr std::size_t kMostPendingBytes = 8 * 1024 * 1024;

  // ShowsLines is false for a sink that shows the paths alone, for now;
  // LineLimits are the lines it shows of a file.
  virtual bool ShowsLines() const { return true; }
  virtual MatchingLineLimits LineLimits() const = 0;
  // AppendFound takes the found file `path` with the lines its read gave,
  // or with null: then the sink reads them itself.
  virtual void AppendFound(std::string_view path, const FoundLines* lines) = 0;
  void Append(std::string_view path) final { AppendFound(path, nullptr); }

  PendingLineBytes& Pending() { return pending_; }

 private:
  PendingLineBytes pending_{kMostPendingBytes};
};

}  // namespace kw

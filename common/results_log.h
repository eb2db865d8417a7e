// results_log.h: the results log, a list of text lines.
//
// The search only ever appends to the log, so it sees the narrow LineSink;
// the window and the settings file use the whole ResultsLog. A line is the
// text between two line ends (see text_lines.h) and holds no line break; an
// empty log has no lines at all.
//
// LineList is the plain in-memory log used by tests and by the command line;
// each window toolkit provides its own ResultsLog over its multi-line box.
//
//   kw::LineList log;
//   log.SetText("");             // no lines
//   log.Append("搜索开始....");   // Text() == "搜索开始....\r\n", Count() == 1
//   log.Line(1);                 // throws EStringListError
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kw {

// TextSpan is bytes [begin, end) of a line's text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// LineSink receives the search's results, one line per call.
class LineSink {
 public:
  virtual ~LineSink() = default;

  // Append adds `line` (which holds no line break) after the last line.
  virtual void Append(std::string_view line) = 0;

  // AppendMarked is Append for a line whose `marks` (its hits: in order,
  // none overlapping, within the line) are to be shown marked. A sink that
  // shows no marks appends the line.
  virtual void AppendMarked(std::string_view line, std::span<const TextSpan> /*marks*/) {
    Append(line);
  }
};

// LineMark marks `span` of line `line` of a batch, counted from its first.
struct LineMark {
  std::size_t line = 0;
  TextSpan span;
  friend bool operator==(const LineMark&, const LineMark&) = default;
};

// ResultsLog is the whole line list of the results log.
class ResultsLog : public LineSink {
 public:
  // SetText replaces everything by `text`; the empty text leaves no lines.
  virtual void SetText(std::string_view text) = 0;

  // Text is the whole content: lines separated by line ends.
  virtual std::string Text() const = 0;

  // Count is the number of lines.
  virtual int Count() const = 0;

  // Line returns line `index`, counted from 0. Throws EStringListError with
  // "List index exceeds bounds (<index>)" when there is no such line.
  virtual std::string Line(int index) const = 0;

  // AppendLines adds the lines of `lines` (each ended by CR LF) after the
  // last line, as Append would one by one, but as one change of the box:
  // a box that redraws and scrolls for each change takes a whole batch of
  // results for the price of one.
  virtual void AppendLines(std::string_view lines);

  // LinesPerBatch is the most lines the window puts into this log in one
  // AppendLines while a search runs and at its end: it answers nothing
  // during an insert, and a box that takes lines faster takes more at once.
  // 0 leaves it to the window (kMostLinesPerBatch).
  virtual std::size_t LinesPerBatch() const { return 0; }

  // AppendMarkedLines is AppendLines with `marks` (in order of line, and
  // within a line in order) shown marked, as one change of the box too. A
  // log that shows no marks appends the lines.
  virtual void AppendMarkedLines(std::string_view lines, std::span<const LineMark> /*marks*/) {
    AppendLines(lines);
  }
};

// ThrowListIndexError raises the EStringListError that Line raises for the
// missing line `index`; other ResultsLog implementations use it too.
[[noreturn]] void ThrowListIndexError(int index);

// LineList keeps the log as one text, exactly as set and appended. It
// counts its lines once per change of the text and remembers where the
// last line it read ended, so reading every line in turn walks the text
// once, however many lines it has, and costs no memory beyond the text.
// Its reads move that remembered place: one thread at a time, reads
// included.
class LineList final : public ResultsLog {
 public:
  LineList() = default;
  explicit LineList(std::string_view text) : text_(text) {}

  void SetText(std::string_view text) override;
  // Append ends the text with CR LF first if it lacks a line end, so after
  // an append the text always ends in CR LF.
  void Append(std::string_view line) override;
  void AppendLines(std::string_view lines) override;
  std::string Text() const override { return text_; }
  int Count() const override;
  std::string Line(int index) const override;

 private:
  // Forget drops what was counted and where the last read ended.
  void Forget() const;

  std::string text_;
  // The number of lines, or -1 while not counted since the last change.
  mutable int count_ = -1;
  // Line next_line_ starts at byte next_start_ (a line's start, or the
  // text's end when next_line_ is the number of lines).
  mutable int next_line_ = 0;
  mutable std::size_t next_start_ = 0;
};

}  // namespace kw

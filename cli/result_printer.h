// result_printer.h: how kwsearch-cli writes the search's results.
//
// ResultPrinter is the command line's results log: every appended path is
// written at once, ended by LF (the default), by NUL (for xargs -0), or, in
// the log form, by CR LF between the window's start and end lines. On a
// terminal each line is flushed as it comes.
//
// With matching lines (ShowMatchingLines, the -n option) the path is not
// written alone: each line of the found file that holds the keyword is
// written as grep -n writes it, PATH:LINE:TEXT, the text as the reader
// gives it (the file's bytes as they are; in another encoding the decoded
// text as UTF-8), a document's place standing for LINE, ended by LF; in
// the NUL-separated form a NUL follows the path
// instead of the first colon (PATH NUL LINE:TEXT LF). The log form gets the
// window's matching lines through MatchingLinesLog instead.
//
// A write that fails throws OutputError, from Append as from Begin, End
// and Finish: thrown from Append it ends the search at that file, as any
// failure of a results log does. Finish flushes what is still buffered, so
// that a failure of the last write is seen too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/file_system.h"
#include "search/lines/found_lines.h"
#include "search/lines/matching_lines.h"

namespace kw::cli {

enum class OutputForm { kLines, kNullSeparated, kLog };

// OutputError is a failed write of the results; ErrorCode is the C
// library's errno value (EPIPE when the reader has gone).
class OutputError : public EWriteError {
 public:
  explicit OutputError(int error_code);

  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

class ResultPrinter final : public FoundLinesSink, private MatchingLineOutput {
 public:
  ResultPrinter(std::FILE* out, OutputForm form);

  // ShowMatchingLines makes Append write the found file's matching lines,
  // read with `reader` through `file_system` (which must outlive the
  // printer), in the lines and NUL-separated forms. A failed read of them
  // raises EInOutError, as a failed search does.
  void ShowMatchingLines(platform::FileSystem& file_system,
                         std::unique_ptr<MatchingLineReader> reader);

  // Begin and End write the log form's start and end lines (nothing in the
  // other forms); Stopped ends a stopped search's log with the stop line,
  // as the window's log ends.
  void Begin();
  void End();
  void Stopped();
  // AppendFound writes the found file `path`, with the lines the search's
  // read gave where it shows matching lines (found_lines.h).
  void AppendFound(std::string_view path, const FoundLines* lines) override;
  bool ShowsLines() const override { return reader_ && form_ != OutputForm::kLog; }
  MatchingLineLimits LineLimits() const override { return reader_->Limits(); }
  // Finish writes out whatever is buffered.
  void Finish();

  int Count() const { return count_; }

 private:
  void BeginLine(const LinePlace& place) override;
  void LineText(std::string_view piece) override;
  void EndLine() override;

  void Write(std::string_view line, std::string_view terminator);
  void WriteBytes(std::string_view bytes);
  void WritePending();
  void Flush();

  // What is written is gathered here and goes to `out_` in pieces of about
  // this size (or at a flush): one call for many lines, not five a line
  // (a matching line's path, place and text).
  static constexpr std::size_t kPendingBytes = 64 * 1024;

  std::FILE* out_;
  OutputForm form_;
  bool flush_each_line_;
  int count_ = 0;
  platform::FileSystem* file_system_ = nullptr;
  std::unique_ptr<MatchingLineReader> reader_;
  std::string path_;  // the file whose lines are being written
  std::string pending_;  // written, not yet handed to `out_`
};

}  // namespace kw::cli

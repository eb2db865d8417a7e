// result_printer.h: how kwsearch-cli writes the search's results.
//
// ResultPrinter is the command line's results log: every appended path is
// written at once, ended by LF (the default), by NUL (for xargs -0), or, in
// the log form, by CR LF between the window's start and end lines. On a
// terminal each line is flushed as it comes.
//
// A write that fails throws OutputError, from Append as from Begin, End
// and Finish: thrown from Append it ends the search at that file, as any
// failure of a results log does. Finish flushes what is still buffered, so
// that a failure of the last write is seen too.
#pragma once

#include <cstdio>
#include <string_view>

#include "common/exceptions.h"
#include "common/results_log.h"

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

class ResultPrinter final : public LineSink {
 public:
  ResultPrinter(std::FILE* out, OutputForm form);

  // Begin and End write the log form's start and end lines (nothing in the
  // other forms); Stopped ends a stopped search's log with the stop line,
  // as the window's log ends.
  void Begin();
  void End();
  void Stopped();
  void Append(std::string_view path) override;
  // Finish writes out whatever is buffered.
  void Finish();

  int Count() const { return count_; }

 private:
  void Write(std::string_view line, std::string_view terminator);
  void Flush();

  std::FILE* out_;
  OutputForm form_;
  bool flush_each_line_;
  int count_ = 0;
};

}  // namespace kw::cli

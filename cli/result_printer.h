// result_printer.h: how kwsearch-cli writes the search's results.
//
// ResultPrinter is the command line's results log: every appended path is
// written at once, ended by LF (the default), by NUL (for xargs -0), or, in
// the log form, by CR LF between the window's start and end lines. On a
// terminal each line is flushed as it comes.
#pragma once

#include <cstdio>
#include <string_view>

#include "common/results_log.h"

namespace kw::cli {

enum class OutputForm { kLines, kNullSeparated, kLog };

class ResultPrinter final : public LineSink {
 public:
  ResultPrinter(std::FILE* out, OutputForm form);

  // Begin and End write the log form's start and end lines (nothing in the
  // other forms).
  void Begin();
  void End();
  void Append(std::string_view path) override;

  int Count() const { return count_; }

 private:
  void Write(std::string_view line, std::string_view terminator);

  std::FILE* out_;
  OutputForm form_;
  bool flush_each_line_;
  int count_ = 0;
};

}  // namespace kw::cli

#include "cli/result_printer.h"

#include <unistd.h>

#include "common/window_texts.h"

namespace kw::cli {

ResultPrinter::ResultPrinter(std::FILE* out, OutputForm form)
    : out_(out), form_(form), flush_each_line_(isatty(fileno(out)) != 0) {}

void ResultPrinter::Begin() {
  if (form_ == OutputForm::kLog) Write(kStartLine, "\r\n");
}

void ResultPrinter::End() {
  if (form_ == OutputForm::kLog) Write(kEndLine, "\r\n");
}

void ResultPrinter::Append(std::string_view path) {
  ++count_;
  switch (form_) {
    case OutputForm::kLines:
      Write(path, "\n");
      break;
    case OutputForm::kNullSeparated:
      Write(path, std::string_view("\0", 1));
      break;
    case OutputForm::kLog:
      Write(path, "\r\n");
      break;
  }
}

void ResultPrinter::Write(std::string_view line, std::string_view terminator) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fwrite(terminator.data(), 1, terminator.size(), out_);
  if (flush_each_line_) std::fflush(out_);
}

}  // namespace kw::cli

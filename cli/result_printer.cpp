/*
 * Gathers result text in pending_ and hands it to a C stream in large pieces, turning a failed
 * stream call into OutputError. For a found file, AppendFound writes either the path alone or its
 * matching lines; these come from a replay of lines already read or from the reader, and both call
 * back into BeginLine, LineText and EndLine. Finish has to come last, since destroying the printer
 * drops whatever is still pending.
 */
#include "cli/result_printer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/place_labels.h"
#include "common/window_texts.h"
#include "search/walk/io_error.h"

namespace kw::cli {

namespace {

// LastWriteError is the errno of the write that just failed; a C library
// that leaves errno alone on a failed write still gets a failure.
int LastWriteError() { return errno != 0 ? errno : EIO; }

}  // namespace

OutputError::OutputError(int error_code)
    : EWriteError(std::string("cannot write the results: ") + std::strerror(error_code)),
      error_code_(error_code) {}

ResultPrinter::ResultPrinter(std::FILE* out, OutputForm form)
    : out_(out), form_(form), flush_each_line_(isatty(fileno(out)) != 0) {}

void ResultPrinter::Begin() {
  if (form_ == OutputForm::kLog) Write(kStartLine, "\r\n");
}

void ResultPrinter::End() {
  if (form_ == OutputForm::kLog) Write(kEndLine, "\r\n");
}

void ResultPrinter::ShowMatchingLines(platform::FileSystem& file_system,
                                      std::unique_ptr<MatchingLineReader> reader) {
  file_system_ = &file_system;
  reader_ = std::move(reader);
}

void ResultPrinter::Stopped() {
  if (form_ == OutputForm::kLog) Write(kStopLine, "\r\n");
}

void ResultPrinter::AppendFound(std::string_view path, const FoundLines* found) {
  // Counted before anything is written, so a file whose read or write then fails is included.
  ++count_;
  if (ShowsLines()) {
    // BeginLine takes the path from here, so it is set before the replay or the read.
    path_.assign(path);
    MatchingLinesResult lines;
    if (found != nullptr) {
      found->lines.Replay(*this);
      lines = found->result;
    } else {
      lines = reader_->Read(*file_system_, path_, nullptr, *this);
    }
    if (lines.system_error != 0) {
      // Lines gathered before the read failed still go out; if that write fails, OutputError is
      // thrown instead.
      Flush();
      RaiseInOutError(platform::IoErrorCode(lines.system_error));
    }
    return;
  }
  switch (form_) {
    case OutputForm::kLines:
      Write(path, "\n");
      break;
    case OutputForm::kNullSeparated:
      // The length is given because a view made from "\0" alone would be empty.
      Write(path, std::string_view("\0", 1));
      break;
    case OutputForm::kLog:
      Write(path, "\r\n");
      break;
  }
}

void ResultPrinter::Finish() { Flush(); }

void ResultPrinter::BeginLine(const LinePlace& place) {
  WriteBytes(path_);
  WriteBytes(form_ == OutputForm::kNullSeparated ? std::string_view("\0", 1) : ":");
  AppendPlaceLabel(place, &pending_);
  WriteBytes(":");
}

void ResultPrinter::LineText(std::string_view piece) { WriteBytes(piece); }

void ResultPrinter::EndLine() {
  WriteBytes("\n");
  if (flush_each_line_) Flush();
}

void ResultPrinter::WriteBytes(std::string_view bytes) {
  pending_.append(bytes);
  // Checked after the append, so a piece is never split: 65,530 bytes pending plus 10 make 65,540,
  // past 65,536, and all go out together.
  if (pending_.size() >= kPendingBytes) WritePending();
}

void ResultPrinter::Write(std::string_view line, std::string_view terminator) {
  WriteBytes(line);
  WriteBytes(terminator);
  if (flush_each_line_) Flush();
}

void ResultPrinter::WritePending() {
  if (pending_.empty()) return;
  errno = 0;
  const bool written = std::fwrite(pending_.data(), 1, pending_.size(), out_) == pending_.size();
  pending_.clear();  // written or not: a failed write is not tried again
  if (!written) throw OutputError(LastWriteError());
}

void ResultPrinter::Flush() {
  WritePending();
  errno = 0;
  // The stream's error flag outlasts the call that set it, so an earlier failure shows even when
  // fflush succeeds.
  if (std::fflush(out_) != 0 || std::ferror(out_) != 0) throw OutputError(LastWriteError());
}

}  // namespace kw::cli

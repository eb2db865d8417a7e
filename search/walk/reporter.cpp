#include "search/walk/reporter.h"

#include "search/content/content_scanner.h"
#include "search/lines/found_lines.h"
#include "search/walk/io_error.h"

namespace kw {

void Reporter::KeepAliveIfDue() {
  using Clock = std::chrono::steady_clock;
  if (!options_.keep_alive || Clock::now() - last_keep_alive_ < options_.keep_alive_interval)
    return;
  last_keep_alive_ = Clock::now();
  in_callers_code_ = true;
  options_.keep_alive();
  in_callers_code_ = false;
}

void Reporter::Report(std::string_view path, const platform::ScanJob& scan, bool is_file) {
  const bool hit = scan.outcome == platform::ScanJob::kHit;
  if (options_.progress != nullptr) {
    if (is_file) options_.progress->AddChecked(1);
    if (hit) options_.progress->AddFound(1);
    if (IsUnreadable(scan)) options_.progress->AddUnreadable(1);
    if (scan.remark > ContentScanner::kUnreadableRemark) {
      options_.progress->AddArchiveMembers(SkippedMembers(scan), UnreadableMembers(scan));
    }
  }
  FoundLines* const lines = hit ? FoundLinesOf(scan) : nullptr;
  int system_error = scan.system_error;
  if (lines != nullptr && lines->result.system_error == 0) {
    // The close that failed after the file was read on is the lines'
    // failure, as the close of a second read of them would be.
    lines->result.system_error = system_error;
    system_error = 0;
  }
  if (hit) {
    in_callers_code_ = true;
    if (options_.found_lines != nullptr) {
      options_.found_lines->AppendFound(path, lines);
    } else {
      results_.Append(path);
    }
    in_callers_code_ = false;
  }
  // What waits for its turn is bounded: a reported file's lines go at once.
  if (lines != nullptr) lines->lines.Clear();
  ++handed_on_;
  if (system_error != 0) {
    // The file's error ends the search here, even as "Out of memory".
    in_callers_code_ = true;
    RaiseFileError(std::string(path), system_error);
  }
}

}  // namespace kw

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
  }
  if (hit) {
    in_callers_code_ = true;
    if (options_.found_lines != nullptr) {
      options_.found_lines->AppendFound(path, FoundLinesOf(scan));
    } else {
      results_.Append(path);
    }
    in_callers_code_ = false;
  }
  ++handed_on_;
  if (scan.system_error != 0) {
    // The file's error ends the search here, even as "Out of memory".
    in_callers_code_ = true;
    RaiseFileError(std::string(path), scan.system_error);
  }
}

}  // namespace kw

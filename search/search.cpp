#include "search/search.h"

#include <algorithm>

#include "platform/file_system.h"
#include "search/file_scan.h"
#include "search/io_error.h"
#include "search/keyword_scanner.h"

namespace kw {

SearchOptions SearchOptions::Default() {
  SearchOptions options;
  options.jobs = DefaultJobs();
  return options;
}

int DefaultJobs() {
  return std::min(platform::UsableProcessors(), kMostDefaultJobs);
}

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword) {
  KeywordScanner scanner(keyword);
  const platform::ScanJob scan = ScanFile(file_system, path, scanner);
  if (scan.outcome == platform::ScanJob::kHit) results.Append(path);
  if (scan.system_error != 0) RaiseFileError(path, scan.system_error);
}

}  // namespace kw

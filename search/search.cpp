#include "search/search.h"

#include <thread>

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
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword) {
  KeywordScanner scanner(CompileQuery(Query{keyword}));
  const platform::ScanJob scan = ScanFile(file_system, path, scanner);
  if (scan.outcome == platform::ScanJob::kHit) results.Append(path);
  if (scan.system_error != 0) RaiseFileError(path, scan.system_error);
}

}  // namespace kw

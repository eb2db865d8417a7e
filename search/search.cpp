#include "search/search.h"

#include <thread>

#include "platform/file_system.h"
#include "search/file_scan.h"
#include "search/io_error.h"
#include "search/keyword_scanner.h"
#include "search/tree_search.h"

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

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask,
                       LineSink& results, const std::string& folder, const std::string& keyword,
                       const SearchOptions& options) {
  return SearchTree(file_system, mask, results, folder, keyword, options);
}

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword) {
  KeywordScanner scanner(keyword);
  const FileScanResult scan = ScanFile(file_system, path, scanner);
  if (scan.outcome == FileScanResult::kHit) results.Append(path);
  if (scan.system_error != 0) RaiseFileError(path, scan.system_error);
}

}  // namespace kw

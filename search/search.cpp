#include "search/search.h"

#include "platform/file_system.h"
#include "search/file_scan.h"
#include "search/folder_walk.h"
#include "search/io_error.h"
#include "search/keyword_scanner.h"

namespace kw {

namespace {

void ScanAndReport(platform::FileSystem& file_system, KeywordScanner& scanner,
                   LineSink& results, const std::string& path) {
  const FileScanResult scan = ScanFile(file_system, path, scanner);
  if (scan.outcome == FileScanResult::kHit) results.Append(path);
  if (scan.system_error != 0) RaiseInOutError(platform::IoErrorCode(scan.system_error));
}

}  // namespace

void SearchFolder(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                  const std::string& folder, const std::string& keyword) {
  KeywordScanner scanner(keyword);  // one buffer for the whole search
  WalkFolder(file_system, mask, folder, [&](const std::string& path) {
    ScanAndReport(file_system, scanner, results, path);
  });
}

void SearchFile(platform::FileSystem& file_system, LineSink& results, const std::string& path,
                const std::string& keyword) {
  KeywordScanner scanner(keyword);
  ScanAndReport(file_system, scanner, results, path);
}

}  // namespace kw

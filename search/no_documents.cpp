// A build without libzip and expat (KW_DOCUMENTS=OFF) searches documents as
// the bytes they are stored as.
#include "search/document_scanner.h"
#include "search/matching_lines_content.h"

namespace kw {

bool DocumentsSupported() { return false; }

void PrepareDocumentReading() {}

std::unique_ptr<platform::ContentScanner> MakeDocumentScanner(
    std::string_view /*keyword*/, std::unique_ptr<platform::ContentScanner> bytes,
    platform::StopFlags /*stop*/) {
  return bytes;
}

std::unique_ptr<MatchingLineReader> MakeDocumentLineReader(
    std::string_view /*keyword*/, const MatchingLineLimits& /*limits*/,
    std::unique_ptr<MatchingLineReader> bytes) {
  return bytes;
}

}  // namespace kw

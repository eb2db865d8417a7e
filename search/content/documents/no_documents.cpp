// A build without libzip and expat (KW_DOCUMENTS=OFF) searches documents as
// the bytes they are stored as.
#include "search/content/documents/document_scanner.h"
#include "search/lines/matching_lines_content.h"

namespace kw {

bool DocumentsSupported() { return false; }

void PrepareDocumentReading() {}

std::unique_ptr<ContentScanner> MakeDocumentScanner(std::shared_ptr<const Matcher> /*matcher*/,
                                                    std::unique_ptr<ContentScanner> bytes,
                                                    platform::StopFlags /*stop*/) {
  return bytes;
}

std::unique_ptr<MatchingLineReader> MakeDocumentLineReader(
    std::shared_ptr<const Matcher> /*matcher*/, const MatchingLineLimits& /*limits*/,
    std::unique_ptr<MatchingLineReader> bytes) {
  return bytes;
}

}  // namespace kw

// A build whose reader reads no archives (KW_ARCHIVES off: the Windows
// program for now, or KW_PDF=OFF) searches archives as the files they are,
// by the mask alone.
#include "search/content/archives/archive_members.h"
#include "search/content/archives/archive_scanner.h"
#include "search/lines/matching_lines_content.h"

namespace kw {

bool ArchivesSupported() { return false; }

void PrepareArchiveReading(int /*jobs*/) {}

std::shared_ptr<const MaskSource> WithArchiveNames(std::shared_ptr<const MaskSource> mask) {
  return mask;
}

std::unique_ptr<ContentScanner> MakeArchiveScanner(std::shared_ptr<const Matcher> matcher,
                                                   bool documents, std::string /*mask*/,
                                                   platform::StopFlags stop) {
  return MakeContentScanner(matcher, documents, stop);
}

std::unique_ptr<MatchingLineReader> MakeArchiveLineReader(std::shared_ptr<const Matcher> matcher,
                                                          bool documents, std::string /*mask*/,
                                                          const MatchingLineLimits& limits) {
  return MakeMatchingLineReader(matcher, documents, limits);
}

}  // namespace kw

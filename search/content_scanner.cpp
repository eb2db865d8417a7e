#include "search/content_scanner.h"

#include "search/document_scanner.h"
#include "search/keyword_scanner.h"

namespace kw {

std::unique_ptr<platform::ContentScanner> MakeContentScanner(std::string_view keyword,
                                                             const ContentOptions& content,
                                                             platform::StopFlags stop) {
  std::unique_ptr<platform::ContentScanner> scanner = std::make_unique<KeywordScanner>(keyword);
  // Documents are read in their text; every other file goes to the scanner above.
  if (content.documents) scanner = MakeDocumentScanner(keyword, std::move(scanner), stop);
  return scanner;
}

}  // namespace kw

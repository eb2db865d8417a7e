#include "search/content_scanner.h"

#include "search/keyword_scanner.h"

namespace kw {

std::unique_ptr<platform::ContentScanner> MakeContentScanner(std::string_view keyword,
                                                             const ContentOptions& /*content*/) {
  return std::make_unique<KeywordScanner>(keyword);
}

}  // namespace kw

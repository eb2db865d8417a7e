#include "search/content/content_scanner.h"

#include "search/content/archives/archive_scanner.h"
#include "search/content/documents/document_scanner.h"
#include "search/content/encodings/encoding_scanner.h"
#include "search/content/keyword_scanner.h"
#include "search/content/pattern_scanner.h"
#include "search/content/words_search.h"

#include <cstring>

namespace kw {

ContentScanner::Verdict ContentScanner::ConsumeAt(const char* block, std::size_t count) {
  std::memcpy(FillArea(), block, count);
  return Consume(count);
}

std::unique_ptr<ContentScanner> MakeContentScanner(const std::shared_ptr<const Matcher>& matcher,
                                                   bool documents, platform::StopFlags stop) {
  std::unique_ptr<ContentScanner> scanner;
  if (WordsOf(*matcher) != nullptr) {
    // Several words: each word's own scanner, one read of the file.
    scanner = MakeWordsScanner(matcher, stop);
    if (documents) scanner = MakeDocumentScanner(matcher, std::move(scanner), stop);
    return scanner;
  }
  if (matcher->WholeLines()) {
    // A pattern is matched in the text as UTF-8: the file's own bytes, or
    // its decoded text. (auto's choice is made per file by the scanners of
    // literal forms; a pattern reads such files as their bytes.)
    switch (matcher->GetQuery().encoding) {
      case TextEncoding::kUtf8:
      case TextEncoding::kAuto:
        scanner = std::make_unique<PatternScanner>(matcher);
        break;
      case TextEncoding::kGb18030:
      case TextEncoding::kUtf16Le:
      case TextEncoding::kUtf16Be:
      case TextEncoding::kBig5:
        scanner = std::make_unique<DecodedPatternScanner>(matcher);
        break;
    }
    if (documents) scanner = MakeDocumentScanner(matcher, std::move(scanner), stop);
    return scanner;
  }
  switch (matcher->GetQuery().encoding) {
    case TextEncoding::kUtf8:
      scanner = std::make_unique<KeywordScanner>(matcher);
      break;
    case TextEncoding::kAuto:
      scanner = std::make_unique<encodings::AutoEncodingScanner>(matcher);
      break;
    case TextEncoding::kGb18030:
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
    case TextEncoding::kBig5:
      scanner = std::make_unique<encodings::NamedEncodingScanner>(matcher);
      break;
  }
  // Documents are read in their text; every other file goes to the scanner above.
  if (documents) scanner = MakeDocumentScanner(matcher, std::move(scanner), stop);
  return scanner;
}

}  // namespace kw

namespace kw {

std::unique_ptr<ContentScanner> MakeContentScanner(const std::shared_ptr<const Matcher>& matcher,
                                                   const ContentOptions& content,
                                                   platform::StopFlags stop) {
  if (content.archives && ArchivesSupported()) {
    return MakeArchiveScanner(matcher, content.documents, content.archive_mask, stop);
  }
  return MakeContentScanner(matcher, content.documents, stop);
}

}  // namespace kw

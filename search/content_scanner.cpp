#include "search/content_scanner.h"

#include "platform/text_codec.h"
#include "search/document_scanner.h"
#include "search/encodings/encoding_scanner.h"
#include "search/keyword_scanner.h"

namespace kw {

std::unique_ptr<platform::ContentScanner> MakeContentScanner(std::string_view keyword,
                                                             const ContentOptions& content,
                                                             platform::StopFlags stop) {
  std::unique_ptr<platform::ContentScanner> scanner;
  switch (content.encoding) {
    case TextEncoding::kUtf8:
      scanner = std::make_unique<KeywordScanner>(keyword);
      break;
    case TextEncoding::kAuto:
      scanner = std::make_unique<encodings::AutoEncodingScanner>(keyword);
      break;
    case TextEncoding::kGb18030:
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
    case TextEncoding::kBig5:
      scanner = std::make_unique<encodings::NamedEncodingScanner>(content.encoding, keyword);
      break;
  }
  // Documents are read in their text; every other file goes to the scanner above.
  if (content.documents) scanner = MakeDocumentScanner(keyword, std::move(scanner), stop);
  return scanner;
}

bool EncodingHoldsKeyword(std::string_view keyword, TextEncoding encoding) {
  platform::TextCodec codec = platform::TextCodec::kGb18030;
  switch (encoding) {
    case TextEncoding::kUtf8:
    case TextEncoding::kAuto:
      return true;
    case TextEncoding::kGb18030:
      break;
    case TextEncoding::kBig5:
      codec = platform::TextCodec::kBig5;
      break;
    case TextEncoding::kUtf16Le:
      codec = platform::TextCodec::kUtf16Le;
      break;
    case TextEncoding::kUtf16Be:
      codec = platform::TextCodec::kUtf16Be;
      break;
  }
  std::string form;
  return platform::EncodeText(keyword, codec, &form);
}

}  // namespace kw

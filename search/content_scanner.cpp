#include "search/content_scanner.h"

#include "platform/text_codec.h"
#include "search/document_scanner.h"
#include "search/encodings/encoding_scanner.h"
#include "search/keyword_scanner.h"

namespace kw {

namespace {

// BytesScanner reads a file's bytes as text in the chosen encoding.
std::unique_ptr<platform::ContentScanner> BytesScanner(std::string_view keyword,
                                                       const ContentOptions& content) {
  switch (content.encoding) {
    case TextEncoding::kUtf8:
      break;
    case TextEncoding::kAuto:
      return std::make_unique<encodings::AutoEncodingScanner>(keyword);
    case TextEncoding::kGb18030:
    case TextEncoding::kUtf16Le:
    case TextEncoding::kUtf16Be:
    case TextEncoding::kBig5:
      return std::make_unique<encodings::NamedEncodingScanner>(content.encoding, keyword);
  }
  return std::make_unique<KeywordScanner>(keyword);
}

}  // namespace

std::unique_ptr<platform::ContentScanner> MakeContentScanner(std::string_view keyword,
                                                             const ContentOptions& content,
                                                             platform::StopFlags stop) {
  std::unique_ptr<platform::ContentScanner> scanner = BytesScanner(keyword, content);
  // Documents are read in their text; every other file goes to the
  // scanner of the encoding.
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

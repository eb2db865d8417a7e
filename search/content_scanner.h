// content_scanner.h: the one place where a search's way of reading files
// becomes the ContentScanner that reads them.
//
// MakeContentScanner gives the scanner for `keyword` under `content`: the
// byte-for-byte KeywordScanner for the default ContentOptions, and the
// scanners of the other encodings and of documents otherwise. Every engine
// and every thread of a search makes its scanners here, so a content mode
// reaches them all at once. A scanner that works at the end of a file (a
// document's) gives up once `stop` is raised.
//
//   auto scanner = kw::MakeContentScanner("合同", kw::ContentOptions{});
#pragma once

#include <memory>
#include <string_view>

#include "platform/batch_scan.h"
#include "search/content_options.h"

namespace kw {

std::unique_ptr<platform::ContentScanner> MakeContentScanner(std::string_view keyword,
                                                             const ContentOptions& content,
                                                             platform::StopFlags stop = {});

// EncodingHoldsKeyword is false when `encoding` names one encoding that
// cannot store the keyword (a character Big5 lacks, or a keyword that is
// not UTF-8 at all): such a search finds nothing, and the window says so.
// True for `utf-8` and `auto`, which look for the keyword's own bytes.
bool EncodingHoldsKeyword(std::string_view keyword, TextEncoding encoding);

}  // namespace kw

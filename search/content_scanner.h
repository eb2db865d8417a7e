// content_scanner.h: the one place where a search's way of reading files
// becomes the ContentScanner that reads them.
//
// MakeContentScanner gives the scanner for the compiled query `matcher`:
// the byte-for-byte KeywordScanner for a query in UTF-8, the scanners of
// the other encodings otherwise, and in front of either the document
// scanner where `documents` is chosen (ContentOptions::documents). Every
// engine and every thread of a search makes its scanners here, from the
// one matcher the search compiled, so a content mode reaches them all at
// once. A scanner that works at the end of a file (a document's) gives up
// once `stop` is raised.
//
//   auto matcher = kw::CompileQuery({"合同"});
//   auto scanner = kw::MakeContentScanner(matcher, /*documents=*/false);
#pragma once

#include <memory>

#include "platform/batch_scan.h"
#include "search/matcher.h"

namespace kw {

std::unique_ptr<platform::ContentScanner> MakeContentScanner(
    const std::shared_ptr<const Matcher>& matcher, bool documents, platform::StopFlags stop = {});

}  // namespace kw

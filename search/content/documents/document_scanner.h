// document_scanner.h: searching Office and OpenDocument files in their text.
//
// The scanner MakeDocumentScanner gives looks at a file's first block. A
// file that does not begin as a zip does is handed straight to `bytes`, the
// scanner the search would use without documents, at no cost. A zip is kept
// in memory as it is read (at most kMostDocumentBytes) and decided at the
// end of the file (Finish): its text, read by ReadDocumentText
// (document_text.h), is searched for the keyword line by line, a line being
// a paragraph, a cell or a slide's paragraph, so a keyword split between
// two runs of formatting is found. A zip that is no document goes to
// `bytes` after all, as does a document that cannot be read; the latter,
// and a zip larger than kMostDocumentBytes, also make Unreadable() true.
//
// Where the reader process is there (PdfSupported, reader_documents.h), a PDF and
// an OLE compound file are kept too and read by it: a PDF's lines, an old
// Word, Excel or PowerPoint file's paragraphs and cells. An OLE file that
// names no such stream is searched as bytes. An encrypted Office Open XML
// file, encrypted with the default password, is decrypted by the reader
// and its package's text searched as any zip's; one encrypted otherwise, or
// an old Office file that cannot be read (or is too large to keep), is
// searched as bytes and counted as unreadable.
//
// A hit in the text (UTF-8) is the search's matcher's, as in the byte
// search: it never spans a line end, and a query that cannot match
// (bytes->CanMatch() is false) is never searched for.
//
// The stop flags are looked at between two chunks of a part: a stop reaches
// inside a large document (Finish then answers kNoHit, and the engine takes
// the file for abandoned).
//
// DocumentsSupported is false in a build without libzip and expat
// (KW_DOCUMENTS=OFF): MakeDocumentScanner then gives `bytes` back as it is.
//
//   auto matcher = kw::CompileQuery({"合同"});
//   auto scanner = kw::MakeDocumentScanner(matcher, std::make_unique<kw::KeywordScanner>(matcher),
//                                          stop);
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "search/content/content_scanner.h"
#include "search/query/matcher.h"

namespace kw {

// A zip larger than this is searched as bytes, and counted as unreadable.
inline constexpr std::uint64_t kMostDocumentBytes = std::uint64_t{64} << 20;

// kZipSignature begins every zip, and so every document read in its text.
inline constexpr std::string_view kZipSignature("PK\x03\x04", 4);

bool DocumentsSupported();

// PrepareDocumentReading loads what reading documents needs (libzip), for
// a search to call before its threads start: they reserve much of the
// address space, and where memory is short a library loaded late, while
// they run, would find no room. Where it cannot load now, the first
// document tries again.
void PrepareDocumentReading();

std::unique_ptr<ContentScanner> MakeDocumentScanner(std::shared_ptr<const Matcher> matcher,
                                                    std::unique_ptr<ContentScanner> bytes,
                                                    platform::StopFlags stop);

}  // namespace kw

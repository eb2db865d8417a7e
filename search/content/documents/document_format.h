// document_format.h: a document format read from a zip, as one source of
// text: Word (word_text.cpp), Excel (excel_text.cpp), PowerPoint
// (powerpoint_text.cpp) and OpenDocument (opendocument_text.cpp).
//
// A DocumentFormat claims a package by its entries (Claims: the parts its
// office program writes first) and reads its text into a DocumentTextSink
// (Read), with the places of its lines where the sink wants them.
// DocumentFormats() is the one table: ReadDocumentText (document_text.h)
// gives a zip to the first format in it that claims it. A new zip format is
// a new file with its DocumentFormat and one entry in that table.
//
// Read's errors are ReadDocumentText's: kUnreadable for a part that cannot
// be read (the text before it stays handed), kCut where the sink asked for
// no more, kStopped for a stop; std::bad_alloc where memory runs out.
//
// ReadEmbeddedDocuments reads the Office documents that a package holds
// in its `folder` ("ppt/embeddings/"), as documents of their own whose
// lines are all placed at kEmbedded: one level deep (a document embedded
// in an embedded one is not read), each within kMostPartBytes, and one
// that cannot be read is passed over, as the office program shows its
// picture.
#pragma once

#include <span>
#include <string_view>

#include "platform/file_system.h"
#include "search/content/documents/document_package.h"
#include "search/content/documents/document_text.h"

namespace kw {

struct DocumentFormat {
  std::string_view name;
  bool (*claims)(Package& package);
  DocumentRead (*read)(Package& package, DocumentTextSink& sink, platform::StopFlags stop);
};

extern const DocumentFormat kWordFormat;
extern const DocumentFormat kExcelFormat;
extern const DocumentFormat kPowerPointFormat;
extern const DocumentFormat kOpenDocumentFormat;

std::span<const DocumentFormat* const> DocumentFormats();

DocumentRead ReadEmbeddedDocuments(Package& package, std::string_view folder,
                                   DocumentTextSink& sink, platform::StopFlags stop);

}  // namespace kw

// pdf_pages.h: the text of a PDF, page by page, as a reader shows it.
//
// ReadPdfPages loads a PDF from memory with Poppler and hands on each line
// of each page's text in reading order (Poppler's text layout, as
// pdftotext gives it), with the page counted from 1. CJK fonts without a
// ToUnicode map decode through the CMaps of poppler-data (GBK-EUC-H,
// UniGB-UCS2-H, the Big5, Japanese and Korean ones), which Poppler finds in
// its data folder. A PDF that needs a user password, or that Poppler
// cannot open even after its repair, is kUnreadable; an owner password
// alone does not stop the reading.
//
// `on_line` returns false to end the reading there; `cancelled` is asked
// between pages. Either ends it with kRead. Poppler's own complaints about
// damaged files are silenced.
//
// Errors: std::bad_alloc passes through (the reader process turns it into
// kUnreadable). Not thread-safe across calls (Poppler's global state): the
// reader process reads one file at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kw::reader {

enum class PdfOutcome { kRead, kUnreadable };

PdfOutcome ReadPdfPages(const char* data, std::size_t size,
                        const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                        const std::function<bool()>& cancelled);

}  // namespace kw::reader

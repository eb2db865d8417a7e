#include "reader/pdf_pages.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <string>

namespace kw::reader {

namespace {

void Quiet(const std::string&, void*) {}

}  // namespace

PdfOutcome ReadPdfPages(const char* data, std::size_t size,
                        const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                        const std::function<bool()>& cancelled) {
  poppler::set_debug_error_function(&Quiet, nullptr);
  if (size > static_cast<std::size_t>(INT_MAX)) return PdfOutcome::kUnreadable;
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      data, static_cast<int>(size)));
  if (!document || document->is_locked()) return PdfOutcome::kUnreadable;
  const int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    if (index > 0 && cancelled()) return PdfOutcome::kRead;
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    // The layout pdftotext uses by default: lines in reading order, not
    // the order of the content stream.
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    const std::string_view text(utf8.data(), utf8.size());
    const auto number = static_cast<std::uint32_t>(index + 1);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find_first_of("\r\n\f", start);
      if (end == std::string_view::npos) end = text.size();
      if (end > start && !on_line(number, text.substr(start, end - start))) {
        return PdfOutcome::kRead;
      }
      start = end + 1;
    }
  }
  return PdfOutcome::kRead;
}

}  // namespace kw::reader

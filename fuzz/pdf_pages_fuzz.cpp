// Fuzz target: the lines of a PDF's pages (reader/pdf_pages.h) on any
// input, against a plain model.
//
// Input layout: a byte that chooses after how many lines the reading is
// ended, then the file. The reading must neither crash nor leak, whatever
// the file holds; its lines must be those of the model, which splits
// Poppler's text of each page at CR, LF and form feed one character at a
// time and drops empty lines; pages count from 1 and never go back; a
// reading ended after k lines hands on exactly the model's first k.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "reader/pdf_pages.h"

namespace {

using kw::fuzz::FuzzInput;

struct Line {
  std::uint32_t page;
  std::string text;
  bool operator==(const Line&) const = default;
};

void Quiet(const std::string&, void*) {}

// ModelLines reads the same file with Poppler directly.
bool ModelLines(const std::string& file, std::vector<Line>* lines) {
  poppler::set_debug_error_function(&Quiet, nullptr);
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(file.data(), static_cast<int>(file.size())));
  if (!document || document->is_locked()) return false;
  for (int index = 0; index < document->pages(); ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    std::string current;
    for (char c : std::string(utf8.data(), utf8.size()) + "\n") {
      if (c == '\r' || c == '\n' || c == '\f') {
        if (!current.empty()) lines->push_back({static_cast<std::uint32_t>(index + 1), current});
        current.clear();
      } else {
        current += c;
      }
    }
  }
  return true;
}

std::string Show(const std::vector<Line>& lines) {
  std::string shown;
  for (const Line& line : lines) shown += std::to_string(line.page) + ":" + line.text + "\n";
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::size_t end_after = input.Byte();
  const std::string file = input.Rest();

  std::vector<Line> model;
  const bool model_read = ModelLines(file, &model);

  std::vector<Line> all;
  const kw::reader::PdfOutcome outcome = kw::reader::ReadPdfPages(
      file.data(), file.size(),
      [&](std::uint32_t page, std::string_view text) {
        all.push_back({page, std::string(text)});
        return true;
      },
      [] { return false; });
  if ((outcome == kw::reader::PdfOutcome::kRead) != model_read || all != model) {
    kw::fuzz::Mismatch("pdf lines", {{"file", file}, {"model", Show(model)}, {"read", Show(all)}});
  }

  std::vector<Line> first;
  kw::reader::ReadPdfPages(
      file.data(), file.size(),
      [&](std::uint32_t page, std::string_view text) {
        first.push_back({page, std::string(text)});
        return first.size() < end_after;
      },
      [] { return false; });
  const std::vector<Line> expected(model.begin(),
                                   model.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       model.size(), std::max<std::size_t>(end_after, 1))));
  if (first != expected) {
    kw::fuzz::Mismatch("pdf lines ended early",
                       {{"file", file}, {"model", Show(expected)}, {"read", Show(first)}});
  }
  return 0;
}

#include "search/content/documents/document_text.h"

#include <array>
#include <memory>
#include <new>

#include "platform/zip_library.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/document_package.h"

namespace kw {

namespace {

// The formats in the order they claim a zip: the Office formats by their
// main parts, then OpenDocument by its "mimetype".
constexpr std::array<const DocumentFormat*, 4> kFormats = {
    &kWordFormat, &kExcelFormat, &kPowerPointFormat, &kOpenDocumentFormat};

}  // namespace

std::span<const DocumentFormat* const> DocumentFormats() { return kFormats; }

void LoadDocumentReader() {
  try {
    platform::Libzip();
  } catch (const std::bad_alloc&) {
  }
}

DocumentRead ReadDocumentText(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                              platform::StopFlags stop) {
  std::unique_ptr<Package> package;
  const DocumentRead opened = Package::Open(fragments, &package);
  if (opened != DocumentRead::kRead) return opened;
  for (const DocumentFormat* format : DocumentFormats()) {
    if (format->claims(*package)) return format->read(*package, sink, stop);
  }
  return DocumentRead::kNotDocument;
}

}  // namespace kw

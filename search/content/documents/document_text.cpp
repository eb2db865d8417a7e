#include "search/content/documents/document_text.h"

#include <array>
#include <memory>
#include <new>
#include <string>

#include "common/ascii_case.h"
#include "platform/zip_library.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/document_package.h"

namespace kw {

namespace {

// The formats in the order they claim a zip: the Office formats by their
// main parts, then OpenDocument by its "mimetype".
constexpr std::array<const DocumentFormat*, 4> kFormats = {
    &kWordFormat, &kExcelFormat, &kPowerPointFormat, &kOpenDocumentFormat};

// EmbeddedSink hands an embedded document's text on to the sink of the
// document that holds it, every line placed at kEmbedded: the embedded
// document's own places (and its shared strings' numbers) mean nothing in
// the document that shows it.
class EmbeddedSink final : public DocumentTextSink {
 public:
  explicit EmbeddedSink(DocumentTextSink& outer) : outer_(outer) {
    if (outer_.WantsPlaces()) outer_.Place(Placed());
  }
  bool Text(std::string_view piece) override { return outer_.Text(piece); }
  void LineEnd() override { outer_.LineEnd(); }
  bool WantsPlaces() const override { return outer_.WantsPlaces(); }
  void Place(const DocumentPlace& /*place*/) override { outer_.Place(Placed()); }

 private:
  static DocumentPlace Placed() {
    DocumentPlace place;
    place.where.kind = PlaceKind::kEmbedded;
    return place;
  }
  DocumentTextSink& outer_;
};

DocumentRead ReadPackage(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                         platform::StopFlags stop) {
  std::unique_ptr<Package> package;
  const DocumentRead opened = Package::Open(fragments, &package);
  if (opened != DocumentRead::kRead) return opened;
  for (const DocumentFormat* format : DocumentFormats()) {
    if (format->claims(*package)) return format->read(*package, sink, stop);
  }
  return DocumentRead::kNotDocument;
}

}  // namespace

std::span<const DocumentFormat* const> DocumentFormats() { return kFormats; }

DocumentRead ReadEmbeddedDocuments(Package& package, std::string_view folder,
                                   DocumentTextSink& sink, platform::StopFlags stop) {
  // One level: a document embedded in an embedded one is not read.
  if (dynamic_cast<EmbeddedSink*>(&sink) != nullptr) return DocumentRead::kRead;
  const zip_uint64_t entries = package.Entries();
  std::string bytes;
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* name = package.Name(index);
    if (name == nullptr || !StartsWithIgnoringAsciiCase(name, folder) ||
        std::string_view(name).find('/', folder.size()) != std::string_view::npos) {
      continue;
    }
    const DocumentRead inflated = package.Inflate(index, &bytes, stop);
    if (inflated == DocumentRead::kStopped) return inflated;
    if (inflated != DocumentRead::kRead || !bytes.starts_with(std::string_view("PK\x03\x04", 4))) {
      continue;
    }
    sink.LineEnd();
    EmbeddedSink embedded(sink);
    const std::string_view whole(bytes);
    const DocumentRead read = ReadPackage({&whole, 1}, embedded, stop);
    // One that cannot be read is passed over: the document that holds it
    // is read on.
    if (read == DocumentRead::kStopped || read == DocumentRead::kCut) return read;
    sink.LineEnd();
  }
  return DocumentRead::kRead;
}

void LoadDocumentReader() {
  try {
    platform::Libzip();
  } catch (const std::bad_alloc&) {
  }
}

DocumentRead ReadDocumentText(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                              platform::StopFlags stop) {
  return ReadPackage(fragments, sink, stop);
}

}  // namespace kw

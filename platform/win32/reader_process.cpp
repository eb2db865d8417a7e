// The Windows program has no reader process yet: PDFs are searched as
// bytes there (search/content/documents/reader_documents.h's PdfSupported is false), and nothing
// reaches this.
#include "platform/reader_process.h"

namespace kw::platform {

std::unique_ptr<ReaderProcess> ReaderProcess::Start(const std::string&) { return nullptr; }

std::string ReaderProgram() { return {}; }

}  // namespace kw::platform

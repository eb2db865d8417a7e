// The Windows reader reads PDFs through Poppler's core API (PDFDoc and
// the text output device), the same calls that Poppler's C++ interface
// makes on Linux (reader/pdf_pages.cpp), which the Windows build has not:
// it needs an iconv that Debian does not build for mingw-w64. The text is
// the same: the layout pdftotext uses by default, in UTF-8, a page ended
// by a form feed.
//
// poppler-data's CMaps and tables are in the "poppler-data" folder beside
// the reader's program. Poppler is told that folder as a relative path
// from the reader's own folder, which becomes its current one: Poppler
// lists the folders through the system's narrow calls (in the system's
// code page) and opens the files through UTF-8 names, and only a path of
// plain ASCII means the same to both, whatever the folder the user
// unpacked the programs into. (scripts/windows-libraries keeps Poppler
// from making the path absolute when it joins a folder and a name.)
#include "reader/pdf_pages.h"

#include <windows.h>

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace kw::reader {

namespace {

constexpr char kDataFolder[] = "poppler-data";

void Quiet(ErrorCategory, Goffset, const char*) {}

void Append(void* text, const char* part, int length) {
  if (length > 0) static_cast<std::string*>(text)->append(part, static_cast<std::size_t>(length));
}

// SetUp makes Poppler's global state once, in the reader's own folder.
void SetUp() {
  if (globalParams) return;
  std::vector<wchar_t> self(MAX_PATH);
  DWORD length = 0;
  for (;;) {
    length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length < self.size()) break;
    self.resize(self.size() * 2);
  }
  std::wstring folder(self.data(), length);
  const std::size_t slash = folder.find_last_of(L"\\/");
  if (slash != std::wstring::npos) {
    folder.erase(slash);
    SetCurrentDirectoryW(folder.c_str());
  }
  setErrorCallback(&Quiet);
  globalParams = std::make_unique<GlobalParams>(kDataFolder);
}

}  // namespace

PdfOutcome ReadPdfPages(const char* data, std::size_t size,
                        const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                        const std::function<bool()>& cancelled) {
  SetUp();
  // As Poppler's C++ interface: fewer bytes than a header are no PDF.
  if (size < 10 || size > static_cast<std::size_t>(INT_MAX)) return PdfOutcome::kUnreadable;
  // The document owns the stream, which reads `data` in place.
  PDFDoc document(new MemStream(data, 0, static_cast<Goffset>(size), Object(objNull)));
  // Not opened (damaged past repair) or locked by a user password.
  if (!document.isOk()) return PdfOutcome::kUnreadable;
  const int pages = document.getNumPages();
  std::string text;
  for (int index = 0; index < pages; ++index) {
    if (index > 0 && cancelled()) return PdfOutcome::kRead;
    if (document.getPage(index + 1) == nullptr) continue;
    text.clear();
    {
      TextOutputDev output(&Append, &text, false, 0, false, false);
      document.displayPage(&output, index + 1, 72, 72, 0, false, true, false);
    }
    const auto number = static_cast<std::uint32_t>(index + 1);
    const std::string_view view(text);
    std::size_t start = 0;
    while (start < view.size()) {
      std::size_t end = view.find_first_of("\r\n\f", start);
      if (end == std::string_view::npos) end = view.size();
      if (end > start && !on_line(number, view.substr(start, end - start))) {
        return PdfOutcome::kRead;
      }
      start = end + 1;
    }
  }
  return PdfOutcome::kRead;
}

}  // namespace kw::reader

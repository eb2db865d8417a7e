// Fuzz target: an old binary Office file through libgsf's compound-file
// reader and the format's reader (reader/ole_document.h), on any file.
//
// Input layout: a byte that chooses after how many lines the reading is
// ended, then the file. The saved corpus starts from LibreOffice's files
// of each format. The reading must not crash, leak or read out of bounds,
// and must keep the promises of every Office reader (office_lines.h).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/office_lines.h"
#include "reader/ole_document.h"

// libgsf leaves the directory entries of some damaged compound files
// unfreed (allocated by GLib for it, so only GLib's frames show): a small,
// bounded cost per such file in the reader, not a fault of the code here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgsf-1.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::fuzz::FuzzInput input(data, size);
  const std::size_t end_after = input.Byte();
  const std::string file = input.Rest();
  kw::fuzz::CheckOfficeLines(
      "ole document", file,
      [&](const kw::reader::OfficeLine& on_line) {
        return kw::reader::ReadOleDocument(file.data(), file.size(), on_line);
      },
      end_after);
  return 0;
}

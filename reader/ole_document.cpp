#include "reader/ole_document.h"

#include <gsf/gsf.h>

#include <memory>
#include <string>

#include "reader/excel_binary.h"
#include "reader/powerpoint_binary.h"
#include "reader/word_binary.h"

namespace kw::reader {

namespace {

struct Unref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// Stream reads the child named `name` whole; false where there is none or
// it cannot be read.
bool Stream(GsfInfile* file, const char* name, std::size_t most, std::string* out) {
  Owned<GsfInput> child(gsf_infile_child_by_name(file, name));
  if (!child) return false;
  const gsf_off_t size = gsf_input_size(child.get());
  if (size < 0 || static_cast<std::uint64_t>(size) > most) return false;
  out->resize(static_cast<std::size_t>(size));
  return size == 0 ||
         gsf_input_read(child.get(), static_cast<std::size_t>(size),
                        reinterpret_cast<guint8*>(out->data())) != nullptr;
}

}  // namespace

OfficeOutcome ReadOleDocument(const char* data, std::size_t size, const OfficeLine& on_line) {
  // libgsf's types are made at the first call, which the reader makes
  // before its sandbox.
  static const bool ready = (gsf_init(), true);
  (void)ready;
  Owned<GsfInput> input(
      gsf_input_memory_new(reinterpret_cast<const guint8*>(data), static_cast<gsf_off_t>(size),
                           FALSE));
  if (!input) return OfficeOutcome::kUnreadable;
  GError* error = nullptr;
  Owned<GsfInfile> file(gsf_infile_msole_new(input.get(), &error));
  if (error != nullptr) g_error_free(error);
  if (!file) return OfficeOutcome::kUnreadable;

  std::string main;
  if (Stream(file.get(), "WordDocument", size, &main)) {
    std::string table0;
    std::string table1;
    Stream(file.get(), "0Table", size, &table0);
    Stream(file.get(), "1Table", size, &table1);
    return ReadWordText(main, table0, table1, on_line);
  }
  if (Stream(file.get(), "Workbook", size, &main) || Stream(file.get(), "Book", size, &main)) {
    return ReadExcelText(main, on_line);
  }
  if (Stream(file.get(), "PowerPoint Document", size, &main)) {
    return ReadPowerPointText(main, on_line);
  }
  return OfficeOutcome::kUnreadable;
}

}  // namespace kw::reader

#include "reader/ole_document.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "reader/excel_binary.h"
#include "reader/office_decryption.h"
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

// Open opens the compound file over the bytes at `data` (which stay the
// caller's); null where libgsf refuses it.
Owned<GsfInfile> Open(const char* data, std::size_t size, Owned<GsfInput>* input) {
  // libgsf's types are made at the first call, which the reader makes
  // before its sandbox.
  static const bool ready = (gsf_init(), true);
  (void)ready;
  input->reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(data),
                                    static_cast<gsf_off_t>(size), FALSE));
  if (!*input) return nullptr;
  GError* error = nullptr;
  Owned<GsfInfile> file(gsf_infile_msole_new(input->get(), &error));
  if (error != nullptr) g_error_free(error);
  return file;
}

}  // namespace

OfficeOutcome ReadOleDocument(const char* data, std::size_t size, const OfficeLine& on_line) {
  Owned<GsfInput> input;
  const Owned<GsfInfile> file = Open(data, size, &input);
  if (!file) return OfficeOutcome::kUnreadable;

  std::string main;
  if (Stream(file.get(), "WordDocument", size, &main)) {
    std::string table0;
    std::string table1;
    Stream(file.get(), "0Table", size, &table0);
    Stream(file.get(), "1Table", size, &table1);
    return ReadWordStreams(main, table0, table1, on_line);
  }
  if (Stream(file.get(), "Workbook", size, &main) || Stream(file.get(), "Book", size, &main)) {
    return ReadWorkbookStream(main, on_line);
  }
  if (Stream(file.get(), "PowerPoint Document", size, &main)) {
    return ReadPowerPointText(main, on_line);
  }
  return OfficeOutcome::kUnreadable;
}

bool ReadEncryptedPackage(const char* data, std::size_t size, std::string* package) {
  package->clear();
  Owned<GsfInput> input;
  const Owned<GsfInfile> file = Open(data, size, &input);
  if (!file) return false;
  std::string info;
  std::string encrypted;
  // The package's stream: its size, the package, at most a segment's padding.
  return Stream(file.get(), "EncryptionInfo", std::min(size, kMostEncryptionInfoBytes), &info) &&
         Stream(file.get(), "EncryptedPackage",
                std::min<std::size_t>(size, kMostPackageBytes + 8 + 4096), &encrypted) &&
         DecryptPackage(info, encrypted, package);
}

}  // namespace kw::reader

// zip_library.h: the functions of libzip that the document reader calls,
// reached through one table.
//
// On Linux libzip (and the libcrypto, libbz2 and libz it brings) is loaded
// the first time a document is opened, not when the program starts: a
// search without documents never maps it. On Windows the table holds the
// statically linked functions.
//
// Libzip() returns the table, or nullptr when the library cannot be loaded;
// LibzipProblem() then says why, naming the library ("libzip.so.4: cannot
// open shared object file: ..."), and is empty otherwise. The first call
// loads; any thread may call either at any time. A load that fails for
// want of memory throws std::bad_alloc and is tried again at the next call.
//
//   const kw::platform::ZipFunctions* zip = kw::platform::Libzip();
//   if (zip == nullptr) return DocumentRead::kUnreadable;
//   zip->error_init(&error);
//
// SetLibzipMissingForTesting(true) makes both answer as if the library
// could not be loaded, until it is called with false.
// SetLibzipForTesting(&table) makes Libzip() answer `table` (a test's
// functions in front of the library's), until it is called with nullptr.
#pragma once

#include <zip.h>

#include <string>

namespace kw::platform {

struct ZipFunctions {
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_code_system) error_code_system;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_error) get_error;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_source_buffer_fragment_create) source_buffer_fragment_create;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_stat_index) stat_index;
};

const ZipFunctions* Libzip();
std::string LibzipProblem();
void SetLibzipMissingForTesting(bool missing);
void SetLibzipForTesting(const ZipFunctions* functions);

}  // namespace kw::platform

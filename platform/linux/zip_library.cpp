// Libzip through dlopen, once, the first time a document is opened.
// KW_LIBZIP_SONAME is the soname of the libzip the program was built
// against, read from the library by the build.
#include "platform/zip_library.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/posix/shared_library.h"

namespace kw::platform {
namespace {

std::atomic<bool> missing_for_testing{false};
std::atomic<const ZipFunctions*> table_for_testing{nullptr};

struct LoadedZip {
  ZipFunctions functions{};
  bool loaded = false;
  bool out_of_memory = false;
  std::string problem;
};

LoadedZip Load() {
  LoadedZip zip;
  void* library = OpenSharedLibrary(KW_LIBZIP_SONAME, &zip.problem, &zip.out_of_memory);
  if (library == nullptr) return zip;
  ZipFunctions& f = zip.functions;
  std::string* problem = &zip.problem;
  zip.loaded =
      FindFunction(library, "zip_discard", &f.discard, problem) &&
      FindFunction(library, "zip_error_code_system", &f.error_code_system, problem) &&
      FindFunction(library, "zip_error_code_zip", &f.error_code_zip, problem) &&
      FindFunction(library, "zip_error_fini", &f.error_fini, problem) &&
      FindFunction(library, "zip_error_init", &f.error_init, problem) &&
      FindFunction(library, "zip_fclose", &f.fclose, problem) &&
      FindFunction(library, "zip_file_get_error", &f.file_get_error, problem) &&
      FindFunction(library, "zip_file_get_external_attributes", &f.file_get_external_attributes,
                   problem) &&
      FindFunction(library, "zip_fopen_index", &f.fopen_index, problem) &&
      FindFunction(library, "zip_fread", &f.fread, problem) &&
      FindFunction(library, "zip_get_error", &f.get_error, problem) &&
      FindFunction(library, "zip_get_name", &f.get_name, problem) &&
      FindFunction(library, "zip_get_num_entries", &f.get_num_entries, problem) &&
      FindFunction(library, "zip_name_locate", &f.name_locate, problem) &&
      FindFunction(library, "zip_open_from_source", &f.open_from_source, problem) &&
      FindFunction(library, "zip_source_buffer_fragment_create",
                   &f.source_buffer_fragment_create, problem) &&
      FindFunction(library, "zip_source_free", &f.source_free, problem) &&
      FindFunction(library, "zip_stat_index", &f.stat_index, problem);
  return zip;
}

// Loaded loads the library once, and keeps what came of it, but for memory
// that ran out: that is thrown as std::bad_alloc, and the next call tries
// again (had it been kept, every document after it would have been taken
// for unreadable, for want of memory at one moment).
const LoadedZip& Loaded() {
  static std::mutex loading;
  static std::atomic<bool> settled{false};
  static LoadedZip zip;
  if (settled.load(std::memory_order_acquire)) return zip;
  const std::lock_guard<std::mutex> lock(loading);
  if (!settled.load(std::memory_order_relaxed)) {
    LoadedZip attempt = Load();
    if (!attempt.loaded && attempt.out_of_memory) throw std::bad_alloc();
    zip = std::move(attempt);
    settled.store(true, std::memory_order_release);
  }
  return zip;
}

}  // namespace

const ZipFunctions* Libzip() {
  if (missing_for_testing.load(std::memory_order_relaxed)) return nullptr;
  if (const ZipFunctions* table = table_for_testing.load(std::memory_order_relaxed)) return table;
  const LoadedZip& zip = Loaded();
  return zip.loaded ? &zip.functions : nullptr;
}

std::string LibzipProblem() {
  if (missing_for_testing.load(std::memory_order_relaxed)) {
    return KW_LIBZIP_SONAME ": cannot be loaded (missing for the test)";
  }
  return Loaded().problem;
}

void SetLibzipMissingForTesting(bool missing) { missing_for_testing.store(missing); }

void SetLibzipForTesting(const ZipFunctions* functions) { table_for_testing.store(functions); }

}  // namespace kw::platform

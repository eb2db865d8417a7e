// The statically linked libzip, in the table the document reader calls.
#include "platform/zip_library.h"

#include <atomic>

namespace kw::platform {
namespace {

std::atomic<bool> missing_for_testing{false};
std::atomic<const ZipFunctions*> table_for_testing{nullptr};

constexpr ZipFunctions kLinked{
    .discard = &zip_discard,
    .error_code_system = &zip_error_code_system,
    .error_code_zip = &zip_error_code_zip,
    .error_fini = &zip_error_fini,
    .error_init = &zip_error_init,
    .fclose = &zip_fclose,
    .file_get_error = &zip_file_get_error,
    .file_get_external_attributes = &zip_file_get_external_attributes,
    .fopen_index = &zip_fopen_index,
    .fread = &zip_fread,
    .get_error = &zip_get_error,
    .get_name = &zip_get_name,
    .get_num_entries = &zip_get_num_entries,
    .name_locate = &zip_name_locate,
    .open_from_source = &zip_open_from_source,
    .source_buffer_fragment_create = &zip_source_buffer_fragment_create,
    .source_free = &zip_source_free,
    .stat_index = &zip_stat_index,
};

}  // namespace

const ZipFunctions* Libzip() {
  if (missing_for_testing.load(std::memory_order_relaxed)) return nullptr;
  if (const ZipFunctions* table = table_for_testing.load(std::memory_order_relaxed)) return table;
  return &kLinked;
}

std::string LibzipProblem() {
  return missing_for_testing.load(std::memory_order_relaxed)
             ? "libzip: cannot be loaded (missing for the test)"
             : std::string();
}

void SetLibzipMissingForTesting(bool missing) { missing_for_testing.store(missing); }

void SetLibzipForTesting(const ZipFunctions* functions) { table_for_testing.store(functions); }

}  // namespace kw::platform

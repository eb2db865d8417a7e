#include "platform/linux/uring_batch_scanner.h"
#include "tests/support/batched_scanning.h"

namespace kw::testing {

std::unique_ptr<platform::BatchScanner> MakeBatchedScanner(
    platform::FileSystem& plain, const platform::ByteScannerFactory& make_scanner,
    platform::StopFlags stop) {
  // Folders are closed through `plain`, which may count them.
  return platform::MakeUringBatchScanner(plain, make_scanner, stop,
                                         /*folders_are_descriptors=*/false);
}

}  // namespace kw::testing

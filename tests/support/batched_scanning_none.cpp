// Where the program is built without a batched engine.
#include "tests/support/batched_scanning.h"

namespace kw::testing {

std::unique_ptr<platform::BatchScanner> MakeBatchedScanner(platform::FileSystem&,
                                                           const platform::ByteScannerFactory&,
                                                           platform::StopFlags) {
  return nullptr;
}

}  // namespace kw::testing

// batched_scanning.h: the system's batched engine for a test's own file
// system.
//
// MakeBatchedScanner makes the batch scanner that batches the opens, reads
// and closes of many files (io_uring on Linux) with `plain` for whatever it
// does the plain way (the rest of a large file, an entry of unknown kind,
// a refused open): a test's wrapper then sees those operations, and the
// search runs on the engine users get. Null where the system has no such
// engine or refuses it; the test then says so and skips.
//
//   std::unique_ptr<platform::BatchScanner> NewBatchScanner(...) override {
//     return testing::MakeBatchedScanner(*this, make_scanner, stop);
//   }
#pragma once

#include <memory>

#include "platform/batch_scan.h"

namespace kw::testing {

std::unique_ptr<platform::BatchScanner> MakeBatchedScanner(
    platform::FileSystem& plain, const platform::ByteScannerFactory& make_scanner,
    platform::StopFlags stop);

}  // namespace kw::testing

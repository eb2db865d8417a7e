// plain_scanning.h: a file system whose searches scan every file the plain
// way, whatever engine the system offers: the expected answer that every
// engine's search is held against.
//
//   kw::testing::OnlyPlainScanning plain(kw::platform::NativeFileSystem());
//   kw::SearchFolder(plain, mask, log, folder, keyword, options);
#pragma once

#include <memory>

#include "platform/batch_scan.h"
#include "platform/forwarding_file_system.h"

namespace kw::testing {

class OnlyPlainScanning final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    return platform::MakePlainBatchScanner(inner(), make_scanner(), stop);
  }
};

}  // namespace kw::testing

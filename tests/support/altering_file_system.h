// altering_file_system.h: a wrapper of a file system whose alterations
// reach every way the search reads.
//
// A ForwardingFileSystem hands its fast paths (ReadSubfolder, the batch
// scanner) to the inner file system, whose batched engine opens and reads
// without coming back through the wrapper. A test that alters or watches
// OpenReadIn, Read, Close or ReadFolder derives from AlteringFileSystem
// instead: its subfolders are read through its own ReadFolder and its
// files scanned the plain way through its own OpenReadIn, Read and Close.
//
//   class SlowOpens final : public kw::testing::AlteringFileSystem {
//    public:
//     using AlteringFileSystem::AlteringFileSystem;
//     int OpenReadIn(...) override { Sleep(); return AlteringFileSystem::OpenReadIn(...); }
//   };
#pragma once

#include <memory>
#include <string>

#include "platform/batch_scan.h"
#include "platform/forwarding_file_system.h"

namespace kw::testing {

class AlteringFileSystem : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override {
    FileSystem::ReadSubfolder(base, known, mask, reading);
  }
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    return FileSystem::NewBatchScanner(make_scanner, stop);
  }
};

}  // namespace kw::testing

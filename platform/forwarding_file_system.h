// forwarding_file_system.h: a FileSystem that passes every call on to
// another one.
//
// A file system that only watches or alters a few operations (keeping the
// window painted, injecting failures, slowing a file down) derives from
// ForwardingFileSystem and overrides just those; every other operation
// reaches the inner file system unchanged, the fast paths included: the
// walk's ReadSubfolder, and NewBatchScanner, so that a wrapped file system
// keeps its batched engine. The inner file system's batch scanner and
// subfolder readings do not come back through the wrapper: one that alters
// OpenReadIn, Read, Close or ReadFolder and wants its alterations on every
// way a file is read overrides ReadSubfolder and NewBatchScanner too, with
// FileSystem's own defaults (FileSystem::ReadSubfolder reads through
// ReadFolder, FileSystem::NewBatchScanner scans the plain way through
// OpenReadIn, Read and Close). The parts of a reading come from the inner
// file system that began it. The inner file system must outlive the
// wrapper.
//
//   class CountingOpens final : public ForwardingFileSystem {
//    public:
//     using ForwardingFileSystem::ForwardingFileSystem;
//     int OpenReadIn(FolderHandle folder, const std::string& path,
//                    std::size_t name_offset, EntryKind kind, FileHandle* file,
//                    std::uint64_t* size) override {
//       ++opens;
//       return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file,
//                                               size);
//     }
//     int opens = 0;
//   };
#pragma once

#include <memory>
#include <string>

#include "platform/batch_scan.h"
#include "platform/file_system.h"

namespace kw::platform {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  char PathDelimiter() const override { return inner_.PathDelimiter(); }
  bool IsPathDelimiter(char c) const override { return inner_.IsPathDelimiter(c); }
  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    return inner_.Read(file, buffer, size, bytes_read);
  }
  int Close(FileHandle file) override { return inner_.Close(file); }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          ReplaceStep* failed_step) override {
    return inner_.ReplaceFileContents(path, contents, failed_step);
  }
  bool RefusesToReplace(const std::string& path) override {
    return inner_.RefusesToReplace(path);
  }
  bool GetFolderId(const std::string& folder, FolderId* id) override {
    return inner_.GetFolderId(folder, id);
  }
  void ReadFolder(const std::string& base, const std::string& mask,
                  FolderReading* reading) override {
    inner_.ReadFolder(base, mask, reading);
  }
  void ReadSubfolder(const std::string& base, const SubfolderToRead& known,
                     const std::string& mask, FolderReading* reading) override {
    inner_.ReadSubfolder(base, known, mask, reading);
  }
  // The parts of a reading come from the file system that began it.
  void ReadFolderOn(FolderReading* reading) override { inner_.ReadFolderOn(reading); }
  int OpenReadIn(FolderHandle folder, const std::string& path, std::size_t name_offset,
                 EntryKind kind, FileHandle* file, std::uint64_t* size) override {
    return inner_.OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  void CloseFolder(FolderHandle folder) override { inner_.CloseFolder(folder); }
  bool PassesOverFailedReads(FileHandle file) override {
    return inner_.PassesOverFailedReads(file);
  }
  std::unique_ptr<BatchScanner> NewBatchScanner(const ByteScannerFactory& make_scanner,
                                                StopFlags stop) override {
    return inner_.NewBatchScanner(make_scanner, stop);
  }

 protected:
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace kw::platform

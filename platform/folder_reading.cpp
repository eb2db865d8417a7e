// The portable defaults of the walk's fast path (see file_system.h): two
// listings per folder, built on the operations that every FileSystem has.
#include "platform/batch_scan.h"
#include "platform/file_system.h"

namespace kw::platform {

namespace {

void AddListing(FileSystem& file_system, const std::string& pattern, std::uint8_t pass,
                FolderReading* reading) {
  FindHandle handle;
  FindData entry;
  if (file_system.FindFirst(pattern, &handle, &entry) != 0) return;
  while (reading->Add(entry.name, entry.attributes, pass) &&
         file_system.FindNext(handle, &entry) == 0) {
  }
  file_system.FindClose(handle);
}

}  // namespace

void FileSystem::ReadFolder(const std::string& base, const std::string& mask,
                            FolderReading* reading) {
  reading->Clear();
  reading->identified = GetFolderId(base, &reading->id);
  AddListing(*this, base + mask, FolderReading::kMaskPass, reading);
  if (reading->complete) AddListing(*this, base + "*", FolderReading::kSubfolderPass, reading);
}

void FileSystem::ReadSubfolder(const std::string& base, const SubfolderToRead& known,
                               const std::string& mask, FolderReading* reading) {
  CloseFolder(known.opened);
  ReadFolder(base, mask, reading);
}

void FileSystem::CloseFolder(FolderHandle) {}

std::unique_ptr<BatchScanner> FileSystem::NewBatchScanner(const ContentScannerFactory& make_scanner,
                                                          StopFlags stop) {
  return MakePlainBatchScanner(*this, make_scanner(), stop);
}
bool FileSystem::PassesOverFailedReads(FileHandle) { return false; }

bool IsOutOfHandles(int system_error) { return IoErrorCode(system_error) == 4; }

}  // namespace kw::platform

// What every FileSystem shares: the defaults of file_system.h.
#include "platform/batch_scan.h"
#include "platform/file_system.h"

namespace kw::platform {

void FileSystem::ReadSubfolder(const std::string& base, const SubfolderToRead& known,
                               const std::string& mask, FolderReading* reading) {
  // ReadFolder takes no handle, so the one opened ahead is released here, through the virtual
  // CloseFolder; the other hints in `known` go unused.
  CloseFolder(known.opened);
  ReadFolder(base, mask, reading);
}

// An implementation that hands out real folder handles must override this, or they stay open.
void FileSystem::CloseFolder(FolderHandle) {}

std::unique_ptr<BatchScanner> FileSystem::NewBatchScanner(const ByteScannerFactory& make_scanner,
                                                          StopFlags stop) {
  return MakePlainBatchScanner(*this, make_scanner(), stop);
}
bool FileSystem::PassesOverFailedReads(FileHandle) { return false; }
bool FileSystem::RefusesToReplace(const std::string&) { return false; }

bool IsOutOfHandles(int system_error) {
  // Going through IoErrorCode's per-OS mapping keeps errno and Windows numbers out of this shared
  // code.
  return IoErrorCode(system_error) == IoError::kTooManyOpenFiles;
}

}  // namespace kw::platform

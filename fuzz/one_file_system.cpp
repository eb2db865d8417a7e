#include "fuzz/one_file_system.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/entry_listing.h"

namespace kw::fuzz {

namespace {
constexpr platform::FileHandle kTheFile{1};
}

void OneFileSystem::ReadFolder(const std::string& base, const std::string& mask,
                               platform::FolderReading* reading) {
  platform::ReadByListings(
      base, mask,
      [](const std::string&, int* system_error) -> std::unique_ptr<platform::EntryListing> {
        *system_error = ENOENT;
        return nullptr;
      },
      reading);
}

void OneFileSystem::ReadFolderOn(platform::FolderReading* reading) {
  platform::ReadOnByListings(reading);
}

int OneFileSystem::OpenReadIn(platform::FolderHandle, const std::string& path, std::size_t,
                              platform::EntryKind, platform::FileHandle* file,
                              std::uint64_t* size) {
  *size = platform::kUnknownFileSize;
  if (path != name_) return ENOENT;
  if (open_) return EBUSY;
  open_ = true;
  offset_ = 0;
  reads_ = 0;
  *file = kTheFile;
  return 0;
}

int OneFileSystem::Read(platform::FileHandle file, char* buffer, std::size_t size,
                        std::size_t* bytes_read) {
  if (file != kTheFile || !open_) return EBADF;
  if (reads_++ == failing_read_) return EIO;
  state_ = state_ * 1103515245u + 12345u;
  const std::size_t wanted = (state_ >> 8) % 3 == 0 ? size : 1 + (state_ >> 8) % size;
  const std::size_t count = std::min(wanted, bytes_.size() - offset_);
  std::memcpy(buffer, bytes_.data() + offset_, count);
  offset_ += count;
  *bytes_read = count;
  return 0;
}

int OneFileSystem::Close(platform::FileHandle file) {
  if (file != kTheFile || !open_) return EBADF;
  open_ = false;
  return 0;
}

int OneFileSystem::ReplaceFileContents(const std::string& path, std::string_view contents,
                                       platform::ReplaceStep* failed_step) {
  if (path != name_) {
    *failed_step = platform::ReplaceStep::kCreate;
    return EACCES;
  }
  bytes_.assign(contents);
  return 0;
}

}  // namespace kw::fuzz

#include "app/window/responsive_file_system.h"

#include <utility>

namespace kw {

ResponsiveFileSystem::ResponsiveFileSystem(platform::FileSystem& inner, Clock::duration interval,
                                           std::function<void()> keep_alive,
                                           std::function<Clock::time_point()> now)
    : ForwardingFileSystem(inner),
      interval_(interval),
      keep_alive_(std::move(keep_alive)),
      now_(std::move(now)),
      last_keep_alive_(now_()) {}

void ResponsiveFileSystem::KeepAliveIfDue() {
  if (std::this_thread::get_id() != owner_) return;
  const Clock::time_point now = now_();
  if (now - last_keep_alive_ < interval_) return;
  last_keep_alive_ = now;
  keep_alive_();
}

int ResponsiveFileSystem::Read(platform::FileHandle file, char* buffer, std::size_t size,
                               std::size_t* bytes_read) {
  return AfterCall(inner().Read(file, buffer, size, bytes_read));
}

void ResponsiveFileSystem::ReadFolder(const std::string& base, const std::string& mask,
                                      platform::FolderReading* reading) {
  inner().ReadFolder(base, mask, reading);
  KeepAliveIfDue();
}

void ResponsiveFileSystem::ReadSubfolder(const std::string& base,
                                         const platform::SubfolderToRead& known,
                                         const std::string& mask,
                                         platform::FolderReading* reading) {
  inner().ReadSubfolder(base, known, mask, reading);
  KeepAliveIfDue();
}

void ResponsiveFileSystem::ReadFolderOn(platform::FolderReading* reading) {
  inner().ReadFolderOn(reading);
  KeepAliveIfDue();
}

int ResponsiveFileSystem::OpenReadIn(platform::FolderHandle folder, const std::string& path,
                                     std::size_t name_offset, platform::EntryKind kind,
                                     platform::FileHandle* file, std::uint64_t* size) {
  return AfterCall(inner().OpenReadIn(folder, path, name_offset, kind, file, size));
}

}  // namespace kw

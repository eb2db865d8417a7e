// owned_handles.h: handles of a FileSystem that close themselves when they
// go, so that no path out of a function (an error, a stop, an exception)
// leaves a file or a folder open.
//
//   OwnedFolder folder = TakeFolder(file_system, reading);
//   ...                               // closed at the end of the scope
//   node.open = folder.Release();     // unless handed on
#pragma once

#include <utility>

#include "platform/file_system.h"

namespace kw::platform {

// OwnedHandle holds one handle and gives it back through `Close` (a
// FileSystem member) when it goes or is reset.
template <typename Handle, auto Close>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(FileSystem& file_system, Handle handle)
      : file_system_(&file_system), handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept
      : file_system_(other.file_system_), handle_(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      file_system_ = other.file_system_;
      handle_ = other.Release();
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Reset(); }

  Handle Get() const { return handle_; }
  bool IsOpen() const { return handle_ != kInvalidHandle; }

  // Release hands the handle on: it is no longer closed here.
  Handle Release() { return std::exchange(handle_, Handle{kInvalidHandle}); }

  // Reset closes the handle now, and says what closing it said.
  auto Reset() {
    using Result = decltype((file_system_->*Close)(handle_));
    if (!IsOpen()) return Result();
    return (file_system_->*Close)(Release());
  }

 private:
  FileSystem* file_system_ = nullptr;
  Handle handle_ = kInvalidHandle;
};

using OwnedFile = OwnedHandle<FileHandle, &FileSystem::Close>;
using OwnedFolder = OwnedHandle<FolderHandle, &FileSystem::CloseFolder>;

// TakeFolder takes over the open folder of a reading (FolderReading::folder).
inline OwnedFolder TakeFolder(FileSystem& file_system, FolderReading& reading) {
  return OwnedFolder(file_system, std::exchange(reading.folder, kInvalidHandle));
}

}  // namespace kw::platform

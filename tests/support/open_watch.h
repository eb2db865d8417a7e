// open_watch.h: a file system that runs a test's code before each open of
// a search, on the thread that opens (a window test looks at the window
// there, in the middle of its search).
//
//   kw::testing::OpenWatch watch(kw::platform::NativeFileSystem());
//   watch.on_open = [&] { checked_during_search = box.isEnabled(); };
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/altering_file_system.h"

namespace kw::testing {

class OpenWatch final : public AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
  std::function<void()> on_open;
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    if (on_open) on_open();
    return AlteringFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
};

}  // namespace kw::testing

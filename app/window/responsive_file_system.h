// responsive_file_system.h: a file system that keeps the window alive
// while a long search uses it.
//
// A search runs from start to end inside the click handler, on the window's
// thread. ResponsiveFileSystem passes every call on to another FileSystem
// unchanged, its batch scanner and subfolder readings included (the window
// searches with the engine the command line has), and, after each folder
// reading (or part of one), open and read that reaches it, runs
// `keep_alive` whenever at least `interval` has passed since it last ran
// (or since the object was made). The window's keep_alive lets the toolkit
// handle its events (see search_session.h), so results show up as they are
// found and the user can stop the search.
// The search reads in blocks of a few hundred KiB, so these calls follow one
// another closely even inside a large file. Closing never runs keep_alive: it
// also happens in destructors, on the way out of a failed search.
//
// keep_alive runs only on the thread that made the object (the window's):
// when the search scans files on other threads, their calls pass through
// untouched. The search calls KeepAliveIfDue itself (SearchOptions::
// keep_alive) while it waits for other threads and between the blocks its
// own batch scanner reads, whose reads do not come through here.
//
//   kw::ResponsiveFileSystem fs(kw::platform::NativeFileSystem(),
//                               std::chrono::milliseconds(50), [] { Repaint(); });
//   kw::SearchFolder(fs, mask, log, folder, keyword);
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"

namespace kw {

class ResponsiveFileSystem final : public platform::ForwardingFileSystem {
 public:
  using Clock = std::chrono::steady_clock;

  // `now` reads the clock; tests replace it.
  ResponsiveFileSystem(platform::FileSystem& inner, Clock::duration interval,
                       std::function<void()> keep_alive,
                       std::function<Clock::time_point()> now = &Clock::now);

  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override;
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override;
  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override;
  void ReadFolderOn(platform::FolderReading* reading) override;
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override;

  // KeepAliveIfDue runs keep_alive if the interval has passed since it last
  // ran, and only on the thread that made this object.
  void KeepAliveIfDue();

 private:
  // AfterCall runs keep_alive if the interval has passed; it passes the
  // inner call's result through.
  template <typename Result>
  Result AfterCall(Result result) {
    KeepAliveIfDue();
    return result;
  }

  Clock::duration interval_;
  std::function<void()> keep_alive_;
  std::function<Clock::time_point()> now_;
  Clock::time_point last_keep_alive_;
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace kw

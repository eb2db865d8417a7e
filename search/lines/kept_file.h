// kept_file.h: a whole file read into memory, for the line readers that
// read a document or an archive from memory rather than from its file.
//
// KeepFile reads `path` in blocks of 1 MiB. `wanted`, if set, sees the
// first block and says whether the file is worth keeping at all; a file it
// declines, one past `most_bytes` (too_large) and one cut by a stop
// (stopped) keep no blocks, or for a stop those read so far.
//
// Errors: -1 where the file could not be opened; else the OS error of a
// failed read or close, or 0.
//
// Threads: one call per thread at a time; the file system is the caller's.
//
//   kw::KeptFile kept;
//   if (kw::KeepFile(fs, path, stop, 64 << 20, nullptr, &kept) == 0 && !kept.too_large) ...
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kw {

struct KeptFile {
  std::vector<std::string> blocks;
  bool stopped = false;    // a stop came before the file's end
  bool too_large = false;  // past the bound: no blocks kept
  bool declined = false;   // its first block was not wanted: no blocks kept
};

int KeepFile(platform::FileSystem& fs, const std::string& path, const std::atomic<bool>* stop,
             std::uint64_t most_bytes, const std::function<bool(std::string_view)>& wanted,
             KeptFile* kept);

}  // namespace kw

/*
 * Reads a file front to back into a list of blocks; each break out of the loop leads to the one
 * Close at the end.
 */
#include "search/lines/kept_file.h"

namespace kw {

int KeepFile(platform::FileSystem& fs, const std::string& path, const std::atomic<bool>* stop,
             std::uint64_t most_bytes, const std::function<bool(std::string_view)>& wanted,
             KeptFile* kept) {
  platform::FileHandle file;
  std::uint64_t size;
  if (fs.OpenReadIn(platform::kInvalidHandle, path, 0, platform::EntryKind::kUnknown, &file,
                    &size) != 0) {
    return -1;
  }
  constexpr std::size_t kBlock = 1 << 20;
  std::uint64_t total = 0;
  int error = 0;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      kept->stopped = true;
      break;
    }
    std::string block(kBlock, '\0');
    std::size_t got = 0;
    error = fs.Read(file, block.data(), block.size(), &got);
    if (error != 0 || got == 0) break;
    block.resize(got);
    // total is 0 only for the first block, since an empty read has already left the loop.
    if (total == 0 && wanted && !wanted(block)) {
      kept->declined = true;
      break;
    }
    total += got;
    if (total > most_bytes) {
      kept->too_large = true;
      kept->blocks.clear();
      break;
    }
    kept->blocks.push_back(std::move(block));
  }
  const int close_error = fs.Close(file);
  // A read error outranks a close error. A stop, a refusal or an oversized file leaves error at 0,
  // so callers must check the flags too.
  return error != 0 ? error : close_error;
}

}  // namespace kw

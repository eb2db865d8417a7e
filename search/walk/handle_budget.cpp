#include "search/walk/handle_budget.h"

#include <algorithm>

#include "platform/batch_scan.h"
#include "platform/file_system.h"

namespace kw {

namespace {

// Each job holds a folder being read, a file being read the plain way,
// its batch scanner and the folder closes that scanner may hold back.
constexpr int kPerJob = 3 + platform::kMostHeldFolderCloses;

}  // namespace

HandleShare ShareHandles(int jobs) {
  // Kept free: a reading in parts per level of a folder too large for one,
  // the mount table read at a file system border, and whatever the
  // caller's other threads open meanwhile.
  constexpr int kKeptFree = 8;
  constexpr int kMostOpenFolders = 256;
  const int budget = platform::OpenHandleBudget();
  const int usable = budget > kKeptFree ? budget - kKeptFree : 0;
  HandleShare share;
  share.jobs = std::max(1, std::min(std::max(1, jobs), usable / kPerJob));
  share.open_folders =
      std::max(0, std::min(kMostOpenFolders, (usable - share.jobs * kPerJob) / 2));
  return share;
}

int HandlesHeldAtMost(const HandleShare& share, int jobs) {
  return share.open_folders + jobs * (kPerJob + static_cast<int>(platform::kFilesInFlight));
}

}  // namespace kw

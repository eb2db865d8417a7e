// sequential_search.h: the searches of one file at a time, on the calling
// thread, that the tree search falls back on.
//
//   SearchAlone          a folder and all below it, walked as one plain job
//                        walks it (folder_walk.h): a folder too large for
//                        one reading, and the rest of a tree whose search
//                        ran out of memory in its own work (it skips the
//                        entries handed on already)
//   SearchMaskPassAgain  the mask pass of one folder, listed again with
//                        the mask its source gives now (the walk ahead
//                        listed it with another)
//
// Both scan with the plain engine (ScanEntry) and report through the
// search's Reporter, so their results, counts and errors are those of the
// tree search.
//
//   const FirstThenSource masks(first, mask);
//   SearchAlone(fs, masks, "/src/big", {}, "", scanner, stop, reporter);
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "search/walk/mask_source.h"
#include "search/walk/reporter.h"

namespace kw {

// FirstThenSource gives `first` for the first folder a walk asks about and
// `rest` for every later one: a walk asks for the mask of its first folder
// itself, and where the search asked already, the answer is given again.
class FirstThenSource final : public MaskSource {
 public:
  FirstThenSource(const MaskSource& first, const MaskSource& rest) : first_(first), rest_(rest) {}
  std::string CurrentMask() const override {
    if (asked_) return rest_.CurrentMask();
    asked_ = true;
    return first_.CurrentMask();
  }

 private:
  const MaskSource& first_;
  const MaskSource& rest_;
  mutable bool asked_ = false;
};

// SearchAlone searches `folder` and all below it, one file at a time, but
// hands on nothing for the first `skip` entries of its mask passes.
// `ancestors` are the folders above it that the walk is in.
void SearchAlone(platform::FileSystem& file_system, const MaskSource& masks,
                 const std::string& folder, const std::vector<platform::FolderId>& ancestors,
                 std::string_view excluded_folders, platform::ByteScanner& scanner,
                 const std::atomic<bool>* stop, Reporter& reporter, std::size_t skip = 0);

// SearchMaskPassAgain lists the folder `base` with `mask` and scans those
// entries, one by one: part by part where the folder is read in parts,
// until its mask pass is over.
void SearchMaskPassAgain(platform::FileSystem& file_system, const std::string& base,
                         const std::string& mask, platform::ByteScanner& scanner,
                         const std::atomic<bool>* stop, Reporter& reporter);

}  // namespace kw

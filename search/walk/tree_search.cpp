#include "search/search.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/batch_scan.h"
#include "search/content/content_scanner.h"
#include "search/content/documents/document_scanner.h"
#include "search/lines/same_read_lines.h"
#include "search/walk/reporter.h"
#include "search/walk/sequential_search.h"
#include "search/walk/walk_scheduler.h"
#include "search/walk/walk_tasks.h"

namespace kw {

namespace {

// TreeSearch reports the results of a tree in walk order, on the calling
// thread, from what the scheduler's workers list and scan ahead: each
// folder once it is listed, each file once it is scanned. A folder too
// large for one reading, and a folder whose mask is another than the one
// the walk ahead used, are searched here one file at a time
// (sequential_search.h).
class TreeSearch {
 public:
  TreeSearch(platform::FileSystem& file_system, const MaskSource& mask, Reporter& reporter,
             const std::shared_ptr<const Matcher>& matcher, const SearchOptions& options)
      : file_system_(file_system),
        mask_(mask),
        reporter_(reporter),
        options_(options),
        scheduler_(file_system, reporter, matcher, options) {}

  // Run searches `folder`, whose mask is `first_mask` (the one the walk
  // ahead uses).
  SearchEnd Run(const std::string& folder, const std::string& first_mask) {
    first_mask_ = first_mask;
    const std::shared_ptr<FolderNode>& root = scheduler_.Start(folder, first_mask);
    try {
      ReportFolder(root, /*mask_read=*/true);
    } catch (const StopRequested&) {
      return SearchEnd::kStopped;
    }
    return SearchEnd::kCompleted;
  }

 private:
  void ReportFolder(const std::shared_ptr<FolderNode>& node, bool mask_read) {
    scheduler_.CheckStop();
    scheduler_.AwaitListed(node);
    scheduler_.RaiseIfMemoryRanOut();
    if (node->error) std::rethrow_exception(node->error);
    if (node->loops_back) return;
    if (node->too_large) return SearchTooLarge(*node, mask_read);

    const std::string mask = mask_read ? first_mask_ : mask_.CurrentMask();
    reporter_.SetFolder(node->base);
    if (mask == first_mask_) {
      ReportFiles(*node);
    } else {
      scheduler_.DropFiles(*node);
      SearchMaskPassAgain(file_system_, node->base, mask, scheduler_.CallerScanner(),
                          options_.stop, reporter_);
    }

    for (std::shared_ptr<FolderNode>& child : node->children) {
      ReportFolder(child, false);
      child.reset();  // its subtree is done: let it go
    }
  }

  void ReportFiles(FolderNode& node) {
    for (FileTask& file : node.files) {
      reporter_.KeepAliveIfDue();
      scheduler_.CheckStop();
      scheduler_.AwaitScanned(file);
      reporter_.Report(file.path, file, !file.is_folder);
    }
  }

  // SearchTooLarge searches a folder too large for one reading, and all
  // below it, here, one file at a time, as the plain walk does.
  void SearchTooLarge(const FolderNode& node, bool mask_read) {
    std::vector<platform::FolderId> ancestors;
    for (const FolderNode* above = node.parent; above != nullptr; above = above->parent)
      if (above->identified) ancestors.push_back(above->id);
    std::reverse(ancestors.begin(), ancestors.end());
    const FixedMask first(first_mask_);
    const FirstThenSource masks(mask_read ? static_cast<const MaskSource&>(first) : mask_, mask_);
    SearchAlone(file_system_, masks, node.folder, ancestors, options_.excluded_folders,
                scheduler_.CallerScanner(), options_.stop, reporter_);
  }

  platform::FileSystem& file_system_;
  const MaskSource& mask_;
  Reporter& reporter_;
  const SearchOptions& options_;
  std::string first_mask_;
  WalkScheduler scheduler_;
};

}  // namespace

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask,
                       LineSink& results, const std::string& folder, const std::string& keyword,
                       const SearchOptions& options) {
  return SearchFolder(file_system, mask, results, folder,
                      CompileQuery(QueryOf(keyword, options.content)), options);
}

SearchEnd SearchFolder(platform::FileSystem& file_system, const MaskSource& mask, LineSink& results,
                       const std::string& folder, const std::shared_ptr<const Matcher>& matcher,
                       const SearchOptions& options) {
  Reporter reporter(results, options);
  const std::string first_mask = mask.CurrentMask();
  if (options.content.documents) PrepareDocumentReading();
  try {
    TreeSearch search(file_system, mask, reporter, matcher, options);
    return search.Run(folder, first_mask);
  } catch (const std::bad_alloc&) {
    if (reporter.InCallersCode()) throw;
  }
  // Memory ran out in the search's own work (its threads, their rings and
  // buffers, the walk ahead), which is gone now: the rest of the tree is
  // searched here, one file at a time, as one plain job searches it, after
  // the entries already handed on. What runs out then is the search's
  // error, "Out of memory", at the same entry on every run.
  try {
    const FixedMask first(first_mask);
    const FirstThenSource masks(first, mask);
    const std::unique_ptr<platform::ByteScanner> scanner =
        MakeSearchScanner(matcher, options, platform::StopFlags(options.stop));
    SearchAlone(file_system, masks, folder, {}, options.excluded_folders, *scanner, options.stop,
                reporter, reporter.HandedOn());
  } catch (const StopRequested&) {
    return SearchEnd::kStopped;
  }
  return SearchEnd::kCompleted;
}

}  // namespace kw

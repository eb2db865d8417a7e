// walk_tasks.h: the tree search's model of the walk: the folders and files
// it knows, what each waits for, and the order in which folders are listed.
//
// A FolderNode is one folder of the walk, holding its FileTasks (the
// entries of its mask pass, each a job for a batch scanner) and its
// subfolders; FoldersToList hands out the folders still to be listed, the
// first in walk order first. The walk ahead (walk_scheduler.h) owns them
// and says which of its mutex's fields they are read and written under;
// Shared is the one kind of field that one thread publishes and others
// read without the lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/batch_scan.h"
#include "platform/file_system.h"
#include "search/walk/walk_position.h"

namespace kw {

struct FolderNode;

// Shared is a value that one thread publishes and others read without the
// lock (with release and acquire); copying it is only for setting up.
template <typename Value>
struct Shared {
  Shared() = default;
  Shared(Value value) : atom(value) {}
  Shared(const Shared& other) : atom(other.atom.load(std::memory_order_relaxed)) {}
  Shared& operator=(const Shared& other) {
    atom.store(other.atom.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  Value Get() const { return atom.load(std::memory_order_acquire); }
  void Set(Value value) { atom.store(value, std::memory_order_release); }
  std::atomic<Value> atom{};
};

// FileTask is one entry of a folder's mask pass: the job for a scanner and
// where it stands.
struct FileTask : platform::ScanJob {
  enum State : std::uint8_t { kWaiting, kClaimed, kDone };
  FolderNode* node = nullptr;
  bool is_folder = false;  // a folder the mask matched: not counted as checked
  // Claimed and done under the lock; the calling thread reads done without
  // it, and then the outcome.
  Shared<State> state{kWaiting};
};

// FolderOpenTask is the open of a folder ahead of its reading, by a
// worker's batch scanner (BatchScanner::OpensFolders). Until it comes back
// it holds the folder and its parent, whose handle it opens relative to.
struct FolderOpenTask : platform::ScanJob {
  FolderNode* node = nullptr;
  std::shared_ptr<FolderNode> hold;
  std::shared_ptr<FolderNode> hold_parent;
};

// FolderNode is one folder of the walk. A folder holds its subfolders until
// their subtrees are reported, so every folder above one that is being
// listed or reported is there to tell a link back up.
struct FolderNode {
  enum State : std::uint8_t { kUnlisted, kListing, kListed };

  FolderNode(const FolderNode* parent_node, std::string folder_text)
      : parent(parent_node), folder(std::move(folder_text)) {}

  const FolderNode* parent;
  std::string folder;  // as the walk spells it, without a delimiter added
  WalkPosition position;
  std::string base;    // with one
  Shared<State> state{kUnlisted};  // as FileTask::state
  platform::FolderId id;
  bool identified = false;
  // Who its parent's reading says it is.
  platform::FolderId listed_id;
  bool listed_identified = false;
  bool loops_back = false;  // a folder above it: not entered
  bool too_large = false;   // more entries than a reading holds
  std::exception_ptr error; // what listing it raised
  // The full paths of its files, one after another, each ended by a NUL:
  // the files' paths point into it, so it is filled once and never grown.
  std::string paths;
  std::vector<FileTask> files;
  std::vector<std::shared_ptr<FolderNode>> children;
  // Kept open while its files wait and its subfolders are to be opened
  // relative to it; then closed by a worker (see ReleaseIfDone).
  platform::FolderHandle open = platform::kInvalidHandle;
  std::size_t next_to_claim = 0;
  std::size_t claimed_by_lister = 0;  // before it was published
  std::size_t files_left = 0;         // not yet done
  std::size_t children_unlisted = 0;  // not yet opened
  // Opened ahead: the task, while in flight, and then its handle, which
  // the folder's reading takes over (it counts among the open folders).
  FolderOpenTask ahead;
  platform::FolderHandle opened_ahead = platform::kInvalidHandle;
  bool opening_ahead = false;
  std::size_t opens_pending = 0;  // subfolders being opened relative to this one
};

static_assert(platform::FolderReading::kMaxEntries <= 0x10000,
              "a folder's subfolders are numbered in two bytes");

// FoldersToList is the folders known and not yet listed, the first in walk
// order on top, so that every thread lists what the results need next and
// the files listed ahead are the next ones to report. It holds no folder
// alive: a folder is held by its parent until its subtree is reported.
class FoldersToList {
 public:
  bool empty() const { return heap_.empty(); }

  void Push(const std::shared_ptr<FolderNode>& node) {
    heap_.push_back(Entry{node->position, node});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }

  // DropListedOnTop forgets the first folders while they are listed
  // already (by the calling thread, which lists what it waits for): they
  // come first in walk order, and an entry keeps its folder's memory.
  void DropListedOnTop() {
    while (!heap_.empty()) {
      const std::shared_ptr<FolderNode> node = heap_.front().node.lock();
      if (node && node->state.Get() == FolderNode::kUnlisted) return;
      std::pop_heap(heap_.begin(), heap_.end(), Later);
      heap_.pop_back();
    }
  }

  // Pop takes the first in walk order: empty if it is gone already.
  std::shared_ptr<FolderNode> Pop() {
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    std::shared_ptr<FolderNode> node = heap_.back().node.lock();
    heap_.pop_back();
    return node;
  }

 private:
  struct Entry {
    WalkPosition position;
    std::weak_ptr<FolderNode> node;
  };
  static bool Later(const Entry& a, const Entry& b) { return b.position < a.position; }

  std::vector<Entry> heap_;
};

}  // namespace kw

// search_progress.h: how far a running search has got, readable from any
// thread while it runs.
//
// The search counts the files it has checked (each file whose name matched
// the mask, once, in walk order; ".", ".." and folders that the mask
// matched are no files), the files it has found and the documents it could
// not read (searched as bytes instead, see document_scanner.h), the
// archives' members it skipped as too large and those it could not read
// (archive_scanner.h), and names
// the folder it is walking. A window reads these a few times a
// second to show that the search is alive; the counting costs the search
// nothing it would notice.
//
//   kw::SearchProgress progress;
//   options.progress = &progress;           // before SearchFolder starts
//   ... on another thread:
//   progress.FilesChecked(); progress.FilesFound(); progress.CurrentFolder();
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kw {

class SearchProgress {
 public:
  std::uint64_t FilesChecked() const { return checked_.load(std::memory_order_relaxed); }
  std::uint64_t FilesFound() const { return found_.load(std::memory_order_relaxed); }
  std::uint64_t UnreadableDocuments() const {
    return unreadable_.load(std::memory_order_relaxed);
  }
  std::uint64_t SkippedArchiveMembers() const {
    return skipped_members_.load(std::memory_order_relaxed);
  }
  std::uint64_t UnreadableArchiveMembers() const {
    return unreadable_members_.load(std::memory_order_relaxed);
  }
  // CurrentFolder is the folder the search has reached in walk order, as
  // the walk spells it (with its trailing delimiter); empty before the first.
  std::string CurrentFolder() const {
    std::lock_guard lock(folder_mutex_);
    return folder_;
  }

  // The search's side.
  void AddChecked(std::uint64_t count) { checked_.fetch_add(count, std::memory_order_relaxed); }
  void AddFound(std::uint64_t count) { found_.fetch_add(count, std::memory_order_relaxed); }
  void AddUnreadable(std::uint64_t count) {
    unreadable_.fetch_add(count, std::memory_order_relaxed);
  }
  void AddArchiveMembers(std::uint64_t skipped, std::uint64_t unreadable) {
    skipped_members_.fetch_add(skipped, std::memory_order_relaxed);
    unreadable_members_.fetch_add(unreadable, std::memory_order_relaxed);
  }
  void SetFolder(std::string_view folder) {
    std::lock_guard lock(folder_mutex_);
    folder_.assign(folder);
  }

 private:
  std::atomic<std::uint64_t> checked_{0};
  std::atomic<std::uint64_t> found_{0};
  std::atomic<std::uint64_t> unreadable_{0};
  std::atomic<std::uint64_t> skipped_members_{0};
  std::atomic<std::uint64_t> unreadable_members_{0};
  mutable std::mutex folder_mutex_;
  std::string folder_;
};

}  // namespace kw

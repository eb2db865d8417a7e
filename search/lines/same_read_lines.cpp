#include "search/lines/same_read_lines.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "search/content/archives/archive_scanner.h"

namespace kw {

namespace {

// How a kept file's reading ended.
enum class Ending { kEnd, kStopped, kFailed };

// KeptFileSystem holds one file, the bytes a scan kept, and opens it under
// any name. Its reads end as the scan's reading ended: at the end of the
// file; with a stop raised once the last kept byte is read (the reader
// looks at `stopped` between blocks, as it looks at a stop flag); or with
// the failed read's error. Where the reading was not stopped it raises
// `stopped` once the search's stop is raised, so that a reader of many kept
// bytes ends as promptly as one of the file.
class KeptFileSystem final : public platform::FileSystem {
 public:
  KeptFileSystem(const char* data, std::size_t size, Ending ending, int system_error,
                 platform::StopFlags stop)
      : data_(data), size_(size), ending_(ending), system_error_(system_error), stop_(stop) {}

  std::atomic<bool> stopped{false};

  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }
  int OpenReadIn(platform::FolderHandle /*folder*/, const std::string& /*path*/,
                 std::size_t /*name_offset*/, platform::EntryKind /*kind*/,
                 platform::FileHandle* file, std::uint64_t* size) override {
    positions_.push_back(0);
    *file = platform::FileHandle{static_cast<std::intptr_t>(positions_.size())};
    *size = ending_ == Ending::kEnd ? size_ : platform::kUnknownFileSize;
    return 0;
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    std::size_t& at = positions_[static_cast<std::size_t>(file) - 1];
    *bytes_read = 0;
    if (ending_ != Ending::kStopped && stop_.Raised()) stopped.store(true, std::memory_order_relaxed);
    if (at == size_) {
      if (ending_ == Ending::kFailed) return system_error_;
      return 0;
    }
    const std::size_t count = std::min(size, size_ - at);
    std::memcpy(buffer, data_ + at, count);
    at += count;
    if (at == size_ && ending_ == Ending::kStopped) stopped.store(true, std::memory_order_relaxed);
    *bytes_read = count;
    return 0;
  }
  int Close(platform::FileHandle /*file*/) override { return 0; }
  int ReplaceFileContents(const std::string& /*path*/, std::string_view /*contents*/,
                          platform::ReplaceStep* /*failed_step*/) override {
    return EACCES;
  }
  bool GetFolderId(const std::string& /*folder*/, platform::FolderId* /*id*/) override {
    return false;
  }
  void ReadFolder(const std::string& /*base*/, const std::string& /*mask*/,
                  platform::FolderReading* reading) override {
    reading->complete = true;
  }
  void ReadFolderOn(platform::FolderReading* reading) override { reading->complete = true; }

 private:
  const char* data_;
  std::size_t size_;
  Ending ending_;
  int system_error_;
  platform::StopFlags stop_;
  std::vector<std::size_t> positions_;  // by handle, from 1
};

class SameReadLinesScanner final : public ContentScanner {
 public:
  SameReadLinesScanner(std::unique_ptr<ContentScanner> verdict,
                       std::unique_ptr<MatchingLineReader> reader, PendingLineBytes* pending,
                       platform::StopFlags stop, std::size_t most_kept)
      : verdict_(std::move(verdict)),
        reader_(std::move(reader)),
        pending_(pending),
        stop_(stop),
        most_kept_(std::max(most_kept, verdict_->FillCapacity())),
        first_(new char[verdict_->FillCapacity()]),
        kept_(first_.get()),
        kept_capacity_(verdict_->FillCapacity()) {}

  bool CanMatch() const override { return verdict_->CanMatch(); }

  void Reset() override {
    verdict_->Reset();
    kept_size_ = 0;
    keeping_ = true;
    found_ = false;
    fed_.reset();
    fed_notes_.reset();
    notes_.reset();
    // What a large file made room for goes with it; each file's first
    // block is read where every first block was.
    grown_.reset();
    kept_ = first_.get();
    kept_capacity_ = FillCapacity();
  }

  // FillArea is asked for each block before it is read. Where the next
  // block would not fit in what is kept, a file not yet found is fed from
  // here on to a reader that can be fed, and nothing more is kept (the
  // reader passes over the lines without a hit with the block search,
  // which costs more than the verdict alone: small files are kept
  // instead); for another reader the file is too large to keep, and a
  // found file's lines are read again.
  char* FillArea() override {
    const bool would_not_fit = kept_size_ + FillCapacity() > most_kept_;
    if (keeping_ && !found_ && feedable_ &&
        (would_not_fit || kept_size_ + FillCapacity() > kMostKeptBeforeFeed)) {
      FeedFromHere();
    }
    if (fed_) return verdict_->FillArea();  // each block goes to the feed at once
    if (keeping_ && would_not_fit) keeping_ = false;
    if (!keeping_) return verdict_->FillArea();
    const std::size_t wanted = kept_size_ + FillCapacity();
    if (wanted > kept_capacity_) Grow(wanted);
    return kept_ + kept_size_;
  }
  std::size_t FillCapacity() const override { return verdict_->FillCapacity(); }

  Verdict Consume(std::size_t count) override {
    if (fed_ && found_) {
      return Feed(verdict_->FillArea(), count) ? Verdict::kNeedMore : Verdict::kFound;
    }
    if (fed_) {
      // Fed before it is found: the feed and the verdict see the block
      // where it was read, the feed first (the verdict may reuse it).
      if (!Feed(verdict_->FillArea(), count)) return verdict_->Consume(count);
      const Verdict verdict = verdict_->Consume(count);
      if (verdict == Verdict::kNoHit) return verdict;
      if (verdict == Verdict::kFound) found_ = true;
      return Verdict::kNeedMore;
    }
    if (!keeping_ && found_) return Verdict::kFound;  // nothing more to read on for
    if (!found_) {
      // The verdict's scanner reads the block where it was read, behind
      // the file so far; once nothing is kept, in its own buffer.
      const Verdict verdict = keeping_ ? verdict_->ConsumeAt(kept_ + kept_size_, count)
                                       : verdict_->Consume(count);
      if (keeping_) kept_size_ += count;
      if (verdict == Verdict::kNoHit) return verdict;
      if (verdict == Verdict::kFound) {
        // Where the files found ahead hold nearly all that may wait, this
        // one's lines are read when it is reported, and its reading ends.
        if (!keeping_ || (pending_ != nullptr && pending_->NearlyFull())) return verdict;
        found_ = true;
        // A reader that can be fed reads the rest as it comes: the file
        // need not be kept.
        if (!StartFeed()) return Verdict::kFound;
      }
    } else {
      kept_size_ += count;
    }
    return Verdict::kNeedMore;
  }

  Verdict Finish() override {
    if (!found_) {
      const Verdict verdict = verdict_->Finish();
      if (verdict != Verdict::kFound) return verdict;
      found_ = true;
    }
    if (fed_) {
      EndFeed(0, false);
    } else if (keeping_) {
      Record(Ending::kEnd, 0);
    }
    return Verdict::kFound;
  }

  bool Unreadable() const override { return verdict_->Unreadable(); }
  std::shared_ptr<platform::ScanNotes> TakeNotes() override { return std::move(notes_); }
  bool ReadsOn() const override { return found_ && (keeping_ || fed_ != nullptr); }
  void CutShort(int system_error) override {
    if (fed_) {
      EndFeed(system_error, system_error == 0);
    } else {
      Record(system_error != 0 ? Ending::kFailed : Ending::kStopped, system_error);
    }
  }

 private:
  // A file that a reader can be fed is fed once it outgrows this: every
  // scanner in flight may keep so much at once.
  static constexpr std::size_t kMostKeptBeforeFeed = 256 * 1024;

  void Grow(std::size_t wanted) {
    const std::size_t capacity = std::max(wanted, std::min(2 * kept_capacity_, most_kept_));
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (kept_size_ > 0) std::memcpy(grown.get(), kept_, kept_size_);
    grown_ = std::move(grown);
    kept_ = grown_.get();
    kept_capacity_ = capacity;
  }

  // StartFeed hands what is kept to a feed of the reader, where it has
  // one, and the rest of the file goes there block by block. False where
  // the lines are to be read again.
  bool StartFeed() {
    if (!BeginFeed()) return true;  // kept to the end instead
    keeping_ = false;
    const std::size_t kept = kept_size_;
    kept_size_ = 0;
    return Feed(kept_, kept);
  }

  // FeedFromHere feeds a file not yet found from here on, what is kept
  // first; where the files found ahead hold nearly all that
  // may wait, the file's lines are left to a second read.
  void FeedFromHere() {
    if (pending_ != nullptr && pending_->NearlyFull()) {
      keeping_ = false;
      return;
    }
    if (!BeginFeed()) return;
    keeping_ = false;
    const std::size_t kept = kept_size_;
    kept_size_ = 0;
    Feed(kept_, kept);
  }

  bool BeginFeed() {
    fed_notes_ = std::make_shared<FoundLines>(pending_);
    fed_ = reader_->Feed(fed_notes_->lines);
    if (!fed_) {
      fed_notes_.reset();
      feedable_ = false;
    }
    return fed_ != nullptr;
  }

  // Feed hands `size` bytes on to the feed; false (and no lines) where
  // they cannot be recorded.
  bool Feed(const char* data, std::size_t size) {
    bool fed = false;
    try {
      fed = fed_->Take(data, size);
    } catch (const RecordingFull&) {
    }
    if (!fed) {
      fed_.reset();
      fed_notes_.reset();
    }
    return fed;
  }

  void EndFeed(int system_error, bool stopped) {
    try {
      fed_notes_->result = fed_->End(system_error, stopped);
      notes_ = std::move(fed_notes_);
    } catch (const RecordingFull&) {
    }
    fed_.reset();
    fed_notes_.reset();
  }

  // Record reads the kept bytes' lines, as a second read of the file
  // would, into the notes: none where they pass the bounds.
  void Record(Ending ending, int system_error) {
    keeping_ = false;
    auto found = std::make_shared<FoundLines>(pending_);
    KeptFileSystem kept(kept_, kept_size_, ending, system_error, stop_);
    try {
      found->result = reader_->Read(kept, std::string(), &kept.stopped, found->lines);
    } catch (const RecordingFull&) {
      return;
    }
    notes_ = std::move(found);
  }

  std::unique_ptr<ContentScanner> verdict_;
  std::unique_ptr<MatchingLineReader> reader_;
  PendingLineBytes* pending_;
  platform::StopFlags stop_;
  std::size_t most_kept_;
  // The file's bytes so far, uninitialised beyond: in `first_` while they
  // are one block, then in `grown_`. The first block always goes to
  // `first_`, which stays put: a batched engine may have told the kernel to
  // read first blocks there (registered buffers), and a buffer let go and
  // made anew at the same place need not be the same memory to it.
  std::unique_ptr<char[]> first_;
  std::unique_ptr<char[]> grown_;
  char* kept_;
  std::size_t kept_capacity_;
  std::size_t kept_size_ = 0;
  bool keeping_ = true;
  bool found_ = false;
  bool feedable_ = true;  // the reader can be fed (until it says no)
  // The feed where the reader has one, and its lines.
  std::unique_ptr<MatchingLineFeed> fed_;
  std::shared_ptr<FoundLines> fed_notes_;
  std::shared_ptr<FoundLines> notes_;
};

// FedLinesScanner is the SameReadLinesScanner of a reader that can be fed
// (the file's own bytes) beside a verdict that searches in place (the
// keyword scanner): nothing is kept. Each block is read into one buffer,
// right behind the last bytes of the one before, which is all the verdict
// looks back at; the verdict searches it there, and only then does the
// block go to the feed: passed (MatchingLineFeed::Pass) while the file is
// not found, which costs little more than counting its line ends, taken
// once it is. A file of one block, nearly every file not found, costs
// nothing more than the verdict: its block waits for the next one before
// it is passed on, and the feed begins only then.
class FedLinesScanner final : public ContentScanner {
 public:
  FedLinesScanner(std::unique_ptr<ContentScanner> verdict,
                  std::unique_ptr<MatchingLineReader> reader, PendingLineBytes* pending,
                  std::size_t before)
      : verdict_(std::move(verdict)),
        reader_(std::move(reader)),
        pending_(pending),
        before_(before),
        area_(new char[before_ + verdict_->FillCapacity()]) {}

  bool CanMatch() const override { return verdict_->CanMatch(); }

  void Reset() override {
    verdict_->Reset();
    waiting_ = 0;
    found_ = false;
    given_up_ = false;
    feed_.reset();
    lines_.reset();
    notes_.reset();
  }

  // FillArea stays put for every first block (a batched engine may read
  // them into registered buffers). The block read last, not yet found,
  // goes to the feed before its place is used again, and its last bytes
  // move in front for the verdict.
  char* FillArea() override {
    if (waiting_ > 0) {
      if (Begin()) Put(block(), waiting_, /*clear=*/true);
      std::memmove(area_.get(), area_.get() + waiting_, before_);
      waiting_ = 0;
    }
    return block();
  }
  std::size_t FillCapacity() const override { return verdict_->FillCapacity(); }

  Verdict Consume(std::size_t count) override {
    if (found_) {
      // Reading on for the lines: where they are given up, the reading ends.
      return feed_ != nullptr && Put(block(), count, false) ? Verdict::kNeedMore : Verdict::kFound;
    }
    const Verdict verdict = verdict_->ConsumeAt(block(), count);
    if (verdict == Verdict::kNeedMore) waiting_ = count;
    if (verdict != Verdict::kFound) return verdict;
    found_ = true;
    // Where the files found ahead hold nearly all that may wait, this
    // one's lines are read when it is reported, and its reading ends.
    return Begin() && Put(block(), count, false) ? Verdict::kNeedMore : Verdict::kFound;
  }

  Verdict Finish() override {
    if (!found_) {
      const Verdict verdict = verdict_->Finish();
      if (verdict != Verdict::kFound) {
        waiting_ = 0;
        return verdict;
      }
      found_ = true;
      // The hit waited for the file's end: it stands in the block read last.
      if (Begin() && waiting_ > 0) Put(block(), waiting_, false);
      waiting_ = 0;
    }
    if (feed_ != nullptr) End(0, false);
    return Verdict::kFound;
  }

  bool Unreadable() const override { return verdict_->Unreadable(); }
  std::shared_ptr<platform::ScanNotes> TakeNotes() override { return std::move(notes_); }
  bool ReadsOn() const override { return found_ && feed_ != nullptr; }
  void CutShort(int system_error) override {
    if (feed_ != nullptr) End(system_error, system_error == 0);
  }

 private:
  char* block() { return area_.get() + before_; }

  // Begin begins the feed, where the file's lines have not been given up;
  // false where they are (left to a second read).
  bool Begin() {
    if (feed_ != nullptr) return true;
    if (given_up_) return false;
    if (pending_ != nullptr && pending_->NearlyFull()) {
      given_up_ = true;
      return false;
    }
    lines_ = std::make_shared<FoundLines>(pending_);
    feed_ = reader_->Feed(lines_->lines);
    if (feed_ == nullptr) GiveUp();
    return feed_ != nullptr;
  }

  // Put hands `size` bytes on to the feed; false (and the lines given up)
  // where they cannot be recorded.
  bool Put(const char* data, std::size_t size, bool clear) {
    bool fed = false;
    try {
      fed = clear ? feed_->Pass(data, size) : feed_->Take(data, size);
    } catch (const RecordingFull&) {
    }
    if (!fed) GiveUp();
    return fed;
  }

  void GiveUp() {
    given_up_ = true;
    feed_.reset();
    lines_.reset();
  }

  void End(int system_error, bool stopped) {
    try {
      lines_->result = feed_->End(system_error, stopped);
      notes_ = std::move(lines_);
    } catch (const RecordingFull&) {
    }
    feed_.reset();
    lines_.reset();
  }

  std::unique_ptr<ContentScanner> verdict_;
  std::unique_ptr<MatchingLineReader> reader_;
  PendingLineBytes* pending_;
  std::size_t before_;  // what the verdict may look back at (SearchesInPlace)
  // `before_` bytes of the file before the block, then the block.
  std::unique_ptr<char[]> area_;
  std::size_t waiting_ = 0;  // bytes of the block read last, not yet fed
  bool found_ = false;
  bool given_up_ = false;  // the lines are left to a second read
  std::unique_ptr<MatchingLineFeed> feed_;
  std::shared_ptr<FoundLines> lines_;
  std::shared_ptr<FoundLines> notes_;
};

}  // namespace

std::unique_ptr<ContentScanner> MakeSameReadLinesScanner(
    std::unique_ptr<ContentScanner> verdict, std::unique_ptr<MatchingLineReader> reader,
    PendingLineBytes* pending, platform::StopFlags stop, std::size_t most_kept) {
  std::size_t before = 0;
  if (verdict->SearchesInPlace(&before)) {
    RecordedLines probe(nullptr);
    if (reader->Feed(probe) != nullptr) {
      return std::make_unique<FedLinesScanner>(std::move(verdict), std::move(reader), pending,
                                               before);
    }
  }
  return std::make_unique<SameReadLinesScanner>(std::move(verdict), std::move(reader), pending,
                                                stop, most_kept);
}

std::unique_ptr<ContentScanner> MakeSearchScanner(const std::shared_ptr<const Matcher>& matcher,
                                                  const SearchOptions& options,
                                                  platform::StopFlags stop) {
  std::unique_ptr<ContentScanner> scanner = MakeContentScanner(matcher, options.content, stop);
  FoundLinesSink* const lines = options.found_lines;
  if (lines == nullptr || !lines->ShowsLines() || !matcher->CanMatch()) return scanner;
  // An archive's lines are its members', which its own line reader reads
  // again (matching_lines_archives.cpp).
  if (options.content.archives && ArchivesSupported()) return scanner;
  return MakeSameReadLinesScanner(
      std::move(scanner),
      MakeMatchingLineReader(matcher, options.content.documents, lines->LineLimits()),
      &lines->Pending(), stop);
}

}  // namespace kw

#include "search/content/archives/archive_members.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/reader_protocol.h"
#include "platform/mask_patterns.h"
#include "search/content/documents/reader_documents.h"

namespace kw {

namespace {

// ArchiveNamesMask: the walk's mask with the archives' names added.
class ArchiveNamesMask final : public MaskSource {
 public:
  explicit ArchiveNamesMask(std::shared_ptr<const MaskSource> mask) : mask_(std::move(mask)) {}
  std::string CurrentMask() const override {
    std::string mask = mask_->CurrentMask();
    const std::vector<std::string_view> patterns = platform::MaskPatterns(mask);
    if (patterns.empty()) return mask;
    std::string widened;
    for (const std::string_view pattern : patterns) {
      widened.append(pattern);
      widened += ';';
    }
    for (const std::string_view ending : kArchiveEndings) {
      widened += '*';
      widened.append(ending);
      widened += ';';
    }
    return widened;
  }

 private:
  std::shared_ptr<const MaskSource> mask_;
};

}  // namespace

std::shared_ptr<const MaskSource> WithArchiveNames(std::shared_ptr<const MaskSource> mask) {
  return std::make_shared<ArchiveNamesMask>(std::move(mask));
}

bool NameMatchesMask(std::string_view mask, std::string_view name) {
  return platform::NameMatchesAnyPattern(platform::MaskPatterns(mask), name);
}

bool MemberMatchesMask(std::string_view mask, std::string_view member) {
  const std::string_view name = MemberFileName(member);
  return !name.empty() && NameMatchesMask(mask, name);
}

namespace {

// Shares: how a zip is read by several readers at once (reader::kArchive).
// A zip's members are deflated one by one, so each reader inflates only
// its own and passes over the others' at the cost of their headers; a
// tar.gz is one deflate stream and a 7z (as written by most tools) one
// solid block, which every reader would have to inflate whole: those are
// read by one. Measured on 33 zips of 1,000 members (5.7 MB inflated
// each), --jobs 1: 0.73 s with one reader, 0.31 s with four.
struct ShareSettings {
  std::uint32_t shares = 4;
  // Members taken from each reader in turn: few, so that each reader's
  // answer is wanted soon after it was made and little waits in memory.
  std::uint32_t run = 4;
  // A smaller zip is one reader's work: the others would cost more to
  // hand it than they save.
  std::uint64_t least_bytes = 256 * 1024;
  // Each reader holds the whole zip: a larger one is read by one, so that
  // the readers' memory stays what it was.
  std::uint64_t most_bytes = std::uint64_t{64} << 20;
  // Readers at work on archives, over every thread, past which a zip gets
  // no more than its one: each share costs its reader the headers of
  // every member (a fifteenth of reading them all), which is a gain only on
  // a processor that would otherwise be idle, as it is with fewer jobs
  // than processors or at a search's last archives.
  int budget = platform::UsableProcessors();
};

std::mutex settings_mutex;
ShareSettings settings;
// Readers at work on archives now, over every thread.
std::atomic<int> readers_at_work{0};

ShareSettings CurrentSettings() {
  std::lock_guard<std::mutex> hold(settings_mutex);
  return settings;
}

// ReadersAtWork counts the readers an archive's reading takes: one, and
// up to `wanted` more where the budget leaves room, for as long as it
// lives.
class ReadersAtWork {
 public:
  ReadersAtWork(int wanted, int budget) {
    int held = readers_at_work.load();
    for (;;) {
      const int granted = std::max(0, std::min(wanted, budget - held - 1));
      if (readers_at_work.compare_exchange_weak(held, held + 1 + granted)) {
        extra_ = granted;
        return;
      }
    }
  }
  ~ReadersAtWork() { readers_at_work -= 1 + extra_; }
  ReadersAtWork(const ReadersAtWork&) = delete;
  ReadersAtWork& operator=(const ReadersAtWork&) = delete;

  int Extra() const { return extra_; }

 private:
  int extra_ = 0;
};

std::string FilterBytes(std::string_view mask, bool open_archives, std::uint32_t shares,
                        std::uint32_t share, std::uint32_t run) {
  reader::ArchiveFilter filter{};
  filter.mask_size = static_cast<std::uint32_t>(mask.size());
  filter.flags = open_archives ? reader::kOpenArchives : 0;
  filter.shares = shares;
  filter.share = share;
  filter.run = run;
  std::string wanted(sizeof filter, '\0');
  std::memcpy(wanted.data(), &filter, sizeof filter);
  wanted.append(mask);
  return wanted;
}

// RecordSink hands an archive's records (reader::kArchive) to `visitor`
// and remembers what ended it.
class RecordSink {
 public:
  RecordSink(ArchiveMemberVisitor& visitor, std::string_view stream_member, bool stream)
      : visitor_(visitor), stream_member_(stream_member), stream_(stream) {}

  // Take passes one record on; false: read no further.
  bool Take(std::uint32_t place, std::string_view text) {
    switch (place) {
      case reader::kMemberName:
        in_member_ = true;
        return visitor_.Begin(text.empty() && stream_ ? stream_member_ : text);
      case reader::kMemberBytes:
        return !in_member_ || visitor_.Bytes(text);
      case reader::kMemberWhole:
      case reader::kMemberTooLarge:
      case reader::kMemberUnreadable:
        ++ended_;
        if (!in_member_) return true;
        in_member_ = false;
        return visitor_.End(place == reader::kMemberWhole      ? MemberEnd::kWhole
                            : place == reader::kMemberTooLarge ? MemberEnd::kTooLarge
                                                               : MemberEnd::kUnreadable);
      case reader::kNoArchive:
        no_archive_ = true;
        return false;
      default:
        return true;
    }
  }

  // Outcome: what the reading of the records, ended as `read`, gave.
  ArchiveRead Outcome(PdfRead read) const {
    if (no_archive_) return ArchiveRead::kNoArchive;
    switch (read) {
      case PdfRead::kRead:
        return ArchiveRead::kRead;
      case PdfRead::kUnreadable:
        return ArchiveRead::kUnreadable;
      case PdfRead::kStopped:
        break;
    }
    return ArchiveRead::kStopped;
  }

  // MembersEnded counts the members whose end was taken.
  std::uint64_t MembersEnded() const { return ended_; }

 private:
  ArchiveMemberVisitor& visitor_;
  const std::string_view stream_member_;
  const bool stream_;
  bool in_member_ = false;
  bool no_archive_ = false;
  std::uint64_t ended_ = 0;
};

// Share is one reader's part of a shared reading: its thread puts the
// reader's records here, the search's thread takes them in order.
class Share {
 public:
  // Put queues a record, waiting while more than kMostQueuedBytes wait;
  // false once the reading was given up.
  bool Put(std::uint32_t place, std::string_view text) {
    std::unique_lock<std::mutex> hold(mutex_);
    room_.wait(hold, [&] { return given_up_ || queued_bytes_ < kMostQueuedBytes; });
    if (given_up_) return false;
    records_.push_back({place, std::string(text)});
    queued_bytes_ += text.size();
    ready_.notify_one();
    return true;
  }
  // Finish says how the reader's answer ended, or what it threw.
  void Finish(PdfRead read, std::exception_ptr thrown = nullptr) {
    std::lock_guard<std::mutex> hold(mutex_);
    finished_ = true;
    read_ = read;
    thrown_ = std::move(thrown);
    ready_.notify_one();
  }
  void GiveUp() {
    std::lock_guard<std::mutex> hold(mutex_);
    given_up_ = true;
    room_.notify_one();
  }
  // AwaitFinish waits until `deadline` for the reading's end; false: it
  // has not ended.
  bool AwaitFinish(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    return ready_.wait_until(hold, deadline, [&] { return finished_; });
  }

  struct Record {
    std::uint32_t place;
    std::string text;
  };
  enum class Next { kRecord, kFinished, kWaiting };
  // TakeNext waits a while for the next record or the reading's end
  // (rethrowing what the reading threw).
  Next TakeNext(Record* record, PdfRead* read) {
    std::unique_lock<std::mutex> hold(mutex_);
    ready_.wait_for(hold, std::chrono::milliseconds(20),
                    [&] { return !records_.empty() || finished_; });
    if (!records_.empty()) {
      *record = std::move(records_.front());
      records_.pop_front();
      queued_bytes_ -= record->text.size();
      room_.notify_one();
      return Next::kRecord;
    }
    if (finished_) {
      if (thrown_) std::rethrow_exception(thrown_);
      *read = read_;
      return Next::kFinished;
    }
    return Next::kWaiting;
  }

 private:
  // A reader runs this far ahead of the search, at most, then waits: the
  // members of a run are wanted soon, and a search of 8 jobs holds at most
  // 24 MiB in waiting records.
  static constexpr std::size_t kMostQueuedBytes = std::size_t{1} << 20;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Record> records_;
  std::size_t queued_bytes_ = 0;
  bool finished_ = false;
  bool given_up_ = false;
  PdfRead read_ = PdfRead::kUnreadable;
  std::exception_ptr thrown_;
};

// Crew holds the threads of a shared reading, one a share, and ends them
// on every way out: each share is given up, its reader told to cancel (a
// reader looks every 16th block) and, once it ends, back in the pool; one
// that does not end soon, say one in a member it cannot get out of, is not
// waited for as long as its processor time allows: it is ended.
class Crew {
 public:
  explicit Crew(std::uint32_t shares) {
    for (std::uint32_t share = 0; share < shares; ++share) {
      parts_.push_back(std::make_unique<Share>());
    }
  }
  ~Crew() {
    for (const std::unique_ptr<Share>& part : parts_) part->GiveUp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (std::size_t i = 0; i < threads_.size(); ++i) {
      if (!parts_[i]->AwaitFinish(deadline)) halt_ = true;
    }
    for (std::thread& thread : threads_) thread.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  Share& Part(std::uint32_t share) { return *parts_[share]; }
  // Halt stops every share's reader (killed, not pooled).
  void Halt() { halt_ = true; }
  platform::StopFlags Stop() const { return platform::StopFlags(&halt_); }
  // Start runs `work` on a thread of its own for the next share; false
  // when no thread could be made.
  bool Start(std::function<void()> work) {
    try {
      threads_.emplace_back(std::move(work));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

 private:
  std::vector<std::unique_ptr<Share>> parts_;
  std::vector<std::thread> threads_;
  std::atomic<bool> halt_{false};
};

// ReadShared reads a zip with `shares` readers at once, each on a thread
// of its own, and hands `sink` the records in the order one reader would
// send them: `run` members from the first reader, the next `run` from
// the second, and so on around. A reader's answer that ends (read to the
// end, damaged, its reader lost) is where the archive ends, as it would be
// for one reader: the members the others hold past it are dropped. The
// stop flags are looked at on this thread only. Empty where the threads
// could not be made (nothing was handed on).
std::optional<PdfRead> ReadShared(const std::vector<std::string_view>& pieces,
                                  std::string_view mask, bool open_archives,
                                  std::uint32_t shares, std::uint32_t run, RecordSink& sink,
                                  platform::StopFlags stop) {
  std::vector<std::string> filters;
  for (std::uint32_t share = 0; share < shares; ++share) {
    filters.push_back(FilterBytes(mask, open_archives, shares, share, run));
  }
  Crew crew(shares);
  for (std::uint32_t share = 0; share < shares; ++share) {
    const bool started = crew.Start([&, share] {
      Share& part = crew.Part(share);
      try {
        std::vector<std::string_view> request;
        request.reserve(pieces.size() + 1);
        request.emplace_back(filters[share]);
        request.insert(request.end(), pieces.begin(), pieces.end());
        part.Finish(ReadArchiveRecords(
            reader::Kind::kArchive, request,
            [&part](std::uint32_t place, std::string_view text) { return part.Put(place, text); },
            crew.Stop()));
      } catch (...) {
        part.Finish(PdfRead::kUnreadable, std::current_exception());
      }
    });
    if (!started) {
      crew.Halt();
      return std::nullopt;
    }
  }
  std::uint32_t current = 0;
  std::uint64_t run_end = run;
  for (;;) {
    Share::Record record;
    PdfRead finished = PdfRead::kRead;
    const Share::Next next = crew.Part(current).TakeNext(&record, &finished);
    if (next == Share::Next::kWaiting) {
      if (stop.Raised()) {
        crew.Halt();
        return PdfRead::kStopped;
      }
      continue;
    }
    if (next == Share::Next::kFinished) return finished;
    // Cut short by the visitor (or no archive): read as far as wanted.
    if (!sink.Take(record.place, record.text)) return PdfRead::kRead;
    if (sink.MembersEnded() == run_end) {
      run_end += run;
      current = (current + 1) % shares;
    }
  }
}

}  // namespace

ArchiveRead ReadArchive(const std::vector<std::string_view>& pieces, std::string_view file_name,
                        std::string_view mask, bool open_archives, ArchiveMemberVisitor& visitor,
                        platform::StopFlags stop) {
  // A .gz that is not a .tar.gz is one compressed stream; its member is
  // the file's name without the ending.
  const bool stream = EndsWithCaseless(file_name, ".gz") && !EndsWithCaseless(file_name, ".tar.gz");
  const std::string stream_member(stream ? file_name.substr(0, file_name.size() - 3) : "");
  RecordSink sink(visitor, stream_member, stream);
  std::uint64_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  const ShareSettings shared = CurrentSettings();
  const bool shareable = !stream && shared.shares > 1 && size >= shared.least_bytes &&
                         size <= shared.most_bytes && !pieces.empty() && EndsWithCaseless(file_name, ".zip") &&
                         pieces.front().starts_with(std::string_view("PK\x03\x04", 4));
  const ReadersAtWork readers(shareable ? static_cast<int>(shared.shares) - 1 : 0, shared.budget);
  if (readers.Extra() > 0) {
    const std::optional<PdfRead> read =
        ReadShared(pieces, mask, open_archives, static_cast<std::uint32_t>(readers.Extra()) + 1,
                   shared.run, sink, stop);
    if (read) return sink.Outcome(*read);
  }
  // The members wanted go first, before the archive's bytes.
  const std::string wanted = FilterBytes(mask, open_archives, 1, 0, 0);
  std::vector<std::string_view> request;
  request.reserve(pieces.size() + 1);
  request.emplace_back(wanted);
  request.insert(request.end(), pieces.begin(), pieces.end());
  const PdfRead read = ReadArchiveRecords(
      stream ? reader::Kind::kCompressedStream : reader::Kind::kArchive, request,
      [&](std::uint32_t place, std::string_view text) { return sink.Take(place, text); }, stop);
  return sink.Outcome(read);
}

namespace testing {
void ShareArchives(int shares, int run, std::uint64_t least_bytes) {
  std::lock_guard<std::mutex> hold(settings_mutex);
  settings = ShareSettings{};
  if (shares > 0) {
    settings.shares = static_cast<std::uint32_t>(shares);
    settings.run = static_cast<std::uint32_t>(std::max(run, 1));
    settings.least_bytes = least_bytes;
    // Shared whatever the machine's processors: the tests must see it.
    settings.budget = 1 << 16;
  }
}
}  // namespace testing

}  // namespace kw

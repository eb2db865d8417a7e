#include "search/content/archives/archive_scanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "search/content/archives/archive_members.h"
#include "search/content/documents/reader_documents.h"

namespace kw {

namespace {

using Verdict = ContentScanner::Verdict;

class ArchiveScanner final : public ContentScanner {
 public:
  ArchiveScanner(std::shared_ptr<const Matcher> matcher, bool documents, std::string mask,
                 bool nested, platform::StopFlags stop)
      : matcher_(std::move(matcher)),
        documents_(documents),
        mask_(std::move(mask)),
        nested_(nested),
        stop_(stop),
        file_(MakeContentScanner(matcher_, documents_, stop_)) {}

  bool CanMatch() const override { return file_->CanMatch(); }
  void Reset() override { ResetFor({}); }

  void ResetFor(std::string_view name) override {
    name_.assign(name);
    archive_ = IsArchiveName(name);
    as_file_ = false;
    file_->ResetFor(name);
    Release();
    unreadable_document_ = false;
    counts_ = {};
    if (archive_) NewFragment();
  }

  char* FillArea() override {
    return archive_ ? kept_.back().get() + last_fill_ : file_->FillArea();
  }
  std::size_t FillCapacity() const override {
    return archive_ ? kFragmentBytes - last_fill_ : file_->FillCapacity();
  }

  Verdict Consume(std::size_t count) override {
    if (!archive_) return file_->Consume(count);
    last_fill_ += count;
    kept_size_ += count;
    if (kept_size_ > kMostArchiveBytes) {
      // Too large to read as an archive: counted, and searched as the file
      // it is from here on (where the mask names it).
      ++counts_.unreadable;
      archive_ = false;
      return AsFile();
    }
    if (last_fill_ == kFragmentBytes) NewFragment();
    return Verdict::kNeedMore;
  }

  Verdict Finish() override {
    if (!archive_) return file_->Finish();
    std::vector<std::string_view> fragments;
    fragments.reserve(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      fragments.emplace_back(kept_[i].get(), i + 1 == kept_.size() ? last_fill_ : kFragmentBytes);
    }
    MemberSearch members(*this);
    const ArchiveRead read = ReadArchive(fragments, name_, mask_, !nested_, members, stop_);
    if (members.Found()) {
      Release();
      return Verdict::kFound;
    }
    switch (read) {
      case ArchiveRead::kRead:
      case ArchiveRead::kStopped:
        Release();
        return Verdict::kNoHit;
      case ArchiveRead::kUnreadable:
        ++counts_.unreadable;
        break;
      case ArchiveRead::kNoArchive:
        break;
    }
    archive_ = false;
    const Verdict verdict = AsFile();
    return verdict == Verdict::kNeedMore ? file_->Finish() : verdict;
  }

  bool Unreadable() const override {
    return unreadable_document_ || (as_file_ && file_->Unreadable());
  }
  MemberCounts Members() const override { return counts_; }

 private:
  static constexpr std::size_t kFragmentBytes = 1 << 20;

  // MemberSearch searches each member the mask names, as a file, until one is
  // found.
  class MemberSearch final : public ArchiveMemberVisitor {
   public:
    explicit MemberSearch(ArchiveScanner& scanner) : scanner_(scanner) {}

    bool Begin(std::string_view member) override {
      current_ = nullptr;
      verdict_ = Verdict::kNeedMore;
      const std::string_view name = MemberFileName(member);
      if (!scanner_.nested_ && IsArchiveName(name)) {
        if (!scanner_.inner_archive_) {
          scanner_.inner_archive_ = std::make_unique<ArchiveScanner>(
              scanner_.matcher_, scanner_.documents_, scanner_.mask_, true, scanner_.stop_);
        }
        current_ = scanner_.inner_archive_.get();
      } else if (MemberMatchesMask(scanner_.mask_, member)) {
        if (!scanner_.member_) {
          scanner_.member_ = MakeContentScanner(scanner_.matcher_, scanner_.documents_,
                                                scanner_.stop_);
        }
        current_ = scanner_.member_.get();
      }
      if (current_ != nullptr) current_->ResetFor(name);
      if (current_ != nullptr && !current_->CanMatch()) current_ = nullptr;
      return true;
    }

    bool Bytes(std::string_view block) override {
      while (current_ != nullptr && verdict_ == Verdict::kNeedMore && !block.empty()) {
        const std::size_t step = std::min(block.size(), current_->FillCapacity());
        std::memcpy(current_->FillArea(), block.data(), step);
        block.remove_prefix(step);
        verdict_ = current_->Consume(step);
      }
      return true;
    }

    bool End(MemberEnd end) override {
      ContentScanner* member = current_;
      current_ = nullptr;
      if (member == nullptr) return true;
      switch (end) {
        case MemberEnd::kWhole:
          break;
        case MemberEnd::kTooLarge:
          ++scanner_.counts_.skipped;
          return true;
        case MemberEnd::kUnreadable:
          ++scanner_.counts_.unreadable;
          return true;
      }
      if (verdict_ == Verdict::kNeedMore) verdict_ = member->Finish();
      if (member->Unreadable()) scanner_.unreadable_document_ = true;
      const MemberCounts inner = member->Members();
      scanner_.counts_.skipped += inner.skipped;
      scanner_.counts_.unreadable += inner.unreadable;
      found_ = verdict_ == Verdict::kFound;
      return !found_;
    }

    bool Found() const { return found_; }

   private:
    ArchiveScanner& scanner_;
    ContentScanner* current_ = nullptr;
    Verdict verdict_ = Verdict::kNeedMore;
    bool found_ = false;
  };

  // AsFile searches the file as the file it is, where the mask names it:
  // what was kept first, then what comes.
  Verdict AsFile() {
    if (!NameMatchesMask(mask_, name_)) {
      Release();
      return Verdict::kNoHit;
    }
    as_file_ = true;
    Verdict verdict = Verdict::kNeedMore;
    for (std::size_t i = 0; i < kept_.size() && verdict == Verdict::kNeedMore; ++i) {
      const std::size_t size = i + 1 == kept_.size() ? last_fill_ : kFragmentBytes;
      for (std::size_t done = 0; done < size && verdict == Verdict::kNeedMore;) {
        const std::size_t step = std::min(size - done, file_->FillCapacity());
        std::memcpy(file_->FillArea(), kept_[i].get() + done, step);
        done += step;
        verdict = file_->Consume(step);
      }
    }
    Release();
    return verdict;
  }

  void NewFragment() {
    kept_.emplace_back(new char[kFragmentBytes]);
    last_fill_ = 0;
  }

  void Release() {
    kept_.clear();
    kept_.shrink_to_fit();
    last_fill_ = 0;
    kept_size_ = 0;
  }

  const std::shared_ptr<const Matcher> matcher_;
  const bool documents_;
  const std::string mask_;
  const bool nested_;
  const platform::StopFlags stop_;
  // file_ reads the file itself where it is no archive; member_ the
  // members, inner_archive_ the archives inside (made when first needed).
  const std::unique_ptr<ContentScanner> file_;
  std::unique_ptr<ContentScanner> member_;
  std::unique_ptr<ContentScanner> inner_archive_;

  std::string name_;
  bool archive_ = false;
  bool as_file_ = false;
  bool unreadable_document_ = false;
  MemberCounts counts_;
  std::vector<std::unique_ptr<char[]>> kept_;
  std::size_t last_fill_ = 0;
  std::uint64_t kept_size_ = 0;
};

}  // namespace

bool ArchivesSupported() { return true; }

void PrepareArchiveReading(int jobs) {
  // A few: each costs a process start at once, and the others start when
  // first needed.
  PrepareReaders(std::min(jobs, 4));
}

std::unique_ptr<ContentScanner> MakeArchiveScanner(std::shared_ptr<const Matcher> matcher,
                                                   bool documents, std::string mask,
                                                   platform::StopFlags stop) {
  return std::make_unique<ArchiveScanner>(std::move(matcher), documents, std::move(mask), false,
                                          stop);
}

}  // namespace kw

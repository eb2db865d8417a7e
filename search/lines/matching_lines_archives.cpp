// The matching lines of archives: each member's, read as the file it is,
// with the member named in each line's place (LinePlace::members).
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/entry_listing.h"
#include "search/content/archives/archive_members.h"
#include "search/lines/kept_file.h"
#include "search/lines/matching_lines_content.h"

namespace kw {

namespace {

// MemberFile is a file system that holds one member's bytes, so that a
// member is read by the same readers as a file on disk (the byte reader
// may hold it open twice at once, each handle at its own place).
class MemberFile final : public platform::FileSystem {
 public:
  MemberFile(std::string name, const std::string& bytes) : name_(std::move(name)), bytes_(bytes) {}

  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    platform::ReadByListings(
        base, mask,
        [](const std::string&, int* system_error) -> std::unique_ptr<platform::EntryListing> {
          *system_error = ENOENT;
          return nullptr;
        },
        reading);
  }
  void ReadFolderOn(platform::FolderReading* reading) override {
    platform::ReadOnByListings(reading);
  }
  int OpenReadIn(platform::FolderHandle, const std::string& path, std::size_t, platform::EntryKind,
                 platform::FileHandle* file, std::uint64_t* size) override {
    if (path != name_) return ENOENT;
    offsets_.push_back(0);
    *file = platform::FileHandle{static_cast<std::intptr_t>(offsets_.size())};
    *size = bytes_.size();
    return 0;
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    const auto index = static_cast<std::size_t>(file);
    if (index == 0 || index > offsets_.size()) return EBADF;
    std::size_t& offset = offsets_[index - 1];
    const std::size_t count = std::min(size, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, count);
    offset += count;
    *bytes_read = count;
    return 0;
  }
  int Close(platform::FileHandle file) override {
    const auto index = static_cast<std::size_t>(file);
    return index == 0 || index > offsets_.size() ? EBADF : 0;
  }
  int ReplaceFileContents(const std::string&, std::string_view,
                          platform::ReplaceStep* failed_step) override {
    *failed_step = platform::ReplaceStep::kCreate;
    return EACCES;
  }
  bool GetFolderId(const std::string&, platform::FolderId*) override { return false; }

 private:
  std::string name_;
  const std::string& bytes_;
  // Each open's place, by its handle (counted from 1); a member is opened
  // a few times at most.
  std::vector<std::size_t> offsets_;
};

// MemberLines names the member in each line's place and keeps the
// archive's limit of lines over all its members.
class MemberLines final : public MatchingLineOutput {
 public:
  MemberLines(MatchingLineOutput& out, const MatchingLineLimits& limits)
      : out_(out), limits_(limits) {}

  // Member sets the member whose lines come next; `joint` stands between
  // its name and a line's own place (":", or "/" for an archive's member,
  // whose places name its members).
  void Member(std::string_view member, char joint) {
    member_.assign(member);
    joint_ = joint;
  }

  void BeginLine(const LinePlace& place) override {
    shown_line_ = limits_.most_lines == 0 || shown_ < limits_.most_lines;
    if (!shown_line_) {
      ++left_;
      return;
    }
    ++shown_;
    named_ = place;
    named_.members = member_;
    named_.members += joint_;
    named_.members += place.members;
    out_.BeginLine(named_);
  }
  void LineText(std::string_view piece) override {
    if (shown_line_) out_.LineText(piece);
  }
  void EndLine() override {
    if (shown_line_) out_.EndLine();
  }

  std::uint64_t Shown() const { return shown_; }
  std::uint64_t Left() const { return left_; }

 private:
  MatchingLineOutput& out_;
  MatchingLineLimits limits_;
  std::string member_;
  char joint_ = ':';
  LinePlace named_;  // the line's place with the member before it
  bool shown_line_ = false;
  std::uint64_t shown_ = 0;
  std::uint64_t left_ = 0;
};

class ArchiveLineReader final : public MatchingLineReader {
 public:
  ArchiveLineReader(std::shared_ptr<const Matcher> matcher, bool documents, std::string mask,
                    const MatchingLineLimits& limits, bool nested)
      : matcher_(std::move(matcher)),
        documents_(documents),
        mask_(std::move(mask)),
        limits_(limits),
        nested_(nested),
        file_(MakeMatchingLineReader(matcher_, documents_, limits_)) {}

  MatchingLineLimits Limits() const override { return limits_; }

  MatchingLinesResult Read(platform::FileSystem& fs, const std::string& path,
                           const std::atomic<bool>* stop, MatchingLineOutput& out) override {
    std::size_t name_start = path.size();
    while (name_start > 0 && !fs.IsPathDelimiter(path[name_start - 1])) --name_start;
    const std::string name = path.substr(name_start);
    if (!IsArchiveName(name) || !matcher_->CanMatch()) return file_->Read(fs, path, stop, out);

    MatchingLinesResult result;
    // The archive is kept whole, up to kMostArchiveBytes (a larger one is
    // read as a file).
    KeptFile kept;
    const int kept_error = KeepFile(fs, path, stop, kMostArchiveBytes, nullptr, &kept);
    if (kept_error < 0) return result;  // not opened
    if (kept_error != 0 || (stop != nullptr && stop->load(std::memory_order_relaxed))) {
      result.outcome = kept_error != 0 ? MatchingLinesResult::kRead : MatchingLinesResult::kStopped;
      result.system_error = kept_error;
      return result;
    }
    if (kept.too_large) return AsFile(name, fs, path, stop, out);

    std::vector<std::string_view> pieces(kept.blocks.begin(), kept.blocks.end());
    MemberLines lines(out, limits_);
    Members members(*this, lines, stop);
    const ArchiveRead read =
        ReadArchive(pieces, name, mask_, !nested_, members, platform::StopFlags(stop));
    kept.blocks.clear();
    if (members.Stopped() || read == ArchiveRead::kStopped) {
      result.outcome = MatchingLinesResult::kStopped;
      return result;
    }
    if (read == ArchiveRead::kNoArchive ||
        (read == ArchiveRead::kUnreadable && lines.Shown() + lines.Left() == 0)) {
      return AsFile(name, fs, path, stop, out);
    }
    result.outcome = MatchingLinesResult::kRead;
    result.lines_left = lines.Left();
    return result;
  }

 private:
  // Members reads each member the mask names, once it is whole.
  class Members final : public ArchiveMemberVisitor {
   public:
    Members(ArchiveLineReader& reader, MemberLines& lines, const std::atomic<bool>* stop)
        : reader_(reader), lines_(lines), stop_(stop) {}

    bool Begin(std::string_view member) override {
      member_.assign(member);
      bytes_.clear();
      const std::string_view name = MemberFileName(member);
      archive_ = !reader_.nested_ && IsArchiveName(name);
      wanted_ = archive_ || MemberMatchesMask(reader_.mask_, member);
      return true;
    }
    bool Bytes(std::string_view block) override {
      if (wanted_) bytes_.append(block);
      return true;
    }
    bool End(MemberEnd end) override {
      if (!wanted_ || end != MemberEnd::kWhole) return true;
      wanted_ = false;
      const std::string name(MemberFileName(member_));
      MemberFile file(name, bytes_);
      MatchingLineReader& reader = archive_ ? reader_.InnerArchive() : reader_.Member();
      lines_.Member(member_, archive_ ? '/' : ':');
      const MatchingLinesResult read = reader.Read(file, name, stop_, lines_);
      bytes_.clear();
      bytes_.shrink_to_fit();
      stopped_ = read.outcome == MatchingLinesResult::kStopped;
      return !stopped_;
    }
    bool Stopped() const { return stopped_; }

   private:
    ArchiveLineReader& reader_;
    MemberLines& lines_;
    const std::atomic<bool>* stop_;
    std::string member_;
    std::string bytes_;
    bool archive_ = false;
    bool wanted_ = false;
    bool stopped_ = false;
  };

  // The readers of members: every line of a member is handed to
  // MemberLines, which keeps the limit over the whole archive.
  MatchingLineReader& Member() {
    if (!member_) member_ = MakeMatchingLineReader(matcher_, documents_, Unlimited());
    return *member_;
  }
  MatchingLineReader& InnerArchive() {
    if (!inner_archive_) {
      inner_archive_ = std::make_unique<ArchiveLineReader>(matcher_, documents_, mask_,
                                                           Unlimited(), true);
    }
    return *inner_archive_;
  }
  MatchingLineLimits Unlimited() const {
    MatchingLineLimits unlimited = limits_;
    unlimited.most_lines = 0;
    return unlimited;
  }

  // AsFile reads the lines of a file of an archive's name that is read as
  // the file it is, where the mask names it.
  MatchingLinesResult AsFile(const std::string& name, platform::FileSystem& fs,
                             const std::string& path, const std::atomic<bool>* stop,
                             MatchingLineOutput& out) {
    if (!NameMatchesMask(mask_, name)) {
      MatchingLinesResult result;
      result.outcome = MatchingLinesResult::kRead;
      return result;
    }
    return file_->Read(fs, path, stop, out);
  }

  const std::shared_ptr<const Matcher> matcher_;
  const bool documents_;
  const std::string mask_;
  const MatchingLineLimits limits_;
  const bool nested_;
  const std::unique_ptr<MatchingLineReader> file_;
  std::unique_ptr<MatchingLineReader> member_;
  std::unique_ptr<MatchingLineReader> inner_archive_;
};

}  // namespace

std::unique_ptr<MatchingLineReader> MakeArchiveLineReader(std::shared_ptr<const Matcher> matcher,
                                                          bool documents, std::string mask,
                                                          const MatchingLineLimits& limits) {
  return std::make_unique<ArchiveLineReader>(std::move(matcher), documents, std::move(mask),
                                             limits, false);
}

}  // namespace kw

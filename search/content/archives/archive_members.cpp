#include "search/content/archives/archive_members.h"

#include <array>

#include "common/reader_protocol.h"
#include "platform/mask_patterns.h"
#include "platform/posix/wildcard_match.h"
#include "search/content/documents/reader_documents.h"

namespace kw {

namespace {

constexpr std::array<std::string_view, 9> kArchiveEndings = {
    ".zip", ".7z", ".tar", ".tgz", ".tar.gz", ".tar.bz2", ".tar.xz", ".gz", ".rar"};

bool EndsWithCaseless(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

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

bool IsArchiveName(std::string_view name) {
  for (const std::string_view ending : kArchiveEndings) {
    if (EndsWithCaseless(name, ending)) return true;
  }
  return false;
}

std::shared_ptr<const MaskSource> WithArchiveNames(std::shared_ptr<const MaskSource> mask) {
  return std::make_shared<ArchiveNamesMask>(std::move(mask));
}

std::string_view MemberFileName(std::string_view member) {
  const std::size_t slash = member.find_last_of("/\\");
  return slash == std::string_view::npos ? member : member.substr(slash + 1);
}

bool NameMatchesMask(std::string_view mask, std::string_view name) {
  return platform::WildcardMatchAny(platform::MaskPatterns(mask), name);
}

bool MemberMatchesMask(std::string_view mask, std::string_view member) {
  const std::string_view name = MemberFileName(member);
  return !name.empty() && NameMatchesMask(mask, name);
}

ArchiveRead ReadArchive(const std::vector<std::string_view>& pieces, std::string_view file_name,
                        ArchiveMemberVisitor& visitor, platform::StopFlags stop) {
  // A .gz that is not a .tar.gz is one compressed stream; its member is
  // the file's name without the ending.
  const bool stream = EndsWithCaseless(file_name, ".gz") && !EndsWithCaseless(file_name, ".tar.gz");
  const std::string stream_member(stream ? file_name.substr(0, file_name.size() - 3) : "");
  bool no_archive = false;
  bool in_member = false;
  const PdfRead read = ReadArchiveRecords(
      stream ? reader::Kind::kCompressedStream : reader::Kind::kArchive, pieces,
      [&](std::uint32_t place, std::string_view text) {
        switch (place) {
          case reader::kMemberName:
            in_member = true;
            return visitor.Begin(text.empty() && stream ? std::string_view(stream_member) : text);
          case reader::kMemberBytes:
            return !in_member || visitor.Bytes(text);
          case reader::kMemberWhole:
          case reader::kMemberTooLarge:
          case reader::kMemberUnreadable:
            if (!in_member) return true;
            in_member = false;
            return visitor.End(place == reader::kMemberWhole      ? MemberEnd::kWhole
                               : place == reader::kMemberTooLarge ? MemberEnd::kTooLarge
                                                                  : MemberEnd::kUnreadable);
          case reader::kNoArchive:
            no_archive = true;
            return false;
          default:
            return true;
        }
      },
      stop);
  if (no_archive) return ArchiveRead::kNoArchive;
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

}  // namespace kw

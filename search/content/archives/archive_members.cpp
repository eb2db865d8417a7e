#include "search/content/archives/archive_members.h"

#include <cstdint>
#include <cstring>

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

ArchiveRead ReadArchive(const std::vector<std::string_view>& pieces, std::string_view file_name,
                        std::string_view mask, bool open_archives, ArchiveMemberVisitor& visitor,
                        platform::StopFlags stop) {
  // A .gz that is not a .tar.gz is one compressed stream; its member is
  // the file's name without the ending.
  const bool stream = EndsWithCaseless(file_name, ".gz") && !EndsWithCaseless(file_name, ".tar.gz");
  const std::string stream_member(stream ? file_name.substr(0, file_name.size() - 3) : "");
  // The members wanted go first, before the archive's bytes.
  reader::ArchiveFilter filter{};
  filter.mask_size = static_cast<std::uint32_t>(mask.size());
  filter.flags = open_archives ? reader::kOpenArchives : 0;
  std::string wanted(sizeof filter, '\0');
  std::memcpy(wanted.data(), &filter, sizeof filter);
  wanted.append(mask);
  std::vector<std::string_view> request;
  request.reserve(pieces.size() + 1);
  request.emplace_back(wanted);
  request.insert(request.end(), pieces.begin(), pieces.end());
  bool no_archive = false;
  bool in_member = false;
  const PdfRead read = ReadArchiveRecords(
      stream ? reader::Kind::kCompressedStream : reader::Kind::kArchive, request,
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

#include "search/content/documents/reader_documents.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/reader_process.h"

namespace kw {

namespace {

// ReaderPool keeps the readers that are not reading, for the next PDF of
// any thread; one that died is dropped, not kept.
class ReaderPool {
 public:
  std::unique_ptr<platform::ReaderProcess> Take(std::uint32_t* cpu_seconds) {
    std::string program;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      *cpu_seconds = cpu_seconds_;
      while (!idle_.empty()) {
        std::unique_ptr<platform::ReaderProcess> reader = std::move(idle_.back());
        idle_.pop_back();
        if (reader->Alive()) return reader;
      }
      if (!program_known_) {
        program_ = platform::ReaderProgram();
        program_known_ = true;
      }
      program = program_;
    }
    return platform::ReaderProcess::Start(program);
  }

  void Give(std::unique_ptr<platform::ReaderProcess> reader) {
    if (!reader->Alive()) return;
    std::lock_guard<std::mutex> hold(mutex_);
    if (idle_.size() < kMostIdle) idle_.push_back(std::move(reader));
  }

  // Prepare starts readers until `count` are idle.
  void Prepare(int count) {
    std::string program;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!program_known_) {
        program_ = platform::ReaderProgram();
        program_known_ = true;
      }
      program = program_;
      count = std::min(count, static_cast<int>(kMostIdle)) - static_cast<int>(idle_.size());
    }
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<platform::ReaderProcess> reader = platform::ReaderProcess::Start(program);
      if (!reader) return;
      Give(std::move(reader));
    }
  }

  void Use(const std::string& program, std::uint32_t cpu_seconds) {
    std::vector<std::unique_ptr<platform::ReaderProcess>> ended;
    std::lock_guard<std::mutex> hold(mutex_);
    ended.swap(idle_);
    program_ = program.empty() ? platform::ReaderProgram() : program;
    program_known_ = true;
    cpu_seconds_ = cpu_seconds == 0 ? kPdfCpuSeconds : cpu_seconds;
  }

 private:
  static constexpr std::size_t kMostIdle = 64;
  std::mutex mutex_;
  std::vector<std::unique_ptr<platform::ReaderProcess>> idle_;
  std::string program_;
  bool program_known_ = false;
  std::uint32_t cpu_seconds_ = kPdfCpuSeconds;
};

ReaderPool& Pool() {
  // Never destroyed: threads may still read while the process ends; the
  // readers end with it, their socket closed by the kernel.
  static ReaderPool* pool = new ReaderPool;
  return *pool;
}

}  // namespace

bool PdfSupported() {
#if defined(KW_PDF)
  return true;
#else
  return false;
#endif
}

bool LooksLikePdf(std::string_view head) {
  return head.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

namespace {

// ReadWithReader hands the file to a reader of the pool as `kind`.
PdfRead ReadWithReader(reader::Kind kind, const std::vector<std::string_view>& pieces,
                       const platform::ReaderProcess::LineCallback& on_line,
                       platform::StopFlags stop) {
  // A reader that was gone before it took the file (killed from outside
  // while idle) had not begun it: the file goes to another, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t cpu_seconds = kPdfCpuSeconds;
    std::unique_ptr<platform::ReaderProcess> reader = Pool().Take(&cpu_seconds);
    if (!reader) return PdfRead::kUnreadable;
    const platform::ReaderResult result =
        reader->Read(kind, pieces, cpu_seconds, on_line, stop);
    switch (result) {
      case platform::ReaderResult::kRead:
        Pool().Give(std::move(reader));
        return PdfRead::kRead;
      case platform::ReaderResult::kUnreadable:
        Pool().Give(std::move(reader));
        return PdfRead::kUnreadable;
      case platform::ReaderResult::kStopped:
        return PdfRead::kStopped;
      case platform::ReaderResult::kGone:
        return PdfRead::kUnreadable;
      case platform::ReaderResult::kNotTaken:
        break;
    }
  }
  return PdfRead::kUnreadable;
}

constexpr std::string_view kOleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::size_t kDirectoryEntryBytes = 128;
constexpr std::size_t kNameBytes = 64;

// The streams' names as a directory entry holds them: UTF-16LE with a
// terminating null, and the name's length in bytes (its null counted) at
// byte 64.
struct StreamName {
  std::u16string_view name;
  OleContent content;
};
constexpr StreamName kStreamNames[] = {
    {u"WordDocument", OleContent::kOffice},
    {u"Workbook", OleContent::kOffice},
    {u"Book", OleContent::kOffice},
    {u"PowerPoint Document", OleContent::kOffice},
};

OleContent EntryContent(const unsigned char* entry) {
  const std::size_t length = entry[kNameBytes] | (entry[kNameBytes + 1] << 8);
  for (const StreamName& stream : kStreamNames) {
    if (length != 2 * (stream.name.size() + 1)) continue;
    bool same = entry[length - 2] == 0 && entry[length - 1] == 0;
    for (std::size_t i = 0; same && i < stream.name.size(); ++i) {
      same = entry[2 * i] == (stream.name[i] & 0xFF) && entry[2 * i + 1] == (stream.name[i] >> 8);
    }
    if (same) return stream.content;
  }
  return OleContent::kOther;
}

}  // namespace

PdfRead ReadPdfText(const std::vector<std::string_view>& pieces,
                    const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                    platform::StopFlags stop) {
  return ReadWithReader(reader::Kind::kPdf, pieces, on_line, stop);
}

bool LooksLikeOle(std::string_view head) { return head.starts_with(kOleSignature); }

// EncryptedPackageNamed: the name of an encrypted package's stream, in
// UTF-16, anywhere in the file, as the search has always told one.
bool EncryptedPackageNamed(const std::vector<std::string_view>& pieces) {
  static constexpr std::string_view kName(
      "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  std::string tail;
  for (const std::string_view piece : pieces) {
    if (piece.find(kName) != std::string_view::npos) return true;
    tail.append(piece.substr(0, kName.size() - 1));
    if (tail.find(kName) != std::string::npos) return true;
    tail.assign(piece.substr(piece.size() - std::min(piece.size(), kName.size() - 1)));
  }
  return false;
}

// DirectoryPastEnd: a header of a compound file's form (512- or
// 4096-byte sectors) puts the directory's first sector past the file's end
// (a file cut short). A header of no such form tells nothing.
bool DirectoryPastEnd(const std::vector<std::string_view>& pieces) {
  if (pieces.empty() || pieces[0].size() < 0x34) return false;
  const auto* header = reinterpret_cast<const unsigned char*>(pieces[0].data());
  const unsigned shift = header[0x1E] | (header[0x1F] << 8);
  if (shift != 9 && shift != 12) return false;
  const std::uint64_t sector = static_cast<std::uint64_t>(header[0x30]) |
                               (static_cast<std::uint64_t>(header[0x31]) << 8) |
                               (static_cast<std::uint64_t>(header[0x32]) << 16) |
                               (static_cast<std::uint64_t>(header[0x33]) << 24);
  std::uint64_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return ((sector + 1) << shift) + kDirectoryEntryBytes > size;
}

OleContent OleContentOf(const std::vector<std::string_view>& pieces) {
  if (EncryptedPackageNamed(pieces)) return OleContent::kEncryptedPackage;
  if (DirectoryPastEnd(pieces)) return OleContent::kDamaged;
  // The directory's sectors, 512 or 4096 bytes, begin after the 512-byte
  // header; so does each of its 128-byte entries, at a multiple of 128
  // from the file's start. An entry that straddles two pieces is joined.
  unsigned char entry[kDirectoryEntryBytes];
  std::size_t in_entry = 0;
  std::uint64_t at = 0;
  for (const std::string_view piece : pieces) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t i = 0;
    while (i < piece.size()) {
      if (in_entry == 0 && at + i >= 512 && piece.size() - i >= kDirectoryEntryBytes) {
        if (EntryContent(bytes + i) == OleContent::kOffice) return OleContent::kOffice;
        i += kDirectoryEntryBytes;
        continue;
      }
      const std::size_t step = std::min(kDirectoryEntryBytes - in_entry, piece.size() - i);
      std::memcpy(entry + in_entry, bytes + i, step);
      in_entry += step;
      i += step;
      if (in_entry == kDirectoryEntryBytes) {
        in_entry = 0;
        if (at + i - kDirectoryEntryBytes >= 512) {
          if (EntryContent(entry) == OleContent::kOffice) return OleContent::kOffice;
        }
      }
    }
    at += piece.size();
  }
  return OleContent::kOther;
}

PdfRead ReadOleText(
    const std::vector<std::string_view>& pieces,
    const std::function<bool(const LinePlace& place, std::string_view line)>& on_line,
    platform::StopFlags stop) {
  return ReadWithReader(
      reader::Kind::kOle, pieces,
      [&](std::uint32_t, std::string_view entries) {
        while (!entries.empty()) {
          const std::size_t end = entries.find(reader::kLineEnd);
          const std::string_view entry = entries.substr(0, end);
          entries.remove_prefix(end == std::string_view::npos ? entries.size() : end + 1);
          const std::size_t kind_end = entry.find(reader::kLabelEnd);
          if (kind_end == std::string_view::npos) continue;
          const std::size_t number_end = entry.find(reader::kLabelEnd, kind_end + 1);
          if (number_end == std::string_view::npos) continue;
          const std::size_t name_end = entry.find(reader::kLabelEnd, number_end + 1);
          if (name_end == std::string_view::npos) continue;
          const auto decimal = [](std::string_view digits) {
            std::uint64_t value = 0;
            for (const char digit : digits) {
              if (digit >= '0' && digit <= '9') {
                value = value * 10 + static_cast<std::uint64_t>(digit - '0');
              }
            }
            return value;
          };
          // A kind this build does not know (a reader gone wrong) places
          // nothing: the entry is left out.
          const std::uint64_t kind = decimal(entry.substr(0, kind_end));
          if (kind > kLastPlaceKind) continue;
          LinePlace place;
          place.kind = static_cast<PlaceKind>(kind);
          place.number = decimal(entry.substr(kind_end + 1, number_end - kind_end - 1));
          place.name.assign(entry.substr(number_end + 1, name_end - number_end - 1));
          if (!on_line(place, entry.substr(name_end + 1))) return false;
        }
        return true;
      },
      stop);
}

PdfRead ReadDecryptedPackage(const std::vector<std::string_view>& pieces,
                             std::vector<std::string>* package, platform::StopFlags stop) {
  package->clear();
  std::uint64_t size = 0;
  bool too_large = false;
  const PdfRead read = ReadWithReader(
      reader::Kind::kEncryptedPackage, pieces,
      [&](std::uint32_t, std::string_view bytes) {
        size += bytes.size();
        // A reader gone wrong sends no more than the package can hold.
        too_large = size > reader::kMostPackageBytes;
        if (too_large) return false;
        package->emplace_back(bytes);
        return true;
      },
      stop);
  if (read == PdfRead::kRead && !too_large) return read;
  package->clear();
  return read == PdfRead::kStopped ? read : PdfRead::kUnreadable;
}

PdfRead ReadArchiveRecords(reader::Kind kind, const std::vector<std::string_view>& pieces,
                           const std::function<bool(std::uint32_t place, std::string_view text)>&
                               on_record,
                           platform::StopFlags stop) {
  return ReadWithReader(kind, pieces, on_record, stop);
}

void PrepareReaders(int count) {
#if defined(KW_PDF)
  Pool().Prepare(count);
#else
  (void)count;
#endif
}

namespace testing {
void UseReaderProgram(const std::string& program, std::uint32_t cpu_seconds) {
  Pool().Use(program, cpu_seconds);
}
}  // namespace testing

}  // namespace kw

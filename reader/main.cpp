// kwsearch-reader: reads the text of the files whose parsers may crash,
// hang or run out of memory on a hostile file, for the search, in a process
// of its own (see common/reader_protocol.h for what it is told and
// answers). Its standard input is the connection to the search
// (reader/channel.h); it reads one file at a time until the search closes
// it. Once set up it runs in a sandbox (reader/sandbox.h) with a memory
// limit and a processor-time limit per file.
#if defined(KW_READER_FAULTS) && !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader_protocol.h"
#include "reader/channel.h"
#if defined(KW_READER_ARCHIVES)
#include "common/archive_names.h"
#include "platform/mask_patterns.h"
#include "platform/file_system.h"
#include "reader/archive_members.h"
#endif
#include "reader/ole_document.h"
#include "reader/pdf_pages.h"
#include "reader/sandbox.h"

namespace kw::reader {
namespace {

constexpr std::uint64_t kMostMemory = kReaderMemoryBytes;

// The records of an answer are sent in batches, and an old Office file's
// lines go several to a record (see kOle): a workbook's cells are many
// short lines, and the calls to the kernel for each, on both ends, cost
// more than their reading (measured, 100 copies of a sheet of 12,000
// cells, 4 jobs: 1.2 s with a record and a send per cell, 0.65 s with the
// sends batched, 0.11 s with the lines gathered; the same as .xlsx 0.3 s).
constexpr std::size_t kBatchBytes = 64 * 1024;
std::string batch;

bool Flush() {
  const bool sent = WriteFully(batch.data(), batch.size());
  batch.clear();
  return sent;
}

// SendRecord queues a record; the end of an answer (kEnd, kUnreadable)
// sends what is queued.
bool SendRecord(RecordType type, std::uint32_t place, std::string_view text) {
  RecordHeader header{};
  header.type = type;
  header.place = place;
  header.size = static_cast<std::uint32_t>(text.size());
  batch.append(reinterpret_cast<const char*>(&header), sizeof header);
  batch.append(text);
  if (type != RecordType::kLine || batch.size() >= kBatchBytes) return Flush();
  return true;
}

// Skip reads and drops `size` bytes.
bool Skip(std::uint64_t size) {
  char chunk[64 * 1024];
  while (size > 0) {
    const std::size_t part = size < sizeof chunk ? static_cast<std::size_t>(size) : sizeof chunk;
    if (!ReadFully(chunk, part)) return false;
    size -= part;
  }
  return true;
}

// ReadHeader reads the next request's header, skipping cancels that came
// after the last answer's end.
bool ReadHeader(RequestHeader* header) {
  char first = kCancel;
  while (first == kCancel) {
    if (!ReadFully(&first, 1)) return false;
  }
  auto* bytes = reinterpret_cast<char*>(header);
  bytes[0] = first;
  if (!ReadFully(bytes + 1, sizeof *header - 1)) return false;
  return std::memcmp(header->magic, kRequestMagic, sizeof kRequestMagic) == 0;
}

#if defined(KW_READER_FAULTS) && !defined(_WIN32)
// TryToEscape tries what the sandbox must refuse: to create the file
// named after "escape ", to open a socket, to start a program. It says what
// each try gave as a line of the answer.
void TryToEscape(std::string_view fault) {
  std::string path(fault.substr(std::string_view("escape ").size()));
  path.erase(path.find_first_of(" \r\n"));
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  SendRecord(RecordType::kLine, 1, file >= 0 ? "created" : "create refused");
  const int network = socket(AF_INET, SOCK_STREAM, 0);
  SendRecord(RecordType::kLine, 1, network >= 0 ? "socket opened" : "socket refused");
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  execv("/bin/true", argv);
  SendRecord(RecordType::kLine, 1, "exec refused");
}
#endif

#if defined(KW_READER_FAULTS)
// ActOutFault does what a test asked of this reader in a file that holds
// kFaultMarker: crash, hang, take memory until none is left, or try what
// the sandbox refuses.
void ActOutFault(std::string_view file) {
  const std::size_t at = file.find(kFaultMarker);
  if (at == std::string_view::npos) return;
  const std::string_view fault = file.substr(at + sizeof kFaultMarker - 1);
#if !defined(_WIN32)
  if (fault.starts_with("escape ")) TryToEscape(fault);
#endif
  if (fault.starts_with("crash")) std::abort();
  if (fault.starts_with("hang")) {
    std::atomic<std::uint64_t> spin{0};
    for (;;) spin.fetch_add(1, std::memory_order_relaxed);
  }
  if (fault.starts_with("exhaust")) {
#if defined(__SANITIZE_ADDRESS__)
    // Without the memory limit (see sandbox.h) the machine's memory would
    // be taken: the limit's end is acted out instead.
    throw std::bad_alloc();
#else
    std::vector<std::vector<char>> held;
    for (;;) held.emplace_back(std::size_t{64} << 20, 'x');
#endif
  }
}

// StallBetweenPages spins, between two pages, in a PDF that holds
// kFaultMarker "stall": the search then has only what the reader sent of
// the pages before, until the processor-time limit ends the reader.
void StallBetweenPages(std::string_view file) {
  const std::size_t at = file.find(kFaultMarker);
  if (at == std::string_view::npos) return;
  if (!file.substr(at + sizeof kFaultMarker - 1).starts_with("stall")) return;
  std::atomic<std::uint64_t> spin{0};
  for (;;) spin.fetch_add(1, std::memory_order_relaxed);
}
#endif

#if defined(KW_READER_ARCHIVES)
// ArchiveRecords hands an archive's members on as kLine records
// (see kArchive).
class ArchiveRecords final : public MemberSink {
 public:
  bool Begin(std::string_view name) override {
#if defined(KW_READER_FAULTS)
    // A member named with kFaultMarker "die" ends the reader as it
    // begins that member: the members before it were handed on.
    if (const std::size_t at = name.find(kFaultMarker);
        at != std::string_view::npos && name.substr(at + sizeof kFaultMarker - 1).starts_with("die")) {
      Flush();
      std::abort();
    }
#endif
    return Send(kMemberName, name.substr(0, kMostRecordBytes));
  }
  bool Bytes(std::string_view block) override { return Send(kMemberBytes, block); }
  bool End(MemberEnd end) override {
    return Send(end == MemberEnd::kWhole      ? kMemberWhole
                : end == MemberEnd::kTooLarge ? kMemberTooLarge
                                              : kMemberUnreadable,
                {});
  }
  bool Gone() const { return gone_; }

 private:
  bool Send(std::uint32_t place, std::string_view text) {
    gone_ = !SendRecord(RecordType::kLine, place, text);
    return !gone_;
  }
  bool gone_ = false;
};
#endif

RecordType Answer(const RequestHeader& header, const std::vector<char>& file) {
  switch (header.kind) {
#if defined(KW_READER_ARCHIVES)
    case Kind::kArchive:
    case Kind::kCompressedStream: {
#if defined(KW_READER_FAULTS)
      ActOutFault(std::string_view(file.data(), file.size()));
#endif
      // The members wanted: those the search's mask names, and archives
      // where it opens those inside (the search looks at them again: this
      // only spares sending, and for a zip inflating, what it would drop).
      ArchiveFilter filter{};
      if (file.size() < sizeof filter) return RecordType::kUnreadable;
      std::memcpy(&filter, file.data(), sizeof filter);
      if (filter.mask_size > file.size() - sizeof filter) return RecordType::kUnreadable;
      const std::string mask(file.data() + sizeof filter, filter.mask_size);
      const std::vector<std::string_view> patterns = platform::MaskPatterns(mask);
      const std::size_t start = sizeof filter + filter.mask_size;
      // This reader's share of the members wanted (see kArchive): their
      // count so far decides whether the next one is its own.
      const std::uint32_t shares = filter.shares > 1 && filter.run > 0 ? filter.shares : 1;
      std::uint64_t ordinal = 0;
      const auto own = [&] {
        const std::uint64_t i = ordinal++;
        return shares == 1 || (i / filter.run) % shares == filter.share;
      };
      ArchiveRecords records;
      // A cancel is looked for every 16th block: most members are a block
      // or two, and each look is a call to the kernel.
      std::uint32_t blocks = 0;
      const ArchiveOutcome outcome = ReadArchiveMembers(
          file.data() + start, file.size() - start, header.kind == Kind::kCompressedStream,
          records, [&blocks] { return (++blocks & 15) == 0 && Cancelled(); },
          [&](std::string_view member) {
            const std::string_view name = MemberFileName(member);
            if (name.empty()) return false;
            return (((filter.flags & kOpenArchives) != 0 && IsArchiveName(name)) ||
                    platform::NameMatchesAnyPattern(patterns, name)) &&
                   own();
          });
      if (records.Gone()) std::_Exit(0);
      switch (outcome) {
        case ArchiveOutcome::kRead:
        case ArchiveOutcome::kCut:
          return RecordType::kEnd;
        case ArchiveOutcome::kNoArchive:
          if (!SendRecord(RecordType::kLine, kNoArchive, {})) std::_Exit(0);
          return RecordType::kEnd;
        case ArchiveOutcome::kUnreadable:
          break;
      }
      return RecordType::kUnreadable;
    }
#endif
    case Kind::kPdf: {
#if defined(KW_READER_FAULTS)
      ActOutFault(std::string_view(file.data(), file.size()));
#endif
      bool gone = false;
      const PdfOutcome outcome = ReadPdfPages(
          file.data(), file.size(),
          [&](std::uint32_t page, std::string_view line) {
            while (!line.empty()) {
              const std::string_view piece = line.substr(0, kMostRecordBytes);
              if (!SendRecord(RecordType::kLine, page, piece)) {
                gone = true;
                return false;
              }
              line.remove_prefix(piece.size());
            }
            return true;
          },
          [&] {
            // Between pages: the page's lines go now, not when a batch is
            // full, so that a search whose hit is on this page can cancel
            // the next (a batch holds some 25 pages of plain text).
            if (!Flush()) gone = true;
#if defined(KW_READER_FAULTS)
            StallBetweenPages(std::string_view(file.data(), file.size()));
#endif
            return gone || Cancelled();
          });
      if (gone) std::_Exit(0);
      return outcome == PdfOutcome::kRead ? RecordType::kEnd : RecordType::kUnreadable;
    }
    case Kind::kOle: {
#if defined(KW_READER_FAULTS)
      ActOutFault(std::string_view(file.data(), file.size()));
#endif
      bool gone = false;
      std::string record;
      std::size_t lines = 0;
      // Send hands on the entries gathered so far, as one record.
      const auto send = [&] {
        if (record.empty()) return true;
        gone = !SendRecord(RecordType::kLine, 0, record);
        record.clear();
        return !gone;
      };
      const OfficeOutcome outcome = ReadOleDocument(
          file.data(), file.size(),
          [&](const LinePlace& place, std::string_view line) {
            // Between lines, as a PDF between pages: a line costs little.
            if ((++lines & 255) == 0 && Cancelled()) return false;
            const std::string_view name = std::string_view(place.name).substr(0, 4096);
            const std::size_t room = kMostRecordBytes / 2;
            while (!line.empty()) {
              const std::string_view piece = line.substr(0, room);
              // The kind and the number: at most 3 and 20 digits.
              if (record.size() + piece.size() + name.size() + 32 > kMostRecordBytes && !send()) {
                return false;
              }
              record += std::to_string(static_cast<unsigned>(place.kind));
              record += kLabelEnd;
              record += std::to_string(place.number);
              record += kLabelEnd;
              record.append(name);
              record += kLabelEnd;
              record.append(piece);
              record += kLineEnd;
              line.remove_prefix(piece.size());
            }
            return record.size() < kBatchBytes || send();
          });
      if (!gone) send();
      if (gone) std::_Exit(0);
      return outcome == OfficeOutcome::kRead ? RecordType::kEnd : RecordType::kUnreadable;
    }
    case Kind::kEncryptedPackage: {
#if defined(KW_READER_FAULTS)
      ActOutFault(std::string_view(file.data(), file.size()));
#endif
      std::string package;
      if (!ReadEncryptedPackage(file.data(), file.size(), &package)) return RecordType::kUnreadable;
      for (std::string_view rest(package); !rest.empty();) {
        if (Cancelled()) return RecordType::kEnd;
        const std::string_view piece = rest.substr(0, kMostRecordBytes);
        if (!SendRecord(RecordType::kLine, 0, piece)) std::_Exit(0);
        rest.remove_prefix(piece.size());
      }
      return RecordType::kEnd;
    }
    default:
      return RecordType::kUnreadable;
  }
}

int Serve() {
  // Poppler's global state is made before the sandbox: a first, empty
  // reading sets it up.
  ReadPdfPages("", 0, [](std::uint32_t, std::string_view) { return true; }, [] { return false; });
  // So is the compound files' reader.
  ReadOleDocument("", 0, [](const LinePlace&, std::string_view) { return true; });
#if defined(KW_READER_ARCHIVES)
  // And libarchive's, with a first reading of nothing. Its names are
  // handed on in UTF-8, which it converts through the locale's character
  // set: a UTF-8 one (built into glibc, no file to load).
  setlocale(LC_CTYPE, "C.UTF-8");
#if !defined(_WIN32)
  // A zip's reader turns each member's time into the local time, and the
  // C library, with no TZ, looks at /etc/localtime again on each turn (a
  // stat, measured: three quarters of reading a zip's 1,000 headers, a
  // tenth of reading the zip). No time is ever shown: a fixed zone.
  setenv("TZ", "UTC0", 1);
  tzset();
#endif
  {
    class Nothing final : public MemberSink {
     public:
      bool Begin(std::string_view) override { return true; }
      bool Bytes(std::string_view) override { return true; }
      bool End(MemberEnd) override { return true; }
    } nothing;
    ReadArchiveMembers("", 0, false, nothing, [] { return false; },
                       [](std::string_view) { return true; });
  }
  // And ICU, which folds the case of names beyond ASCII for the members'
  // mask on Linux (loaded when first needed otherwise).
  platform::NameMatchesPattern("\xC3\xA9", "\xC3\x89");
#endif
  if (!EnterSandbox(kMostMemory)) return 3;
  std::vector<char> file;
  for (;;) {
    RequestHeader header{};
    if (!ReadHeader(&header) || header.size > kMostRequestBytes) return 0;
    LimitProcessorTime(header.cpu_seconds);
    bool held = true;
    try {
      file.resize(static_cast<std::size_t>(header.size));
    } catch (const std::bad_alloc&) {
      held = false;
    }
    if (!held) {
      // A file larger than the reader's memory: its bytes are passed over
      // and it is unreadable.
      std::vector<char>().swap(file);
      if (!Skip(header.size) || !SendRecord(RecordType::kUnreadable, 0, {})) return 0;
      continue;
    }
    if (!ReadFully(file.data(), file.size())) return 0;
    RecordType end = RecordType::kUnreadable;
    bool exhausted = false;
    try {
      end = Answer(header, file);
    } catch (const std::bad_alloc&) {
      // The reading took more memory than the reader has: the file is
      // unreadable, and the reader ends after saying so, since a parser
      // interrupted anywhere may have left its state half made. The search
      // starts another for the next file.
      exhausted = true;
    }
    if (!SendRecord(end, exhausted ? kReaderEnds : 0, {})) return 0;
    if (exhausted) return 0;
  }
}

}  // namespace
}  // namespace kw::reader

int main() {
  // _Exit: the process ends without running the destructors of Poppler's
  // globals, and (in test builds) without the leak check, which needs
  // calls the sandbox refuses.
  std::_Exit(kw::reader::Serve());
}

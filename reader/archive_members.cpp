#include "reader/archive_members.h"

#include <archive.h>
#include <archive_entry.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kw::reader {

namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using OwnedArchive = std::unique_ptr<archive, ArchiveFree>;

// Open makes a reader of the formats the search opens (never an external
// program's: the decompressors are libarchive's own libraries), over the
// bytes in memory, handed out a block at a time so that what a member's
// reading consumes of them can be told.
OwnedArchive Open(const char* data, std::size_t size, bool single_stream) {
  OwnedArchive a(archive_read_new());
  if (!a) throw std::bad_alloc();
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_filter_lzma(a.get());
  archive_read_support_filter_zstd(a.get());
  archive_read_support_filter_compress(a.get());
  if (single_stream) {
    // A .gz: a tar inside is read as one; anything else is one member.
    archive_read_support_format_tar(a.get());
    archive_read_support_format_raw(a.get());
  } else {
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
  }
  if (archive_read_open_memory2(a.get(), data, size, kArchiveBlockBytes) != ARCHIVE_OK) {
    return nullptr;
  }
  return a;
}

bool IsZip(const char* data, std::size_t size) {
  const std::string_view head(data, size < 4 ? size : 4);
  return head == std::string_view("PK\x03\x04", 4) || head == std::string_view("PK\x05\x06", 4);
}

// IsOfficeZip: the zip's names are those of an Office Open XML or an
// OpenDocument file (document_text.h tells them alike). Only the headers
// are read, and only where the names stand in the bytes at all (a zip
// keeps them unpacked in its central directory): reading the headers of a
// zip of 1,000 members costs a sixth of reading it.
bool IsOfficeZip(const char* data, std::size_t size) {
  const std::string_view bytes(data, size);
  if (bytes.find("[Content_Types].xml") == std::string_view::npos &&
      bytes.find("mimetype") == std::string_view::npos) {
    return false;
  }
  OwnedArchive a = Open(data, size, false);
  if (!a) return false;
  bool content_types = false, main_part = false, mimetype = false, content = false;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    const std::string_view n = name != nullptr ? name : "";
    content_types |= n == "[Content_Types].xml";
    main_part |= n == "word/document.xml" || n == "xl/workbook.xml" || n == "ppt/presentation.xml";
    mimetype |= n == "mimetype";
    content |= n == "content.xml";
    if ((content_types && main_part) || (mimetype && content)) return true;
  }
  return false;
}

enum class Step { kOn, kCut, kFatal };

// ReadMember hands on the bytes of the member whose header was just read.
// MemberName is the member's path in UTF-8 where libarchive can tell it,
// else as its bytes stand; a single stream's member has none.
std::string MemberName(archive* a, archive_entry* entry) {
  if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_RAW) return {};
#if defined(_WIN32)
  // On Windows libarchive keeps the name in UTF-16 and makes its UTF-8
  // through the system's code page, which has no "合同" on most systems:
  // the name is made from its UTF-16 here.
  if (const wchar_t* wide = archive_entry_pathname_w(entry); wide != nullptr && *wide != L'\0') {
    const int length = static_cast<int>(std::wcslen(wide));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, name.data(), bytes, nullptr, nullptr);
    return name;
  }
#endif
  const char* utf8 = archive_entry_pathname_utf8(entry);
  const char* raw = archive_entry_pathname(entry);
  return utf8 != nullptr ? utf8 : raw != nullptr ? raw : "";
}

Step ReadMember(archive* a, archive_entry* entry, std::size_t archive_size, MemberSink& sink,
                const std::function<bool()>& cancelled, std::vector<char>& block) {
  if (!sink.Begin(MemberName(a, entry))) return Step::kCut;
  const auto end = [&](MemberEnd how) { return sink.End(how) ? Step::kOn : Step::kCut; };
  if (archive_entry_is_encrypted(entry)) return end(MemberEnd::kUnreadable);
  if (archive_entry_size_is_set(entry) &&
      static_cast<std::uint64_t>(archive_entry_size(entry)) > kMostMemberBytes) {
    return end(MemberEnd::kTooLarge);
  }
  const std::int64_t packed_start = archive_filter_bytes(a, -1);
  std::uint64_t inflated = 0;
  for (;;) {
    if (cancelled()) return Step::kCut;
    const la_ssize_t got = archive_read_data(a, block.data(), block.size());
    if (got == 0) return end(MemberEnd::kWhole);
    if (got < 0) {
      // ARCHIVE_FATAL leaves the archive unusable, and the archive is what
      // could not be read (the member gets no end); a member that failed
      // alone (say, encrypted, or a method libarchive cannot inflate) is
      // passed over.
      if (got == ARCHIVE_FATAL) return Step::kFatal;
      return end(MemberEnd::kUnreadable);
    }
    inflated += static_cast<std::uint64_t>(got);
    const std::int64_t consumed = archive_filter_bytes(a, -1) - packed_start;
    std::uint64_t packed = (consumed > 0 ? static_cast<std::uint64_t>(consumed) : 0) +
                           kArchiveBlockBytes;
    if (packed > archive_size) packed = archive_size;
    if (inflated > kMostMemberBytes || inflated > kMostMemberRatio * packed) {
      return end(MemberEnd::kTooLarge);
    }
    if (!sink.Bytes(std::string_view(block.data(), static_cast<std::size_t>(got)))) {
      return Step::kCut;
    }
  }
}

}  // namespace

ArchiveOutcome ReadArchiveMembers(const char* data, std::size_t size, bool single_stream,
                                  MemberSink& sink, const std::function<bool()>& cancelled,
                                  const std::function<bool(std::string_view name)>& wanted) {
  if (!single_stream && IsZip(data, size) && IsOfficeZip(data, size)) {
    return ArchiveOutcome::kNoArchive;
  }
  OwnedArchive a = Open(data, size, single_stream);
  if (!a) return ArchiveOutcome::kNoArchive;
  std::vector<char> block(kArchiveBlockBytes);
  bool first = true;
  for (;;) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(a.get(), &entry);
    if (header == ARCHIVE_EOF) {
      // A file libarchive took for an archive without one member (an empty
      // zip) is an archive; one that is no archive fails its first header.
      return ArchiveOutcome::kRead;
    }
    if (header < ARCHIVE_WARN) {
      // A format that was never recognised is no archive; a damaged one
      // fails later, or on its first header after recognising it.
      if (first && archive_format(a.get()) == 0) return ArchiveOutcome::kNoArchive;
      return ArchiveOutcome::kUnreadable;
    }
    if (first && single_stream && archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_NONE) {
      // Bytes named .gz that are not compressed are no archive.
      return ArchiveOutcome::kNoArchive;
    }
    first = false;
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const std::string name = MemberName(a.get(), entry);
    if (!name.empty() && !wanted(name)) continue;
    switch (ReadMember(a.get(), entry, size, sink, cancelled, block)) {
      case Step::kOn:
        break;
      case Step::kCut:
        return ArchiveOutcome::kCut;
      case Step::kFatal:
        return ArchiveOutcome::kUnreadable;
    }
  }
}

}  // namespace kw::reader

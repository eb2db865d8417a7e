// reader_protocol.h: what the search and its reader process say to each
// other.
//
// Formats whose parsers may crash, hang or run out of memory on a hostile
// file (PDF, the old binary Office files, archives) are read in a process of their own, kwsearch-reader, so that
// such a file costs that file and never the search. The two ends share one
// stream socket; everything on it is in the machine's own byte order (both
// ends are the same build).
//
// The search sends a request: a RequestHeader, then `size` bytes, the
// whole file. The reader answers with records, each a RecordHeader and
// `size` bytes: a kLine for each line of the file's text (its place, for
// a PDF the page counted from 1, and its UTF-8 text, without a line end;
// for an OLE file see kOle),
// then exactly one kEnd (the whole text was handed on, or the reading was
// cancelled) or kUnreadable (the file is no such document, is damaged past
// repair, needs a password, or ran out of the reader's memory). It then
// waits for the next request. While it answers, the search may send the
// single byte kCancel: the reader stops after the page it is reading and
// ends with kEnd. A kCancel that comes after the answer's end is skipped.
// A reader that is gone (a crash, a limit that killed it) closes the
// socket: the search counts the file unreadable and starts another.
#pragma once

#include <cstdint>

namespace kw::reader {

inline constexpr char kRequestMagic[4] = {'K', 'W', 'R', 'Q'};
inline constexpr char kCancel = 'C';

enum class Kind : std::uint32_t {
  kPdf = 1,
  // An OLE compound file: a Word, Excel or PowerPoint 97-2003 document.
  // A workbook's lines are many and short: a kLine record holds several,
  // each as its place (common/line_place.h): its kind's value in decimal,
  // kLabelEnd, its number (a Word paragraph's, a slide's; 0 elsewhere) in
  // decimal, kLabelEnd, its name (a cell's, "Sheet1!B3"; empty for the
  // other kinds), kLabelEnd; then its text, kLineEnd. Neither a name nor a
  // text holds a control character but tab; a line longer than a record
  // holds comes in pieces, each an entry of its own.
  kOle = 2,
  // An archive (reader/archive_members.h): its members' names and bytes;
  // kCompressedStream, one compressed stream (a .gz). The request's bytes
  // begin with the members wanted (ArchiveFilter, then the mask's bytes),
  // then the archive's: a member is handed on where the mask matches its
  // file's name (as the search matches it) or, with kOpenArchives, where
  // that name is an archive's (common/archive_names.h); the nameless member
  // of a compressed stream always. Each kLine record's
  // place says what it holds: kMemberName (a member begins; the text is
  // its name), kMemberBytes (the next bytes of that member), a member's end
  // (kMemberWhole, kMemberTooLarge, kMemberUnreadable; no text), or
  // kNoArchive (no text, before the kEnd: the file is no archive, or a zip
  // that is an Office document). kUnreadable: damaged past some point, the
  // members before it handed on.
  //
  // A share (ArchiveFilter's `shares` past 1) hands on only some of the
  // members wanted: counting them from 0 in the archive's order, member i
  // where (i / run) % shares == share. Several readers, each given the
  // same archive and another share, then inflate its members at once; the
  // search takes their answers in turn, `run` members from each, and so
  // sees what one reader would hand on (members passed over cost a zip's
  // reader only their headers).
  kArchive = 3,
  kCompressedStream = 4,
  // An encrypted Office Open XML file (an OLE compound file holding
  // EncryptionInfo and EncryptedPackage): where it is encrypted with the
  // default password, its kLine records (place 0) hold the decrypted
  // package, a zip, in order, at most kMostRecordBytes each and
  // kMostPackageBytes in all, which the search reads as any document.
  // kUnreadable: another password, another encryption, damaged.
  kEncryptedPackage = 5,
};

struct ArchiveFilter {
  std::uint32_t mask_size;
  std::uint32_t flags;
  // 0 or 1: every member wanted; see kArchive.
  std::uint32_t shares;
  std::uint32_t share;
  std::uint32_t run;
};
inline constexpr std::uint32_t kOpenArchives = 1;

enum ArchivePlace : std::uint32_t {
  kMemberName = 1,
  kMemberBytes = 2,
  kMemberWhole = 3,
  kMemberTooLarge = 4,
  kMemberUnreadable = 5,
  kNoArchive = 6,
};

inline constexpr char kLabelEnd = '\x1F';
inline constexpr char kLineEnd = '\n';

// The test build's reader (kwsearch-reader-faulty) acts out a fault on a
// file that holds this marker followed by "crash", "hang" or "exhaust",
// and crashes as it begins an archive's member whose name holds it followed
// by "die" (mid-archive, the members before it handed on).
inline constexpr char kFaultMarker[] = "%KW-FAULT:";

struct RequestHeader {
  char magic[4];
  Kind kind;
  // cpu_seconds bounds the processor time the reading of this file may
  // take; past it the reader is killed.
  std::uint32_t cpu_seconds;
  std::uint32_t reserved;
  std::uint64_t size;
};

enum class RecordType : std::uint8_t { kLine = 1, kEnd = 2, kUnreadable = 3 };

struct RecordHeader {
  RecordType type;
  std::uint8_t reserved[3];
  std::uint32_t place;
  std::uint32_t size;
};

// The place of an answer's last record when the reader ends after it (it
// does after a file that exhausted its memory): the search starts another
// for the next file.
inline constexpr std::uint32_t kReaderEnds = 1;

// A line longer than this is handed on in pieces of this size.
inline constexpr std::uint32_t kMostRecordBytes = std::uint32_t{1} << 20;
// The reader's memory: past it an allocation fails and the file is
// unreadable. The reader bounds itself on Linux; on Windows the search's
// job object bounds it.
inline constexpr std::uint64_t kReaderMemoryBytes = std::uint64_t{512} << 20;

// A decrypted package larger than this is unreadable (both ends hold it
// whole, as the search holds a zip: see kMostDocumentBytes).
inline constexpr std::uint64_t kMostPackageBytes = std::uint64_t{64} << 20;

// A request larger than this is refused (the reader closes the socket).
inline constexpr std::uint64_t kMostRequestBytes = std::uint64_t{1} << 30;

}  // namespace kw::reader

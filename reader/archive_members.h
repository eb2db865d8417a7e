// archive_members.h: the members of an archive, read with libarchive, for
// the reader process.
//
// ReadArchiveMembers opens the archive whose bytes are `data` (a zip, 7z,
// tar with or without its compression, rar; with `single_stream`, one
// compressed stream, as a .gz is, whose one member is its inflated
// bytes) and hands each regular member that `wanted` takes (by its name)
// to `sink`: Begin with its name,
// then its bytes in blocks, then End with how it ended. Folders, links
// and devices are passed over. A member's name is only a name: nothing is
// ever written anywhere, so "../x" is as harmless as "x". A single
// stream's member has the empty name (the caller names it after the file).
//
// Bounds: a member that says it is, or that turns out while inflating to
// be, larger than kMostMemberBytes, or that inflates past kMostMemberRatio
// times the packed bytes read for it (plus one read block: a small member
// may be read with its neighbours' bytes), ends kTooLarge, its bytes so
// far handed on (the caller drops them). An encrypted member ends
// kUnreadable without bytes, as does one whose data is damaged.
//
// Outcomes: kRead, every member handed on; kCut, the sink or `cancelled`
// asked to read no further; kNoArchive, libarchive knows no such format
// (or a single stream that is not compressed), or the file is a zip that is
// an Office or OpenDocument file (the caller reads it as a document);
// kUnreadable, an archive damaged past some point (the members before it
// were handed on). Nothing throws but std::bad_alloc and what the sink
// throws.
//
// A member passed over is not inflated where the format can skip it (a
// zip's), and counts for nothing: it is neither too large nor unreadable.
//
//   ReadArchiveMembers(bytes.data(), bytes.size(), false, sink, [] { return false; },
//                      [](std::string_view) { return true; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kw::reader {

inline constexpr std::uint64_t kMostMemberBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMostMemberRatio = 200;
// kArchiveBlockBytes: libarchive is handed the archive, and hands out a
// member's bytes, in blocks of this size.
inline constexpr std::size_t kArchiveBlockBytes = 64 * 1024;

enum class MemberEnd { kWhole, kTooLarge, kUnreadable };

class MemberSink {
 public:
  virtual ~MemberSink() = default;
  // Each returns false to read no further.
  virtual bool Begin(std::string_view name) = 0;
  virtual bool Bytes(std::string_view block) = 0;
  virtual bool End(MemberEnd end) = 0;
};

enum class ArchiveOutcome { kRead, kCut, kNoArchive, kUnreadable };

ArchiveOutcome ReadArchiveMembers(const char* data, std::size_t size, bool single_stream,
                                  MemberSink& sink, const std::function<bool()>& cancelled,
                                  const std::function<bool(std::string_view name)>& wanted);

}  // namespace kw::reader

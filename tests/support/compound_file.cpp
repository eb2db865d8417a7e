/*
 * Builds the bytes of an OLE compound file in memory from a list of named streams, all placed
 * directly under the root. Streams shorter than 4096 bytes are packed into one shared mini stream
 * with its own allocation table; larger ones get whole 512-byte sectors. Sizes are counted first,
 * because the FAT also lists its own sectors and start sectors depend on what precedes them. The
 * FAT, directory and header are then filled in, and the parts are appended in the order in which
 * their sectors were numbered.
 */
#include "tests/support/compound_file.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace kw::testing {

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniSector = 64;
constexpr std::size_t kMiniCutoff = 4096;

// Little-endian whatever the host's byte order. Overwrites in place, so the string must already
// reach past the last byte written.
void Put16(std::string& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Rounds up: 513 bytes take 2 sectors of 512, and 0 bytes take none.
std::size_t Sectors(std::size_t bytes, std::size_t sector) { return (bytes + sector - 1) / sector; }

// Before: the directory's order of names: shorter first, then by their
// characters in upper case (ASCII names here).
bool Before(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; };
    if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
  }
  return false;
}

// One 128-byte directory entry. The name has 64 bytes including its terminator, so it may have at
// most 31 UTF-16 units; the length field counts bytes with the terminator, 22 for "Root Entry".
// The left sibling is always none.
std::string Entry(const std::u16string& name, std::uint8_t type, std::uint32_t right,
                  std::uint32_t child, std::uint32_t start, std::uint64_t size) {
  std::string entry(128, '\0');
  for (std::size_t i = 0; i < name.size(); ++i) Put16(entry, 2 * i, name[i]);
  Put16(entry, 64, static_cast<std::uint32_t>(2 * (name.size() + 1)));
  entry[66] = static_cast<char>(type);
  entry[67] = 1;  // black
  Put32(entry, 68, kNoStream);
  Put32(entry, 72, right);
  Put32(entry, 76, child);
  Put32(entry, 116, start);
  Put32(entry, 120, static_cast<std::uint32_t>(size));
  return entry;
}

}  // namespace

std::string CompoundFile(std::vector<NamedStream> streams) {
  // The sibling chain built below runs to the right only, so it is a valid search tree only if the
  // streams are in directory order.
  std::sort(streams.begin(), streams.end(),
            [](const NamedStream& a, const NamedStream& b) { return Before(a.name, b.name); });
  // The mini stream and its FAT.
  std::string mini;
  std::vector<std::uint32_t> mini_fat;
  std::vector<std::uint32_t> starts(streams.size(), kEndOfChain);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const std::string& bytes = streams[i].bytes;
    // An empty stream keeps kEndOfChain as its start. One of exactly 4096 bytes is left for the
    // large streams, whose test below must stay the complement of this one.
    if (bytes.empty() || bytes.size() >= kMiniCutoff) continue;
    starts[i] = static_cast<std::uint32_t>(mini_fat.size());
    const std::size_t count = Sectors(bytes.size(), kMiniSector);
    for (std::size_t s = 0; s < count; ++s) {
      mini_fat.push_back(s + 1 == count ? kEndOfChain : static_cast<std::uint32_t>(mini_fat.size() + 1));
    }
    mini += bytes;
    // Pads to whole mini sectors so that the next stream starts where its mini FAT index says: 100
    // bytes take 2 mini sectors, 128 bytes.
    mini.resize(mini_fat.size() * kMiniSector, '\0');
  }
  // The 0xFF fill makes unused entries at the end read as kFree.
  std::string mini_fat_bytes(Sectors(mini_fat.size() * 4, kSector) * kSector, '\xFF');
  for (std::size_t i = 0; i < mini_fat.size(); ++i) Put32(mini_fat_bytes, 4 * i, mini_fat[i]);

  // What goes in sectors, in order after the FAT: the directory, the mini
  // FAT, the mini stream, the large streams.
  const std::size_t directory_sectors = Sectors((streams.size() + 1) * 128, kSector);
  std::vector<std::size_t> blob_sectors = {directory_sectors, mini_fat_bytes.size() / kSector,
                                           Sectors(mini.size(), kSector)};
  std::vector<std::size_t> large;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].bytes.size() >= kMiniCutoff) {
      large.push_back(i);
      blob_sectors.push_back(Sectors(streams[i].bytes.size(), kSector));
    }
  }
  std::size_t total = 0;
  for (const std::size_t count : blob_sectors) total += count;
  // The FAT must have entries for its own sectors too, 128 to a sector: 127 other sectors fit with
  // 1 FAT sector, but 128 need 2.
  std::size_t fat_sectors = 1;
  while (fat_sectors * (kSector / 4) < fat_sectors + total) ++fat_sectors;
  if (fat_sectors > 109) throw std::length_error("compound file too large for its header's FAT");

  std::vector<std::uint32_t> fat(fat_sectors * (kSector / 4), kFree);
  for (std::size_t i = 0; i < fat_sectors; ++i) fat[i] = kFatSector;
  std::vector<std::uint32_t> first(blob_sectors.size(), kEndOfChain);
  std::size_t next = fat_sectors;
  for (std::size_t b = 0; b < blob_sectors.size(); ++b) {
    // A part without sectors keeps kEndOfChain as its start.
    if (blob_sectors[b] == 0) continue;
    first[b] = static_cast<std::uint32_t>(next);
    for (std::size_t s = 0; s < blob_sectors[b]; ++s, ++next) {
      fat[next] = s + 1 == blob_sectors[b] ? kEndOfChain : static_cast<std::uint32_t>(next + 1);
    }
  }
  // Blobs 0 to 2 are the directory, mini FAT and mini stream, so large stream k is blob 3 + k.
  for (std::size_t k = 0; k < large.size(); ++k) starts[large[k]] = first[3 + k];

  // The directory: the root, whose child is the first stream; each stream
  // the right sibling of the one before (all black: a valid, if unbalanced,
  // tree).
  std::string directory =
      Entry(u"Root Entry", 5, kNoStream, streams.empty() ? kNoStream : 1, first[2], mini.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // Entry 0 is the root and stream i is entry i + 1, so its successor is entry i + 2.
    const std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kNoStream;
    directory += Entry(streams[i].name, 2, right, kNoStream, starts[i], streams[i].bytes.size());
  }
  while (directory.size() < directory_sectors * kSector) {
    // Fills the last directory sector with unused entries; Entry sets a name length of 2 and the
    // colour black even for these, so both are zeroed again.
    directory += Entry(u"", 0, kNoStream, kNoStream, 0, 0);
    directory[directory.size() - 128 + 64] = 0;
    directory[directory.size() - 128 + 67] = 0;
  }

  std::string header(kSector, '\0');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put16(header, 0x18, 0x3E);
  Put16(header, 0x1A, 3);
  Put16(header, 0x1C, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 for 512 and, next, 6 for 64. They must agree with
  // kSector and kMiniSector.
  Put16(header, 0x1E, 9);
  Put16(header, 0x20, 6);
  Put32(header, 0x2C, static_cast<std::uint32_t>(fat_sectors));
  Put32(header, 0x30, first[0]);
  Put32(header, 0x38, static_cast<std::uint32_t>(kMiniCutoff));
  Put32(header, 0x3C, first[1]);
  Put32(header, 0x40, static_cast<std::uint32_t>(mini_fat_bytes.size() / kSector));
  Put32(header, 0x44, kEndOfChain);
  // The FAT occupies sectors 0 upwards, so slot i simply holds i.
  for (std::size_t i = 0; i < 109; ++i) Put32(header, 0x4C + 4 * i, i < fat_sectors ? static_cast<std::uint32_t>(i) : kFree);

  std::string file = header;
  std::string fat_bytes(fat.size() * 4, '\0');
  for (std::size_t i = 0; i < fat.size(); ++i) Put32(fat_bytes, 4 * i, fat[i]);
  file += fat_bytes;
  // Sector n starts at byte 512 * (n + 1), after the header; padding each part keeps the next on
  // its numbered sector.
  const auto append = [&](const std::string& bytes) {
    file += bytes;
    file.resize(header.size() + Sectors(file.size() - header.size(), kSector) * kSector, '\0');
  };
  append(directory);
  append(mini_fat_bytes);
  append(mini);
  for (const std::size_t i : large) append(streams[i].bytes);
  return file;
}

}  // namespace kw::testing

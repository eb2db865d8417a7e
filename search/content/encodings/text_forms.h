// text_forms.h: how the encodings a search reads lay out their characters
// and line ends, and how `auto` tells a file's encoding from its first
// bytes.
//
// GB18030 (which holds GBK and GB2312) and Big5 store ASCII as itself and
// every other character as a lead byte (0x81 to 0xFE) and trail bytes.
// A trail byte can look like an ASCII letter or digit, so a run of bytes
// starts a character only where the text, read from a known character
// start, reaches it. CR, LF and 0x1A are never part of a longer character
// in either, so they are line ends and the end of the text wherever they
// stand. UTF-16 stores each character as one or two 16-bit code units; its
// line ends are the units 0x000D, 0x000A and 0x001A.
//
// Bytes that break the structure (a lead byte without its trail, 0x80,
// 0xFF) each stand alone as one invalid character, and the byte after them
// starts the next character: invalid bytes never join into a character.
//
//   GbCharLength("\xD6\xD0", 2)          -> 2   (中)
//   GbCharLength("\x81\x30\x81\x30", 4)  -> 4   (a four-byte character)
//   GbCharLength("\xD6\x0A", 2)          -> 1   (a lone lead byte)
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw::encodings {

// IsGbHardByte: a byte that always stands alone in GB18030 (ASCII below
// 0x30 and 0x3A to 0x3F, which no trail byte takes), so that the next
// byte always starts a character.
inline bool IsGbHardByte(unsigned char c) { return c < 0x30 || (c > 0x39 && c < 0x40); }
// IsBig5HardByte: the same for Big5 (trail bytes are 0x40 and up).
inline bool IsBig5HardByte(unsigned char c) { return c < 0x40; }

// GbCharLength is the length of the GB18030 character that starts at
// `data` (1, 2 or 4), given `available` bytes (at least 1) from there; a
// character cut off by the end of the available bytes counts as invalid
// and takes 1.
inline std::size_t GbCharLength(const char* data, std::size_t available) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  if (b[0] < 0x81 || b[0] == 0xFF || available < 2) return 1;
  if (b[1] >= 0x30 && b[1] <= 0x39) {
    if (available >= 4 && b[2] >= 0x81 && b[2] <= 0xFE && b[3] >= 0x30 && b[3] <= 0x39) return 4;
    return 1;
  }
  if ((b[1] >= 0x40 && b[1] <= 0x7E) || (b[1] >= 0x80 && b[1] <= 0xFE)) return 2;
  return 1;
}

// Big5CharLength is the same for Big5 (1 or 2).
inline std::size_t Big5CharLength(const char* data, std::size_t available) {
  const auto* b = reinterpret_cast<const unsigned char*>(data);
  if (b[0] < 0x81 || b[0] == 0xFF || available < 2) return 1;
  if ((b[1] >= 0x40 && b[1] <= 0x7E) || (b[1] >= 0xA1 && b[1] <= 0xFE)) return 2;
  return 1;
}

// kSniffBytes: how much of a file's start `auto` looks at to tell its
// encoding (fewer in a shorter file).
inline constexpr std::size_t kSniffBytes = 1024;

// FileStart is what a file's first bytes say about its encoding.
enum class FileStart {
  kUnmarked,       // nothing: valid UTF-8 is UTF-8, other text GB18030
  kUtf8Mark,       // EF BB BF
  kUtf16LeMark,    // FF FE
  kUtf16BeMark,    // FE FF
  kUtf16LeZeros,   // no mark, but zero bytes where UTF-16LE puts them
  kUtf16BeZeros,   // the same for UTF-16BE
};

// SniffFileStart looks at the first min(size, kSniffBytes) bytes: a
// byte-order mark first; otherwise UTF-16 from its zero bytes: ASCII in
// UTF-16LE leaves a zero in the odd byte of each unit, so a start where at
// least a quarter of the units have a zero odd byte, and at least four
// times as many as have a zero even byte, is UTF-16LE (BE the other way
// round). Binary files, with zeros everywhere, are neither.
FileStart SniffFileStart(const char* data, std::size_t size);

// AutoChoice is what `auto` reads a file as, from what its start says:
//   1. a byte-order mark: UTF-8 (EF BB BF), UTF-16LE (FF FE), UTF-16BE
//      (FE FF);
//   2. UTF-16 without a mark, told by its zero bytes;
//   3. otherwise UTF-8 where the text is well-formed UTF-8 up to its end
//      (its first 0x1A byte, or the end of the file), else GB18030.
// The verdict's scanner and the matching lines' reader both decide here.
struct AutoChoice {
  enum Kind { kUtf8, kUtf8OrGb18030, kUtf16Le, kUtf16Be };
  Kind kind = kUtf8;
  // mark_bytes: the byte-order mark's bytes, in which no hit starts (UTF-16).
  std::size_t mark_bytes = 0;
};
AutoChoice AutoChoiceOf(FileStart start);

}  // namespace kw::encodings

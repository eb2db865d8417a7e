// decoded_text.h: a file's text in GB18030, Big5 or UTF-16, read as UTF-8.
//
// The matching lines of a file searched in one of these encodings are found
// and shown in its decoded text: TextDecoder turns the file's bytes into
// UTF-8 as a stream, and DecodingFileSystem hands every file it opens on
// in that form, so that the reader of UTF-8 lines (matching_lines.h) finds
// the lines, the hits and the excerpts in it unchanged, long lines and a
// second read of a line included.
//
// The decoded text keeps the search's own verdict: the keyword's UTF-8 is
// found in it exactly where the encoding's form of the keyword starts on a
// character of the file (encoding_scanner.h):
//   - characters are told apart as the search tells them (text_forms.h:
//     GB18030 and Big5 from the file's start, UTF-16 unit by unit);
//   - a character becomes its UTF-8 only where the encoding stores that
//     character as exactly these bytes (Big5's two codes for one
//     character, a code its table maps one way only); any other character,
//     a byte that breaks the structure, a lone surrogate, or the odd last
//     byte of UTF-16, becomes U+FFFD, or the byte 0xFF (never part of
//     UTF-8, shown as U+FFFD too) for a keyword that holds U+FFFD itself;
//   - the line ends and the end of the text (CR, LF, 0x1A, or the units
//     0x000D, 0x000A, 0x001A in UTF-16) become the bytes CR, LF and 0x1A,
//     and nothing else does: the lines and their numbers are the file's.
// A byte-order mark stays the character U+FEFF, unless the decoder is told
// to take it as the mark it is (the automatic choice: hits do not start in
// it).
//
// Threads: a decoder and a file system are used by one thread at a time.
//
//   kw::encodings::TextDecoder decoder(kw::TextEncoding::kGb18030, false, false);
//   std::string text;
//   decoder.Feed("\xD6\xD0\r\n", 4, /*last=*/true, &text);  // "中\r\n"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "search/content/content_options.h"

namespace kw::encodings {

// CharacterCache keeps what each GB18030 or Big5 character decodes to, for
// the decoders of one search (a character is looked up once, not once a
// file).
class CharacterCache {
 private:
  friend class TextDecoder;
  // Two-byte characters by their bytes: length 0 not yet known, 0xFF no
  // character.
  struct Known {
    std::array<char, 4> utf8{};
    std::uint8_t length = 0;
  };
  std::vector<Known> two_byte_;
  // The others (one or four bytes), up to a bound.
  std::unordered_map<std::uint32_t, std::string> others_;
};

class TextDecoder {
 public:
  // `encoding` is one of kGb18030, kBig5, kUtf16Le, kUtf16Be. `skip_mark`
  // drops a UTF-16 byte-order mark at the start; `strict_escape` writes
  // 0xFF instead of U+FFFD for what is no character.
  TextDecoder(TextEncoding encoding, bool skip_mark, bool strict_escape,
              std::shared_ptr<CharacterCache> cache = std::make_shared<CharacterCache>());

  // Reset begins a new stream.
  void Reset();
  // Feed decodes `size` more bytes into *out (appended). Without `last`
  // the bytes of a character cut by the end are kept for the next call;
  // with it they are all there is.
  void Feed(const char* data, std::size_t size, bool last, std::string* out);

 private:
  void FeedUtf16(const char* data, std::size_t size, bool last, std::string* out);
  void FeedMultiByte(const char* data, std::size_t size, bool last, std::string* out);
  // Character appends the UTF-8 of the character `bytes` (or the escape).
  void Character(const char* bytes, std::size_t length, std::string* out);
  void Escape(std::string* out) const;

  TextEncoding encoding_;
  bool skip_mark_;
  bool strict_escape_;
  std::uint64_t offset_ = 0;        // bytes of the stream taken so far
  std::string carry_;               // a character cut by the end of the last call
  std::uint32_t pending_lead_ = 0;  // UTF-16: a lead surrogate waiting for its trail
  bool has_pending_lead_ = false;
  std::shared_ptr<CharacterCache> cache_;
};

// DecodingFileSystem reads every file through a TextDecoder of its own.
class DecodingFileSystem final : public platform::ForwardingFileSystem {
 public:
  DecodingFileSystem(platform::FileSystem& inner, TextEncoding encoding, bool skip_mark,
                     bool strict_escape, std::shared_ptr<CharacterCache> cache);
  ~DecodingFileSystem() override;

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override;
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override;
  int Close(platform::FileHandle file) override;

 private:
  struct Reading;
  Reading* Find(platform::FileHandle file);

  TextEncoding encoding_;
  bool skip_mark_;
  bool strict_escape_;
  std::shared_ptr<CharacterCache> cache_;
  std::vector<std::pair<platform::FileHandle, std::unique_ptr<Reading>>> readings_;
};

}  // namespace kw::encodings

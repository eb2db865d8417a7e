// content_options.h: how the search reads a file's content.
//
// ContentOptions chooses, for every file of a search, how its bytes are
// turned into the text the keyword is looked for in. The defaults are the
// plain search: the keyword's UTF-8 bytes compared with the file's own
// bytes, and documents searched as the bytes they are stored as.
//
//   kw::ContentOptions content;
//   kw::ParseTextEncoding("GB18030", &content.encoding);   // true
//   content.documents = true;
#pragma once

#include <string>
#include <string_view>

namespace kw {

// TextEncoding is the encoding the files' text is read in. kUtf8 is the
// byte-for-byte search; kAuto decides each file on its own.
enum class TextEncoding { kUtf8, kAuto, kGb18030, kUtf16Le, kUtf16Be, kBig5 };

// TextEncodingName is the encoding's name on the command line and in the
// options file: "utf-8", "auto", "gb18030", "utf-16le", "utf-16be", "big5".
std::string_view TextEncodingName(TextEncoding encoding);

// ParseTextEncoding stores the encoding that `name` names (case-insensitive,
// as TextEncodingName spells it) and returns true; false for an unknown
// name, leaving *encoding as it was.
bool ParseTextEncoding(std::string_view name, TextEncoding* encoding);

struct ContentOptions {
  TextEncoding encoding = TextEncoding::kUtf8;
  // documents: Office and OpenDocument files are searched in their text.
  bool documents = false;
  // archives: an archive's members whose names match `archive_mask` (the
  // search's mask) are searched as files (archives/archive_scanner.h).
  bool archives = false;
  std::string archive_mask;

  friend bool operator==(const ContentOptions&, const ContentOptions&) = default;
};

}  // namespace kw

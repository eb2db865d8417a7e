// text_codec.h: the keyword in the other encodings a search reads text in.
//
// EncodeText turns UTF-8 text into the bytes that `codec` stores it as, so
// that the search can look for those bytes in a file. It is called once
// per search, not per file. Each OS converts with its own converters: ICU
// on Linux, the system's code pages on Windows (54936 for GB18030, 950 for
// Big5, and UTF-16 from the system's UTF-8 conversion).
//
// Errors: EncodeText returns false, leaving *out unspecified, when `utf8`
// is not well-formed UTF-8 or holds a character that `codec` cannot store
// (Big5 lacks many characters; GB18030 and UTF-16 hold every one, but a
// Windows without code page 54936, as Wine is, converts GB18030 through
// GBK's code page and holds only its two-byte characters). No best-fit
// substitutes: a character is stored exactly or not at all.
//
// Threads: any thread may call it at any time.
//
//   std::string form;
//   kw::platform::EncodeText("中文", kw::platform::TextCodec::kGb18030, &form);
//   // form == "\xD6\xD0\xCE\xC4"
//
// DecodeCharacter is the way back for one character at a time, for the
// lines shown of a found file: the bytes of one GB18030 or Big5 character
// (as text_forms.h tells their lengths) become its UTF-8. It returns false
// when the bytes are no character the table maps (an unassigned code, a
// lone byte that is not ASCII), never a substitute. It is called once per
// distinct character; its callers keep what it gave.
//
//   std::string text;
//   kw::platform::DecodeCharacter("\xD6\xD0", kw::platform::TextCodec::kGb18030, &text);
//   // text == "中"
#pragma once

#include <string>
#include <string_view>

namespace kw::platform {

enum class TextCodec { kGb18030, kBig5, kUtf16Le, kUtf16Be };

bool EncodeText(std::string_view utf8, TextCodec codec, std::string* out);

// DecodeCharacter takes kGb18030 and kBig5 only.
bool DecodeCharacter(std::string_view bytes, TextCodec codec, std::string* utf8);

}  // namespace kw::platform

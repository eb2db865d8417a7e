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
// (Big5 lacks many characters; GB18030 and UTF-16 hold every one). No
// best-fit substitutes: a character is stored exactly or not at all.
//
// Threads: any thread may call it at any time.
//
//   std::string form;
//   kw::platform::EncodeText("中文", kw::platform::TextCodec::kGb18030, &form);
//   // form == "\xD6\xD0\xCE\xC4"
#pragma once

#include <string>
#include <string_view>

namespace kw::platform {

enum class TextCodec { kGb18030, kBig5, kUtf16Le, kUtf16Be };

bool EncodeText(std::string_view utf8, TextCodec codec, std::string* out);

}  // namespace kw::platform

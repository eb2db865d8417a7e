// The keyword in the other encodings, as each OS's converters store it:
// the same bytes on Linux (ICU) and on Windows (the system's code pages).
#include <gtest/gtest.h>

#include <string>

#include "platform/text_codec.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kw::platform {
namespace {

using namespace std::string_literals;

// FourByteGb18030 is false on a Windows without code page 54936 (Wine),
// where GBK's code page stands in and GB18030's four-byte forms are not
// held.
bool FourByteGb18030() {
#ifdef _WIN32
  return IsValidCodePage(54936) != FALSE;
#else
  return true;
#endif
}

TEST(TextCodecTest, EveryEncodingStoresTheKeywordAsItsFilesDo) {
  const bool four = FourByteGb18030();
  const struct {
    const char* name;
    std::string text;
    TextCodec codec;
    bool held;
    std::string bytes;
  } rows[] = {
      {"GB18030, two bytes", "中文", TextCodec::kGb18030, true, "\xD6\xD0\xCE\xC4"},
      {"GB18030, four bytes", "\xC2\x80", TextCodec::kGb18030, four, "\x81\x30\x81\x30"},
      {"GB18030, ASCII", "main", TextCodec::kGb18030, true, "main"},
      {"GB18030, a character beyond the BMP", "😀", TextCodec::kGb18030, four,
       "\x94\x39\xFC\x36"},
      {"GB18030, the euro sign", "€", TextCodec::kGb18030, four, "\xA2\xE3"},
      {"Big5", "中文", TextCodec::kBig5, true, "\xA4\xA4\xA4\xE5"},
      {"Big5 lacks simplified characters", "关键词", TextCodec::kBig5, false, ""},
      {"Big5 lacks them beside others", "中关", TextCodec::kBig5, false, ""},
      {"UTF-16LE", "a中", TextCodec::kUtf16Le, true, "a\x00\x2D\x4E"s},
      {"UTF-16BE", "a中", TextCodec::kUtf16Be, true, "\x00" "a\x4E\x2D"s},
      {"UTF-16LE, a surrogate pair", "😀", TextCodec::kUtf16Le, true, "\x3D\xD8\x00\xDE"s},
      {"not UTF-8", "\xFF", TextCodec::kUtf16Le, false, ""},
      {"not UTF-8, GB18030", "a\xC3", TextCodec::kGb18030, false, ""},
      {"empty", "", TextCodec::kBig5, true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string bytes = "left over";
    EXPECT_EQ(EncodeText(row.text, row.codec, &bytes), row.held);
    if (row.held) {
      EXPECT_EQ(bytes, row.bytes);
    }
  }
}

}  // namespace
}  // namespace kw::platform

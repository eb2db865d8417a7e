// byte_text.h: the program's byte strings as Qt text, and back, unchanged.
//
// Paths, keywords and masks are bytes: on Linux a file name need not be
// UTF-8, and "zj.ini" may hold any bytes. Qt's text is UTF-16, and
// QString::fromUtf8 turns every byte it cannot decode into U+FFFD, which
// loses the byte. ToQString keeps it instead: each byte that is not part of
// a well-formed UTF-8 sequence becomes the lone surrogate U+DC80 + (byte -
// 0x80), which no well-formed text holds, and FromQString turns each such
// surrogate back into its byte. So FromQString(ToQString(b)) == b for any
// bytes b, and a text the user typed comes out as its UTF-8.
//
// Well-formed means the shortest form of a code point other than a
// surrogate; overlong forms, encoded surrogates and bytes past U+10FFFF are
// kept byte by byte. So are the code points that Qt's text boxes would not
// keep as they are: U+2028 and U+2029 (they break a paragraph) and U+FDD0
// and U+FDD1 (markers inside a text document). A lone surrogate outside
// U+DC80..U+DCFF, which only typing or pasting can bring in, becomes U+FFFD.
//
//   QString shown = kw::qt::ToQString("/tmp/lat\xE9");   // "/tmp/lat" U+DCE9
//   std::string path = kw::qt::FromQString(shown);      // "/tmp/lat\xE9"
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kw::qt {

QString ToQString(std::string_view bytes);

// AppendToQString appends ToQString(bytes) to *text without a copy of its own.
void AppendToQString(std::string_view bytes, QString* text);

std::string FromQString(const QString& text);

// FromUtf8 is the program's own text (captions, messages), which is UTF-8,
// as Qt text.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kw::qt

// EncodeText through ICU's converters. The converter stops at the first
// character it cannot store (no substitution), and ICU's "GB18030" and
// "windows-950-2000" are the tables Windows uses for code pages 54936 and
// 950.
#include "platform/text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>
#include <vector>

namespace kw::platform {

namespace {

const char* ConverterName(TextCodec codec) {
  switch (codec) {
    case TextCodec::kGb18030:
      return "GB18030";
    case TextCodec::kBig5:
      return "windows-950-2000";
    case TextCodec::kUtf16Le:
      return "UTF-16LE";
    case TextCodec::kUtf16Be:
      return "UTF-16BE";
  }
  // Reached only by a value outside the four cases above.
  return "UTF-16LE";
}

// The unique_ptr calls this only for a non-null pointer, so a failed ucnv_open leaves nothing to
// close.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

// Use *out only when the result is true: a failed last conversion leaves it at its enlarged size.
// utf8 must not view *out, which is cleared before the input is read.
bool EncodeText(std::string_view utf8, TextCodec codec, std::string* out) {
  out->clear();
  if (utf8.empty()) return true;
  // UTF-8 to UTF-16 first; malformed input fails here.
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  // With no destination, this call only measures: the overflow status is expected, and wide_length
  // receives the count of UTF-16 units.
  u_strFromUTF8(nullptr, 0, &wide_length, utf8.data(), static_cast<std::int32_t>(utf8.size()),
                &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::vector<UChar> wide(static_cast<std::size_t>(wide_length) + 1);
  // ICU calls return at once when handed a failure status, so the overflow from measuring must be
  // wiped first.
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length, utf8.data(),
                static_cast<std::int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;

  status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(
      ucnv_open(ConverterName(codec), &status));
  if (U_FAILURE(status)) return false;
  // A new converter substitutes what it cannot map; with this callback the conversion fails
  // instead, and the function returns false.
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) return false;
  // Four bytes per unit covers the longest GB18030 form. One unit gets 12 bytes here; if it
  // encodes to two, the resize below cuts the string to 2.
  out->resize(static_cast<std::size_t>(wide_length) * 4 + 8);
  status = U_ZERO_ERROR;
  const std::int32_t length =
      ucnv_fromUChars(converter.get(), out->data(), static_cast<std::int32_t>(out->size()),
                      wide.data(), wide_length, &status);
  if (U_FAILURE(status)) return false;
  out->resize(static_cast<std::size_t>(length));
  return true;
}

// Succeeds only when the bytes decode to exactly one code point; on every false return *utf8 is
// empty.
bool DecodeCharacter(std::string_view bytes, TextCodec codec, std::string* utf8) {
  utf8->clear();
  if (bytes.empty() || bytes.size() > 4) return false;
  UErrorCode status = U_ZERO_ERROR;
  // One converter per thread and codec: opening one costs more than a
  // character's conversion.
  thread_local std::unique_ptr<UConverter, ConverterCloser> converters[2];
  auto& converter = converters[codec == TextCodec::kBig5 ? 1 : 0];
  if (!converter) {
    converter.reset(ucnv_open(ConverterName(codec), &status));
    if (U_FAILURE(status)) {
      converter.reset();
      return false;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status)) {
      // A converter kept without its stop callback would be reused as ready by the next call, so
      // it is dropped and opened afresh then.
      converter.reset();
      return false;
    }
  }
  UChar wide[4];
  status = U_ZERO_ERROR;
  // ucnv_toUChars resets the converter first, so a failed call leaves no state for the next.
  const std::int32_t units = ucnv_toUChars(converter.get(), wide, 4, bytes.data(),
                                           static_cast<std::int32_t>(bytes.size()), &status);
  // The bytes "ab" give two units and pass here, but fail the surrogate check below.
  if (U_FAILURE(status) || units <= 0 || units > 2) return false;
  // One character: a unit, or a pair of surrogates.
  if (units == 2 && !(U16_IS_LEAD(wide[0]) && U16_IS_TRAIL(wide[1]))) return false;
  if (units == 1 && U16_IS_SURROGATE(wide[0])) return false;
  // A code point takes at most four bytes in UTF-8, so this cannot overflow.
  char out[8];
  std::int32_t length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out, sizeof out, &length, wide, units, &status);
  if (U_FAILURE(status)) return false;
  utf8->assign(out, static_cast<std::size_t>(length));
  return true;
}

}  // namespace kw::platform

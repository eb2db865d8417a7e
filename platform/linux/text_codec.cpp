// EncodeText through ICU's converters. The converter stops at the first
// character it cannot store (no substitution), and ICU's "GB18030" and
// "windows-950-2000" are the tables Windows uses for code pages 54936 and
// 950. ICU is loaded when the first conversion needs it.
#include "platform/text_codec.h"

#include <unicode/utf16.h>

#include <memory>
#include <vector>

#include "platform/posix/icu_library.h"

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
  return "UTF-16LE";
}

// ConverterCloser holds ICU's ucnv_close, found when the converter opened.
struct ConverterCloser {
  decltype(&::ucnv_close) close = nullptr;
  void operator()(UConverter* converter) const { close(converter); }
};

}  // namespace

bool EncodeText(std::string_view utf8, TextCodec codec, std::string* out) {
  out->clear();
  if (utf8.empty()) return true;
  const IcuFunctions* icu = Icu();
  if (icu == nullptr) return false;
  // UTF-8 to UTF-16 first; malformed input fails here.
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  icu->str_from_utf8(nullptr, 0, &wide_length, utf8.data(),
                     static_cast<std::int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::vector<UChar> wide(static_cast<std::size_t>(wide_length) + 1);
  status = U_ZERO_ERROR;
  icu->str_from_utf8(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_length,
                     utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;

  status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(
      icu->open_converter(ConverterName(codec), &status), ConverterCloser{icu->close_converter});
  if (U_FAILURE(status)) return false;
  icu->ucnv_set_from_u_callback(converter.get(), icu->from_u_callback_stop, nullptr, nullptr,
                                nullptr, &status);
  if (U_FAILURE(status)) return false;
  out->resize(static_cast<std::size_t>(wide_length) * 4 + 8);
  status = U_ZERO_ERROR;
  const std::int32_t length =
      icu->ucnv_from_uchars(converter.get(), out->data(), static_cast<std::int32_t>(out->size()),
                            wide.data(), wide_length, &status);
  if (U_FAILURE(status)) return false;
  out->resize(static_cast<std::size_t>(length));
  return true;
}

bool DecodeCharacter(std::string_view bytes, TextCodec codec, std::string* utf8) {
  utf8->clear();
  if (bytes.empty() || bytes.size() > 4) return false;
  const IcuFunctions* icu = Icu();
  if (icu == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  // One converter per thread and codec: opening one costs more than a
  // character's conversion.
  thread_local std::unique_ptr<UConverter, ConverterCloser> converters[2];
  auto& converter = converters[codec == TextCodec::kBig5 ? 1 : 0];
  if (!converter) {
    converter = std::unique_ptr<UConverter, ConverterCloser>(
        icu->open_converter(ConverterName(codec), &status), ConverterCloser{icu->close_converter});
    if (U_FAILURE(status)) {
      converter.reset();
      return false;
    }
    icu->ucnv_set_to_u_callback(converter.get(), icu->to_u_callback_stop, nullptr, nullptr,
                                nullptr, &status);
    if (U_FAILURE(status)) {
      converter.reset();
      return false;
    }
  }
  UChar wide[4];
  status = U_ZERO_ERROR;
  const std::int32_t units = icu->ucnv_to_uchars(converter.get(), wide, 4, bytes.data(),
                                                 static_cast<std::int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || units <= 0 || units > 2) return false;
  // One character: a unit, or a pair of surrogates.
  if (units == 2 && !(U16_IS_LEAD(wide[0]) && U16_IS_TRAIL(wide[1]))) return false;
  if (units == 1 && U16_IS_SURROGATE(wide[0])) return false;
  char out[8];
  std::int32_t length = 0;
  status = U_ZERO_ERROR;
  icu->str_to_utf8(out, sizeof out, &length, wide, units, &status);
  if (U_FAILURE(status)) return false;
  utf8->assign(out, static_cast<std::size_t>(length));
  return true;
}

std::string TextCodecProblem() { return IcuProblem(); }

}  // namespace kw::platform

// icu_library.h: the functions of ICU's common library (libicuuc) that the
// text converters and the file-name matching call, reached through one
// table.
//
// ICU is loaded with dlopen the first time a conversion or a case folding
// needs it, not when the program starts: a search of UTF-8 text with
// ASCII names never maps it. Its functions carry ICU's version in their
// names ("ucnv_open_72"), as the headers the program is built with rename
// them, and the library is the soname of that version ("libicuuc.so.72").
//
// Icu() returns the table, or nullptr when the library cannot be loaded;
// IcuProblem() then says why, naming the library, and is empty otherwise.
// The first call loads; any thread may call either at any time.
//
//   const kw::platform::IcuFunctions* icu = kw::platform::Icu();
//   if (icu == nullptr) return false;
//   UConverter* converter = icu->open_converter("GB18030", &status);
//
// SetIcuMissingForTesting(true) makes both answer as if the library could
// not be loaded, until it is called with false.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <string>

namespace kw::platform {

struct IcuFunctions {
  decltype(&::u_strFromUTF8) str_from_utf8;
  decltype(&::u_strToUTF8) str_to_utf8;
  decltype(&::u_foldCase) fold_case;
  decltype(&::ucnv_open) open_converter;
  decltype(&::ucnv_close) close_converter;
  decltype(&::ucnv_setFromUCallBack) ucnv_set_from_u_callback;
  decltype(&::ucnv_setToUCallBack) ucnv_set_to_u_callback;
  decltype(&::ucnv_fromUChars) ucnv_from_uchars;
  decltype(&::ucnv_toUChars) ucnv_to_uchars;
  UConverterFromUCallback from_u_callback_stop;
  UConverterToUCallback to_u_callback_stop;
};

const IcuFunctions* Icu();
std::string IcuProblem();
void SetIcuMissingForTesting(bool missing);

}  // namespace kw::platform

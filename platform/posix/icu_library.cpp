// ICU through dlopen, once, the first time it is needed. The names are
// those the headers give the functions (with ICU's version), turned into
// strings by the preprocessor.
#include "platform/posix/icu_library.h"

#include <unicode/uvernum.h>

#include <atomic>
#include <mutex>

#include "platform/posix/shared_library.h"

#define KW_ICU_STRING_OF(x) #x
#define KW_ICU_STRING(x) KW_ICU_STRING_OF(x)
// KW_ICU_NAME(ucnv_open) is "ucnv_open_72" with ICU 72.
#define KW_ICU_NAME(function) KW_ICU_STRING(function)

namespace kw::platform {
namespace {

constexpr const char* kLibrary = "libicuuc.so." KW_ICU_STRING(U_ICU_VERSION_MAJOR_NUM);

std::atomic<bool> missing_for_testing{false};

struct LoadedIcu {
  IcuFunctions functions{};
  bool loaded = false;
  std::string problem;
};

LoadedIcu Load() {
  LoadedIcu icu;
  void* library = OpenSharedLibrary(kLibrary, &icu.problem);
  if (library == nullptr) return icu;
  IcuFunctions& f = icu.functions;
  std::string* problem = &icu.problem;
  icu.loaded =
      FindFunction(library, KW_ICU_NAME(u_strFromUTF8), &f.str_from_utf8, problem) &&
      FindFunction(library, KW_ICU_NAME(u_strToUTF8), &f.str_to_utf8, problem) &&
      FindFunction(library, KW_ICU_NAME(u_foldCase), &f.fold_case, problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_open), &f.open_converter, problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_close), &f.close_converter, problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_setFromUCallBack), &f.ucnv_set_from_u_callback,
                   problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_setToUCallBack), &f.ucnv_set_to_u_callback,
                   problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_fromUChars), &f.ucnv_from_uchars, problem) &&
      FindFunction(library, KW_ICU_NAME(ucnv_toUChars), &f.ucnv_to_uchars, problem) &&
      FindFunction(library, KW_ICU_NAME(UCNV_FROM_U_CALLBACK_STOP), &f.from_u_callback_stop,
                   problem) &&
      FindFunction(library, KW_ICU_NAME(UCNV_TO_U_CALLBACK_STOP), &f.to_u_callback_stop,
                   problem);
  return icu;
}

const LoadedIcu& Loaded() {
  static std::once_flag once;
  static LoadedIcu icu;
  std::call_once(once, [] { icu = Load(); });
  return icu;
}

}  // namespace

const IcuFunctions* Icu() {
  if (missing_for_testing.load(std::memory_order_relaxed)) return nullptr;
  const LoadedIcu& icu = Loaded();
  return icu.loaded ? &icu.functions : nullptr;
}

std::string IcuProblem() {
  if (missing_for_testing.load(std::memory_order_relaxed)) {
    return std::string(kLibrary) + ": cannot be loaded (missing for the test)";
  }
  return Loaded().problem;
}

void SetIcuMissingForTesting(bool missing) { missing_for_testing.store(missing); }

}  // namespace kw::platform

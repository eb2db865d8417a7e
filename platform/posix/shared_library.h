// shared_library.h: a library opened with dlopen when it is first needed,
// and the functions looked up in it.
//
// OpenSharedLibrary opens `file` (a soname such as "libzip.so.4") and
// returns its handle, or nullptr with the reason in *problem (the loader's
// message, which names the file) and, where `out_of_memory` is given,
// whether the reason is memory that ran out (the library may load later). FindSymbol returns the address of `name`
// in it, or nullptr with the reason in *problem; FindFunction stores it as
// the function pointer it is. The handle is never closed: the functions
// stay valid until the program ends. Callers load once.
//
//   std::string problem;
//   void* library = OpenSharedLibrary("libzip.so.4", &problem);
//   decltype(&zip_fclose) fclose = nullptr;
//   if (library && FindFunction(library, "zip_fclose", &fclose, &problem)) ...
#pragma once

#include <string>

namespace kw::platform {

void* OpenSharedLibrary(const char* file, std::string* problem, bool* out_of_memory = nullptr);
void* FindSymbol(void* library, const char* name, std::string* problem);

template <typename Function>
bool FindFunction(void* library, const char* name, Function* function, std::string* problem) {
  void* address = FindSymbol(library, name, problem);
  if (address == nullptr) return false;
  *function = reinterpret_cast<Function>(address);
  return true;
}

}  // namespace kw::platform

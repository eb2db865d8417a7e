#include "platform/posix/shared_library.h"

#include <dlfcn.h>

namespace kw::platform {

void* OpenSharedLibrary(const char* file, std::string* problem) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *problem = reason != nullptr ? reason : std::string(file) + ": cannot be loaded";
  }
  return library;
}

void* FindSymbol(void* library, const char* name, std::string* problem) {
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) {
    const char* reason = dlerror();
    *problem = reason != nullptr ? reason : std::string(name) + ": not found";
  }
  return address;
}

}  // namespace kw::platform

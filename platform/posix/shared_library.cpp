#include "platform/posix/shared_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace kw::platform {

void* OpenSharedLibrary(const char* file, std::string* problem, bool* out_of_memory) {
  errno = 0;
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const bool no_memory = errno == ENOMEM;
    const char* reason = dlerror();
    *problem = reason != nullptr ? reason : std::string(file) + ": cannot be loaded";
    // Where the loader could not allocate, it leaves ENOMEM or says "out of
    // memory"; where it could not map the library or one it needs (the
    // address space is full), it says only "failed to map segment".
    if (out_of_memory != nullptr) {
      *out_of_memory = no_memory || problem->find("out of memory") != std::string::npos ||
                       problem->find("failed to map segment") != std::string::npos;
    }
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

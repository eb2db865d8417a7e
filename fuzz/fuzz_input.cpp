#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace kw::fuzz {

void Mismatch(std::string_view what,
              std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::fprintf(stderr, "MISMATCH: %.*s\n", static_cast<int>(what.size()), what.data());
  for (const auto& [name, value] : fields) {
    std::fprintf(stderr, "  %.*s (%zu bytes):", static_cast<int>(name.size()), name.data(),
                 value.size());
    for (std::size_t i = 0; i < value.size() && i < 512; ++i) {
      std::fprintf(stderr, " %02x", static_cast<unsigned char>(value[i]));
    }
    std::fprintf(stderr, value.size() > 512 ? " ...\n" : "\n");
  }
  std::abort();
}

}  // namespace kw::fuzz

// whole_reading.h: a folder's two passes read whole through
// FileSystem::ReadFolder and every ReadFolderOn, for tests of what a
// reading lists.
//
//   const WholeReading read = ReadWhole(fs, tree.Root() + "/", "*.rs");
//   EXPECT_EQ(NamesOf(read.mask_pass), (std::vector<std::string>{"a.rs"}));
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kw::testing {

// Listed is one pass: names and attribute words, in listing order.
using Listed = std::vector<std::pair<std::string, std::uint32_t>>;

struct WholeReading {
  Listed mask_pass;
  Listed subfolder_pass;
  int system_error = 0;  // as the last part left it
  std::size_t parts = 0;
  std::size_t largest_part = 0;
  // Whether some part gave an entry of the mask pass after one of the
  // subfolder pass, or one entry of both passes while read in parts.
  bool passes_mixed = false;
};

inline WholeReading ReadWhole(platform::FileSystem& fs, const std::string& base,
                              const std::string& mask) {
  WholeReading whole;
  platform::FolderReading reading;
  fs.ReadFolder(base, mask, &reading);
  fs.CloseFolder(reading.folder);
  bool in_parts = !reading.complete;
  bool subfolder_pass_begun = false;
  for (;;) {
    ++whole.parts;
    if (reading.Size() > whole.largest_part) whole.largest_part = reading.Size();
    for (std::size_t i = 0; i < reading.Size(); ++i) {
      const platform::FolderReading::Entry& entry = reading.At(i);
      std::pair<std::string, std::uint32_t> listed(std::string(reading.Name(entry)),
                                                   entry.attributes);
      const bool mask_pass = (entry.passes & platform::FolderReading::kMaskPass) != 0;
      const bool subfolder_pass = (entry.passes & platform::FolderReading::kSubfolderPass) != 0;
      if (in_parts && ((mask_pass && subfolder_pass_begun) || (mask_pass && subfolder_pass))) {
        whole.passes_mixed = true;
      }
      if (mask_pass) whole.mask_pass.push_back(listed);
      if (subfolder_pass) whole.subfolder_pass.push_back(std::move(listed));
      subfolder_pass_begun = subfolder_pass_begun || subfolder_pass;
    }
    whole.system_error = reading.system_error;
    if (reading.complete) return whole;
    fs.ReadFolderOn(&reading);
    in_parts = true;
  }
}

// AsMap is a pass by name, where the order does not matter.
inline std::map<std::string, std::uint32_t> AsMap(const Listed& pass) {
  return std::map<std::string, std::uint32_t>(pass.begin(), pass.end());
}

inline std::vector<std::string> NamesOf(const Listed& pass) {
  std::vector<std::string> names;
  for (const auto& [name, attributes] : pass) names.push_back(name);
  return names;
}

}  // namespace kw::testing

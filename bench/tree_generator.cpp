// kwsearch-tree-gen: the benchmark's input, made the same way on every run.
//
//   kwsearch-tree-gen tree DIR FILES        a tree shaped like source code
//   kwsearch-tree-gen long-line FILE BYTES  one line of text, no line end
//   kwsearch-tree-gen first-block FILE BYTES  text whose first line holds the
//                                             present keyword
//
// The tree: about FILES files in folders of 5 to 50 entries, at most eight
// levels deep, sizes from 100 bytes to 1 MiB (median about 2 KiB, so the
// mean is near 5 KiB, as in a large source tree), a few hidden folders and
// hidden files. One file in a hundred holds kPresentKeyword near its start,
// one in a hundred near its end; no file holds kAbsentKeyword, and no file
// holds a 0x1A byte. Nothing depends on the C++ library's distributions, so
// the same arguments give the same bytes everywhere.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/source_text.h"

namespace kw {
namespace {

using bench::kPresentKeyword;
using bench::MakeSourceText;
using bench::Random;

void WriteFile(const std::string& path, const char* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::fprintf(stderr, "kwsearch-tree-gen: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "kwsearch-tree-gen: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(2);
  }
}

// FileSize: log-normal around 2 KiB, clamped to 100 bytes .. 1 MiB.
std::size_t FileSize(Random& random) {
  const double u1 = std::max(random.Unit(), 1e-12);
  const double u2 = random.Unit();
  const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  const double size = 2048.0 * std::exp(1.3 * normal);
  return static_cast<std::size_t>(std::clamp(size, 100.0, 1048576.0));
}

struct Folder {
  std::string path;
  int depth;
  int children = 0;
};

int MakeTree(const std::string& root, long target_files) {
  Random random(20240917);
  const std::string pool = MakeSourceText(random, 8 << 20);
  // Folders hold 5..50 entries, about 26 files each on average.
  const long folder_count = std::max(1L, target_files / 26);
  std::vector<Folder> folders;
  MakeFolder(root);
  folders.push_back({root, 0});
  for (long i = 1; i < folder_count; ++i) {
    // Prefer recent folders as parents, so the tree grows deep as well as wide.
    std::size_t parent;
    do {
      const std::size_t span = std::min<std::size_t>(folders.size(), 64);
      parent = folders.size() - 1 - random.Below(span);
      if (random.Below(2) == 0) parent = random.Below(folders.size());
    } while (folders[parent].depth >= 8 || folders[parent].children >= 12);
    ++folders[parent].children;
    const bool hidden = random.Below(200) == 0;
    const std::string name =
        (hidden ? std::string(".cache") : std::string("module")) + "_" + std::to_string(i);
    folders.push_back({folders[parent].path + "/" + name, folders[parent].depth + 1});
    MakeFolder(folders.back().path);
  }

  long files = 0;
  std::uint64_t bytes = 0;
  std::string content;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    const long entries = static_cast<long>(random.Between(5, 50));
    const long own_files = std::max(1L, entries - folders[f].children);
    for (long i = 0; i < own_files; ++i) {
      const std::size_t size = FileSize(random);
      const std::size_t start = random.Below(pool.size() - 1);
      content.clear();
      while (content.size() < size) {
        const std::size_t from = content.empty() ? start : 0;
        content.append(pool, from, std::min(size - content.size(), pool.size() - from));
      }
      const std::uint64_t role = random.Below(100);
      const std::size_t keyword_size = std::strlen(kPresentKeyword);
      if (role == 0 && size > keyword_size + 40) {
        content.replace(random.Below(32), keyword_size, kPresentKeyword);
      } else if (role == 1 && size > keyword_size + 40) {
        content.replace(size - keyword_size - random.Below(16) - 1, keyword_size, kPresentKeyword);
      }
      if (role == 2) {  // some files end their lines in CR LF
        for (std::size_t at = content.find('\n');
             at != std::string::npos && at + 1 < content.size(); at = content.find('\n', at + 2)) {
          content.insert(at, 1, '\r');
        }
      }
      const bool hidden = random.Below(300) == 0;
      const std::string name = std::string(hidden ? "." : "") + bench::Word(random) + "_" +
                               std::to_string(files) + bench::FileExtension(random);
      WriteFile(folders[f].path + "/" + name, content.data(), content.size());
      ++files;
      bytes += content.size();
      if (files >= target_files) break;
    }
    if (files >= target_files) break;
  }
  std::printf("%ld files, %zu folders, %.1f MB\n", files, folders.size(), bytes / 1e6);
  return 0;
}

// MakeLongLine writes BYTES of source-like text with every line end turned
// into a space: one line, no keyword.
int MakeLongLine(const std::string& path, std::uint64_t bytes) {
  Random random(7);
  std::string pool = MakeSourceText(random, 4 << 20);
  std::replace(pool.begin(), pool.end(), '\n', ' ');
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 2;
  for (std::uint64_t written = 0; written < bytes;) {
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(pool.size(), bytes - written));
    if (std::fwrite(pool.data(), 1, chunk, file) != chunk) return 2;
    written += chunk;
  }
  return std::fclose(file) == 0 ? 0 : 2;
}

// MakeFirstBlock writes BYTES of text whose first line holds the present
// keyword: a search needs to read only the first block.
int MakeFirstBlock(const std::string& path, std::uint64_t bytes) {
  Random random(11);
  std::string text = std::string("// ") + kPresentKeyword + "\n";
  const std::string pool = MakeSourceText(random, 4 << 20);
  while (text.size() < bytes)
    text.append(pool, 0, std::min<std::size_t>(pool.size(), bytes - text.size()));
  WriteFile(path, text.data(), text.size());
  return 0;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  using namespace kw;
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 4 && command == "tree") return MakeTree(argv[2], std::atol(argv[3]));
  if (argc == 4 && command == "long-line")
    return MakeLongLine(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc == 4 && command == "first-block")
    return MakeFirstBlock(argv[2], std::strtoull(argv[3], nullptr, 10));
  std::fprintf(stderr,
               "usage: kwsearch-tree-gen tree DIR FILES | long-line FILE BYTES | "
               "first-block FILE BYTES\n");
  return 2;
}

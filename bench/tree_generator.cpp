// kwsearch-tree-gen: the benchmark's input, made the same way on every run.
//
//   kwsearch-tree-gen tree DIR FILES        a tree shaped like source code
//   kwsearch-tree-gen shape FILES           the shape that tree would have,
//                                           written nowhere
//   kwsearch-tree-gen long-line FILE BYTES  one line of text, no line end
//   kwsearch-tree-gen first-block FILE BYTES  text whose first line holds the
//                                             present keyword
//
// The tree has the shape of a large source tree: about 3.3 files per folder
// on average (30,000 folders for 100,000 files), most folders holding a few
// files and some holding dozens, some holding only folders, at most twelve
// levels deep. File sizes are log-normal around 2 KiB, from 100 bytes to
// 1 MiB, so the mean is near 5 KiB and a tail of files runs to hundreds of
// KiB. A few folders and files are hidden. One file in a hundred holds
// kPresentKeyword near its start, one in a hundred near its end; no file
// holds kAbsentKeyword, and no file holds a 0x1A byte. Nothing depends on
// the C++ library's distributions, so the same arguments give the same bytes
// everywhere.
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

// Normal draws a standard normal number (Box-Muller).
double Normal(Random& random) {
  const double u1 = std::max(random.Unit(), 1e-12);
  const double u2 = random.Unit();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// FileSize: log-normal around 2 KiB, clamped to 100 bytes .. 1 MiB.
std::size_t FileSize(Random& random) {
  const double size = 2048.0 * std::exp(1.3 * Normal(random));
  return static_cast<std::size_t>(std::clamp(size, 100.0, 1048576.0));
}

constexpr double kFilesPerFolder = 3.3;
constexpr int kMaxDepth = 12;  // levels below the root
constexpr int kMaxSubfolders = 40;

struct Folder {
  std::string path;
  int depth = 0;
  int subfolders = 0;
  long files = 0;
  std::size_t parent = 0;
};

// PlanFolders lays out the folders and how many files each holds. A new
// folder goes most often under the last one made or one of its ancestors
// (so branches grow deep, as a project's modules do), otherwise under any
// folder. The files are shared out by log-normal weights, so that many
// folders hold one to three files, some none and a few dozens.
std::vector<Folder> PlanFolders(Random& random, const std::string& root, long target_files) {
  const long folder_count =
      std::max(1L, std::lround(static_cast<double>(target_files) / kFilesPerFolder));
  std::vector<Folder> folders;
  folders.reserve(static_cast<std::size_t>(folder_count));
  folders.push_back({root});
  for (long i = 1; i < folder_count; ++i) {
    std::size_t parent;
    do {
      if (random.Below(10) < 7) {
        parent = folders.size() - 1;
        for (std::uint64_t up = random.Below(4); up > 0 && parent != 0; --up)
          parent = folders[parent].parent;
      } else {
        parent = random.Below(folders.size());
      }
    } while (folders[parent].depth >= kMaxDepth || folders[parent].subfolders >= kMaxSubfolders);
    ++folders[parent].subfolders;
    const bool hidden = random.Below(200) == 0;
    const std::string name = hidden ? ".cache_" + std::to_string(i)
                                    : std::string(bench::Word(random)) + "_" + std::to_string(i);
    folders.push_back({folders[parent].path + "/" + name, folders[parent].depth + 1, 0, 0, parent});
  }

  std::vector<double> weights(folders.size());
  double total = 0;
  for (double& weight : weights) total += weight = std::exp(1.1 * Normal(random));
  // Rounding the running sum gives every folder its share and the total
  // exactly target_files.
  double running = 0;
  long given = 0;
  for (std::size_t f = 0; f < folders.size(); ++f) {
    running += weights[f];
    const long until = std::lround(static_cast<double>(target_files) * running / total);
    folders[f].files = until - given;
    given = until;
  }
  return folders;
}

void PrintShape(const std::vector<Folder>& folders, long files, std::uint64_t bytes) {
  int deepest = 0;
  double depth_sum = 0;
  long empty = 0;
  long most = 0;
  for (const Folder& folder : folders) {
    deepest = std::max(deepest, folder.depth);
    depth_sum += folder.depth;
    if (folder.files == 0) ++empty;
    most = std::max(most, folder.files);
  }
  std::printf(
      "%ld files, %zu folders (%.2f files a folder, %ld without files, at most %ld), "
      "depth at most %d (mean %.1f), %.1f MB\n",
      files, folders.size(), static_cast<double>(files) / static_cast<double>(folders.size()),
      empty, most, deepest, depth_sum / static_cast<double>(folders.size()), bytes / 1e6);
}

int MakeTree(const std::string& root, long target_files, bool write) {
  Random random(20240917);
  const std::string pool = MakeSourceText(random, 8 << 20);
  const std::vector<Folder> folders = PlanFolders(random, root, target_files);
  if (write) {
    for (const Folder& folder : folders) MakeFolder(folder.path);
  }

  long files = 0;
  std::uint64_t bytes = 0;
  std::string content;
  for (const Folder& folder : folders) {
    for (long i = 0; i < folder.files; ++i) {
      const std::size_t size = FileSize(random);
      const std::size_t start = random.Below(pool.size() - 1);
      const std::uint64_t role = random.Below(100);
      const bool hidden = random.Below(300) == 0;
      const std::string name = std::string(hidden ? "." : "") + bench::Word(random) + "_" +
                               std::to_string(files) + bench::FileExtension(random);
      const std::size_t keyword_size = std::strlen(kPresentKeyword);
      ++files;
      bytes += size;
      if (!write) {
        // The same draws as below, so that the sizes are those of the tree.
        if (role <= 1 && size > keyword_size + 40) random.Below(role == 0 ? 32 : 16);
        continue;
      }
      content.clear();
      while (content.size() < size) {
        const std::size_t from = content.empty() ? start : 0;
        content.append(pool, from, std::min(size - content.size(), pool.size() - from));
      }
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
      WriteFile(folder.path + "/" + name, content.data(), content.size());
      bytes += content.size() - size;
    }
  }
  PrintShape(folders, files, bytes);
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
  if (argc == 4 && command == "tree") return MakeTree(argv[2], std::atol(argv[3]), true);
  if (argc == 3 && command == "shape") return MakeTree("tree", std::atol(argv[2]), false);
  if (argc == 4 && command == "long-line")
    return MakeLongLine(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc == 4 && command == "first-block")
    return MakeFirstBlock(argv[2], std::strtoull(argv[3], nullptr, 10));
  std::fprintf(stderr,
               "usage: kwsearch-tree-gen tree DIR FILES | shape FILES | long-line FILE BYTES | "
               "first-block FILE BYTES\n");
  return 2;
}

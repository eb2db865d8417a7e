#include "tests/support/temp_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kw::testing {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text on every system; std::filesystem takes a plain
// std::string in the system's narrow code page, which on Windows is not
// UTF-8, so every conversion goes through char8_t.
fs::path ToPath(std::string_view utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

}  // namespace

TempTree::TempTree() {
  // A folder that no one else uses, made in one step as mkdtemp would.
  std::random_device seed;
  std::mt19937_64 generator(seed());
  const fs::path temp = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "kwsearch-test-" << std::hex << generator();
    const fs::path candidate = temp / name.str();
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      root_ = FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Give back any permission a test took away, so that everything can go.
  const fs::path root = ToPath(root_);
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  std::string path = root_ + kSeparator + std::string(relative);
  const auto relative_part = path.begin() + static_cast<std::ptrdiff_t>(root_.size());
  std::replace(relative_part, path.end(), '/', kSeparator);
  return path;
}

void TempTree::File(std::string_view relative, std::string_view content) {
  const fs::path path = ToPath(Path(relative));
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + FromPath(path));
}

void TempTree::Folder(std::string_view relative) { fs::create_directories(ToPath(Path(relative))); }

void TempTree::Link(std::string_view relative, std::string_view target) {
  const fs::path path = ToPath(Path(relative));
  fs::create_directories(path.parent_path());
  fs::create_symlink(ToPath(target), path);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(ToPath(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

CurrentFolderScope::CurrentFolderScope(const std::string& folder)
    : previous_(FromPath(fs::current_path())) {
  fs::current_path(ToPath(folder));
}

CurrentFolderScope::~CurrentFolderScope() {
  std::error_code ignored;
  fs::current_path(ToPath(previous_), ignored);
}

}  // namespace kw::testing

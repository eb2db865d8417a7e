// odd_sizes_fs: a FUSE file system whose files hold more than their sizes
// say, as some FUSE and network file systems serve them (direct I/O):
//
//   /zero.txt    size 0, holds 500 bytes (the keyword at 450)
//   /short.txt   size 4,096, holds 10,000 bytes in reads of at most
//                4 KiB (the keyword at 9,000)
//
//   odd_sizes_fs MOUNT_POINT      (in the foreground, single-threaded)
#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct OddFile {
  const char* path;
  off_t size_said;
  std::string content;
};

std::string Holding(std::size_t size, std::size_t at) {
  std::string content(size, 'x');
  for (std::size_t i = 60; i < size; i += 61) content[i] = '\n';
  content.replace(at, 6, "needle");
  return content;
}

const OddFile kFiles[] = {
    {"/zero.txt", 0, Holding(500, 450)},
    {"/short.txt", 4096, Holding(10'000, 9'000)},
};

const OddFile* Find(const char* path) {
  for (const OddFile& file : kFiles) {
    if (std::strcmp(file.path, path) == 0) return &file;
  }
  return nullptr;
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info*) {
  std::memset(info, 0, sizeof *info);
  if (std::strcmp(path, "/") == 0) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
  }
  const OddFile* file = Find(path);
  if (file == nullptr) return -ENOENT;
  info->st_mode = S_IFREG | 0444;
  info->st_nlink = 1;
  info->st_size = file->size_said;
  return 0;
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  // Listed as regular files, so that an engine may take them for stored ones.
  struct stat regular{};
  regular.st_mode = S_IFREG | 0444;
  for (const OddFile& file : kFiles) {
    fill(buffer, file.path + 1, &regular, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int Open(const char* path, fuse_file_info* info) {
  if (Find(path) == nullptr) return -ENOENT;
  info->direct_io = 1;  // reads reach Read as they are made, sizes or not
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  const OddFile* file = Find(path);
  if (file == nullptr) return -ENOENT;
  if (offset >= static_cast<off_t>(file->content.size())) return 0;
  const std::size_t count = std::min<std::size_t>(
      {size, std::size_t{4096}, file->content.size() - static_cast<std::size_t>(offset)});
  std::memcpy(buffer, file->content.data() + offset, count);
  return static_cast<int>(count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuse_operations operations{};
  operations.getattr = GetAttributes;
  operations.readdir = ReadFolder;
  operations.open = Open;
  operations.read = Read;
  char program[] = "odd_sizes_fs";
  char foreground[] = "-f";
  char single[] = "-s";
  char* fuse_argv[] = {program, foreground, single, argv[1], nullptr};
  return fuse_main(4, fuse_argv, &operations, nullptr);
}

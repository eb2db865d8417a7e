// The POSIX layer's rules for reading: the holes of a sparse file, files of
// the kernel's pseudo file systems, and the descriptors the process can get.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix/descriptor_limit.h"
#include "tests/support/open_by_path.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using kw::testing::OpenByPath;
using kw::testing::TempTree;

// ReadWhole reads `path` through the native file system in reads of
// `chunk` bytes; returns what the reads gave, or "error" when one failed.
std::string ReadWhole(const std::string& path, std::size_t chunk) {
  FileSystem& fs = NativeFileSystem();
  FileHandle file;
  std::uint64_t size;
  if (fs.OpenReadIn(kInvalidHandle, path, 0, EntryKind::kUnknown, &file, &size) != 0)
    return "unopened";
  std::string bytes;
  std::vector<char> buffer(chunk);
  for (;;) {
    std::size_t count = 0;
    if (fs.Read(file, buffer.data(), buffer.size(), &count) != 0) {
      fs.Close(file);
      return "error";
    }
    if (count == 0) break;
    bytes.append(buffer.data(), count);
  }
  fs.Close(file);
  return bytes;
}

// Writes `pieces` at their offsets into a file of `size` bytes, leaving
// holes between them.
void WriteSparse(const std::string& path, off_t size,
                 const std::vector<std::pair<off_t, std::string>>& pieces) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  for (const auto& [offset, bytes] : pieces) {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  }
  close(fd);
}

// A hole reads as one NUL byte in its place, and the data on both sides
// comes whole, whatever the size of the reads.
TEST(PosixSparseReadTest, EachHoleReadsAsOneNul) {
  constexpr off_t kGiB = off_t{1} << 30;
  struct Row {
    const char* name;
    off_t size;
    std::vector<std::pair<off_t, std::string>> pieces;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"data, hole, data", 4 * kGiB, {{0, "head"}, {4 * kGiB - 4, "tail"}},
       std::string("head\0tail", 9)},
      {"hole first", 2 * kGiB, {{2 * kGiB - 3, "end"}}, std::string("\0end", 4)},
      {"hole last", 2 * kGiB, {{0, "start"}}, std::string("start\0", 6)},
      {"two holes", 3 * kGiB, {{0, "a"}, {kGiB, "b"}, {3 * kGiB - 1, "c"}},
       std::string("a\0b\0c", 5)},
      {"only a hole", kGiB, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempTree tree;
    WriteSparse(tree.Path("f"), row.size, row.pieces);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{256 * 1024}}) {
      SCOPED_TRACE(chunk);
      // Each piece lies in a block of its own; the reads may bring the
      // rest of that block as NUL bytes: compare without them.
      std::string read = ReadWhole(tree.Path("f"), chunk);
      std::string squeezed;
      for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\0' && !squeezed.empty() && squeezed.back() == '\0') continue;
        squeezed.push_back(read[i]);
      }
      EXPECT_EQ(squeezed, row.expected);
      EXPECT_LT(read.size(), std::size_t{1} << 20);  // the holes were not read
    }
  }
}

// Files of a pseudo file system are passed over when their reading fails;
// stored files are not. A file whose reading consumes data does not open.
TEST(PosixPseudoReadTest, PassOverOnlyOnPseudoFileSystems) {
  TempTree tree;
  tree.File("stored.txt", "x");
  FileSystem& fs = NativeFileSystem();
  struct Row {
    std::string path;
    bool passes_over;
  };
  const std::vector<Row> rows = {
      {tree.Path("stored.txt"), false},
      {"/proc/self/status", true},
      {"/proc/self/mem", true},
      {"/sys/kernel/mm/transparent_hugepage/enabled", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    FileHandle file;
    if (OpenByPath(fs, row.path, &file) != 0) continue;  // not on this machine
    EXPECT_EQ(fs.PassesOverFailedReads(file), row.passes_over);
    EXPECT_EQ(fs.Close(file), 0);
  }
  for (const char* never : {"/proc/kmsg", "/proc/kcore", "/proc/self/pagemap"}) {
    SCOPED_TRACE(never);
    if (access(never, F_OK) != 0) continue;
    FileHandle file;
    const int error = OpenByPath(fs, never, &file);
    // Root could open them: the refusal is then ours, EACCES.
    if (geteuid() == 0) {
      EXPECT_EQ(error, EACCES);
    }
    EXPECT_NE(error, 0);
  }
}

// The soft limit is raised to the hard one, and the free descriptors are
// counted against it: one more open file is one fewer free.
TEST(PosixDescriptorLimitTest, RaisedToTheHardLimitAndCounted) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit lowered = {40, 200};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(1);
    posix::RaiseDescriptorLimit();
    rlimit now;
    if (getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur != 200) _exit(2);
    const long before = posix::FreeDescriptors();
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || posix::FreeDescriptors() != before - 1) _exit(3);
    if (OpenHandleBudget() != before - 1) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An open that finds no descriptor left is tried again for a while; any
// other error is not.
TEST(PosixDescriptorLimitTest, WaitsOnlyForAWantOfDescriptors) {
  EXPECT_TRUE(posix::WaitForDescriptor(EMFILE, 0));
  EXPECT_TRUE(posix::WaitForDescriptor(ENFILE, 1));
  EXPECT_FALSE(posix::WaitForDescriptor(EMFILE, 1000));
  for (const int error : {EACCES, ENOENT, ENXIO, EIO}) EXPECT_FALSE(posix::WaitForDescriptor(error, 0));
}

}  // namespace
}  // namespace kw::platform

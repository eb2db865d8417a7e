#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>

#include "platform/file_system.h"
#include "tests/support/open_by_path.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using kw::testing::OpenByPath;
using kw::testing::TempTree;

// Lists `pattern` whole: name -> attribute word. Fails the test if the
// listing cannot be opened.
std::map<std::string, std::uint32_t> ListAll(const std::string& pattern) {
  FileSystem& fs = NativeFileSystem();
  std::map<std::string, std::uint32_t> entries;
  FindHandle handle;
  FindData entry;
  int result = fs.FindFirst(pattern, &handle, &entry);
  EXPECT_EQ(result, 0) << pattern;
  if (result != 0) return entries;
  while (result == 0) {
    entries[entry.name] = entry.attributes;
    result = fs.FindNext(handle, &entry);
  }
  fs.FindClose(handle);
  return entries;
}

TEST(PosixListingTest, AttributesAsTheWalkReadsThem) {
  TempTree tree;
  tree.File("plain.txt", "x");
  tree.File(".hidden.txt", "x");
  tree.Folder("sub");
  tree.Folder(".git");
  tree.Link("to_sub", "sub");
  tree.Link("dangling", "nowhere");
  tree.Link("to_file", "plain.txt");

  const auto entries = ListAll(tree.Root() + "/*");
  const std::map<std::string, std::uint32_t> expected = {
      {".", kAttributeDirectory},
      {"..", kAttributeDirectory},
      {"plain.txt", 0},
      {".hidden.txt", kAttributeHidden},
      {"sub", kAttributeDirectory},
      {".git", kAttributeDirectory | kAttributeHidden},
      {"to_sub", kAttributeDirectory},
      {"dangling", 0},
      {"to_file", 0},
  };
  EXPECT_EQ(entries, expected);
}

TEST(PosixListingTest, MaskFiltersNames) {
  TempTree tree;
  tree.File("a.rs", "");
  tree.File("B.RS", "");
  tree.File("c.txt", "");
  const auto entries = ListAll(tree.Root() + "/*.rs");
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries.count("a.rs"));
  EXPECT_TRUE(entries.count("B.RS"));
}

TEST(PosixListingTest, RefusalsFailWithoutHandle) {
  TempTree tree;
  tree.File("file.txt", "");
  FileSystem& fs = NativeFileSystem();
  const std::string refused[] = {
      tree.Root() + "/",            // empty mask
      tree.Root() + "/none/*",      // missing folder
      tree.Root() + "/file.txt/*",  // a file is no folder
      tree.Root() + "/*.none",      // nothing matches
  };
  for (const std::string& pattern : refused) {
    SCOPED_TRACE(pattern);
    FindHandle handle = kInvalidHandle;
    FindData entry;
    EXPECT_NE(fs.FindFirst(pattern, &handle, &entry), 0);
    EXPECT_EQ(handle, kInvalidHandle);
  }
}

TEST(PosixOpenReadTest, OnlyRegularFilesOpenAndNothingBlocks) {
  TempTree tree;
  tree.File("file.txt", "content");
  tree.Folder("folder");
  ASSERT_EQ(mkfifo(tree.Path("fifo").c_str(), 0600), 0);
  tree.Link("zero", "/dev/zero");
  tree.Link("dangling", "nowhere");

  int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = tree.Path("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  FileSystem& fs = NativeFileSystem();
  for (const char* name : {"folder", "fifo", "zero", "dangling", "socket", "missing"}) {
    SCOPED_TRACE(name);
    FileHandle file;
    EXPECT_NE(OpenByPath(fs, tree.Path(name), &file), 0);
  }
  close(socket_fd);

  FileHandle file;
  ASSERT_EQ(OpenByPath(fs, tree.Path("file.txt"), &file), 0);
  char buffer[16];
  std::size_t count = 0;
  EXPECT_EQ(fs.Read(file, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "content");
  EXPECT_EQ(fs.Read(file, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(fs.Close(file), 0);
}

TEST(PosixFolderIdTest, LinkAndFolderShareAnIdentity) {
  TempTree tree;
  tree.Folder("a/b");
  tree.Link("a/b/up", "..");
  FileSystem& fs = NativeFileSystem();
  FolderId folder, through_link, file;
  ASSERT_TRUE(fs.GetFolderId(tree.Path("a"), &folder));
  ASSERT_TRUE(fs.GetFolderId(tree.Path("a/b/up"), &through_link));
  EXPECT_EQ(folder, through_link);
  tree.File("f", "");
  EXPECT_FALSE(fs.GetFolderId(tree.Path("f"), &file));
  EXPECT_FALSE(fs.GetFolderId(tree.Path("missing"), &file));
}

TEST(PosixPathTest, OnlySlashIsADelimiter) {
  FileSystem& fs = NativeFileSystem();
  EXPECT_EQ(fs.PathDelimiter(), '/');
  EXPECT_TRUE(fs.IsPathDelimiter('/'));
  EXPECT_FALSE(fs.IsPathDelimiter('\\'));
}

}  // namespace
}  // namespace kw::platform

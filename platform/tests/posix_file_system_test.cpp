/*
 * Runs the native file system of a POSIX build against real temporary folders and compares what it
 * reports with fixed expectations. The listing tests read a folder to its end through ReadWhole,
 * which keeps two passes apart: the names the mask matches, and the base folder's own entries. The
 * other tests cover opening files for reading, folder identities and the path delimiter. Each test
 * that touches the disk builds its own TempTree, so no state passes from one test to the next.
 */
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
#include "tests/support/whole_reading.h"

namespace kw::platform {
namespace {

using kw::testing::OpenByPath;
using kw::testing::AsMap;
using kw::testing::ReadWhole;
using kw::testing::TempTree;
using kw::testing::WholeReading;

// The mask pass of `base` and `mask` read whole: name -> attribute word.
// Fails the test if the folder cannot be read.
std::map<std::string, std::uint32_t> ListAll(const std::string& base, const std::string& mask) {
  // Failures here use EXPECT, since gtest's ASSERT macros cannot return from a function that has a
  // value to give back. The map drops the order of the listing, so callers compare names and
  // attributes only.
  const WholeReading read = ReadWhole(NativeFileSystem(), base, mask);
  EXPECT_EQ(read.system_error, 0) << base << mask;
  return AsMap(read.mask_pass);
}

// A link carries the directory attribute of what it leads to: `to_sub` counts as a folder and
// `to_file` as a plain file. A dangling link is still listed, with attribute word 0. A leading dot
// gives the hidden attribute, except on "." and "..".
TEST(PosixListingTest, AttributesAsTheWalkReadsThem) {
  TempTree tree;
  tree.File("plain.txt", "x");
  tree.File(".hidden.txt", "x");
  tree.Folder("sub");
  tree.Folder(".git");
  tree.Link("to_sub", "sub");
  tree.Link("dangling", "nowhere");
  tree.Link("to_file", "plain.txt");

  const auto entries = ListAll(tree.Root() + "/", "*");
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
  // `B.RS` must match although its case differs. The count of 2 rules out `c.txt` and also "." and
  // "..", which the mask does not match.
  const auto entries = ListAll(tree.Root() + "/", "*.rs");
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries.count("a.rs"));
  EXPECT_TRUE(entries.count("B.RS"));
}

TEST(PosixListingTest, RefusalsListNothingAndKeepNoFolderOpen) {
  TempTree tree;
  tree.File("file.txt", "");
  FileSystem& fs = NativeFileSystem();
  struct Refusal {
    std::string base;
    std::string mask;
    bool folder_listed;  // the folder is there: the subfolder pass lists it
  };
  // Only the two rows whose base is no folder must report an error. In the others the base is
  // readable and just the mask finds nothing, so the subfolder pass still has entries, at least
  // "." and "..".
  const Refusal refused[] = {
      {tree.Root() + "/", "", true},                // empty mask
      {tree.Root() + "/none/", "*", false},         // missing folder
      {tree.Root() + "/file.txt/", "*", false},     // a file is no folder
      {tree.Root() + "/", "*.none", true},          // nothing matches
      {tree.Root() + "/", "none/*", true},          // a missing folder in the mask
      {tree.Root() + "/", "file.txt/*", true},      // a file in the mask
      {tree.Root() + "/", "file.txt/", true},       // nothing after the mask's "/"
  };
  for (const Refusal& row : refused) {
    SCOPED_TRACE(row.base + row.mask);
    FolderReading reading;
    fs.ReadFolder(row.base, row.mask, &reading);
    if (!row.folder_listed) {
      EXPECT_NE(reading.system_error, 0);
      EXPECT_EQ(reading.folder, kInvalidHandle);
    }
    // This also runs after a failed reading, so CloseFolder has to accept kInvalidHandle.
    fs.CloseFolder(reading.folder);
    const WholeReading read = ReadWhole(fs, row.base, row.mask);
    EXPECT_TRUE(read.mask_pass.empty());
    EXPECT_EQ(read.subfolder_pass.empty(), !row.folder_listed);
  }
}

TEST(PosixListingTest, AMaskWithASlashListsTheFolderItNames) {
  TempTree tree;
  tree.File("top.rs", "");
  tree.File("sub/a.rs", "");
  tree.File("sub/b.txt", "");
  tree.Folder("sub/deeper.rs");
  const WholeReading read = ReadWhole(NativeFileSystem(), tree.Root() + "/", "sub/*.rs");
  EXPECT_EQ(read.system_error, 0);
  // The names in the folder the mask names, bare, with their attributes;
  // the subfolder pass lists the base as "*" does.
  EXPECT_EQ(AsMap(read.mask_pass), (std::map<std::string, std::uint32_t>{
                                       {"a.rs", 0}, {"deeper.rs", kAttributeDirectory}}));
  // `deeper.rs` must not appear here: it lies in `sub`, and this pass stays at the base even when
  // the mask names another folder.
  EXPECT_EQ(AsMap(read.subfolder_pass), (std::map<std::string, std::uint32_t>{
                                            {".", kAttributeDirectory},
                                            {"..", kAttributeDirectory},
                                            {"top.rs", 0},
                                            {"sub", kAttributeDirectory}}));
  EXPECT_FALSE(read.passes_mixed);
}

TEST(PosixListingTest, NamesThatAreNotUtf8AreListedAsTheyAre) {
  TempTree tree;
  // The byte E9 would start a three-byte UTF-8 sequence, but "." follows it, so the name is
  // malformed. It has to come back byte for byte, or a later open by that name would miss the
  // file.
  const std::string latin1 = "caf\xe9.rs";
  tree.File(latin1, "");
  tree.File("plain.rs", "");
  const auto entries = ListAll(tree.Root() + "/", "*.rs");
  EXPECT_EQ(entries, (std::map<std::string, std::uint32_t>{{latin1, 0}, {"plain.rs", 0}}));
}

// A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so a
// wrong open would hang the test rather than fail it. `/dev/zero` is reached through a link, so
// the check has to look at the target's type.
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
  // The strict comparison leaves room for the terminating zero, which the zero-initialised address
  // already holds after the copied path.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what creates the socket's name in the folder.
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
  // The 7 bytes fit in the 16-byte buffer, so one read takes them all. The next read reports the
  // end of the file as success with a count of 0, not as an error.
  EXPECT_EQ(fs.Read(file, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "content");
  EXPECT_EQ(fs.Read(file, buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(fs.Close(file), 0);
}

// The link `a/b/up` holds "..", which resolves from `a/b` and so leads back to `a`. Both paths
// must give equal identities, although their text differs. A regular file or a missing path has no
// folder identity.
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

// On POSIX a backslash is an ordinary character in a file name, so treating it as a delimiter
// would split valid names.
TEST(PosixPathTest, OnlySlashIsADelimiter) {
  FileSystem& fs = NativeFileSystem();
  EXPECT_EQ(fs.PathDelimiter(), '/');
  EXPECT_TRUE(fs.IsPathDelimiter('/'));
  EXPECT_FALSE(fs.IsPathDelimiter('\\'));
}

}  // namespace
}  // namespace kw::platform

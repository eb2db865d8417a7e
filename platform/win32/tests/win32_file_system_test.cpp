// Tests of the Win32 FileSystem on real temporary folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "tests/support/temp_tree.h"
#include "tests/support/whole_reading.h"

namespace kw::platform {
namespace {

using kw::testing::AsMap;
using kw::testing::NamesOf;
using kw::testing::ReadWhole;
using kw::testing::TempTree;
using kw::testing::WholeReading;
using kw::platform::win32::WideFromUtf8;
using kw::platform::win32::testing::AddAttributes;
using kw::platform::win32::testing::OpenLikeAnotherProgram;
using kw::platform::win32::testing::UniqueHandle;
using kw::platform::win32::testing::WriteFileAt;

// OpenByPath opens a file by its full path alone, as a caller without a
// folder reading does; the open never tells the size here.
int OpenByPath(FileSystem& fs, const std::string& path, FileHandle* file) {
  std::uint64_t size = 0;
  const int error = fs.OpenReadIn(kInvalidHandle, path, 0, EntryKind::kUnknown, file, &size);
  // The size is looked at only after a successful open. A failed open is not a test failure here:
  // the error goes back to the caller, who also has to close the file when it is 0.
  if (error == 0) {
    EXPECT_EQ(size, kUnknownFileSize);
  }
  return error;
}

// ListAll stores every entry of the mask pass of `tree`'s root folder and
// `mask` with its attributes, and returns the reading's error.
int ListAll(const TempTree& tree, const std::string& mask,
            std::map<std::string, std::uint32_t>* entries) {
  // The base folder goes in with its closing backslash, apart from the mask. The subfolder pass,
  // which lists the folder whatever the mask is, is dropped here.
  const WholeReading read = ReadWhole(NativeFileSystem(), tree.Root() + "\\", mask);
  *entries = AsMap(read.mask_pass);
  return read.system_error;
}

std::string ReadAll(FileHandle file) {
  std::string content;
  char buffer[7];  // a small buffer: several reads, then 0 bytes at the end
  for (;;) {
    std::size_t count = 0;
    // A failed read gives a marker instead of the bytes read so far, so the caller's comparison
    // fails with a readable text. The file is left open; closing it is the caller's part.
    if (NativeFileSystem().Read(file, buffer, sizeof buffer, &count) != 0) return "<read failed>";
    if (count == 0) return content;
    content.append(buffer, count);
  }
}

TEST(Win32FileSystem, BackslashIsAppendedAndBothSlashesEndAFolder) {
  const FileSystem& fs = NativeFileSystem();
  EXPECT_EQ(fs.PathDelimiter(), '\\');
  EXPECT_TRUE(fs.IsPathDelimiter('\\'));
  EXPECT_TRUE(fs.IsPathDelimiter('/'));
  // A colon ends a drive name, not a folder name, so it must not count.
  EXPECT_FALSE(fs.IsPathDelimiter(':'));
}

TEST(Win32FileSystem, ListsEntriesWithTheSystemsAttributeWord) {
  TempTree tree;
  tree.File("plain.rs", "x");
  tree.File("hidden.rs", "x");
  tree.File("system.rs", "x");
  tree.File("readonly.rs", "x");
  tree.Folder("folder.rs");
  ASSERT_TRUE(AddAttributes(tree.Path("hidden.rs"), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(AddAttributes(tree.Path("system.rs"), FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(AddAttributes(tree.Path("readonly.rs"), FILE_ATTRIBUTE_READONLY));

  std::map<std::string, std::uint32_t> entries;
  ASSERT_EQ(ListAll(tree, "*.rs", &entries), 0);
  // The count has to be asserted first: operator[] below adds a missing name with the value 0, and
  // a lost plain.rs would then pass as a file without attributes.
  ASSERT_EQ(entries.size(), 5u);
  // Only the low five bits are compared, among them read-only, hidden, system and directory.
  // Higher bits such as FILE_ATTRIBUTE_ARCHIVE, which Windows sets on new files by itself, would
  // upset an exact comparison.
  EXPECT_EQ(entries["plain.rs"] & 0x1F, 0u);
  EXPECT_EQ(entries["hidden.rs"] & 0x1F, kAttributeHidden);
  EXPECT_EQ(entries["system.rs"] & 0x1F, kAttributeSystem);
  EXPECT_EQ(entries["readonly.rs"] & 0x1F, static_cast<std::uint32_t>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(entries["folder.rs"] & 0x1F, kAttributeDirectory);
}

TEST(Win32FileSystem, StarListsDotAndDotDotAsFolders) {
  TempTree tree;
  tree.File("a.txt", "x");
  std::map<std::string, std::uint32_t> entries;
  ASSERT_EQ(ListAll(tree, "*", &entries), 0);
  // Both names are asserted before operator[] reads them, since it would otherwise insert them.
  ASSERT_TRUE(entries.count("."));
  ASSERT_TRUE(entries.count(".."));
  EXPECT_NE(entries["."] & kAttributeDirectory, 0u);
  EXPECT_NE(entries[".."] & kAttributeDirectory, 0u);
  EXPECT_TRUE(entries.count("a.txt"));
}

TEST(Win32FileSystem, SystemMatchesTheMask) {
  TempTree tree;
  tree.File("Main.RS", "x");
  tree.File("lib.rs", "x");
  tree.File("Makefile", "x");
  tree.File("数据.txt", "x");
  struct MaskCase {
    const char* mask;
    std::vector<std::string> expected;
  };
  const MaskCase cases[] = {
      {"*.rs", {"Main.RS", "lib.rs"}},
      {"MAIN.rs", {"Main.RS"}},
      {"?ib.rs", {"lib.rs"}},
      {"??.txt", {"数据.txt"}},
      {"*.*", {".", "..", "Main.RS", "Makefile", "lib.rs", "数据.txt"}},
  };
  for (const MaskCase& row : cases) {
    SCOPED_TRACE(row.mask);
    std::map<std::string, std::uint32_t> entries;
    ASSERT_EQ(ListAll(tree, row.mask, &entries), 0);
    std::vector<std::string> names;
    // The map hands out its names in std::string order, capitals before small letters, so the
    // expected names are sorted the same way below before the two lists are compared.
    for (const auto& [name, attributes] : entries) names.push_back(name);
    std::vector<std::string> expected = row.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

TEST(Win32FileSystem, WhatCannotBeListedListsNothing) {
  TempTree tree;
  tree.File("a.txt", "x");
  struct Case {
    const char* label;
    std::string base;
    std::string mask;
    bool folder_listed;  // the folder is there: its subfolder pass lists it
  };
  // Two kinds of empty result are told apart. A mask that is empty or fits nothing leaves the
  // folder readable, so its subfolder pass still has entries; a missing folder or a file in its
  // place leaves both passes empty.
  const Case cases[] = {
      {"empty mask", tree.Root() + "\\", "", true},
      {"missing folder", tree.Path("missing") + "\\", "*", false},
      {"no entry matches", tree.Root() + "\\", "*.none", true},
      {"a file taken for a folder", tree.Path("a.txt") + "\\", "*", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    const WholeReading read = ReadWhole(NativeFileSystem(), row.base, row.mask);
    EXPECT_TRUE(read.mask_pass.empty());
    EXPECT_EQ(read.subfolder_pass.empty(), !row.folder_listed);
    // An empty mask pass alone is no error: the error must be 0 exactly in the rows whose folder
    // can be listed.
    EXPECT_EQ(read.system_error == 0, row.folder_listed);
  }
}

TEST(Win32FileSystem, AReadingEndsAfterTheLastEntry) {
  TempTree tree;
  tree.File("a.txt", "x");
  const WholeReading read = ReadWhole(NativeFileSystem(), tree.Root() + "\\", "*.txt");
  EXPECT_EQ(NamesOf(read.mask_pass), std::vector<std::string>{"a.txt"});
  // A folder this small has to fit in a single part, with no second one needed just to find the
  // end.
  EXPECT_EQ(read.parts, 1u);
  EXPECT_EQ(read.system_error, 0);
}

// A folder of more entries than one reading holds comes in parts: the mask
// pass whole, the system still matching the mask, then every entry.
TEST(Win32FileSystem, AFolderLargerThanAReadingIsReadInParts) {
  TempTree tree;
  // Taking the count from the limit keeps the folder too large for one part if kMaxEntries
  // changes.
  const int files = static_cast<int>(FolderReading::kMaxEntries) + 100;
  std::vector<std::string> matching;
  for (int i = 0; i < files; ++i) {
    // Every fiftieth file gets the matching ending: f0.rs, f50.rs, f100.rs and so on, with f1.txt
    // to f49.txt between the first two. The mask below is in capitals, so the match must also
    // ignore case.
    const std::string name = "f" + std::to_string(i) + (i % 50 == 0 ? ".rs" : ".txt");
    tree.File(name, "");
    if (i % 50 == 0) matching.push_back(name);
  }
  const WholeReading read = ReadWhole(NativeFileSystem(), tree.Root() + "\\", "*.RS");
  EXPECT_EQ(read.system_error, 0);
  // Only a lower bound is fixed, since the matching files are listed in the mask pass and again
  // among all entries.
  EXPECT_GE(read.parts, 2u);
  EXPECT_LE(read.largest_part, FolderReading::kMaxEntries);
  EXPECT_FALSE(read.passes_mixed);
  std::vector<std::string> mask_pass = NamesOf(read.mask_pass);
  // The system promises no order of entries, and the names were made in number order, which is not
  // string order: "f100.rs" sorts before "f50.rs". Both lists are therefore sorted.
  std::sort(mask_pass.begin(), mask_pass.end());
  std::sort(matching.begin(), matching.end());
  EXPECT_EQ(mask_pass, matching);
  const auto all = AsMap(read.subfolder_pass);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(files) + 2);  // with "." and ".."
  EXPECT_TRUE(all.count(".") && all.count(".."));
}

TEST(Win32FileSystem, ReadsAFileByItsUtf8Name) {
  TempTree tree;
  // The content mixes CR LF with a lone LF, and both must come back unchanged. Its 26 bytes need
  // at least four reads of ReadAll's 7-byte buffer, so the joining of parts is tested too.
  tree.File("数据/关键词.txt", "fn main() {}\r\nsecond line\n");
  FileSystem& fs = NativeFileSystem();
  FileHandle file;
  ASSERT_EQ(OpenByPath(fs, tree.Path("数据/关键词.txt"), &file), 0);
  EXPECT_EQ(ReadAll(file), "fn main() {}\r\nsecond line\n");
  EXPECT_EQ(fs.Close(file), 0);
}

TEST(Win32FileSystem, EverySlashBecomesABackslashForTheOpen) {
  // The system turns "/" into "\" in ordinary paths by itself, but not after
  // the "\\?\" prefix; there only the program's own replacement helps.
  TempTree tree;
  tree.File("sub/a.txt", "x");
  std::string forward = tree.Root();
  std::replace(forward.begin(), forward.end(), '\\', '/');
  // The first path has forward slashes throughout. In the second, the root is left as it is and
  // only "/sub/a.txt" behind the prefix has them.
  for (const std::string& path : {forward + "/sub/a.txt", "\\\\?\\" + tree.Root() + "/sub/a.txt"}) {
    SCOPED_TRACE(path);
    FileHandle file;
    ASSERT_EQ(OpenByPath(NativeFileSystem(), path, &file), 0);
    EXPECT_EQ(ReadAll(file), "x");
    NativeFileSystem().Close(file);
  }
}

TEST(Win32FileSystem, OpenRefusesWhatIsNoFile) {
  TempTree tree;
  tree.Folder("folder");
  struct OpenCase {
    const char* label;
    std::string path;
  };
  const OpenCase cases[] = {
      {"folder", tree.Path("folder")},
      {"dot", tree.Path(".")},
      {"dot dot", tree.Path("..")},
      {"missing", tree.Path("missing.txt")},
      {"missing folder", tree.Path("missing/a.txt")},
      {"empty path", ""},
  };
  for (const OpenCase& row : cases) {
    SCOPED_TRACE(row.label);
    // The handle starts out invalid, so the check below fails if a refused open leaves a
    // usable-looking value in it. Which error comes back is left open; it only must not be 0.
    FileHandle file = kInvalidHandle;
    EXPECT_NE(OpenByPath(NativeFileSystem(), row.path, &file), 0);
    EXPECT_EQ(file, kInvalidHandle);
  }
}

// PathOfUnits makes the folders of a path below tree.Root() that has
// exactly `units` UTF-16 units, and returns the path. With `wide_characters`
// its names are mostly CJK characters (one unit, three bytes of UTF-8) and
// emoji (two units, four bytes), so the path has far more bytes than units.
// No name exceeds 255 bytes, the limit of the Linux file systems under Wine.
std::wstring PathOfUnits(const TempTree& tree, std::size_t units, bool wide_characters) {
  // The root must be shorter than `units`, because the path only grows from here. The caller
  // asserts the final length, which catches a root that is too long.
  std::wstring path = WideFromUtf8(tree.Root());
  // Each round adds 61 units: a backslash and a name of 20 times 3 units. In wide form a name is
  // 20 times (1 + 2) units but 20 times (3 + 4) = 140 bytes of UTF-8. The loop stops when another
  // round would reach `units`, which leaves at most 60 units for the last name.
  while (path.size() + 1 + 60 < units) {
    path += L'\\';
    for (int i = 0; i < 20; ++i) path += wide_characters ? L"\u6570\xD83D\xDE00" : L"ddd";
    // The result is not checked: the folder may be there already from an earlier row of the same
    // tree, and a folder that is really missing shows when the caller cannot write its file.
    CreateDirectoryW(path.c_str(), nullptr);
  }
  path += L'\\';
  while (path.size() < units) path += L'n';
  return path;
}

TEST(Win32FileSystem, NameForTheOpenHoldsAtMost255Units) {
  TempTree tree;
  struct LengthCase {
    const char* label;
    std::size_t units;
    bool wide_characters;
    bool opens;
  };
  // Each pair stands on both sides of the limit. The wide rows show that UTF-16 units are counted
  // and not bytes: 255 units must open although their UTF-8 form is longer than 255 bytes.
  const LengthCase cases[] = {
      {"255 units", 255, false, true},
      {"256 units", 256, false, false},
      {"255 units, over 255 bytes of UTF-8", 255, true, true},
      {"256 units, over 255 bytes of UTF-8", 256, true, false},
  };
  for (const LengthCase& row : cases) {
    SCOPED_TRACE(row.label);
    const std::wstring path = PathOfUnits(tree, row.units, row.wide_characters);
    ASSERT_EQ(path.size(), row.units);
    // The system itself creates the file even at 256 units, so the refusal expected below is the
    // program's own limit and not a missing file.
    ASSERT_TRUE(WriteFileAt(path, "x"));
    FileHandle file;
    const int error =
        OpenByPath(NativeFileSystem(), kw::platform::win32::Utf8FromWide(path), &file);
    if (row.opens) {
      EXPECT_EQ(error, 0);
      if (error == 0) NativeFileSystem().Close(file);
    } else {
      EXPECT_EQ(error, ERROR_FILENAME_EXCED_RANGE);
    }
    DeleteFileW(path.c_str());
  }
}

TEST(Win32FileSystem, FileOpenForWritingElsewhereIsRefusedWithSharingViolation) {
  TempTree tree;
  tree.File("busy.txt", "x");
  // The writer shares both reading and writing, so its own share mode would let the reader in. The
  // violation arises because the program's open does not tolerate a writer. The handle must live
  // until that open has been tried.
  const UniqueHandle writer = OpenLikeAnotherProgram(
      tree.Path("busy.txt"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer);
  FileHandle file;
  EXPECT_EQ(OpenByPath(NativeFileSystem(), tree.Path("busy.txt"), &file),
            ERROR_SHARING_VIOLATION);
}

TEST(Win32FileSystem, OthersMayReadButNotWriteWhileTheFileIsOpen) {
  TempTree tree;
  tree.File("a.txt", "x");
  FileHandle file;
  ASSERT_EQ(OpenByPath(NativeFileSystem(), tree.Path("a.txt"), &file), 0);
  // The other program shares everything, so a refusal can come only from the share mode of the
  // file opened above.
  const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  EXPECT_TRUE(OpenLikeAnotherProgram(tree.Path("a.txt"), GENERIC_READ, share_all));
  EXPECT_FALSE(OpenLikeAnotherProgram(tree.Path("a.txt"), GENERIC_WRITE, share_all));
  // The error is still that of the refused open: it gave an empty UniqueHandle, whose destructor
  // makes no CloseHandle call that could change it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  DWORD flags = 0;
  // The cast relies on FileHandle carrying the Windows HANDLE value itself.
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(file), &flags));
  EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u) << "the handle is made inheritable";
  EXPECT_EQ(NativeFileSystem().Close(file), 0);
}

TEST(Win32FileSystem, ReadOfARangeLockedElsewhereFailsWithLockViolation) {
  if (kw::platform::win32::testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine does not enforce byte-range locks on reads; the lock violation is "
                    "injected in WindowsSearch.ReadFailureEndsTheSearchWithItsMessage";
  }
  TempTree tree;
  tree.File("locked.txt", "0123456789");
  // The other program only reads, which our share mode allows, and locks
  // the first bytes after we opened the file.
  FileHandle file;
  ASSERT_EQ(OpenByPath(NativeFileSystem(), tree.Path("locked.txt"), &file), 0);
  const UniqueHandle locker =
      OpenLikeAnotherProgram(tree.Path("locked.txt"), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(locker);
  // LockFileEx takes the start of the range from this structure, so all zeros mean offset 0. With
  // a length of 4 it locks bytes 0 to 3, which the read from the start of the file runs into.
  OVERLAPPED range{};
  // The lock belongs to the locker's handle, so a read through another handle is refused even
  // within the same process. LOCKFILE_FAIL_IMMEDIATELY makes a lock that cannot be had fail the
  // test instead of hanging it.
  ASSERT_TRUE(LockFileEx(locker.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 4,
                         0, &range));
  char buffer[16];
  std::size_t count = 0;
  EXPECT_EQ(NativeFileSystem().Read(file, buffer, sizeof buffer, &count), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(NativeFileSystem().Close(file), 0);
}

TEST(Win32FileSystem, CloseOfAClosedHandleFails) {
  TempTree tree;
  tree.File("a.txt", "x");
  FileHandle file;
  ASSERT_EQ(OpenByPath(NativeFileSystem(), tree.Path("a.txt"), &file), 0);
  ASSERT_EQ(NativeFileSystem().Close(file), 0);
  // Nothing may open a handle between the two calls: Windows can give a freed handle value out
  // again, and the second Close would then succeed on something else.
  EXPECT_EQ(NativeFileSystem().Close(file), ERROR_INVALID_HANDLE);
}

TEST(Win32FileSystem, FoldersHaveNoIdentity) {
  TempTree tree;
  FolderId id;
  // The folder exists, so false here means that the platform gives no identity, not that the path
  // is wrong; `id` is not read afterwards.
  EXPECT_FALSE(NativeFileSystem().GetFolderId(tree.Root(), &id));
}

}  // namespace
}  // namespace kw::platform

/*
 * Checks on real files in a temporary tree that ReplaceFileContents puts the new bytes in place
 * whole, or fails and leaves the old file as it was. The tests call it through Replace, which
 * folds the failing step and the error into one string, so a table row can state its outcome as
 * text. Afterwards they read the files back and list the folders, so that a stray working file
 * shows up as well as a wrong error. The file size limit is lowered only in a child process, and
 * the permission cases run without root's rights. The last test is the reverse: it needs root, to
 * make another user the owner of files and links.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

// The old text is 40 bytes and the new one 5, so writing over the old file without cutting it
// would leave a tail of 35 bytes, which the comparison with kNew would catch.
constexpr char kOld[] = "old contents, longer than the new ones\r\n";
constexpr char kNew[] = "new\r\n";

// Gives the bare names directly inside the folder, hidden ones included but without "." and "..".
// Being a set, it compares equal whatever order the system lists them in.
std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Follows links, so it tells the mode of the file behind one. The mask 07777 drops the file type
// and keeps the permission bits along with setuid, setgid and sticky.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The mask can only be learned by setting another, so it is 0 for a moment and then put back. It
// belongs to the whole process: no other thread should create files in between.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Replace runs ReplaceFileContents and describes the outcome as
// "ok" or "<step> <strerror>".
std::string Replace(const std::string& path, std::string_view contents) {
  // Starts as kCreate, so a failure that leaves the step unset would read as "create ...".
  ReplaceStep step = ReplaceStep::kCreate;
  const int error = NativeFileSystem().ReplaceFileContents(path, contents, &step);
  if (error == 0) return "ok";
  return std::string(step == ReplaceStep::kCreate ? "create " : "write ") + std::strerror(error);
}

// Builds the expected text with the same strerror that Replace uses, so the comparison does not
// depend on how the C library words its messages.
std::string CreateFailure(int error) { return std::string("create ") + std::strerror(error); }

TEST(ReplaceFileContentsTest, MakesANewFileLikeAnyNewFile) {
  TempTree tree;
  EXPECT_EQ(Replace(tree.Path("zj.ini"), kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), kNew);
  // With a umask of 022 this expects 0666 & ~022 = 0644. A working file created with private
  // permissions and then moved into place unchanged would fail here.
  EXPECT_EQ(ModeOf(tree.Path("zj.ini")), 0666 & ~CurrentUmask());
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

TEST(ReplaceFileContentsTest, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
  TempTree tree;
  tree.File("zj.ini", kOld);
  // 0640 is chosen to differ from what a new file gets under the common umask 022, which is 0644;
  // otherwise a lost mode could go unnoticed.
  ASSERT_EQ(chmod(tree.Path("zj.ini").c_str(), 0640), 0);
  EXPECT_EQ(Replace(tree.Path("zj.ini"), kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), kNew);
  EXPECT_EQ(ModeOf(tree.Path("zj.ini")), 0640u);
  // Empty contents are a valid replacement: the file stays, with a length of zero.
  EXPECT_EQ(Replace(tree.Path("zj.ini"), ""), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), "");
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

TEST(ReplaceFileContentsTest, ARelativeNameResolvesInTheCurrentFolder) {
  TempTree tree;
  tree.Folder("here");
  // Declared after the tree and so destroyed before it. The name used below has no slash, so the
  // folder to work in cannot be read off the path.
  kw::testing::CurrentFolderScope in_here(tree.Path("here"));
  EXPECT_EQ(Replace("zj.ini", kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("here/zj.ini")), kNew);
  EXPECT_EQ(FolderEntries(tree.Path("here")), std::set<std::string>{"zj.ini"});
}

TEST(ReplaceFileContentsTest, WritesThroughLinks) {
  TempTree tree;
  tree.File("real/settings.txt", kOld);
  tree.Link("link.ini", "real/settings.txt");
  // Two hops: chain.ini leads to link.ini, and that to real/settings.txt. Following just one link
  // would end at another link, not at the file.
  tree.Link("chain.ini", "link.ini");
  tree.Link("dangling.ini", "real/created.txt");

  EXPECT_EQ(Replace(tree.Path("chain.ini"), kNew), "ok");
  // Renaming a new file over the given path would turn the link into a plain file and leave
  // settings.txt with its old bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("chain.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("link.ini")));
  EXPECT_EQ(ReadWholeFile(tree.Path("real/settings.txt")), kNew);

  // A dangling link names the file to create, as opening it would.
  EXPECT_EQ(Replace(tree.Path("dangling.ini"), kNew), "ok");
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("dangling.ini")));
  EXPECT_EQ(ReadWholeFile(tree.Path("real/created.txt")), kNew);
  // Looks in the folder of the targets, not of the links, since a working file made beside the
  // target would be left there.
  EXPECT_EQ(FolderEntries(tree.Path("real")),
            (std::set<std::string>{"settings.txt", "created.txt"}));
}

TEST(ReplaceFileContentsTest, RefusesWhatCannotBeCreatedAndLeavesItAlone) {
  TempTree tree;
  tree.File("folder.ini/inside.txt", "x");
  tree.Link("loop.ini", "loop.ini");
  tree.File("file", "x");
  // Nobody has this FIFO open for reading, and a non-blocking open for writing then fails with
  // ENXIO. A blocking open would hang the test.
  ASSERT_EQ(mkfifo(tree.Path("fifo.ini").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    std::string outcome;
  } cases[] = {
      {"a folder", tree.Path("folder.ini"), CreateFailure(EISDIR)},
      {"a FIFO is not replaced", tree.Path("fifo.ini"), CreateFailure(ENXIO)},
      {"a link to itself", tree.Path("loop.ini"), CreateFailure(ELOOP)},
      {"a missing folder", tree.Path("missing/zj.ini"), CreateFailure(ENOENT)},
      {"under a file", tree.Path("file/zj.ini"), CreateFailure(ENOTDIR)},
  };
  // Taken before the first row, so anything that a refused call creates or removes in the root
  // shows in the comparison after the loop.
  const std::set<std::string> before = FolderEntries(tree.Root());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Replace(row.path, kNew), row.outcome);
  }
  EXPECT_EQ(FolderEntries(tree.Root()), before);
  EXPECT_EQ(ReadWholeFile(tree.Path("folder.ini/inside.txt")), "x");
  EXPECT_TRUE(std::filesystem::is_fifo(tree.Path("fifo.ini")));
}

// A real write failure part way: the file size limit lets the first bytes
// through, then write() fails with EFBIG.
TEST(ReplaceFileContentsTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  TempTree tree;
  tree.File("zj.ini", kOld);
  const std::string path = tree.Path("zj.ini");
  // The size limit and the signal setting apply to a whole process, and an unprivileged process
  // cannot raise a hard limit again, so both are changed in a child.
  const std::string outcome = kw::testing::RunInChildProcess([&] {
    // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Of the 100 bytes written below, at most 8 fit. The old file has 40, so it would be visibly
    // damaged if it were written in place.
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return Replace(path, std::string(100, 'n'));
  });
  EXPECT_EQ(outcome, std::string("write ") + std::strerror(EFBIG));
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

// Root passes every permission check, so these run without privileges.
TEST(ReplaceFileContentsTest, PermissionsRefuseAsCreatingWould) {
  TempTree tree;
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  tree.File("open/read-only.ini", kOld);
  tree.File("closed/writable.ini", kOld);
  // Shared the way /tmp is: sticky, so that nobody can take away another's file.
  ASSERT_EQ(chmod(tree.Path("open").c_str(), 01777), 0);
  ASSERT_EQ(chmod(tree.Path("open/read-only.ini").c_str(), 0444), 0);
  ASSERT_EQ(chmod(tree.Path("closed/writable.ini").c_str(), 0666), 0);
  // Closed only after its file is made, since an unprivileged run could create nothing in it
  // afterwards. The file itself stays writable to everyone, so its row shows that the folder's
  // permission decides.
  ASSERT_EQ(chmod(tree.Path("closed").c_str(), 0555), 0);
  const struct {
    const char* name;
    std::string path;
    std::string outcome;
  } cases[] = {
      {"read-only file", tree.Path("open/read-only.ini"), CreateFailure(EACCES)},
      {"new file in a closed folder", tree.Path("closed/new.ini"), CreateFailure(EACCES)},
      {"writable file in a closed folder", tree.Path("closed/writable.ini"), CreateFailure(EACCES)},
      {"new file in a shared sticky folder", tree.Path("open/new.ini"), "ok"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string> outcome =
        kw::testing::RunWithoutPrivileges([&] { return Replace(row.path, kNew); });
    // An empty result means that the call was not run at all, so there is no outcome to compare.
    if (!outcome) GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    EXPECT_EQ(*outcome, row.outcome);
  }
  EXPECT_EQ(ReadWholeFile(tree.Path("open/read-only.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("closed/writable.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("open/new.ini")), kNew);
  EXPECT_EQ(FolderEntries(tree.Path("open")), (std::set<std::string>{"read-only.ini", "new.ini"}));
  EXPECT_EQ(FolderEntries(tree.Path("closed")), std::set<std::string>{"writable.ini"});
}

// OtherUser is the user "nobody", whom the tests make the owner of links,
// files and folders that belong to someone else; std::nullopt when the
// tests cannot give anything away (not root, or no such user).
std::optional<uid_t> OtherUser() {
  // The entry lies in storage owned by the C library, so only the number is handed out. A "nobody"
  // with id 0 would be root itself and so no other user.
  const passwd* const entry = getpwnam("nobody");
  if (entry == nullptr || geteuid() != 0 || entry->pw_uid == 0) return std::nullopt;
  return entry->pw_uid;
}

// Uses lchown, so that giving away a link changes the owner of the link and not of its target. The
// group -1 means that the group stays as it is.
void GiveAway(const std::string& path, uid_t user) {
  ASSERT_EQ(lchown(path.c_str(), user, static_cast<gid_t>(-1)), 0) << path;
}

// In a folder that others share (sticky, as /tmp), a link that another user
// planted must not lead the save to replace what it points to, however the
// kernel would treat the link; a link of the user's own is followed as an
// editor follows it, but into no place that someone else may change.
TEST(ReplaceFileContentsTest, FollowsOnlyTheUsersOwnLinksAndWritesOnlyWhereNobodyElseCan) {
  const std::optional<uid_t> other = OtherUser();
  if (!other) GTEST_SKIP() << "needs root and a user \"nobody\" to own another user's files";
  TempTree tree;
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  tree.File("shadow", kOld);          // what a planted link points to
  tree.File("mine/settings.ini", kOld);  // where the user's own link points to
  tree.File("theirs/settings.ini", kOld);  // a folder of the other user's
  tree.File("open/settings.ini", kOld);  // a folder that anyone may change
  tree.Folder("shared");
  tree.Link("shared/zj-recent.ini", tree.Path("shadow"));
  tree.Link("shared/zj.ini", tree.Path("shadow"));
  tree.Link("shared/own.ini", tree.Path("mine/settings.ini"));
  // Resolved from the folder that holds the link: shared/../mine/settings.ini, the same file that
  // own.ini names by its full path.
  tree.Link("shared/relative.ini", "../mine/settings.ini");
  tree.Link("shared/into-theirs.ini", tree.Path("theirs/settings.ini"));
  tree.Link("shared/into-open.ini", tree.Path("open/settings.ini"));
  tree.File("shared/their-file.ini", kOld);
  ASSERT_EQ(chmod(tree.Path("shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod(tree.Path("open").c_str(), 0777), 0);
  GiveAway(tree.Path("shadow"), *other);
  GiveAway(tree.Path("shared/zj-recent.ini"), *other);
  GiveAway(tree.Path("shared/zj.ini"), *other);
  GiveAway(tree.Path("shared/their-file.ini"), *other);
  // Only the folder changes hands; the settings.ini in it keeps its owner. The refusal expected
  // for it therefore comes from who owns the folder.
  GiveAway(tree.Path("theirs"), *other);

  const struct {
    const char* name;
    std::string path;
    std::string outcome;
    std::string changed;  // the file that then holds the new bytes, if any
  } cases[] = {
      {"another user's link in a shared folder", tree.Path("shared/zj-recent.ini"),
       CreateFailure(EACCES), ""},
      {"another user's link named zj.ini", tree.Path("shared/zj.ini"), CreateFailure(EACCES), ""},
      {"another user's file in a shared folder", tree.Path("shared/their-file.ini"),
       CreateFailure(EACCES), ""},
      {"a folder of another user", tree.Path("theirs/settings.ini"), CreateFailure(EACCES), ""},
      {"a folder anyone may change", tree.Path("open/settings.ini"), CreateFailure(EACCES), ""},
      {"the user's link into a folder of another user", tree.Path("shared/into-theirs.ini"),
       CreateFailure(EACCES), ""},
      {"the user's link into a folder anyone may change", tree.Path("shared/into-open.ini"),
       CreateFailure(EACCES), ""},
      {"the user's own link", tree.Path("shared/own.ini"), "ok", tree.Path("mine/settings.ini")},
      {"the user's own relative link", tree.Path("shared/relative.ini"), "ok",
       tree.Path("mine/settings.ini")},
      {"a new file in the shared folder", tree.Path("shared/new.ini"), "ok",
       tree.Path("shared/new.ini")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const bool refused = row.outcome != "ok";
    // Asked before the replacement is tried, so the answer must foretell the outcome from the path
    // alone.
    EXPECT_EQ(NativeFileSystem().RefusesToReplace(row.path), refused);
    // Puts the old bytes back first, because own.ini and relative.ini end in the same file and the
    // second row would otherwise pass on the first one's result. The substr removes the root and
    // its slash: ".../mine/settings.ini" becomes "mine/settings.ini", as File expects.
    if (!row.changed.empty()) tree.File(row.changed.substr(tree.Root().size() + 1), kOld);
    EXPECT_EQ(Replace(row.path, kNew), row.outcome);
    if (!row.changed.empty()) {
      EXPECT_EQ(ReadWholeFile(row.changed), kNew);
    }
  }
  // What was refused is as it was, links included, and nothing was left.
  EXPECT_EQ(ReadWholeFile(tree.Path("shadow")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("shared/their-file.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("theirs/settings.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("open/settings.ini")), kOld);
  for (const char* link : {"shared/zj-recent.ini", "shared/zj.ini", "shared/own.ini",
                           "shared/relative.ini", "shared/into-theirs.ini"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(tree.Path(link))) << link;
  }
  EXPECT_EQ(FolderEntries(tree.Path("shared")),
            (std::set<std::string>{"zj-recent.ini", "zj.ini", "own.ini", "relative.ini",
                                   "into-theirs.ini", "into-open.ini", "their-file.ini",
                                   "new.ini"}));
  EXPECT_EQ(FolderEntries(tree.Path("mine")), std::set<std::string>{"settings.ini"});
  EXPECT_EQ(FolderEntries(tree.Path("theirs")), std::set<std::string>{"settings.ini"});
  EXPECT_EQ(FolderEntries(tree.Path("open")), std::set<std::string>{"settings.ini"});
  // What merely fails is no refusal of the place.
  EXPECT_FALSE(NativeFileSystem().RefusesToReplace(tree.Path("missing/zj.ini")));
}

}  // namespace
}  // namespace kw::platform

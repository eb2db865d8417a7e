// Saving where another user may have made a reparse point, on Windows.
//
// Wine makes no reparse points (CreateSymbolicLinkW makes nothing,
// FSCTL_SET_REPARSE_POINT is not supported) and gives every file the
// user's own SID as owner, so these tests stand in for the system where it
// looks at a name: a stand-in says, for chosen real files, that they are
// links of a chosen owner leading to other real files, and asks the system
// about every other name. Everything else (the files, the folder, the new
// file, the replacement) is real. On Windows, a real link of the user's
// own is followed as well, where the system lets the user make one.
#include <windows.h>

#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/wide_text.h"
#include "tests/support/temp_tree.h"

namespace kw::platform::win32 {
namespace {

using internal::NameLook;
using testing::ReadWholeFile;
using testing::TempTree;

constexpr char kOld[] = "old contents\r\n";
constexpr char kNew[] = "C:\\src\r\nmain\r\n*.txt\r\n";

// Sid is a SID given in its string form, freed on every way out.
class Sid {
 public:
  explicit Sid(const wchar_t* text) { ConvertStringSidToSidW(text, &sid_); }
  ~Sid() { LocalFree(sid_); }
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8FromWide(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReparsePointTest, TrustsTheUserTheAdministratorsAndTheSystemOnly) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  char user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  CloseHandle(token);
  EXPECT_TRUE(internal::IsTrustedOwner(reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
  const struct {
    const wchar_t* sid;
    bool trusted;
  } cases[] = {
      {L"S-1-5-32-544", true},   // the administrators
      {L"S-1-5-18", true},       // the system
      {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},  // installer
      {L"S-1-5-32-545", false},  // the users
      {L"S-1-5-32-546", false},  // the guests
      {L"S-1-1-0", false},       // everyone
      {L"S-1-5-21-1-2-3-1001", false},  // another user
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(Utf8FromWide(row.sid));
    const Sid sid(row.sid);
    ASSERT_NE(sid.Get(), nullptr);
    EXPECT_EQ(internal::IsTrustedOwner(sid.Get()), row.trusted);
  }
}

TEST(ReparsePointTest, TheSystemsLookAtAPlainFileAndFolderOfTheUsers) {
  TempTree tree;
  tree.File("zj.ini", kOld);
  NameLook look;
  ASSERT_EQ(internal::SystemLookAtName(WideFromUtf8(tree.Path("zj.ini")), &look), 0u);
  EXPECT_TRUE(look.exists);
  EXPECT_FALSE(look.is_folder);
  EXPECT_FALSE(look.redirects);
  EXPECT_TRUE(look.trusted_owner);
  ASSERT_EQ(internal::SystemLookAtName(WideFromUtf8(tree.Root()), &look), 0u);
  EXPECT_TRUE(look.exists && look.is_folder && look.trusted_owner);
  ASSERT_EQ(internal::SystemLookAtName(WideFromUtf8(tree.Path("missing.ini")), &look), 0u);
  EXPECT_FALSE(look.exists);
  EXPECT_FALSE(NativeFileSystem().RefusesToReplace(tree.Path("zj.ini")));
}

// A link of another user is not followed, however it is reached; one of
// the user's own is, one step at a time, into no folder of another user's.
TEST(ReparsePointTest, FollowsOnlyTheUsersOwnReparsePoints) {
  TempTree tree;
  const std::wstring other_user = L"S-1-5-21-1-2-3-1001";
  // Links are stood in for by real files, so that a write through one of
  // them shows.
  struct StandIn {
    const char* link;
    const char* leads_to;  // nullptr: where cannot be told
    bool users_own;
  };
  const StandIn stand_ins[] = {
      {"shared\\zj.ini", "secret.txt", false},
      {"shared\\own.ini", "mine\\settings.ini", true},
      {"shared\\chain.ini", "shared\\own.ini", true},
      {"shared\\via-theirs.ini", "shared\\zj.ini", true},
      {"shared\\into-theirs.ini", "theirs\\settings.ini", true},
      {"shared\\untold.ini", nullptr, true},
  };
  std::map<std::wstring, NameLook> looks;
  for (const StandIn& stand_in : stand_ins) {
    tree.File(stand_in.link, kOld);
    NameLook look;
    look.exists = true;
    look.redirects = true;
    look.trusted_owner = stand_in.users_own;
    if (stand_in.leads_to != nullptr) look.leads_to = WideFromUtf8(tree.Path(stand_in.leads_to));
    looks[WideFromUtf8(tree.Path(stand_in.link))] = look;
  }
  tree.File("secret.txt", kOld);
  tree.File("mine\\settings.ini", kOld);
  tree.File("theirs\\settings.ini", kOld);
  NameLook their_folder;
  their_folder.exists = true;
  their_folder.is_folder = true;
  their_folder.trusted_owner = false;
  looks[WideFromUtf8(tree.Path("theirs"))] = their_folder;
  const internal::LookAtName look = [&looks](const std::wstring& path, NameLook* out) -> DWORD {
    const auto found = looks.find(path);
    if (found == looks.end()) return internal::SystemLookAtName(path, out);
    *out = found->second;
    return 0;
  };

  const struct {
    const char* name;
    const char* path;
    int error;
    const char* changed;  // the file that then holds the new bytes
  } cases[] = {
      {"another user's link", "shared\\zj.ini", ERROR_ACCESS_DENIED, nullptr},
      {"the user's link to another user's", "shared\\via-theirs.ini", ERROR_ACCESS_DENIED,
       nullptr},
      {"the user's link into another user's folder", "shared\\into-theirs.ini",
       ERROR_ACCESS_DENIED, nullptr},
      {"a file in another user's folder", "theirs\\settings.ini", ERROR_ACCESS_DENIED, nullptr},
      {"a link that cannot be read", "shared\\untold.ini", ERROR_ACCESS_DENIED, nullptr},
      {"the user's own link", "shared\\own.ini", 0, "mine\\settings.ini"},
      {"a chain of the user's links", "shared\\chain.ini", 0, "mine\\settings.ini"},
      {"a new file", "shared\\new.ini", 0, "shared\\new.ini"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.changed != nullptr) tree.File(row.changed, kOld);
    ReplaceStep step = ReplaceStep::kWrite;
    EXPECT_EQ(internal::ReplaceFileContentsLooking(tree.Path(row.path), kNew, &step, look),
              row.error);
    if (row.error != 0) {
      EXPECT_EQ(step, ReplaceStep::kCreate);
    }
    if (row.changed != nullptr) {
      EXPECT_EQ(ReadWholeFile(tree.Path(row.changed)), kNew);
    }
  }
  // The links and what they lead to are as they were, and nothing was left.
  for (const char* untouched : {"secret.txt", "theirs\\settings.ini", "shared\\zj.ini",
                                "shared\\own.ini", "shared\\chain.ini", "shared\\untold.ini"}) {
    EXPECT_EQ(ReadWholeFile(tree.Path(untouched)), kOld) << untouched;
  }
  EXPECT_EQ(FolderNames(tree.Path("shared")),
            (std::vector<std::string>{"chain.ini", "into-theirs.ini", "new.ini", "own.ini",
                                      "untold.ini", "via-theirs.ini", "zj.ini"}));
  EXPECT_EQ(FolderNames(tree.Path("mine")), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(FolderNames(tree.Path("theirs")), std::vector<std::string>{"settings.ini"});
}

// Where the system makes a real symbolic link of the user's (Windows with
// the right to make links; not Wine), the save follows it to its target.
TEST(ReparsePointTest, ARealLinkOfTheUsersOwnIsFollowed) {
  TempTree tree;
  tree.File("mine\\settings.ini", kOld);
  const std::wstring link = WideFromUtf8(tree.Path("zj.ini"));
  const bool made =
      CreateSymbolicLinkW(link.c_str(), WideFromUtf8(tree.Path("mine\\settings.ini")).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
      GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES &&
      (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!made) GTEST_SKIP() << "the system makes no symbolic link here";
  NameLook look;
  ASSERT_EQ(internal::SystemLookAtName(link, &look), 0u);
  EXPECT_TRUE(look.redirects && look.trusted_owner);
  EXPECT_EQ(look.leads_to, WideFromUtf8(tree.Path("mine\\settings.ini")));
  ReplaceStep step;
  EXPECT_EQ(NativeFileSystem().ReplaceFileContents(tree.Path("zj.ini"), kNew, &step), 0);
  EXPECT_EQ(ReadWholeFile(tree.Path("mine\\settings.ini")), kNew);
  EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

}  // namespace
}  // namespace kw::platform::win32

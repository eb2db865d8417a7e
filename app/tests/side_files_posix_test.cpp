// Saving at close where another user may have planted links, POSIX side:
// the folder the window runs in is shared the way /tmp is (sticky, anyone
// may write), and the links and what they point to belong to "nobody".
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/plain_controls.h"
#include "app/window/search_session.h"
#include "app/window/search_status.h"
#include "common/text_box.h"
#include "platform/file_system.h"
#include "tests/support/errors_kept.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::CurrentFolderScope;
using testing::ReadWholeFile;
using testing::TempTree;

class StatusView final : public SearchView {
 public:
  void SetButtonCaption(std::string_view) override {}
  void SetInputsReadOnly(bool) override {}
  void SetStatusText(std::string_view text) override { statuses.emplace_back(text); }
  void ProcessEvents() override {}
  void CloseSoon() override {}
  std::vector<std::string> statuses;
};

using testing::PlainControls;

// Nobody is the other user's id; std::nullopt when the tests cannot give
// a file away (not root, or no such user).
std::optional<uid_t> Nobody() {
  const passwd* const entry = getpwnam("nobody");
  if (entry == nullptr || geteuid() != 0 || entry->pw_uid == 0) return std::nullopt;
  return entry->pw_uid;
}

constexpr char kSecret[] = "root:$y$secret:19000:0:99999:7:::\n";
constexpr char kSaved[] = "/src\r\nneedle\r\n*.txt\r\n";

class PlantedLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = Nobody();
    if (!nobody_) GTEST_SKIP() << "needs root and a user \"nobody\" to plant the links";
    ASSERT_EQ(chmod(tree_.Root().c_str(), 0755), 0);
    tree_.Folder("shared");
    ASSERT_EQ(chmod(tree_.Path("shared").c_str(), 01777), 0);
  }

  // Plant makes `name` in the shared folder a link of the other user's to
  // a file of theirs that holds kSecret.
  void Plant(const std::string& name) {
    const std::string target = "secret-" + name;
    tree_.File(target, kSecret);
    tree_.Link("shared/" + name, tree_.Path(target));
    ASSERT_EQ(lchown(tree_.Path(target).c_str(), *nobody_, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(lchown(tree_.Path("shared/" + name).c_str(), *nobody_, static_cast<gid_t>(-1)), 0);
  }

  // CreateAndClose creates the window in the shared folder, has the user
  // type the inputs and change an option, and closes it; true if it closed.
  bool CreateAndClose() {
    const CurrentFolderScope in_shared(tree_.Path("shared"));
    SearchSession session(view_, report_, controls_, platform::NativeFileSystem());
    session.Create();
    // The user's inputs, whatever the window loaded.
    controls_.edit1.SetText("/src");
    controls_.edit2.SetText("needle");
    controls_.edit3.SetText("*.txt");
    session.Choices().documents = true;  // something new to save beside "zj.ini"
    session.Recent().Use(InputKind::kFolder, "/src");
    return session.RequestClose();
  }

  std::optional<uid_t> nobody_;
  TempTree tree_;
  StatusView view_;
  testing::ErrorsKept errors_;
  ErrorReport report_{errors_, "kwsearch"};
  PlainControls controls_;
};

// "zj.ini" through the other user's link: a failed save, as when the file
// cannot be created, and the window stays open.
TEST_F(PlantedLinksTest, ASettingsFileLinkOfAnotherUserIsAFailedSave) {
  Plant("zj.ini");
  EXPECT_FALSE(CreateAndClose());
  EXPECT_EQ(ReadWholeFile(tree_.Path("secret-zj.ini")), kSecret);
  EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path("shared/zj.ini")));
  ASSERT_FALSE(errors_.texts.empty());
  EXPECT_NE(errors_.texts.back().find("Unable to create file \"zj.ini\": " +
                                      std::string(std::strerror(EACCES))),
            std::string::npos)
      << errors_.texts.back();
  EXPECT_EQ(controls_.memo1.Text(), kSaved);
}

// The files beside it through the other user's links: skipped, said once
// in the status line, and the window closes having saved "zj.ini".
TEST_F(PlantedLinksTest, LinksOfAnotherUserBesideItAreSkippedAndNamedOnce) {
  tree_.File("shared/zj.ini", "/old\r\nold\r\n*.old\r\n");
  Plant("zj-options.ini");
  Plant("zj-recent.ini");
  EXPECT_TRUE(CreateAndClose());
  EXPECT_EQ(ReadWholeFile(tree_.Path("shared/zj.ini")), kSaved);
  EXPECT_EQ(ReadWholeFile(tree_.Path("secret-zj-options.ini")), kSecret);
  EXPECT_EQ(ReadWholeFile(tree_.Path("secret-zj-recent.ini")), kSecret);
  EXPECT_EQ(view_.statuses,
            std::vector<std::string>{
                SideFileNote("zj-options.ini", SideFileSkip::kRefusedPlace) + "；" +
                SideFileNote("zj-recent.ini", SideFileSkip::kRefusedPlace)});
  EXPECT_TRUE(errors_.texts.empty());
}

// The user's own links, there too, are followed as an editor follows them.
TEST_F(PlantedLinksTest, TheUsersOwnLinksAreFollowedToTheirTargets) {
  for (const char* name : {"zj.ini", "zj-options.ini", "zj-recent.ini"}) {
    tree_.File(std::string("mine/") + name, "");
    tree_.Link(std::string("shared/") + name, tree_.Path(std::string("mine/") + name));
  }
  EXPECT_TRUE(CreateAndClose());
  EXPECT_EQ(ReadWholeFile(tree_.Path("mine/zj.ini")), kSaved);
  EXPECT_EQ(ReadWholeFile(tree_.Path("mine/zj-recent.ini")), "folder=/src\r\n");
  EXPECT_NE(ReadWholeFile(tree_.Path("mine/zj-options.ini")).find("documents=1\r\n"),
            std::string::npos);
  for (const char* name : {"zj.ini", "zj-options.ini", "zj-recent.ini"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path(std::string("shared/") + name))) << name;
  }
  EXPECT_TRUE(view_.statuses.empty());
}

}  // namespace
}  // namespace kw

// "zj.ini" under faults that happen on real machines: the process killed in
// the middle of a save, and a disk that is full. Either way the file holds
// the old settings or the new ones, whole, never a part of them.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/text_box.h"
#include "platform/file_system.h"
#include "settings/settings_file.h"
#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ChildResult;
using testing::kBoundedTime;
using testing::ReadWholeFile;
using testing::RunInChild;
using testing::TempTree;

// Version k of the settings: a long folder text, so that a save takes a
// number of writes and the kill can land in the middle of them.
std::string FolderOfVersion(long k) {
  return "folder-" + std::to_string(k) + "-" + std::string(256 * 1024, 'f');
}
std::string FileOfVersion(long k) {
  return FolderOfVersion(k) + "\r\nkeyword-" + std::to_string(k) + "\r\nmask-" + std::to_string(k) +
         "\r\n";
}

// VersionIn returns k when `bytes` are exactly version k, else -1.
long VersionIn(const std::string& bytes) {
  const std::string prefix = "folder-";
  if (bytes.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::size_t end = bytes.find('-', prefix.size());
  if (end == std::string::npos || end == prefix.size()) return -1;
  const long k = std::stol(bytes.substr(prefix.size(), end - prefix.size()));
  return bytes == FileOfVersion(k) ? k : -1;
}

void SaveVersion(long k) {
  LineList log;
  const PlainTextBox folder(FolderOfVersion(k));
  const PlainTextBox keyword("keyword-" + std::to_string(k));
  const PlainTextBox mask("mask-" + std::to_string(k));
  SaveSettings(platform::NativeFileSystem(), log, folder, keyword, mask);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SettingsFaultTest, AProcessKilledWhileSavingLeavesTheOldFileOrTheNewNeverAPart) {
  TempTree tree;
  testing::CurrentFolderScope in_tree(tree.Root());
  // One save, timed, to spread the kills over about two saves' time.
  const auto started = std::chrono::steady_clock::now();
  SaveVersion(0);
  const auto save_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  constexpr int kKills = 40;
  std::mt19937 random(20261215);
  std::set<long> seen = {0};
  long last = 0;
  int changes = 0;
  for (int round = 1; round <= kKills; ++round) {
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves one version after another until it is killed.
      close(ready[0]);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      for (long k = round * 1'000'000L;; ++k) {
        try {
          SaveVersion(k);
        } catch (...) {
          _exit(3);
        }
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * save_time.count() + 1)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

    const long version = VersionIn(ReadWholeFile("zj.ini"));
    ASSERT_GE(version, 0) << "round " << round << ": zj.ini holds a part of a save";
    ASSERT_TRUE(version == last || version / 1'000'000L == round)
        << "round " << round << ": version " << version << " is from no save of this round";
    if (version != last) ++changes;
    last = version;
    seen.insert(version);
  }
  // Some saves got to their end before the kill, so the test did not only
  // watch the old file sit there.
  EXPECT_GT(changes, 0);
  RecordProperty("rounds_with_a_new_file", changes);
  // A save cut off before its rename leaves its hidden temporary file.
  const std::vector<std::string> entries = FolderEntries(".");
  RecordProperty("leftover_temporary_files", static_cast<int>(entries.size()) - 1);

  // A save after all that works.
  SaveVersion(7);
  EXPECT_EQ(ReadWholeFile("zj.ini"), FileOfVersion(7));
}

// A small tmpfs, mounted in a mount namespace of a child process of its own
// so that nothing outside sees it and it goes when the child ends. Needs
// the right to mount (root in CI); elsewhere the test is skipped, and the
// settings tests' injected write failures stand in for it.
TEST(SettingsFaultTest, AFullDiskGivesStreamWriteErrorAndKeepsTheOldFile) {
  constexpr int kCannotMount = 77;
  TempTree tree;
  tree.Folder("disk");
  const std::string disk = tree.Path("disk");
  const std::string old_file = "old folder\r\nold keyword\r\nold mask\r\n";
  const ChildResult child = RunInChild(
      [&](int out) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
          return kCannotMount;
        }
        if (chdir(disk.c_str()) != 0) return 4;
        LineList log;
        SaveSettings(platform::NativeFileSystem(), log, PlainTextBox("old folder"),
                     PlainTextBox("old keyword"), PlainTextBox("old mask"));

        // Fill the disk to the last byte it takes.
        const int filler = open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'z');
        while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);

        std::string report;
        try {
          SaveSettings(platform::NativeFileSystem(), log,
                       PlainTextBox("new folder " + std::string(64 * 1024, 'n')),
                       PlainTextBox("new keyword"), PlainTextBox("new mask"));
          report += "saved\n";
        } catch (const EWriteError& error) {
          report += "EWriteError: " + error.Message() + "\n";
        } catch (const Exception& error) {
          report += "other error: " + error.Message() + "\n";
        }
        report += "file: " + std::string(ReadWholeFile("zj.ini") == old_file ? "old" : "changed");
        report += "\nentries:";
        for (const std::string& name : FolderEntries(".")) report += " " + name;

        // With room again, the next save goes through.
        unlink("filler");
        SaveSettings(platform::NativeFileSystem(), log, PlainTextBox("new folder"),
                     PlainTextBox("new keyword"), PlainTextBox("new mask"));
        report += "\nthen: " + ReadWholeFile("zj.ini");
        return write(out, report.data(), report.size()) == static_cast<ssize_t>(report.size())
                   ? 0
                   : 5;
      },
      kBoundedTime);
  ASSERT_TRUE(child.finished);
  if (child.exit_code == kCannotMount) GTEST_SKIP() << "no right to mount a small tmpfs here";
  ASSERT_EQ(child.exit_code, 0) << child.out;
  EXPECT_EQ(child.out,
            "EWriteError: Stream write error\n"
            "file: old\n"
            "entries: filler zj.ini\n"
            "then: new folder\r\nnew keyword\r\nnew mask\r\n");
}

}  // namespace
}  // namespace kw

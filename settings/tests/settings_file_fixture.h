// settings_file_fixture.h: the window's part in the tests of the settings
// file: the log and the three boxes with their design-time texts, in a
// temporary current folder. Shared by the tests that run everywhere
// (settings_file_test.cpp) and those that only POSIX can set up
// (settings_file_posix_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "common/text_box.h"
#include "common/window_texts.h"
#include "settings/settings_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::settings_testing {

using Lines = std::vector<std::string>;

inline constexpr char kDesignFolder[] = "design folder";
inline constexpr char kDesignKeyword[] = "design keyword";
inline constexpr char kDesignMask[] = "design mask";
inline constexpr char kDesignLog[] = "design log\r\n";
inline constexpr char kOldFile[] = "old folder\r\nold keyword\r\nold mask\r\n";

// FolderEntries lists a folder's names, to show that no stray file is left.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The window's part: the log and the three boxes with their design-time
// texts, in a temporary current folder.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { in_tree_.emplace(tree_.Root()); }
  void TearDown() override { in_tree_.reset(); }

  void Load() { LoadSettings(fs_, log_, folder_, keyword_, mask_, kWelcomeLine); }
  void Save() { SaveSettings(fs_, log_, folder_, keyword_, mask_); }
  Lines Boxes() const { return {folder_.Text(), keyword_.Text(), mask_.Text()}; }
  void SetBoxes(const Lines& texts) {
    folder_.SetText(texts.at(0));
    keyword_.SetText(texts.at(1));
    mask_.SetText(texts.at(2));
  }

  kw::testing::TempTree tree_;
  std::optional<kw::testing::CurrentFolderScope> in_tree_;
  kw::testing::FaultyFileSystem fs_;
  LineList log_{kDesignLog};
  PlainTextBox folder_{kDesignFolder};
  PlainTextBox keyword_{kDesignKeyword};
  PlainTextBox mask_{kDesignMask};
};

}  // namespace kw::settings_testing

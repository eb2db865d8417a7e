// The wiring both front ends share: which folder a drop gives the folder
// box, and which texts name a folder, on a real tree.
#include "app/window/window_wiring.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

// Each row pairs a dropped path with the folder expected for it. A folder comes back as given. A
// file gives its parent, even when the file itself is gone: data/gone.rs still gives data. A
// missing parent, a bare name and an empty drop all give the empty text.
TEST(WindowWiringTest, ADropGivesTheFolderItNamesOrHolds) {
  testing::TempTree tree;
  tree.File("data/sub/d.rs", "fn main\n");
  tree.File("data/a.rs", "fn main\n");
  tree.Folder("data/empty");
  platform::FileSystem& fs = platform::NativeFileSystem();
  // The expected folder keeps this trailing delimiter, so the dropped text must come back
  // untrimmed.
  const char delimiter = fs.PathDelimiter();
  const struct {
    const char* name;
    std::string dropped;
    std::string folder;  // "" when the drop gives none
  } cases[] = {
      {"a folder", tree.Path("data/sub"), tree.Path("data/sub")},
      {"an empty folder", tree.Path("data/empty"), tree.Path("data/empty")},
      {"a folder with its delimiter", tree.Path("data/sub") + delimiter,
       tree.Path("data/sub") + delimiter},
      {"a file", tree.Path("data/a.rs"), tree.Path("data")},
      {"a file one deeper", tree.Path("data/sub/d.rs"), tree.Path("data/sub")},
      {"a file gone meanwhile", tree.Path("data/gone.rs"), tree.Path("data")},
      {"in a folder that is not there", tree.Path("nowhere/x.rs"), ""},
      {"a bare name", "a.rs", ""},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch; the trace tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DroppedFolder(fs, c.dropped), c.folder);
  }
}

// A file's path must be refused although something exists there, and a folder with nothing in it
// must still count. The empty text passes here, yet as a drop it gives no folder.
TEST(WindowWiringTest, AFolderExistsWhenItCanBeIdentifiedOrListed) {
  testing::TempTree tree;
  tree.File("data/a.rs", "fn main\n");
  tree.Folder("data/empty");
  platform::FileSystem& fs = platform::NativeFileSystem();
  const struct {
    const char* name;
    std::string text;
    bool exists;
  } cases[] = {
      {"a folder", tree.Path("data"), true},
      {"with its delimiter", tree.Path("data") + fs.PathDelimiter(), true},
      {"an empty folder", tree.Path("data/empty"), true},
      {"a file", tree.Path("data/a.rs"), false},
      {"nothing there", tree.Path("data/none"), false},
      {"the empty text: the root", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderExists(fs, c.text), c.exists);
  }
}

}  // namespace
}  // namespace kw

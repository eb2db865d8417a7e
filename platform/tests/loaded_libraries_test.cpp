// ICU is loaded when a conversion or a case folding first needs it. Where
// it cannot be loaded (made missing here), the conversions fail and say
// which library is missing, and the file-name masks still match ASCII
// names without regard to case; with it back, all works again.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/icu_library.h"
#include "platform/posix/wildcard_match.h"
#include "platform/text_codec.h"

namespace kw::platform {
namespace {

struct MissingIcu {
  MissingIcu() { SetIcuMissingForTesting(true); }
  ~MissingIcu() { SetIcuMissingForTesting(false); }
};

struct Outcome {
  bool encoded = false;
  std::string bytes;
  bool decoded = false;
  std::string text;
  std::string problem;
  bool ascii_mask = false;      // "*.TXT" matches "a.txt"
  bool non_ascii_mask = false;  // "Ä*" matches "äpfel"
  bool exact_mask = false;      // "ä*" matches "äpfel"
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome UseEverything() {
  Outcome o;
  o.encoded = EncodeText("中文", TextCodec::kGb18030, &o.bytes);
  if (!o.encoded) o.bytes.clear();
  o.decoded = DecodeCharacter("\xD6\xD0", TextCodec::kGb18030, &o.text);
  if (!o.decoded) o.text.clear();
  o.problem = TextCodecProblem();
  o.ascii_mask = WildcardMatch("*.TXT", "a.txt");
  o.non_ascii_mask = WildcardMatch("Ä*", "äpfel");
  o.exact_mask = WildcardMatch("ä*", "äpfel");
  return o;
}

TEST(LoadedLibrariesTest, WithoutIcuConversionsFailAndNameTheLibrary) {
  const std::string library = "libicuuc.so." + std::to_string(U_ICU_VERSION_MAJOR_NUM);
  const Outcome loaded{true, "\xD6\xD0\xCE\xC4", true, "中", "", true, true, true};
  EXPECT_EQ(UseEverything(), loaded);
  {
    const MissingIcu missing;
    const Outcome without = UseEverything();
    EXPECT_EQ(without, (Outcome{false, "", false, "", without.problem, true, false, true}));
    EXPECT_EQ(without.problem.rfind(library + ":", 0), 0u) << without.problem;
    EXPECT_EQ(Icu(), nullptr);
  }
  EXPECT_EQ(UseEverything(), loaded);
}

}  // namespace
}  // namespace kw::platform

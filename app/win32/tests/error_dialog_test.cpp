// The error dialog as the system shows it: caption, text, buttons, the
// default one, and what each way of closing it means.
#include "app/win32/task_dialog_error_dialog.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/start_up.h"
#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "platform/win32/tests/win32_test_support.h"

namespace kw::win32 {
namespace {

struct Seen {
  std::string caption;
  std::vector<std::string> texts;      // of every child window
  std::vector<std::string> buttons;    // in the order the dialog made them
  std::string default_button;
  std::vector<HWND> button_handles;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM seen_address) {
  auto* seen = reinterpret_cast<Seen*>(seen_address);
  const std::string text = WindowTextUtf8(child);
  seen->texts.push_back(text);
  wchar_t window_class[32] = {};
  GetClassNameW(child, window_class, 32);
  if (_wcsicmp(window_class, L"Button") == 0) {
    seen->buttons.push_back(text);
    seen->button_handles.push_back(child);
    if ((GetWindowLongPtrW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) {
      seen->default_button = text;
    }
  }
  return TRUE;
}

// The answer a test gives the dialog once it is on screen: a message to
// one of its windows. A timer's procedure takes no context, so the answer
// waits here.
MSG answer;

void CALLBACK Answer(HWND dialog, UINT, UINT_PTR timer, DWORD) {
  KillTimer(dialog, timer);
  PostMessageW(answer.hwnd, answer.message, answer.wParam, answer.lParam);
}

TEST(TaskDialogErrorDialog, ShowsTheErrorAndTellsWhichButtonEndedIt) {
  const std::string text = ErrorDialogText("Access denied");
  // A button is pressed by a click on it; Escape in a dialog is its cancel
  // command; the close box asks the dialog to close.
  constexpr int kToDialog = -1;
  const struct {
    const char* label;
    int button;  // the index of the button that gets the message, or kToDialog
    UINT message;
    WPARAM w;
    ErrorChoice choice;
  } cases[] = {
      {"OK", 0, BM_CLICK, 0, ErrorChoice::kOk},
      {"Abort", 1, BM_CLICK, 0, ErrorChoice::kAbort},
      {"Escape", kToDialog, WM_COMMAND, IDCANCEL, ErrorChoice::kOk},
      {"close box", kToDialog, WM_CLOSE, 0, ErrorChoice::kOk},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // Wine's task dialog ignores its cancel command when it has no Cancel
    // button; Windows ends it as cancelled, which the close box shows too.
    if (row.message == WM_COMMAND && platform::win32::testing::RunningUnderWine()) continue;
    Seen seen;
    TaskDialogErrorDialog dialog([&](HWND created) {
      seen.caption = WindowTextUtf8(created);
      EnumChildWindows(created, &CollectChild, reinterpret_cast<LPARAM>(&seen));
      const HWND target = row.button == kToDialog || seen.button_handles.size() < 2
                              ? created
                              : seen.button_handles[static_cast<std::size_t>(row.button)];
      answer = MSG{target, row.message, row.w, 0, 0, {}};
      SetTimer(created, 1, 200, &Answer);
    });
    EXPECT_EQ(dialog.Ask("kwsearch", text), row.choice);
    EXPECT_EQ(seen.caption, "kwsearch");
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&OK", "Abort"}));
    EXPECT_EQ(seen.default_button, "&OK");
    bool text_shown = false;
    for (const std::string& child_text : seen.texts) text_shown |= child_text == text;
    EXPECT_TRUE(text_shown) << "the dialog shows the whole text";
  }
}

TEST(StartUp, TitleIsTheExecutablesNameWithoutFolderAndExtension) {
  EXPECT_EQ(ApplicationTitle(), "win32_window_tests");
}

}  // namespace
}  // namespace kw::win32

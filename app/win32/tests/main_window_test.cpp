// The Windows main window, built from the form description: its layout at
// 96 and 144 pixels per inch, its controls and tab order, and the three
// handlers on real files, with a dialog that records what it was asked.
#include "app/win32/main_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "app/window/form_description.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::win32 {
namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

class RecordingDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string& caption, const std::string& text) override {
    captions.push_back(caption);
    texts.push_back(text);
    return ErrorChoice::kOk;
  }
  std::vector<std::string> captions;
  std::vector<std::string> texts;
};

// RectIn is a control's rectangle in its window's client area.
RECT RectIn(HWND window, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return name;
}

// The window runs in a folder of its own, which holds its "zj.ini".
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Folder("run");
    in_run_.emplace(tree_.Path("run"));
  }
  void TearDown() override {
    window_.reset();
    MSG message;  // a WM_QUIT that a test left behind
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    in_run_.reset();
  }

  MainWindow& Make(int ppi = 96, platform::FileSystem& fs = platform::NativeFileSystem()) {
    window_.emplace(report_, fs, ppi);
    return *window_;
  }
  void Settings(const std::string& bytes) { tree_.File("run/zj.ini", bytes); }
  std::string LogText() { return WindowTextUtf8(window_->Control("Memo1")); }
  void Click(const char* button) {
    const HWND control = window_->Control(button);
    SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
  }

  TempTree tree_;
  std::optional<CurrentFolderScope> in_run_;
  RecordingDialog dialog_;
  ErrorReport report_{dialog_, "kwsearch"};
  std::optional<MainWindow> window_;
};

TEST_F(MainWindowTest, LayoutIsTheDescriptionsScaledToTheScreen) {
  Settings("C:\\src\r\nmain\r\n*.txt\r\n");
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    const MainWindow& window = Make(ppi);
    const auto scale = [&](int pixels) { return ScaleToPpi(pixels, ppi); };
    RECT client;
    GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, scale(kForm1Description.client_width));
    EXPECT_EQ(client.bottom, scale(kForm1Description.client_height));
    RECT frame;
    GetWindowRect(window.Handle(), &frame);
    EXPECT_EQ(frame.left, kForm1Description.left) << "the window's own place is not scaled";
    EXPECT_EQ(frame.top, kForm1Description.top);
    EXPECT_EQ(WindowTextUtf8(window.Handle()), kWindowCaption);

    for (const ControlDescription& control : kForm1Description.controls) {
      SCOPED_TRACE(control.name);
      const RECT rect = RectIn(window.Handle(), window.Control(control.name));
      EXPECT_EQ(rect.left, scale(control.left));
      EXPECT_EQ(rect.top, scale(control.top));
      if (control.auto_size) {  // a label takes the size of its caption
        EXPECT_GT(rect.right - rect.left, 0);
        EXPECT_GT(rect.bottom - rect.top, 0);
      } else {
        EXPECT_EQ(rect.right - rect.left, scale(control.width));
        EXPECT_EQ(rect.bottom - rect.top, scale(control.height));
      }
    }
  }
}

TEST_F(MainWindowTest, ControlsAreTheSystemsOwn) {
  Settings("C:\\src\r\nmain\r\n*.txt\r\n");
  const MainWindow& window = Make();
  const struct {
    const char* name;
    const wchar_t* window_class;
    std::string text;
  } controls[] = {
      {"Edit1", L"Edit", "C:\\src"},     {"Edit2", L"Edit", "main"},
      {"Edit3", L"Edit", "*.txt"},       {"Memo1", L"Edit", std::string(kWelcomeLine)},
      {"Button1", L"Button", "查找"},    {"Label1", L"Static", "路径"},
      {"Label2", L"Static", "关键词"},
  };
  for (const auto& control : controls) {
    SCOPED_TRACE(control.name);
    const HWND handle = window.Control(control.name);
    EXPECT_EQ(_wcsicmp(ClassOf(handle).c_str(), control.window_class), 0);
    EXPECT_EQ(WindowTextUtf8(handle), control.text);
  }
  // The log wraps at its width, so it shows only the vertical scroll bar.
  const LONG_PTR memo = GetWindowLongPtrW(window.Control("Memo1"), GWL_STYLE);
  EXPECT_TRUE(memo & ES_MULTILINE);
  EXPECT_TRUE(memo & WS_VSCROLL);
  EXPECT_FALSE(memo & WS_HSCROLL);
  EXPECT_FALSE(memo & ES_AUTOHSCROLL);
  // No button is the default one.
  EXPECT_EQ(GetWindowLongPtrW(window.Control("Button1"), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  for (const char* box : {"Edit1", "Edit2", "Edit3", "Memo1"}) {
    SCOPED_TRACE(box);
    EXPECT_GT(SendMessageW(window.Control(box), EM_GETLIMITTEXT, 0, 0), 1 << 30) << "no limit";
  }
}

TEST_F(MainWindowTest, TabGoesFolderKeywordLogButtonMask) {
  Settings("C:\\src\r\nmain\r\n*.txt\r\n");
  const MainWindow& window = Make();
  const char* order[] = {"Edit1", "Edit2", "Memo1", "Button1", "Edit3", "Edit1"};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(GetNextDlgTabItem(window.Handle(), window.Control(order[i]), FALSE),
              window.Control(order[i + 1]));
  }
}

TEST_F(MainWindowTest, CreationReportsAMissingFileAndKeepsTheDesignTexts) {
  Make();
  ASSERT_EQ(dialog_.texts.size(), 1u);
  EXPECT_EQ(dialog_.captions[0], "kwsearch");
  EXPECT_EQ(dialog_.texts[0].rfind("Unable to open file \"zj.ini\": ", 0), 0u);
  EXPECT_EQ(WindowTextUtf8(window_->Control("Edit1")), "D:\\salvo");
  EXPECT_EQ(LogText(), "Memo1");
}

TEST_F(MainWindowTest, ButtonSearchesIntoTheLogEnterAndEscapeDoNothing) {
  tree_.File("tree/a.rs", "fn main() {}\n");
  tree_.File("tree/b.rs", "other\n");
  tree_.File("tree/sub/c.rs", "x\r\nfn main\r\n");
  Settings(tree_.Path("tree") + "\r\nfn main\r\n*.rs\r\n");
  Make();
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n" + tree_.Path("tree/a.rs") + "\r\n" +
                           tree_.Path("tree/sub/c.rs") + "\r\n搜索结束....\r\n");
  const std::string after_search = LogText();
  for (const WPARAM command : {IDOK, IDCANCEL}) {  // what Enter and Escape send
    SendMessageW(window_->Handle(), WM_COMMAND, command, 0);
    EXPECT_EQ(LogText(), after_search);
  }
  EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(MainWindowTest, FailedSearchLeavesNoEndLineAndTheWindowUsable) {
  tree_.File("tree/a.txt", "fn main");
  Settings(tree_.Path("tree") + "\r\nfn main\r\n*.txt\r\n");
  kw::testing::FaultyFileSystem fs;
  fs.FailReadOf(tree_.Path("tree/a.txt"), ERROR_LOCK_VIOLATION);
  Make(96, fs);
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n");
  ASSERT_EQ(dialog_.texts.size(), 1u);
  EXPECT_EQ(dialog_.texts[0],
            "Unknown Run-Time error : 033.\r\n\r\nPress OK to ignore and risk data corruption."
            "\r\nPress Abort to kill the program.");
  EXPECT_EQ(fs.OpenFiles(), 0);
  // After OK the window goes on: the next search starts afresh.
  SetWindowTextW(window_->Control("Edit3"), L"*.none");
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n搜索结束....\r\n");
}

TEST_F(MainWindowTest, ClosingSavesTheBoxesAndEndsTheMessageLoop) {
  Settings("a\r\nb\r\nc\r\n");
  Make();
  SetWindowTextW(window_->Control("Edit3"), L"*.文本");
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), "a\r\nb\r\n*.文本\r\n");
  EXPECT_EQ(window_->Handle(), nullptr) << "the window is gone";
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
}

TEST_F(MainWindowTest, RefusedSaveKeepsTheWindowOpenWithTheThreeLines) {
  Settings("a\r\nb\r\nc\r\n");
  ASSERT_TRUE(platform::win32::testing::AddAttributes(tree_.Path("run/zj.ini"),
                                                      FILE_ATTRIBUTE_READONLY));
  Make();
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  ASSERT_NE(window_->Handle(), nullptr);
  EXPECT_TRUE(IsWindow(window_->Handle()));
  ASSERT_EQ(dialog_.texts.size(), 1u);
  EXPECT_EQ(dialog_.texts[0].rfind("Unable to create file \"zj.ini\": ", 0), 0u);
  EXPECT_EQ(LogText(), "a\r\nb\r\nc\r\n");
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainWindowTest, LogAppendsPastTheBoxesDefaultLimit) {
  Settings("a\r\nb\r\nc\r\n");
  Make();
  EditLog log(window_->Control("Memo1"));
  log.SetText("typed by the user");
  log.Append("first");
  EXPECT_EQ(log.Text(), "typed by the user\r\nfirst\r\n");
  const std::string long_line(1000, 'x');
  for (int i = 0; i < 40; ++i) log.Append(long_line);
  EXPECT_EQ(log.Count(), 42);
  EXPECT_EQ(log.Line(41), long_line);
  EXPECT_GT(log.Text().size(), 40000u);
  log.SetText("");
  EXPECT_EQ(log.Count(), 0);
  log.Append("alone");
  EXPECT_EQ(log.Text(), "alone\r\n");
}

}  // namespace
}  // namespace kw::win32

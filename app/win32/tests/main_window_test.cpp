// The Windows main window, built from the form description: its layout at
// 96 and 144 pixels per inch, its controls and tab order, and the three
// handlers on real files, with a dialog that records what it was asked.
#include "app/win32/main_window.h"

#include <richedit.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/explorer_menu.h"
#include "app/win32/start_up.h"
#include "app/win32/window_text.h"
#include "app/window/error_report.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "app/window/result_export.h"
#include "app/window/window_layout.h"
#include "search/content/archives/archive_scanner.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "settings/search_choices.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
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

// Listings passes everything on, and runs `on_folder` on the window's
// thread each time the walk starts reading a folder; it counts saves of
// "zj.ini".
class Listings final : public kw::testing::AlteringFileSystem {
 public:
  Listings() : AlteringFileSystem(platform::NativeFileSystem()) {}
  std::function<void()> on_folder;
  int saves = 0;

  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (on_folder) on_folder();
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override {
    if (path == "zj.ini") ++saves;
    return ForwardingFileSystem::ReplaceFileContents(path, contents, failed_step);
  }
};

class RecordingActions final : public FoundFileActions {
 public:
  void ShowInFolder(const std::string& path) override { calls.push_back("show " + path); }
  void Open(const std::string& path) override { calls.push_back("open " + path); }
  void CopyPath(const std::string& path) override { calls.push_back("copy " + path); }
  void CopyText(const std::string& text) override { calls.push_back("copy text " + text); }
  std::vector<std::string> calls;
};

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

  // Pump handles the thread's messages as the message loop would, until
  // none is left.
  void Pump() {
    MSG message;
    while (window_->Handle() != nullptr && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) break;
      DispatchWindowMessage(*window_, message);
    }
  }
  // SearchTree is a tree of six folders, one in the next, each holding a
  // file with the keyword, so that a search reads folders one after the
  // other.
  std::vector<std::string> SearchTree() {
    std::vector<std::string> hits;
    std::string folder = "tree";
    for (int i = 0; i < 6; ++i) {
      tree_.File(folder + "/hit.rs", "fn main\n");
      hits.push_back(tree_.Path(folder + "/hit.rs"));
      folder += "/sub";
    }
    Settings(tree_.Path("tree") + "\r\nfn main\r\n*.rs\r\n");
    return hits;
  }
  // PointOfLine is a point of the log's client area on its `line`-th row.
  POINT PointOfLine(int line) {
    const HWND log = window_->Control("Memo1");
    const LRESULT index = SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    const LRESULT position = SendMessageW(log, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    return POINT{static_cast<short>(LOWORD(position)) + 3, static_cast<short>(HIWORD(position)) + 3};
  }
  std::string StatusText() { return WindowTextUtf8(window_->Control("StatusBand")); }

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
    // The status band, under the log, scales with the rest.
    const RECT band = RectIn(window.Handle(), window.Control(kStatusBand.name));
    EXPECT_EQ(band.left, scale(kStatusBand.left));
    EXPECT_EQ(band.top, scale(kStatusBand.top));
    EXPECT_EQ(band.right - band.left, scale(kStatusBand.width));
    EXPECT_EQ(band.bottom - band.top, scale(kStatusBand.height));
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
      {"Edit3", L"Edit", "*.txt"},       {"Memo1", L"RICHEDIT50W", std::string(kWelcomeLine)},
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

TEST_F(MainWindowTest, TabGoesFolderKeywordLogButtonMaskThenTheNewControls) {
  Settings("C:\\src\r\nmain\r\n*.txt\r\n");
  const MainWindow& window = Make();
  std::vector<const char*> order = {"Edit1",
                         "Edit2",
                         "Memo1",
                         "Button1",
                         "Edit3",
                         kEncodingBox.name.data(),
                         kDocumentsBox.name.data(),
                         kMatchingLinesBox.name.data(),
                         kExcludeBox.name.data(),
                         kFolderPickButton.name.data(),
                         kIgnoreCaseBox.name.data(),
                         kFoldWidthBox.name.data(),
                         kFoldChineseBox.name.data(),
                         kWholeWordsBox.name.data(),
                         kRegexBox.name.data(),
                         kSeveralWordsBox.name.data(),
                         kPreviewBox.name.data(),
                         "Edit1"};
  // The archives' box, below the last box, is passed over where it is
  // disabled (a build whose reader reads no archives).
  if (ArchivesSupported()) {
    order.insert(std::find(order.begin(), order.end(), kPreviewBox.name.data()),
                 kArchivesBox.name.data());
  }
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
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

// The log's appends record no undo steps of their own, yet what the user
// types afterwards can be undone (Ctrl+Z) as in any box: each way of
// appending gives the box its undo stack back.
TEST_F(MainWindowTest, WhatTheUserTypesAfterAnAppendCanBeUndone) {
  Settings("a\r\nb\r\nc\r\n");
  Make();
  const HWND memo = window_->Control("Memo1");
  EditLog log(memo);
  const LineMark marks[] = {{0, {3, 9}}};
  const std::function<void()> appends[] = {
      [&] { log.Append("first"); },
      [&] { log.AppendLines("one\ntwo\n"); },
      [&] { log.AppendMarkedLines("1: needle 合同\n", marks); },
  };
  for (std::size_t i = 0; i < std::size(appends); ++i) {
    SCOPED_TRACE(i);
    log.SetText("");
    appends[i]();
    const std::string appended = log.Text();
    CHARRANGE end{-1, -1};
    SendMessageW(memo, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
    EXPECT_EQ(log.Text(), appended + "typed");
    EXPECT_NE(SendMessageW(memo, EM_CANUNDO, 0, 0), 0);
    SendMessageW(memo, EM_UNDO, 0, 0);
    EXPECT_EQ(log.Text(), appended);
  }
}

// During a search the button reads "停止" and the boxes and the log are
// read-only; a click on it stops the search (and is not kept to start
// another), and so does Escape in a box. The status band tells the outcome.
TEST_F(MainWindowTest, ButtonAndEscapeStopASearch) {
  const std::vector<std::string> hits = SearchTree();
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "click");
    Listings fs;
    Make(96, fs);
    EXPECT_EQ(StatusText(), "");
    int folders = 0;
    std::vector<std::string> during;
    fs.on_folder = [&] {
      if (++folders != 3) return;
      during.push_back(WindowTextUtf8(window_->Control("Button1")));
      for (const char* box : {"Edit1", "Edit2", "Edit3", "Memo1"}) {
        const bool read_only = (GetWindowLongW(window_->Control(box), GWL_STYLE) & ES_READONLY) != 0;
        during.push_back(read_only ? "read-only" : "editable");
      }
      const HWND button = window_->Control("Button1");
      if (escape) {
        PostMessageW(window_->Control("Edit2"), WM_KEYDOWN, VK_ESCAPE, 0);
      } else {
        PostMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
      }
      // The window looks at its messages every 50 ms during a search.
      Sleep(120);
    };
    Click("Button1");
    EXPECT_EQ(during, (std::vector<std::string>{"停止", "read-only", "read-only", "read-only",
                                                "read-only"}));
    const std::string log = LogText();
    EXPECT_EQ(log.rfind("搜索开始....\r\n", 0), 0u);
    EXPECT_NE(log.find("\r\n搜索已停止....\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(hits.back()), std::string::npos) << log;
    EXPECT_EQ(WindowTextUtf8(window_->Control("Button1")), "查找");
    EXPECT_EQ(GetWindowLongW(window_->Control("Edit3"), GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(StatusText().rfind("已停止：找到 ", 0), 0u) << StatusText();
    // Nothing waits to start a second search.
    fs.on_folder = nullptr;
    Pump();
    EXPECT_EQ(LogText(), log);
    window_.reset();
  }
  EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(MainWindowTest, StatusBandTellsWhatTheSearchFound) {
  const std::vector<std::string> hits = SearchTree();
  Make();
  const RECT band = RectIn(window_->Handle(), window_->Control("StatusBand"));
  EXPECT_EQ(band.left, 72);
  EXPECT_EQ(band.top, 540);
  EXPECT_EQ(band.right, 722);
  EXPECT_EQ(band.bottom, 560);
  EXPECT_EQ(GetWindowLongW(window_->Control("StatusBand"), GWL_STYLE) & WS_TABSTOP, 0);
  Click("Button1");
  EXPECT_EQ(StatusText().rfind("找到 6 个文件，检查了 6 个，用时 ", 0), 0u) << StatusText();
  SetWindowTextUtf8(window_->Control("Edit1"), tree_.Path("no such folder"));
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n搜索结束....\r\n");
  EXPECT_EQ(StatusText(), "路径不存在");
}

// The encoding drop-down: its entries in their place, the remembered
// choice, the choice read by the search, disabled meanwhile, and
// remembered beside "zj.ini" when the window closes.
TEST_F(MainWindowTest, EncodingDropDownChoosesHowFilesAreRead) {
  tree_.File("tree/gb.txt", "\xD6\xD0\xCE\xC4\r\n");
  tree_.File("tree/u8.txt", "\xE4\xB8\xAD\xE6\x96\x87\n");
  Settings(tree_.Path("tree") + "\r\n中文\r\n*.txt\r\n");
  tree_.File("run/zj-options.ini", "encoding=auto\r\nexclude=x\r\n");
  Listings fs;
  Make(96, fs);
  const HWND box = window_->Control("EncodingBox");
  const RECT place = RectIn(window_->Handle(), box);
  EXPECT_EQ(place.left, 730);
  EXPECT_EQ(place.top, 125);
  EXPECT_EQ(place.right, 900);
  EXPECT_EQ(WindowTextUtf8(window_->Control("EncodingLabel")), "编码");
  std::vector<std::string> items;
  for (int i = 0; i < static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0)); ++i) {
    wchar_t text[64] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(platform::win32::Utf8FromWide(text));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"UTF-8", "自动", "GB18030 (GBK)", "UTF-16 LE",
                                             "UTF-16 BE", "Big5"}));
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);  // 自动

  const auto choose = [&](int index) {
    SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
  };
  bool enabled_during = true;
  fs.on_folder = [&] { enabled_during = IsWindowEnabled(box) != FALSE; };
  Click("Button1");
  EXPECT_FALSE(enabled_during);
  EXPECT_TRUE(IsWindowEnabled(box));
  EXPECT_NE(LogText().find(tree_.Path("tree/gb.txt")), std::string::npos) << LogText();
  EXPECT_NE(LogText().find(tree_.Path("tree/u8.txt")), std::string::npos) << LogText();
  choose(2);  // GB18030
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n" + tree_.Path("tree/gb.txt") + "\r\n搜索结束....\r\n");
  choose(5);  // Big5: its 中文 (A4A4 A4E5) stands in neither file
  Click("Button1");
  EXPECT_EQ(LogText(), "搜索开始....\r\n搜索结束....\r\n");
  choose(2);
  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj-options.ini")),
            "encoding=gb18030\r\ndocuments=0\r\nmatching_lines=0\r\nexclude=x\r\n"
            "ignore_case=0\r\nfold_width=0\r\nfold_chinese=0\r\nwhole_words=0\r\n");
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), tree_.Path("tree") + "\r\n中文\r\n*.txt\r\n");
}

// A close during a search stops it; the window closes once the search has
// ended, having saved once.
TEST_F(MainWindowTest, CloseDuringASearchStopsItThenClosesAndSavesOnce) {
  SearchTree();
  Listings fs;
  Make(96, fs);
  int folders = 0;
  int saves_during_search = -1;
  fs.on_folder = [&] {
    if (++folders != 3) return;
    PostMessageW(window_->Handle(), WM_CLOSE, 0, 0);
    Sleep(120);
    saves_during_search = fs.saves;
  };
  Click("Button1");
  EXPECT_NE(LogText().find("\r\n搜索已停止....\r\n"), std::string::npos) << LogText();
  EXPECT_EQ(fs.saves, 0);
  ASSERT_NE(window_->Handle(), nullptr);
  Pump();
  EXPECT_EQ(window_->Handle(), nullptr) << "the window is gone";
  EXPECT_EQ(fs.saves, 1);
  EXPECT_EQ(saves_during_search, 0);
  EXPECT_EQ(ReadWholeFile(tree_.Path("run/zj.ini")), tree_.Path("tree") + "\r\nfn main\r\n*.rs\r\n");
}

// The log's context menu enables the three found-file entries on result
// lines only, and they act on the line under the mouse; a double click on a
// result shows it in its folder.
TEST_F(MainWindowTest, LogActsOnTheFilesFound) {
  const std::vector<std::string> hits = SearchTree();
  Make();
  RecordingActions actions;
  window_->UseFoundFileActions(actions);
  Click("Button1");
  EditLog(window_->Control("Memo1")).Append("typed by the user");
  struct Row {
    int line;
    bool result;
  };
  for (const Row row : {Row{0, false}, Row{1, true}, Row{6, true}, Row{7, false}, Row{8, false}}) {
    SCOPED_TRACE(row.line);
    const HMENU menu = window_->LogMenuAt(PointOfLine(row.line));
    for (const UINT entry : {MainWindow::kOpenFile, MainWindow::kShowInFolder, MainWindow::kCopyPath}) {
      const UINT state = GetMenuState(menu, entry, MF_BYCOMMAND);
      ASSERT_NE(state, static_cast<UINT>(-1));
      EXPECT_EQ((state & MF_GRAYED) == 0, row.result);
    }
    EXPECT_NE(GetMenuState(menu, MainWindow::kCopy, MF_BYCOMMAND), static_cast<UINT>(-1));
    DestroyMenu(menu);
  }
  for (const UINT entry : {MainWindow::kOpenFile, MainWindow::kShowInFolder, MainWindow::kCopyPath}) {
    window_->RunLogCommand(entry, PointOfLine(2));
  }
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"open " + hits[1], "show " + hits[1],
                                                     "copy " + hits[1]}));
  actions.calls.clear();
  for (const int line : {0, 3}) {
    const POINT at = PointOfLine(line);
    SendMessageW(window_->Control("Memo1"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  }
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show " + hits[2]}));
}

// A found file whose name holds a line break (which only other systems'
// names and shares can hold; here from memory) is one line of the log, the
// break shown as "␊", and the log's actions and the CSV export name the
// real file.
TEST_F(MainWindowTest, ANameWithALineBreakIsOneResult) {
  kw::testing::MemoryFileSystem fs('\\', "\\/");
  fs.AddFolder("C:\\d");
  fs.AddFile("C:\\d", "a.txt", "kw\n");
  fs.AddFile("C:\\d", "two\nlines.txt", "kw\n");
  Make(96, fs);
  RecordingActions actions;
  window_->UseFoundFileActions(actions);
  SetWindowTextUtf8(window_->Control("Edit1"), "C:\\d");
  SetWindowTextUtf8(window_->Control("Edit2"), "kw");
  SetWindowTextUtf8(window_->Control("Edit3"), "*.txt");
  Click("Button1");
  EXPECT_EQ(LogText(), std::string(kStartLine) + "\r\nC:\\d\\a.txt\r\nC:\\d\\two␊lines.txt\r\n" +
                           std::string(kEndLine) + "\r\n");
  const POINT at = PointOfLine(2);
  SendMessageW(window_->Control("Memo1"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  window_->RunLogCommand(MainWindow::kCopyPath, PointOfLine(2));
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"show C:\\d\\two\nlines.txt",
                                                     "copy C:\\d\\two\nlines.txt"}));
  EXPECT_NE(ResultsCsv(window_->Form().Memo1(), window_->Form().Shown())
                .find("\r\n\"C:\\d\\two\nlines.txt\",,\r\n"),
            std::string::npos);
  EXPECT_EQ(ResultsText(window_->Form().Memo1()), "C:\\d\\a.txt\r\nC:\\d\\two␊lines.txt\r\n");
}

// The command line's words, as Explorer and a shell give them.
TEST(CommandLineWordsTest, SplitAndUnquotedAsTheSystemDoes) {
  const struct {
    const wchar_t* command_line;
    std::vector<std::string> words;
  } cases[] = {
      {L"kwsearch.exe", {}},
      {L"\"C:\\Program Files\\kw\\kwsearch.exe\" \"C:\\my files\\合同 2024\"",
       {"C:\\my files\\合同 2024"}},
      {L"kwsearch.exe C:\\a \"D:\\b c\"", {"C:\\a", "D:\\b c"}},
      {L"\"C:\\kw\\kwsearch.exe\" \"C:\\\"", {"C:\\"}},  // a drive's root from "%V"
      {L"kwsearch.exe \"\"", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::win32::Utf8FromWide(c.command_line));
    EXPECT_EQ(CommandLineWords(c.command_line), c.words);
  }
}

// RegistryText is the string value `name` (nullptr: the default) of the
// current user's key `path`, or "(none)" when there is no such key.
std::string RegistryText(const std::wstring& path, const wchar_t* name) {
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size);
  if (status == ERROR_FILE_NOT_FOUND) return "(none)";
  if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
  return platform::win32::Utf8FromWide(value);
}

// The system menu's two commands write and remove the user's keys of
// Explorer's menu for folders and folder backgrounds, read back here.
TEST_F(MainWindowTest, TheSystemMenuAddsAndRemovesExplorersMenu) {
  Settings("C:\\start\r\nmain\r\n*.txt\r\n");
  MainWindow& window = Make();
  const HMENU system_menu = GetSystemMenu(window.Handle(), FALSE);
  for (const auto& [command, text] :
       {std::pair{MainWindow::kAddExplorerMenu, kAddExplorerMenuAction},
        std::pair{MainWindow::kRemoveExplorerMenu, kRemoveExplorerMenuAction}}) {
    wchar_t shown[128] = {};
    ASSERT_GT(GetMenuStringW(system_menu, command, shown, 128, MF_BYCOMMAND), 0);
    EXPECT_EQ(platform::win32::Utf8FromWide(shown), text);
  }
  const std::wstring program = L"C:\\Tools\\关键词\\kwsearch.exe";
  window.RunSystemCommand(MainWindow::kAddExplorerMenu, program);
  EXPECT_TRUE(dialog_.texts.empty());
  for (const wchar_t* key : kExplorerMenuKeys) {
    SCOPED_TRACE(platform::win32::Utf8FromWide(key));
    EXPECT_EQ(RegistryText(key, nullptr), kExplorerVerbText);
    EXPECT_EQ(RegistryText(key, L"Icon"), "C:\\Tools\\关键词\\kwsearch.exe");
    EXPECT_EQ(RegistryText(std::wstring(key) + L"\\command", nullptr),
              "\"C:\\Tools\\关键词\\kwsearch.exe\" \"%V\"");
  }
  EXPECT_EQ(StatusText(), std::string("已") + kAddExplorerMenuAction);
  // Through the menu itself: the running program, then removed.
  SendMessageW(window.Handle(), WM_SYSCOMMAND, MainWindow::kAddExplorerMenu, 0);
  EXPECT_EQ(RegistryText(std::wstring(kExplorerMenuKeys[0]) + L"\\command", nullptr),
            "\"" + platform::win32::Utf8FromWide(ProgramPath()) + "\" \"%V\"");
  SendMessageW(window.Handle(), WM_SYSCOMMAND, MainWindow::kRemoveExplorerMenu, 0);
  for (const wchar_t* key : kExplorerMenuKeys) {
    EXPECT_EQ(RegistryText(key, nullptr), "(none)");
    EXPECT_EQ(RegistryText(std::wstring(key) + L"\\command", nullptr), "(none)");
  }
  // What the user's other keys hold stays: the folders' shell key is there.
  HKEY shell = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell", 0, KEY_READ,
                          &shell),
            ERROR_SUCCESS);
  if (shell != nullptr) RegCloseKey(shell);
  // Removing what is not there is no error.
  window.RunSystemCommand(MainWindow::kRemoveExplorerMenu);
  EXPECT_TRUE(dialog_.texts.empty());
}

// The window beyond its form: the folder picker, the drop of a folder, the
// folders left out and a log that grows with the window.

TEST_F(MainWindowTest, ThePickerStartsAtTheFolderInTheBoxAndItsChoiceReplacesIt) {
  Settings("C:\\start\r\nmain\r\n*.txt\r\n");
  MainWindow& window = Make();
  EXPECT_EQ(WindowTextUtf8(window.Control(kFolderPickButton.name)), kFolderPickButton.text);
  std::vector<std::string> starts;
  std::string answer = "C:\\chosen";
  window.UseFolderPicker([&](HWND owner, const std::string& start) {
    EXPECT_EQ(owner, window.Handle());
    starts.push_back(start);
    return answer;
  });
  Click(kFolderPickButton.name.data());
  EXPECT_EQ(WindowTextUtf8(window.Control("Edit1")), "C:\\chosen");
  answer = "";  // cancelled
  Click(kFolderPickButton.name.data());
  EXPECT_EQ(WindowTextUtf8(window.Control("Edit1")), "C:\\chosen");
  EXPECT_EQ(starts, (std::vector<std::string>{"C:\\start", "C:\\chosen"}));
}

// DropOf is what Explorer hands a window when `path` is dropped on it.
HDROP DropOf(const std::wstring& path) {
  const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES));
  std::copy(path.begin(), path.end(), names);  // then two nulls, from GHND
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

TEST_F(MainWindowTest, ADroppedFolderOrFileGivesTheFolderBoxItsFolder) {
  Settings("C:\\start\r\nmain\r\n*.txt\r\n");
  tree_.File("data/sub/a.rs", "fn main\n");
  MainWindow& window = Make();
  const struct {
    std::string dropped;
    std::string folder;
  } cases[] = {
      {tree_.Path("data/sub"), tree_.Path("data/sub")},
      {tree_.Path("data/sub/a.rs"), tree_.Path("data/sub")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    SetWindowTextUtf8(window.Control("Edit1"), "C:\\start");
    SendMessageW(window.Handle(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf(platform::win32::WideFromUtf8(c.dropped))), 0);
    EXPECT_EQ(WindowTextUtf8(window.Control("Edit1")), c.folder);
  }
  EXPECT_NE(GetWindowLongW(window.Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(MainWindowTest, TheFoldersLeftOutAreRememberedBesideZjIni) {
  SearchTree();
  tree_.File("run/zj-options.ini", "exclude=sub\r\n");
  MainWindow& window = Make();
  EXPECT_EQ(WindowTextUtf8(window.Control(kExcludeBox.name)), "sub");
  EXPECT_EQ(WindowTextUtf8(window.Control(kExcludeLabel.name)), kExcludeLabel.text);
  Click("Button1");
  EXPECT_EQ(LogText(), std::string(kStartLine) + "\r\n" + tree_.Path("tree/hit.rs") + "\r\n" +
                           std::string(kEndLine) + "\r\n");
  SetWindowTextUtf8(window.Control(kExcludeBox.name), "other");
  EXPECT_EQ(window.Session().Choices().exclude, "other");
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem()).exclude, "other");
  EXPECT_TRUE(dialog_.texts.empty());
}

TEST_F(MainWindowTest, TheLogGrowsWithTheWindowAndNothingOverlaps) {
  Settings("C:\\src\r\nmain\r\n*.txt\r\n");
  MainWindow& window = Make();
  std::vector<std::string> names = {"Edit1", "Edit2", "Edit3", "Memo1", "Button1", "Label1",
                                    "Label2", std::string(kStatusBand.name)};
  for (const OptionPlace& option : kOptionColumn) {
    try {
      window.Control(option.name);
      names.emplace_back(option.name);
    } catch (const std::logic_error&) {
      // a control that this window does not offer (yet)
    }
  }
  std::vector<RECT> designed;
  for (const std::string& name : names) designed.push_back(RectIn(window.Handle(), window.Control(name)));
  const auto resize_client = [&](int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(window.Handle(), nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(window.Handle(), &client);
    return client;
  };
  for (const double factor : {1.5, 0.8, 1.0}) {
    SCOPED_TRACE(factor);
    const RECT client = resize_client(static_cast<int>(917 * factor), static_cast<int>(599 * factor));
    const WindowGrowth growth = GrowthBeyond(client.right, client.bottom, 917, 599);
    if (factor > 1.0) {
      EXPECT_GT(growth.dx, 0);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const RECT& was = designed[i];
      const ControlPlace expected = PlaceFor(
          names[i], {was.left, was.top, was.right - was.left, was.bottom - was.top}, growth);
      const RECT now = RectIn(window.Handle(), window.Control(names[i]));
      EXPECT_EQ((ControlPlace{now.left, now.top, now.right - now.left, now.bottom - now.top}),
                expected);
      if (factor >= 1.0) {
        EXPECT_LE(now.right, client.right);
        EXPECT_LE(now.bottom, client.bottom);
      }
      for (std::size_t j = 0; j < i; ++j) {
        const RECT other = RectIn(window.Handle(), window.Control(names[j]));
        RECT overlap;
        EXPECT_FALSE(IntersectRect(&overlap, &now, &other)) << "over " << names[j];
      }
    }
    if (factor == 1.5) {
      const RECT log = RectIn(window.Handle(), window.Control("Memo1"));
      EXPECT_EQ(log.right - log.left, 650 + growth.dx);
      EXPECT_EQ(log.bottom - log.top, 422 + growth.dy);
    }
  }
}

// "显示匹配行": off at first; ticked, each path is followed by its matching
// lines, on which the menu and a double click act; "导出结果…" writes the
// results; the choice is remembered beside "zj.ini".
TEST_F(MainWindowTest, MatchingLinesShowAndTheLogActsOnThem) {
  tree_.File("tree/a.rs", "x\r\nfn main() {}\r\n");
  Settings(tree_.Path("tree") + "\r\nfn main\r\n*.rs\r\n");
  Make();
  RecordingActions actions;
  window_->UseFoundFileActions(actions);
  const HWND box = window_->Control(kMatchingLinesBox.name);
  EXPECT_EQ(WindowTextUtf8(box), kMatchingLinesBox.text);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  const std::string a = tree_.Path("tree/a.rs");
  Click("Button1");
  EXPECT_EQ(LogText(), std::string(kStartLine) + "\r\n" + a + "\r\n" + std::string(kEndLine) + "\r\n");

  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  Click(kMatchingLinesBox.name.data());
  Click("Button1");
  EXPECT_EQ(LogText(), std::string(kStartLine) + "\r\n" + a + "\r\n    2: fn main() {}\r\n" +
                           std::string(kEndLine) + "\r\n");
  const HMENU menu = window_->LogMenuAt(PointOfLine(2));
  EXPECT_EQ(GetMenuState(menu, MainWindow::kCopyMatchingLine, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(GetMenuState(menu, MainWindow::kOpenFile, MF_BYCOMMAND) & MF_GRAYED, 0u);
  DestroyMenu(menu);
  window_->RunLogCommand(MainWindow::kCopyMatchingLine, PointOfLine(2));
  window_->RunLogCommand(MainWindow::kShowInFolder, PointOfLine(2));
  const POINT at = PointOfLine(2);
  SendMessageW(window_->Control("Memo1"), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{"copy text fn main() {}", "show " + a, "open " + a}));

  const std::string out = tree_.Path("run/out.csv");
  window_->UseExportFileChooser([&] { return out; });
  window_->RunLogCommand(MainWindow::kExportResults, PointOfLine(0));
  EXPECT_EQ(ReadWholeFile(out), ResultsCsv(window_->Form().Memo1(), window_->Form().Shown()));
  EXPECT_NE(ReadWholeFile(out).find(",2,fn main() {}\r\n"), std::string::npos);
  EXPECT_TRUE(dialog_.texts.empty());

  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("matching_lines=1\r\n"),
            std::string::npos);
}

// Each hit of a matching line is bold on a light background in the rich
// edit, as the search's matcher found it (a pattern's matches of their own
// lengths), and nothing else is; a copy, by the menu's message or by the
// keyboard, is the plain text alone.
TEST_F(MainWindowTest, MatchingLinesMarkTheirHitsAndCopiesArePlainText) {
  const struct {
    const char* keyword;
    bool regex;
    std::vector<std::string> marked;
  } rows[] = {
      {"合同", false, {"合同", "合同"}},
      {"合同\\d+", true, {"合同1", "合同22"}},
  };
  tree_.File("tree/e.rs", "x\r\n甲方 合同1 和 合同22\r\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    Settings(tree_.Path("tree") + "\r\n" + row.keyword + "\r\n*.rs\r\n");
    Make();
    SendMessageW(window_->Control(kMatchingLinesBox.name), BM_SETCHECK, BST_CHECKED, 0);
    Click(kMatchingLinesBox.name.data());
    SendMessageW(window_->Control(kRegexBox.name), BM_SETCHECK,
                 row.regex ? BST_CHECKED : BST_UNCHECKED, 0);
    Click(kRegexBox.name.data());
    Click("Button1");
    EXPECT_EQ(LogText(), std::string(kStartLine) + "\r\n" + tree_.Path("tree/e.rs") +
                             "\r\n    2: 甲方 合同1 和 合同22\r\n" + std::string(kEndLine) + "\r\n");
    const HWND log = window_->Control("Memo1");
    // The runs of marked characters, read back from the box character by
    // character.
    const std::wstring text = kw::win32::LogText(log);
    std::vector<std::string> marked;
    std::wstring run;
    for (LONG i = 0; i <= static_cast<LONG>(text.size()); ++i) {
      bool hit = false;
      if (i < static_cast<LONG>(text.size())) {
        CHARRANGE one{i, i + 1};
        SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        SendMessageW(log, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        const bool bold = (format.dwEffects & CFE_BOLD) != 0;
        const bool background = (format.dwEffects & CFE_AUTOBACKCOLOR) == 0 &&
                                format.crBackColor == RGB(0xFF, 0xE6, 0x80);
        EXPECT_EQ(bold, background) << "at " << i;
        hit = bold;
      }
      if (hit) {
        run.push_back(text[static_cast<std::size_t>(i)]);
      } else if (!run.empty()) {
        marked.push_back(platform::win32::Utf8FromWide(run));
        run.clear();
      }
    }
    EXPECT_EQ(marked, row.marked);

    const UINT rich_text = RegisterClipboardFormatW(L"Rich Text Format");
    SendMessageW(log, EM_SETSEL, 0, -1);
    SendMessageW(log, WM_COPY, 0, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::wstring copied;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
      copied = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    const bool has_rich_text = IsClipboardFormatAvailable(rich_text) != FALSE;
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(platform::win32::Utf8FromWide(copied), LogText());
    EXPECT_FALSE(has_rich_text);
    // Ctrl+C, which the rich edit would copy with its formats.
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE pressed[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(pressed));
    pressed[VK_CONTROL] = 0x80;
    SetKeyboardState(pressed);
    SendMessageW(log, WM_KEYDOWN, 'C', 0);
    SetKeyboardState(keys);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const bool keyboard_rich_text = IsClipboardFormatAvailable(rich_text) != FALSE;
    const bool keyboard_text = IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    CloseClipboard();
    EXPECT_TRUE(keyboard_text);
    EXPECT_FALSE(keyboard_rich_text);
    SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  }
}

// "预览": off at first; when ticked, a pane under the log shows the
// selected result's lines with their hits marked and its path and line on
// top; F3 and Shift+F3 go from hit to hit; a file gone since the search
// says so; remembered.
TEST_F(MainWindowTest, ThePreviewShowsTheSelectedResult) {
  tree_.File("tree/e.rs", "甲方 合同1 和 合同22\r\n无关\r\n合同3\r\n");
  Settings(tree_.Path("tree") + "\r\n合同\r\n*.rs\r\n");
  Make();
  const HWND box = window_->Control(kPreviewBox.name);
  const HWND pane = window_->Control(kPreviewText.name);
  EXPECT_EQ(WindowTextUtf8(box), kPreviewBox.text);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  const auto shown = [](HWND control) { return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_FALSE(shown(pane));
  const HWND log = window_->Control("Memo1");
  const RECT whole = RectIn(window_->Handle(), log);
  SendMessageW(window_->Control(kMatchingLinesBox.name), BM_SETCHECK, BST_CHECKED, 0);
  Click(kMatchingLinesBox.name.data());
  SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
  Click(kPreviewBox.name.data());
  EXPECT_TRUE(shown(pane));
  const RECT shared = RectIn(window_->Handle(), log);
  EXPECT_LT(shared.bottom, whole.bottom);
  EXPECT_LE(shared.bottom, RectIn(window_->Handle(), pane).top);
  Click("Button1");
  const auto select_line = [&](int line) {
    const LONG at = static_cast<LONG>(SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    CHARRANGE caret{at, at};
    SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  };
  select_line(3);  // "    3: 合同3"
  EXPECT_EQ(WindowTextUtf8(window_->Control(kPreviewHeader.name)),
            tree_.Path("tree/e.rs") + " — 第 3 行");
  EXPECT_EQ(WindowTextUtf8(pane), "1: 甲方 合同1 和 合同22\r\n2: 无关\r\n3: 合同3\r\n");
  const auto selection = [&] {
    CHARRANGE range{};
    SendMessageW(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range.cpMin;
  };
  EXPECT_EQ(selection(), 26);
  const auto key = [&](bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE pressed[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(pressed));
    pressed[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(pressed);
    MSG message{log, WM_KEYDOWN, VK_F3, 0, 0, {0, 0}};
    DispatchWindowMessage(*window_, message);
    SetKeyboardState(keys);
  };
  key(false);
  EXPECT_EQ(selection(), 6);
  key(true);
  EXPECT_EQ(selection(), 26);
  Click(kPreviousHitButton.name.data());
  EXPECT_EQ(selection(), 12);
  // The marked runs of the pane.
  std::vector<LONG> bold;
  for (LONG i = 0; i < 32; ++i) {
    CHARRANGE one{i, i + 1};
    SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    SendMessageW(pane, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    if ((format.dwEffects & CFE_BOLD) != 0) bold.push_back(i);
  }
  EXPECT_EQ(bold, (std::vector<LONG>{6, 7, 12, 13, 26, 27}));
  select_line(1);
  EXPECT_EQ(WindowTextUtf8(window_->Control(kPreviewHeader.name)), tree_.Path("tree/e.rs"));
  DeleteFileW(platform::win32::WideFromUtf8(tree_.Path("tree/e.rs")).c_str());
  select_line(2);
  EXPECT_EQ(WindowTextUtf8(pane), std::string(kPreviewVanished) + "\r\n");

  SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_NE(ReadWholeFile(tree_.Path("run/zj-options.ini")).find("preview=1\r\n"),
            std::string::npos);
  Make();
  EXPECT_EQ(SendMessageW(window_->Control(kPreviewBox.name), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(shown(window_->Control(kPreviewText.name)));
}

// RecentValues is the source the shell's completion list reads: each row
// walks it one way and names what comes out.
TEST(RecentValuesTest, EnumeratesTheValuesInTheirOrder) {
  const std::vector<std::string> values = {"新", "b", "a"};
  const auto read = [](IEnumString& source, ULONG batch, ULONG skip_first) {
    std::vector<std::string> read_values;
    if (skip_first > 0) source.Skip(skip_first);
    for (;;) {
      std::vector<LPOLESTR> strings(batch, nullptr);
      ULONG fetched = 0;
      const HRESULT result = source.Next(batch, strings.data(), &fetched);
      for (ULONG i = 0; i < fetched; ++i) {
        read_values.push_back(platform::win32::Utf8FromWide(strings[i]));
        CoTaskMemFree(strings[i]);
      }
      EXPECT_EQ(result, fetched == batch ? S_OK : S_FALSE);
      if (result != S_OK) break;
    }
    return read_values;
  };
  const struct {
    const char* name;
    ULONG batch;
    ULONG skip;
    std::vector<std::string> expected;
  } cases[] = {
      {"one at a time", 1, 0, values},
      {"all at once and more", 5, 0, values},
      {"two at a time", 2, 0, values},
      {"past the first", 1, 1, {"b", "a"}},
      {"past the end", 1, 7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecentValues* source = RecentValues::Create();
    source->SetValues(values);
    source->Reset();
    EXPECT_EQ(read(*source, c.batch, c.skip), c.expected);
    source->Reset();  // and again from the start
    EXPECT_EQ(read(*source, c.batch, c.skip), c.expected);
    EXPECT_EQ(source->Release(), 0u);
  }
}

TEST(RecentValuesTest, AClonedWalkGoesOnAloneAndNewValuesComeWithTheNextReset) {
  RecentValues* source = RecentValues::Create();
  source->SetValues({"c", "b", "a"});
  source->Reset();
  LPOLESTR first = nullptr;
  ASSERT_EQ(source->Next(1, &first, nullptr), S_OK);
  EXPECT_STREQ(first, L"c");
  CoTaskMemFree(first);
  IEnumString* clone = nullptr;
  ASSERT_EQ(source->Clone(&clone), S_OK);
  source->SetValues({"z"});
  // Both walks go on over the list they began with, each from its place.
  for (IEnumString* walk : {static_cast<IEnumString*>(source), clone}) {
    LPOLESTR next = nullptr;
    ASSERT_EQ(walk->Next(1, &next, nullptr), S_OK);
    EXPECT_STREQ(next, L"b");
    CoTaskMemFree(next);
  }
  // After a Reset each reads the new list, the clone too.
  for (IEnumString* walk : {static_cast<IEnumString*>(source), clone}) {
    walk->Reset();
    LPOLESTR strings[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(walk->Next(2, strings, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_STREQ(strings[0], L"z");
    CoTaskMemFree(strings[0]);
  }
  IUnknown* unknown = nullptr;
  EXPECT_EQ(clone->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  unknown->Release();
  EXPECT_EQ(clone->Release(), 0u);
  EXPECT_EQ(source->Release(), 0u);
}

// ValuesOf is what the list's source of `kind` gives, read as the shell
// reads it.
std::vector<std::string> ValuesOf(MainWindow& window, InputKind kind) {
  IEnumString& source = window.RecentList(kind).Source();
  source.Reset();
  std::vector<std::string> values;
  LPOLESTR value = nullptr;
  while (source.Next(1, &value, nullptr) == S_OK) {
    values.push_back(platform::win32::Utf8FromWide(value));
    CoTaskMemFree(value);
  }
  return values;
}

TEST_F(MainWindowTest, EachBoxOffersTheTwentyNewestOfItsRecentInputs) {
  tree_.File("tree/a.txt", "main\n");
  Settings(tree_.Path("tree") + "\r\nmain\r\n*.txt\r\n");
  MainWindow& window = Make();
  for (const RecentInputBox& box : kRecentInputBoxes) {
    SCOPED_TRACE(box.control);
    EXPECT_TRUE(window.RecentList(box.kind).Attached());
    EXPECT_TRUE(ValuesOf(window, box.kind).empty());
  }
  std::vector<std::string> masks;
  for (int i = 0; i < 22; ++i) {
    masks.push_back("*.m" + std::to_string(i));
    SetWindowTextUtf8(window.Control("Edit3"), masks.back());
    Click("Button1");
  }
  // Used again: it comes first, and is not listed twice.
  SetWindowTextUtf8(window.Control("Edit3"), "*.m5");
  Click("Button1");
  std::vector<std::string> expected = {"*.m5"};
  for (int i = 21; i >= 2; --i) {
    if (i != 5) expected.push_back("*.m" + std::to_string(i));
  }
  EXPECT_EQ(ValuesOf(window, InputKind::kMask), expected);
  EXPECT_EQ(ValuesOf(window, InputKind::kMask), window.Session().Recent().Of(InputKind::kMask));
  EXPECT_EQ(ValuesOf(window, InputKind::kFolder), (std::vector<std::string>{tree_.Path("tree")}));
  EXPECT_EQ(ValuesOf(window, InputKind::kKeyword), (std::vector<std::string>{"main"}));
  EXPECT_TRUE(dialog_.texts.empty());
}

// Typing, Alt+Down and Delete reach the shell's list through the box, as
// the keyboard sends them.
TEST_F(MainWindowTest, AltDownOpensTheListAndDeleteInItForgetsTheSelectedEntry) {
  tree_.File("tree/a.txt", "main\n");
  Settings(tree_.Path("tree") + "\r\nmain\r\n*.txt\r\n");
  MainWindow& window = Make();
  window.Show(SW_SHOWNORMAL);
  for (const char* mask : {"*.b", "*.a2", "*.a1"}) {
    SetWindowTextUtf8(window.Control("Edit3"), mask);
    Click("Button1");
  }
  const HWND mask_box = window.Control("Edit3");
  RecentAutoComplete& list = window.RecentList(InputKind::kMask);
  const auto key = [&](UINT message, WPARAM key_code) {
    SendMessageW(mask_box, message, key_code, 0);
    Pump();
  };
  SetFocus(mask_box);

  // Alt+Down in the empty box opens the list with every entry: Down walks
  // through them and past the last one to none.
  SetWindowTextUtf8(mask_box, "");
  EXPECT_FALSE(list.IsOpen());
  key(WM_SYSKEYDOWN, VK_DOWN);
  ASSERT_TRUE(list.IsOpen()) << "the shell's list did not open";
  EXPECT_FALSE(list.Selected());
  std::vector<std::string> walked;
  for (int i = 0; i < 5; ++i) {
    key(WM_KEYDOWN, VK_DOWN);
    const std::optional<std::string> selected = list.Selected();
    if (!selected) break;
    walked.push_back(*selected);
    EXPECT_EQ(WindowTextUtf8(mask_box), *selected) << "the box shows the entry";
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{"*.a1", "*.a2", "*.b"}));

  // Typing opens the list of the entries that begin with the text; Delete
  // on the selected one forgets it, and the box keeps its text.
  SetWindowTextUtf8(mask_box, "");
  key(WM_CHAR, L'*');
  key(WM_CHAR, L'.');
  key(WM_CHAR, L'a');
  ASSERT_TRUE(list.IsOpen());
  key(WM_KEYDOWN, VK_DOWN);
  const std::optional<std::string> selected = list.Selected();
  ASSERT_TRUE(selected);
  EXPECT_TRUE(*selected == "*.a1" || *selected == "*.a2") << *selected;
  key(WM_KEYDOWN, VK_DELETE);
  const std::vector<std::string>& kept = window.Session().Recent().Of(InputKind::kMask);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), *selected), 0);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(ValuesOf(window, InputKind::kMask), kept);
  EXPECT_EQ(WindowTextUtf8(mask_box), *selected);

  // Through the message loop, Escape closes the open list (and the window
  // stays as it is), and Enter takes the selected entry.
  const auto loop_key = [&](WPARAM key_code) {
    MSG message{mask_box, WM_KEYDOWN, key_code, 0, 0, {}};
    DispatchWindowMessage(window, message);
    Pump();
  };
  SetWindowTextUtf8(mask_box, "");
  key(WM_SYSKEYDOWN, VK_DOWN);
  ASSERT_TRUE(list.IsOpen());
  EXPECT_TRUE(window.RecentListIsOpen());
  loop_key(VK_ESCAPE);
  EXPECT_FALSE(list.IsOpen());
  EXPECT_FALSE(window.RecentListIsOpen());
  key(WM_SYSKEYDOWN, VK_DOWN);
  key(WM_KEYDOWN, VK_DOWN);
  const std::optional<std::string> taken = list.Selected();
  ASSERT_TRUE(taken);
  loop_key(VK_RETURN);
  EXPECT_FALSE(list.IsOpen());
  EXPECT_EQ(WindowTextUtf8(mask_box), *taken);
  EXPECT_NE(IsWindow(window.Handle()), FALSE);

  // With the list closed, Delete deletes text as ever and forgets nothing.
  SetWindowTextUtf8(mask_box, "*.b");
  SendMessageW(mask_box, EM_SETSEL, 0, 0);
  EXPECT_FALSE(list.IsOpen());
  key(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(WindowTextUtf8(mask_box), ".b");
  EXPECT_EQ(window.Session().Recent().Of(InputKind::kMask).size(), 2u);

  // What is forgotten stays forgotten beside "zj.ini".
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  const std::string stored = ReadWholeFile(tree_.Path("run/zj-recent.ini"));
  EXPECT_EQ(stored.find("mask=" + *selected + "\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("mask=*.b\r\n"), std::string::npos) << stored;
  EXPECT_TRUE(dialog_.texts.empty());
}

}  // namespace
}  // namespace kw::win32

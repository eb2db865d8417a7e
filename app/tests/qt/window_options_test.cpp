// The window beyond its form: the folder picker and the drop of a folder,
// the recent inputs of the three boxes, the folders left out, and the
// layout of a window larger than designed.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/tests/qt/test_application.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "app/window/window_layout.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "settings/recent_inputs.h"
#include "settings/search_choices.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class WindowOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_.emplace();
    tree_->File("data/a.rs", "fn main() {}\n");
    tree_->File("data/node_modules/b.rs", "fn main() {}\n");
    tree_->File("data/sub/node_modules/c.rs", "fn main() {}\n");
    tree_->File("data/sub/d.rs", "fn main() {}\n");
    tree_->File("run/zj.ini", tree_->Path("data") + "\r\nfn main\r\n*.rs\r\n");
    in_run_.emplace(tree_->Path("run"));
    TestDialog().Clear();
  }
  void cleanup() {
    window_.reset();
    in_run_.reset();
    tree_.reset();
  }

  void thePickerStartsAtTheFolderInTheBoxAndItsChoiceReplacesIt_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("folder_after");
    QTest::newRow("chosen") << "/chosen/folder" << "/chosen/folder";
    QTest::newRow("cancelled") << "" << "/start/here";
  }
  void thePickerStartsAtTheFolderInTheBoxAndItsChoiceReplacesIt() {
    QFETCH(QString, chosen);
    QFETCH(QString, folder_after);
    MakeWindow();
    QStringList starts;
    QWidget* parent_of_dialog = nullptr;
    window_->UseFolderPicker([&](QWidget* parent, const QString& start) {
      parent_of_dialog = parent;
      starts << start;
      return chosen;
    });
    Edit("Edit1").setText("/start/here");
    QPushButton& pick = Control<QPushButton>(kFolderPickButton.name);
    QCOMPARE(pick.text(), Q(kFolderPickButton.text));
    QTest::mouseClick(&pick, Qt::LeftButton);
    QCOMPARE(starts, QStringList{"/start/here"});
    QCOMPARE(parent_of_dialog, static_cast<QWidget*>(window_.get()));
    QCOMPARE(Edit("Edit1").text(), folder_after);
    QVERIFY(TestDialog().Texts().empty());
  }

  void aDroppedFolderOrFileGivesTheFolderBoxItsFolder_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("dropped");  // relative to the tree; "web:" a remote address
    QTest::addColumn<QString>("folder");   // relative to the tree; "" unchanged
    QTest::newRow("a folder on the window") << "window" << "data/sub" << "data/sub";
    QTest::newRow("a file on the log") << "Memo1" << "data/sub/d.rs" << "data/sub";
    QTest::newRow("a file on the keyword box") << "Edit2" << "data/a.rs" << "data";
    QTest::newRow("a folder on the folder box") << "Edit1" << "data/node_modules"
                                                << "data/node_modules";
    QTest::newRow("a web address") << "window" << "web:" << "";
  }
  void aDroppedFolderOrFileGivesTheFolderBoxItsFolder() {
    QFETCH(QString, target);
    QFETCH(QString, dropped);
    QFETCH(QString, folder);
    MakeWindow();
    const QString before = Edit("Edit1").text();
    const QString keyword_before = Edit("Edit2").text();
    QWidget* at = window_.get();
    if (target == "Memo1") at = window_->findChild<QPlainTextEdit*>("Memo1")->viewport();
    if (target.startsWith("Edit")) at = &Edit(target.toUtf8().constData());
    QMimeData mime;
    mime.setUrls({dropped == "web:" ? QUrl("https://example.org/x")
                                     : QUrl::fromLocalFile(Path(dropped.toStdString()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &enter);
    QCOMPARE(enter.isAccepted(), !folder.isEmpty());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(at, &drop);
    QCOMPARE(Edit("Edit1").text(), folder.isEmpty() ? before : Path(folder.toStdString()));
    QCOMPARE(Edit("Edit2").text(), keyword_before);  // nothing dropped into the text
  }

  void theBoxesOfferTheirRecentInputsNewestFirst() {
    MakeWindow();
    Edit("Edit3").setText("*.rs;*.txt");
    ClickSearch();
    Edit("Edit2").setText("fn");
    Edit("Edit3").setText("*.rs");
    ClickSearch();
    QCOMPARE(Values(InputKind::kFolder), QStringList{Path("data")});
    QCOMPARE(Values(InputKind::kKeyword), (QStringList{"fn", "fn main"}));
    QCOMPARE(Values(InputKind::kMask), (QStringList{"*.rs", "*.rs;*.txt"}));

    // Twenty at most: the oldest goes.
    for (int i = 0; i < 20; ++i) {
      Edit("Edit2").setText(QString("k%1").arg(i));
      ClickSearch();
    }
    const QStringList keywords = Values(InputKind::kKeyword);
    QCOMPARE(keywords.size(), 20);
    QCOMPARE(keywords.front(), QString("k19"));
    QCOMPARE(keywords.back(), QString("k0"));

    // Alt+Down shows them all; Delete takes the one under the cursor out,
    // for good.
    QLineEdit& keyword = Edit("Edit2");
    keyword.setFocus();
    QTest::keyClick(&keyword, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* popup = window_->RecentList(InputKind::kKeyword).Completer().popup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->model()->rowCount(), 20);
    popup->setCurrentIndex(popup->model()->index(1, 0));
    QTest::keyClick(popup, Qt::Key_Delete);
    QCOMPARE(Values(InputKind::kKeyword).size(), 19);
    QVERIFY(!Values(InputKind::kKeyword).contains("k18"));
    QCOMPARE(Values(InputKind::kKeyword).at(1), QString("k17"));
    QTest::keyClick(popup, Qt::Key_Escape);

    // The narrow mask box's list shows its values whole.
    QLineEdit& mask = Edit("Edit3");
    mask.setFocus();
    QTest::keyClick(&mask, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* masks = window_->RecentList(InputKind::kMask).Completer().popup();
    QVERIFY(QTest::qWaitForWindowExposed(masks));
    QVERIFY(masks->width() > mask.width());
    QVERIFY(masks->width() >= masks->sizeHintForColumn(0));
    QTest::keyClick(masks, Qt::Key_Escape);

    // What the lists hold outlives the window, beside "zj.ini".
    QVERIFY(window_->close());
    const RecentInputs saved = LoadRecentInputs(platform::NativeFileSystem());
    QCOMPARE(saved.Of(InputKind::kKeyword).size(), std::size_t{19});
    QCOMPARE(saved.Of(InputKind::kMask), (std::vector<std::string>{"*.rs", "*.rs;*.txt"}));
    window_.reset();
    MakeWindow();
    QCOMPARE(Values(InputKind::kKeyword).front(), QString("k19"));
  }

  void theFoldersLeftOutAreRememberedBesideZjIni() {
    tree_->File("run/zj-options.ini", "exclude=node_modules\r\n");
    tree_->File("run/zj-recent.ini", std::string("\xff\xfe\x01 garbage", 11));
    MakeWindow();
    QVERIFY(TestDialog().Texts().empty());  // a broken neighbour file is no error
    QLineEdit& exclude = Edit(kExcludeBox.name.data());
    QCOMPARE(exclude.text(), QString("node_modules"));
    QCOMPARE(Control<QLabel>(kExcludeLabel.name).text(), Q(kExcludeLabel.text));
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Path("data/sub/d.rs"),
                             Q(kEndLine)}));
    exclude.setText("sub");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Path("data/node_modules/b.rs"),
                             Q(kEndLine)}));
    QVERIFY(window_->close());
    QCOMPARE(LoadSearchChoices(platform::NativeFileSystem()).exclude, std::string("sub"));
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile("zj.ini")),
             QByteArray::fromStdString(tree_->Path("data") + "\r\nfn main\r\n*.rs\r\n"));
  }

  // "正则表达式": off by default; on, the keyword is a pattern; a pattern
  // that does not compile is no search and the status line gives PCRE2's
  // message; read-only during a search; remembered beside "zj.ini".
  void theRegexBoxMakesTheKeywordAPattern() {
    tree_->File("data/e.rs", "fn main2() {}\n");
    MakeWindow();
    QCheckBox& regex = Control<QCheckBox>(kRegexBox.name);
    QCOMPARE(regex.text(), Q(kRegexBox.text));
    QVERIFY(!regex.isChecked());
    Edit("Edit2").setText("main\\d");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));  // the bytes "main\d"
    regex.setChecked(true);
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/e.rs"), Q(kEndLine)}));
    QLabel& status = Control<QLabel>(kStatusBand.name);
    QVERIFY2(status.text().startsWith("找到 1 个文件"), qPrintable(status.text()));
    Edit("Edit2").setText("main(");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));
    QCOMPARE(status.text(),
             QString("正则表达式有误：the pattern does not compile at offset 5: missing closing "
                     "parenthesis"));
    QVERIFY(TestDialog().Texts().empty());
    QVERIFY(window_->close());
    QCOMPARE(LoadSearchChoices(platform::NativeFileSystem()).regex, true);
    window_.reset();
    MakeWindow();
    QVERIFY(Control<QCheckBox>(kRegexBox.name).isChecked());
  }

  // "多个关键词": the files that hold all the words on any lines and none
  // after "-"; a malformed query is no search, said in the status line.
  void theSeveralWordsBoxMakesTheKeywordAQuery() {
    tree_->File("data/contract.rs", "违约金 5%\n签于 2024 年\n");
    tree_->File("data/draft.rs", "违约金 5%\n2024 草稿\n");
    MakeWindow();
    QCheckBox& words = Control<QCheckBox>(kSeveralWordsBox.name);
    QCOMPARE(words.text(), Q(kSeveralWordsBox.text));
    QVERIFY(!words.isChecked());
    Edit("Edit2").setText("违约金 2024 -草稿");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));  // one phrase, as typed
    words.setChecked(true);
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/contract.rs"), Q(kEndLine)}));
    Edit("Edit2").setText("违约金 (2024");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));
    QCOMPARE(Control<QLabel>(kStatusBand.name).text(),
             QString("关键词查询有误：the query is malformed at offset 4: a \"(\" that is not "
                     "closed"));
    QVERIFY(window_->close());
    QCOMPARE(LoadSearchChoices(platform::NativeFileSystem()).several_words, true);
  }

  void theNewControlsComeAfterTheFormsInTheTabOrder() {
    MakeWindow();
    // Every option the window has, in the column's order: the picker, then
    // the boxes of how the keyword is compared, then the pattern's, the
    // several words' and the archives'.
    Edit("Edit3").setFocus();
    int options_met = 0;
    for (const OptionPlace& option : kOptionColumn) {
      if (option.tab_order < 0) continue;
      QWidget* control =
          window_->findChild<QWidget*>(QString::fromUtf8(option.name.data(), option.name.size()));
      if (control == nullptr) continue;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), control);
      ++options_met;
    }
    QVERIFY(options_met >= 8);  // at least the folders left out, the picker, the six boxes
    QCOMPARE(QApplication::focusWidget(),
             static_cast<QWidget*>(&Control<QCheckBox>(kPreviewBox.name)));
  }

  void theLogGrowsWithTheWindow_data() {
    QTest::addColumn<double>("factor");
    QTest::newRow("designed size") << 1.0;
    QTest::newRow("smaller: nothing moves") << 0.8;
    QTest::newRow("1.5 times") << 1.5;
  }
  void theLogGrowsWithTheWindow() {
    QFETCH(double, factor);
    MakeWindow();
    const QSize designed = window_->size();
    QCOMPARE(designed, QSize(kForm1Description.client_width, kForm1Description.client_height));
    const std::vector<QWidget*> controls = NamedControls();
    std::vector<QRect> before;
    for (QWidget* control : controls) before.push_back(control->geometry());

    window_->resize(qRound(designed.width() * factor), qRound(designed.height() * factor));
    QTRY_COMPARE(window_->size(),
                 QSize(qRound(designed.width() * factor), qRound(designed.height() * factor)));
    const int dx = std::max(0, window_->width() - designed.width());
    const int dy = std::max(0, window_->height() - designed.height());
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const QString name = controls[i]->objectName();
      QRect expected = before[i];
      if (name == "Memo1") expected.adjust(0, 0, dx, dy);
      if (name == "StatusBand") expected.adjust(0, dy, dx, dy);
      if (name == "Edit1") expected.adjust(0, 0, dx, 0);
      if (name == "Button1" || before[i].left() >= 692) expected.translate(dx, 0);
      QCOMPARE(controls[i]->geometry(), expected);
      // Within the window, and over no other control.
      if (factor >= 1.0) QVERIFY2(window_->rect().contains(expected), qPrintable(name));
      for (std::size_t j = 0; j < i; ++j) {
        QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                 qPrintable(name + " overlaps " + controls[j]->objectName()));
      }
    }
    if (factor > 1.0) {
      // The option column keeps its margin to the right edge.
      QLineEdit& exclude = Edit(kExcludeBox.name.data());
      QCOMPARE(window_->width() - exclude.geometry().right(),
               designed.width() - before[Index(controls, kExcludeBox.name)].right());
    }
    // Back to the designed size: every control where it was.
    window_->resize(designed);
    QTRY_COMPARE(window_->size(), designed);
    for (std::size_t i = 0; i < controls.size(); ++i) QCOMPARE(controls[i]->geometry(), before[i]);
  }

 private:
  void MakeWindow() {
    window_ = std::make_unique<MainWindow>(TestReport(), platform::NativeFileSystem(), 96,
                                           std::chrono::milliseconds(0), 1);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void ClickSearch() {
    QTest::mouseClick(window_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  template <typename T>
  T& Control(std::string_view name) {
    T* control = window_->findChild<T*>(Q(name));
    if (control == nullptr) qFatal("no control %s", std::string(name).c_str());
    return *control;
  }
  QLineEdit& Edit(const char* name) { return Control<QLineEdit>(name); }
  QStringList Values(InputKind kind) { return window_->RecentList(kind).Values(); }
  QString LogText() { return Q(window_->Form().Memo1().Text()); }
  static QString Log(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + "\r\n";
    return text;
  }
  QString Path(const std::string& relative) { return Q(tree_->Path(relative)); }
  // NamedControls are the named controls the window shows (the preview's
  // pane is hidden while "预览" is off).
  std::vector<QWidget*> NamedControls() {
    std::vector<QWidget*> controls;
    for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->objectName().isEmpty() && !child->isWindow() &&
          child->isVisibleTo(window_.get())) {
        controls.push_back(child);
      }
    }
    return controls;
  }
  static std::size_t Index(const std::vector<QWidget*>& controls, std::string_view name) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i]->objectName() == Q(name)) return i;
    }
    return 0;
  }

  std::optional<TempTree> tree_;
  std::optional<CurrentFolderScope> in_run_;
  std::unique_ptr<MainWindow> window_;
};

int RunWindowOptionsTests(int argc, char** argv) {
  WindowOptionsTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "window_options_test.moc"

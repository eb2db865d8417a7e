// The check boxes of how the keyword is compared ("不区分大小写",
// "不区分全半角", "不区分简繁", "全字匹配"): where they stand, that they
// start off, that each changes what the search finds (alone and together),
// that they are disabled during a search, and that the window remembers
// them in "zj-options.ini" without touching "zj.ini".
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/main_window.h"
#include "app/tests/qt/test_application.h"
#include "app/window/comparison_boxes.h"
#include "settings/search_choices.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using kw::testing::OpenWatch;

}  // namespace

class ComparisonBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_.emplace();
    tree_->Folder("run");
    tree_->File("data/exact.txt", "电子发票 cat\n");
    tree_->File("data/upper.txt", "电子发票 CAT\n");
    tree_->File("data/wide.txt", "电子发票 ｃａｔ\n");
    tree_->File("data/traditional.txt", "電子發票 cat\n");
    tree_->File("data/word.txt", "电子发票 concat\n");
    tree_->File("run/zj.ini", tree_->Path("data") + "\r\n电子发票 cat\r\n*.txt\r\n");
    in_run_.emplace(tree_->Path("run"));
    TestDialog().Clear();
  }
  void cleanup() {
    window_.reset();
    in_run_.reset();
    tree_.reset();
  }

  void theBoxesStandInTheOptionColumnUncheckedByDefault() {
    MakeWindow();
    for (const ComparisonBox& entry : kComparisonBoxes) {
      const OptionPlace& place = *entry.place;
      QCheckBox& box = Box(place);
      QCOMPARE(box.text(), Q(place.text));
      QCOMPARE(box.geometry(), QRect(place.left, place.top, place.width, place.height));
      QVERIFY(box.isEnabled());
      QVERIFY(!box.isChecked());
    }
  }

  void eachBoxChangesWhatIsFound_data() {
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");
    const QString exact = "exact.txt", upper = "upper.txt", wide = "wide.txt",
                  traditional = "traditional.txt", word = "word.txt";
    QTest::newRow("none") << QStringList{} << "电子发票 cat" << QStringList{exact};
    QTest::newRow("case") << QStringList{Q(kIgnoreCaseBox.name)} << "电子发票 cat"
                          << QStringList{exact, upper};
    QTest::newRow("width") << QStringList{Q(kFoldWidthBox.name)} << "电子发票 cat"
                           << QStringList{exact, wide};
    QTest::newRow("width and case")
        << QStringList{Q(kFoldWidthBox.name), Q(kIgnoreCaseBox.name)} << "电子发票 CAT"
        << QStringList{exact, upper, wide};
    QTest::newRow("chinese") << QStringList{Q(kFoldChineseBox.name)} << "电子发票 cat"
                             << QStringList{exact, traditional};
    QTest::newRow("whole words off") << QStringList{} << "电子发票 c" << QStringList{exact, word};
    QTest::newRow("whole words") << QStringList{Q(kWholeWordsBox.name)} << "电子发票 c"
                                 << QStringList{};
    QTest::newRow("all four")
        << QStringList{Q(kIgnoreCaseBox.name), Q(kFoldWidthBox.name), Q(kFoldChineseBox.name),
                       Q(kWholeWordsBox.name)}
        << "電子發票 Cat" << QStringList{exact, upper, wide, traditional};
  }
  void eachBoxChangesWhatIsFound() {
    QFETCH(QStringList, checked);
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    MakeWindow();
    for (const QString& name : checked) {
      Click(*window_->findChild<QCheckBox*>(name));
    }
    window_->findChild<QLineEdit*>("Edit2")->setText(keyword);
    ClickSearch();
    QStringList listed;
    const QString data = Q(tree_->Path("data"));
    for (const QString& line : Q(window_->Form().Memo1().Text()).split("\r\n")) {
      if (line.startsWith(data)) listed << line.mid(data.size() + 1);
    }
    listed.sort();
    found.sort();
    QCOMPARE(listed, found);
  }

  void theBoxesAreDisabledDuringASearch() {
    MakeWindow();
    std::optional<bool> enabled_during;
    watch_->on_open = [&] {
      if (enabled_during) return;
      enabled_during = false;
      for (const ComparisonBox& entry : kComparisonBoxes) {
        if (Box(*entry.place).isEnabled()) enabled_during = true;
      }
    };
    ClickSearch();
    QCOMPARE(enabled_during, std::optional<bool>(false));
    for (const ComparisonBox& entry : kComparisonBoxes) QVERIFY(Box(*entry.place).isEnabled());
  }

  void theWindowRemembersEachBox_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("line");
    QTest::newRow("ignore case") << 0 << "ignore_case=1\r\n";
    QTest::newRow("width") << 1 << "fold_width=1\r\n";
    QTest::newRow("chinese") << 2 << "fold_chinese=1\r\n";
    QTest::newRow("whole words") << 3 << "whole_words=1\r\n";
  }
  void theWindowRemembersEachBox() {
    QFETCH(int, index);
    QFETCH(QString, line);
    const ComparisonBox& entry = kComparisonBoxes[static_cast<std::size_t>(index)];
    const std::string settings = ReadWholeFile("zj.ini");
    MakeWindow();
    Click(Box(*entry.place));
    QVERIFY(window_->close());
    const SearchChoices choices = LoadSearchChoices(platform::NativeFileSystem());
    QVERIFY(choices.*entry.choice);
    for (const ComparisonBox& other : kComparisonBoxes) {
      if (&other != &entry) QVERIFY(!(choices.*other.choice));
    }
    QVERIFY(ReadWholeFile("zj-options.ini").find(line.toStdString()) != std::string::npos);
    QCOMPARE(ReadWholeFile("zj.ini"), settings);
    MakeWindow();
    QVERIFY(Box(*entry.place).isChecked());
  }

 private:
  // Click clicks the box's indicator (a short caption leaves the box's
  // middle outside what takes a click).
  static void Click(QCheckBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
  }
  void MakeWindow() {
    window_.reset();
    watch_.emplace(platform::NativeFileSystem());
    window_ =
        std::make_unique<MainWindow>(TestReport(), *watch_, 96, std::chrono::milliseconds(0), 1);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void ClickSearch() {
    QTest::mouseClick(window_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  QCheckBox& Box(const OptionPlace& place) {
    return *window_->findChild<QCheckBox*>(Q(place.name));
  }

  std::optional<TempTree> tree_;
  std::optional<CurrentFolderScope> in_run_;
  std::optional<OpenWatch> watch_;
  std::unique_ptr<MainWindow> window_;
};

int RunComparisonBoxesTests(int argc, char** argv) {
  ComparisonBoxesTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "comparison_boxes_test.moc"
